#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kite/base/Ref.h"
#include "kite/math/Geometry.h"
#include "kite/platform/linux/DesktopWindow.h"

namespace kite {

class HeadlessGLContext;
class MultisampleFramebuffer;

// Colour formats a surface view can ask for.
inline constexpr const char* kEAGLColorFormatRGBA8 = "EAGLColorFormatRGBA8";
inline constexpr const char* kEAGLColorFormatRGB565 = "EAGLColorFormat565";
// GL_DEPTH24_STENCIL8_OES
inline constexpr unsigned kDepth24Stencil8 = 0x88F0;

// One platform touch as the window reports it: an identity that stays the same for the
// finger's life and its location in points of the view.
struct PlatformTouch {
  intptr_t identity = 0;
  Point locationInView;
};

// A keyboard show/hide notice as the platform posts it: frames in points of the view,
// origin top-left.
struct UIKeyboardNotification {
  enum class Name { WILL_SHOW, DID_SHOW, WILL_HIDE, DID_HIDE };
  Name name = Name::WILL_SHOW;
  Rect beginFrame;
  Rect endFrame;
  float duration = 0;
};

// A native text field placed over the surface view (the edit box's platform field).
class UITextFieldSubview {
 public:
  virtual ~UITextFieldSubview() = default;
  virtual bool isFirstResponder() const = 0;
  virtual void resignFirstResponder() = 0;
};

// The platform view the engine draws on: a GLFW desktop window with an OpenGL ES 2.0
// context, or an off-screen EGL pbuffer when headless. It presents frames, turns the
// window's mouse (button 1 is touch 0) into the GL view's raw touch calls, is the
// text-input client of the IME dispatcher while it is first responder, and reports focus
// and iconify changes as the application's background and foreground. Reference counted:
// the creating functions return it autoreleased. Main thread only.
class CCEAGLView : public Ref, public DesktopWindow::Listener {
 public:
  // Full creation: a surface of the frame's size in points. Null when the surface cannot
  // be set up. With multisampling the frame is drawn into a multisample framebuffer of
  // min(the driver's maximum, `numberOfSamples`) samples and resolved into the surface; a
  // driver without multisample renderbuffers gets one log line and a single-sampled view.
  static CCEAGLView* viewWithFrame(const Rect& frame, const std::string& pixelFormat,
                                   unsigned depthFormat, bool preserveBackbuffer,
                                   bool multiSampling, unsigned numberOfSamples);
  static CCEAGLView* viewWithFrame(const Rect& frame);  // RGB565, no depth buffer
  static CCEAGLView* viewWithFrame(const Rect& frame, const std::string& pixelFormat);
  static CCEAGLView* viewWithFrame(const Rect& frame, const std::string& pixelFormat,
                                   unsigned depthFormat);

  // Surfaces made from now on are headless pbuffers rather than windows. Starts true
  // when neither DISPLAY nor WAYLAND_DISPLAY is set.
  static void setHeadless(bool headless);
  static bool isHeadless();
  // The main screen's bounds in points: the primary monitor, or 640 × 960 when headless.
  static Rect mainScreenBounds();

  ~CCEAGLView() override;

  const std::string& pixelFormat() const { return _pixelformat; }
  unsigned depthFormat() const { return _depthFormat; }
  // Surface size in pixels.
  const Size& surfaceSize() const { return _size; }
  // Whether multisampling was asked for; set before the surface is made, it takes effect
  // only through the creating functions.
  bool multiSampling() const { return _multiSampling; }
  void setMultiSampling(bool multiSampling) { _multiSampling = multiSampling; }
  // The surface's own framebuffer (0: the window's or pbuffer's).
  unsigned defaultFramebuffer() const { return 0; }
  // The multisample framebuffer drawing goes to, its colour renderbuffer and its samples;
  // 0 when the view draws single-sampled.
  unsigned msaaFramebuffer() const;
  unsigned msaaColorbuffer() const;
  unsigned samplesToUse() const;
  float contentScaleFactor() const { return _contentScaleFactor; }
  const Rect& frame() const { return _frame; }
  Rect bounds() const { return Rect(0, 0, _frame.size.width, _frame.size.height); }

  // Size in pixels: bounds truncated to whole points, times the content scale factor.
  int getWidth() const;
  int getHeight() const;

  // "EAGLColorFormat565" → GL_RGB565, anything else → GL_RGBA8_OES.
  static unsigned convertPixelFormat(const std::string& pixelFormat);
  Point convertPointFromViewToSurface(const Point& point) const;
  Rect convertRectFromViewToSurface(const Rect& rect) const;

  bool makeCurrent();
  // Presents the frame. Multisampled, the frame is first resolved into the surface and the
  // multisample buffers discarded, and afterwards the multisample framebuffer is bound for
  // drawing again while the surface stays bound for reading (the frame shown). Single-sampled,
  // the depth attachment is discarded when there is one.
  void swapBuffers();
  // The director calls this before it draws a frame: from here on, reads of a multisampled
  // view resolve what is drawn. Whoever draws into the view outside the director's frames
  // calls it first.
  void beginFrame() { _frameResolved = false; }
  // Before glReadPixels or a texture copy from the view: when the bound framebuffers read the
  // view, makes the surface hold what has been drawn and binds it for reading. Nothing to do
  // single-sampled or while a render texture is bound.
  void prepareToReadPixels();
  // Called by swapBuffers with the finished frame readable (resolved and bound for reading),
  // before it is presented (the program's screenshots); an empty function removes it.
  void setBeforePresent(std::function<void()> observer) { _beforePresent = std::move(observer); }
  // After a resize: takes the new surface size, re-allocates the multisample buffers at it and
  // draws a frame at once. A multisample framebuffer that cannot be made complete at the new
  // size is dropped, with one log line: the view draws single-sampled from then on.
  void layoutSubviews();
  // Handles pending window events, waiting for them up to `seconds` (headless: sleeps).
  void waitEvents(double seconds);
  // The window was asked to close.
  bool shouldClose() const;
  // The desktop's clipboard through the window. Headless there is none: false, and the
  // text is not kept.
  bool setClipboardString(const std::string& text);
  // The clipboard's text; absent when headless or when it holds no text.
  std::optional<std::string> clipboardString() const;
  void removeFromSuperview();

  // Touches in points of the view, forwarded in pixels to the GL view (at most ten per
  // call). While the keyboard shows, a began call only resigns the native text field and
  // the other phases are dropped.
  void touchesBegan(const std::vector<PlatformTouch>& touches);
  void touchesMoved(const std::vector<PlatformTouch>& touches);
  void touchesEnded(const std::vector<PlatformTouch>& touches);
  void touchesCancelled(const std::vector<PlatformTouch>& touches);

  // First responder: the view takes text input only between becomeFirstResponder and
  // resignFirstResponder.
  bool canBecomeFirstResponder();
  bool becomeFirstResponder();
  bool resignFirstResponder();
  bool isFirstResponder() const { return _isFirstResponder; }

  // Key input, reaching the IME dispatcher. Text is UTF-8.
  bool hasText() const { return false; }
  void insertText(std::string_view text);
  void deleteBackward();
  // Composition: marked text reaches the engine only when unmarked.
  void setMarkedText(std::string_view text);
  void unmarkText();
  const std::optional<std::string>& markedText() const { return _markedText; }
  const Rect& caretRect() const { return _caretRect; }

  // Converts a keyboard notice into design units and hands it to the IME dispatcher.
  void onUIKeyboardNotification(const UIKeyboardNotification& notification);
  bool isKeyboardShown() const { return _isKeyboardShown; }
  void handleTouchesAfterKeyboardShow();
  // Moves the view up out of the keyboard's way by `distance` design units (0 returns it
  // to its resting frame). Windows do not slide here: only the frame changes.
  void doAnimationWhenKeyboardMoveWithDuration(float duration, float distance);
  void doAnimationWhenAnotherEditBeClicked();

  // Native text fields over the view (not owned).
  void addSubview(UITextFieldSubview* subview);
  void removeSubview(UITextFieldSubview* subview);

  // Window events (also how tests feed input). The first mouse button is touch 0; typed
  // characters reach the IME as UTF-8 while the view is first responder, as do Backspace
  // (delete backward) and Enter ("\n"); keys are dispatched as keyboard events; losing
  // focus or being iconified sends the application to the background.
  void onMouseButton(int button, bool pressed, double x, double y) override;
  void onCursorMoved(double x, double y) override;
  void onKey(int key, int action, int mods) override;
  void onCharacter(uint32_t codepoint) override;
  void onFocus(bool focused) override;
  void onIconify(bool iconified) override;
  // Headless, the pbuffer is made anew at the size (how tests resize a view).
  void onFramebufferResize(int width, int height) override;

 private:
  CCEAGLView() = default;
  bool setupSurface(const Rect& frame);
  enum class TouchPhase { BEGAN, MOVED, ENDED, CANCELLED };
  void forwardTouches(const std::vector<PlatformTouch>& touches, TouchPhase phase);
  void setActive(bool focused, bool iconified);
  // Deletes the multisample pair in the view's context and draws into the surface.
  void dropMultisampling();

  std::unique_ptr<DesktopWindow> _window;
  std::unique_ptr<HeadlessGLContext> _headless;
  // Declared after the context it lives in: it goes first.
  std::unique_ptr<MultisampleFramebuffer> _msaa;
  // The surface holds everything drawn since the last resolve.
  bool _frameResolved = false;
  std::function<void()> _beforePresent;

  std::string _pixelformat = kEAGLColorFormatRGB565;
  unsigned _depthFormat = 0;
  bool _preserveBackbuffer = false;
  Size _size;
  bool _discardFramebufferSupported = false;
  unsigned _requestedSamples = 0;
  bool _multiSampling = false;
  Rect _frame;
  float _contentScaleFactor = 1.0f;

  bool _isUseUITextField = true;
  bool _isFirstResponder = false;
  std::optional<std::string> _markedText;
  Rect _caretRect;
  Rect _originalRect;
  std::optional<UIKeyboardNotification> _keyboardShowNotification;
  bool _isKeyboardShown = false;
  std::vector<UITextFieldSubview*> _subviews;

  bool _mouseDown = false;
  Point _lastCursor;
  bool _focused = true;
  bool _iconified = false;
};

}  // namespace kite
