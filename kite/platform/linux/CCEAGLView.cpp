/*
 * Backs engine drawing on Linux with either a desktop window or a headless GL context; it picks
 * headless at startup when neither DISPLAY nor WAYLAND_DISPLAY is set. viewWithFrame builds the
 * surface through setupSurface. That step records the frame in window units, the size in pixels
 * and their ratio as the content scale, and can add a multisample framebuffer that swapBuffers
 * resolves each frame and layoutSubviews resizes. Window callbacks become engine input: the left
 * mouse button is one touch, keys become keyboard events or IME edits, characters become inserted
 * text, and focus or iconify changes become foreground and background notices. Keyboard
 * notifications are mapped into design units for the IME dispatcher, and the keyboard-shown state
 * diverts touches into ending text-field edits.
 */
#include "kite/platform/linux/CCEAGLView.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "kite/base/Director.h"
#include "kite/base/EventDispatcher.h"
#include "kite/base/EventKeyboard.h"
#include "kite/base/IMEDispatcher.h"
#include "kite/base/Log.h"
#include "kite/base/StringUtils.h"
#include "kite/platform/Application.h"
#include "kite/platform/GLView.h"
#include "kite/platform/linux/GLProcAddress.h"
#include "kite/platform/linux/HeadlessGLContext.h"
#include "kite/platform/linux/MultisampleFramebuffer.h"

namespace kite {

namespace {

// Computed once, at static initialization; an empty variable counts as unset. setHeadless changes
// it only for surfaces made, and bounds read, after the call.
bool headlessSurfaces = [] {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return !(x11 && *x11) && !(wayland && *wayland);
}();

// The identity of the one touch a mouse makes.
constexpr intptr_t kMouseTouchIdentity = 1;
// Touches forwarded per call, as the platform's fixed arrays hold.
constexpr size_t kMaxTouchesPerCall = 10;
// The platform's small system font size, in points.
constexpr float kSmallSystemFontSize = 12.0f;

// Resolved on the first call and cached for the process. glGetString needs a context, so the
// answer comes from whichever context the first call sees; it is null when the extension string
// lacks the name.
PFNGLDISCARDFRAMEBUFFEREXTPROC discardFramebuffer() {
  static PFNGLDISCARDFRAMEBUFFEREXTPROC function = [] {
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!extensions || !std::strstr(extensions, "GL_EXT_discard_framebuffer")) {
      return PFNGLDISCARDFRAMEBUFFEREXTPROC(nullptr);
    }
    return reinterpret_cast<PFNGLDISCARDFRAMEBUFFEREXTPROC>(
        eglGetProcAddress("glDiscardFramebufferEXT"));
  }();
  return function;
}

// Scales the origin as well as the size, so a rect keeps its place in the scaled space.
Rect scaled(const Rect& rect, float sx, float sy) {
  return Rect(rect.origin.x * sx, rect.origin.y * sy, rect.size.width * sx, rect.size.height * sy);
}

EventKeyboard::KeyCode keyCodeFor(int key) {
  using K = EventKeyboard::KeyCode;
  // Printable keys share their ASCII codes with the engine's key codes.
  if ((key >= GLFW_KEY_0 && key <= GLFW_KEY_9) || (key >= GLFW_KEY_A && key <= GLFW_KEY_Z)) {
    return static_cast<K>(key);
  }
  if (key >= GLFW_KEY_F1 && key <= GLFW_KEY_F12) {
    // Relies on F1 to F12 being consecutive in both enums; GLFW_KEY_F5 is 4 past F1, so it gives
    // KEY_F1 + 4.
    return static_cast<K>(static_cast<int>(K::KEY_F1) + key - GLFW_KEY_F1);
  }
  if (key >= GLFW_KEY_KP_0 && key <= GLFW_KEY_KP_9) {
    // The same offset rule holds for keypad digits 0 to 9.
    return static_cast<K>(static_cast<int>(K::KEY_KP_0) + key - GLFW_KEY_KP_0);
  }
  switch (key) {
    case GLFW_KEY_SPACE:
      return K::KEY_SPACE;
    case GLFW_KEY_APOSTROPHE:
      return K::KEY_APOSTROPHE;
    case GLFW_KEY_COMMA:
      return K::KEY_COMMA;
    case GLFW_KEY_MINUS:
      return K::KEY_MINUS;
    case GLFW_KEY_PERIOD:
      return K::KEY_PERIOD;
    case GLFW_KEY_SLASH:
      return K::KEY_SLASH;
    case GLFW_KEY_SEMICOLON:
      return K::KEY_SEMICOLON;
    case GLFW_KEY_EQUAL:
      return K::KEY_EQUAL;
    case GLFW_KEY_LEFT_BRACKET:
      return K::KEY_LEFT_BRACKET;
    case GLFW_KEY_BACKSLASH:
      return K::KEY_BACK_SLASH;
    case GLFW_KEY_RIGHT_BRACKET:
      return K::KEY_RIGHT_BRACKET;
    case GLFW_KEY_GRAVE_ACCENT:
      return K::KEY_GRAVE;
    case GLFW_KEY_ESCAPE:
      return K::KEY_ESCAPE;
    case GLFW_KEY_ENTER:
      return K::KEY_ENTER;
    case GLFW_KEY_TAB:
      return K::KEY_TAB;
    case GLFW_KEY_BACKSPACE:
      return K::KEY_BACKSPACE;
    case GLFW_KEY_INSERT:
      return K::KEY_INSERT;
    case GLFW_KEY_DELETE:
      return K::KEY_DELETE;
    case GLFW_KEY_RIGHT:
      return K::KEY_RIGHT_ARROW;
    case GLFW_KEY_LEFT:
      return K::KEY_LEFT_ARROW;
    case GLFW_KEY_DOWN:
      return K::KEY_DOWN_ARROW;
    case GLFW_KEY_UP:
      return K::KEY_UP_ARROW;
    case GLFW_KEY_PAGE_UP:
      return K::KEY_PG_UP;
    case GLFW_KEY_PAGE_DOWN:
      return K::KEY_PG_DOWN;
    case GLFW_KEY_HOME:
      return K::KEY_HOME;
    case GLFW_KEY_END:
      return K::KEY_END;
    case GLFW_KEY_CAPS_LOCK:
      return K::KEY_CAPS_LOCK;
    case GLFW_KEY_SCROLL_LOCK:
      return K::KEY_SCROLL_LOCK;
    case GLFW_KEY_NUM_LOCK:
      return K::KEY_NUM_LOCK;
    case GLFW_KEY_PRINT_SCREEN:
      return K::KEY_PRINT;
    case GLFW_KEY_PAUSE:
      return K::KEY_PAUSE;
    case GLFW_KEY_KP_DECIMAL:
      return K::KEY_KP_DECIMAL;
    case GLFW_KEY_KP_DIVIDE:
      return K::KEY_KP_DIVIDE;
    case GLFW_KEY_KP_MULTIPLY:
      return K::KEY_KP_MULTIPLY;
    case GLFW_KEY_KP_SUBTRACT:
      return K::KEY_KP_MINUS;
    case GLFW_KEY_KP_ADD:
      return K::KEY_KP_PLUS;
    case GLFW_KEY_KP_ENTER:
      return K::KEY_KP_ENTER;
    case GLFW_KEY_KP_EQUAL:
      return K::KEY_KP_EQUAL;
    case GLFW_KEY_LEFT_SHIFT:
      return K::KEY_LEFT_SHIFT;
    case GLFW_KEY_RIGHT_SHIFT:
      return K::KEY_RIGHT_SHIFT;
    case GLFW_KEY_LEFT_CONTROL:
      return K::KEY_LEFT_CTRL;
    case GLFW_KEY_RIGHT_CONTROL:
      return K::KEY_RIGHT_CTRL;
    case GLFW_KEY_LEFT_ALT:
      return K::KEY_LEFT_ALT;
    case GLFW_KEY_RIGHT_ALT:
      return K::KEY_RIGHT_ALT;
    case GLFW_KEY_LEFT_SUPER:
      return K::KEY_LEFT_SUPER;
    case GLFW_KEY_RIGHT_SUPER:
      return K::KEY_RIGHT_SUPER;
    case GLFW_KEY_MENU:
      return K::KEY_MENU;
    default:
      // onKey drops keys that land here, so they produce no keyboard event.
      return K::KEY_NONE;
  }
}

}  // namespace

// Returns an autoreleased view, or null when no surface can be made; in that case release drops
// the only reference.
CCEAGLView* CCEAGLView::viewWithFrame(const Rect& frame, const std::string& pixelFormat,
                                      unsigned depthFormat, bool preserveBackbuffer,
                                      bool multiSampling, unsigned numberOfSamples) {
  auto* view = new CCEAGLView();
  view->_pixelformat = pixelFormat;
  view->_depthFormat = depthFormat;
  view->_preserveBackbuffer = preserveBackbuffer;
  view->_multiSampling = multiSampling;
  view->_requestedSamples = numberOfSamples;
  if (!view->setupSurface(frame)) {
    view->release();
    return nullptr;
  }
  // Taken after setupSurface, because that step replaces the frame's size with the window's.
  // Keyboard animations shift from this rect.
  view->_originalRect = view->_frame;
  view->autorelease();
  return view;
}

CCEAGLView* CCEAGLView::viewWithFrame(const Rect& frame) {
  // Defaults are RGB565 with no depth buffer, no preserved backbuffer and no multisampling.
  return viewWithFrame(frame, kEAGLColorFormatRGB565, 0, false, false, 0);
}

CCEAGLView* CCEAGLView::viewWithFrame(const Rect& frame, const std::string& pixelFormat) {
  return viewWithFrame(frame, pixelFormat, 0, false, false, 0);
}

CCEAGLView* CCEAGLView::viewWithFrame(const Rect& frame, const std::string& pixelFormat,
                                      unsigned depthFormat) {
  return viewWithFrame(frame, pixelFormat, depthFormat, false, false, 0);
}

void CCEAGLView::setHeadless(bool headless) { headlessSurfaces = headless; }
bool CCEAGLView::isHeadless() { return headlessSurfaces; }

Rect CCEAGLView::mainScreenBounds() {
  int width = 0, height = 0;
  if (!headlessSurfaces && DesktopWindow::primaryMonitorSize(width, height)) {
    return Rect(0, 0, float(width), float(height));
  }
  // Used when headless, or when the monitor size cannot be read.
  return Rect(0, 0, 640, 960);
}

// The frame size is truncated and held at least 1, so 0.5 by 300 becomes 1 by 300. With a window,
// a framebuffer 2560 wide under a window 1280 wide gives a content scale of 2. Headless surfaces
// keep frame and pixel size equal and leave the scale unchanged.
bool CCEAGLView::setupSurface(const Rect& frame) {
  const int width = std::max(1, static_cast<int>(frame.size.width));
  const int height = std::max(1, static_cast<int>(frame.size.height));
  std::string error;
  int pixelsWide = width, pixelsHigh = height;
  if (headlessSurfaces) {
    _headless = HeadlessGLContext::create(width, height, &error);
  } else {
    _window = DesktopWindow::create("Tavrin", width, height, &error);
  }
  // Only one of the two is ever attempted, so this catches a failure of that one.
  if (!_headless && !_window) {
    kite::log("OpenGL ES 2.O is required. (%s)", error.c_str());
    return false;
  }
  _frame = Rect(frame.origin.x, frame.origin.y, float(width), float(height));
  if (_window) {
    _window->setListener(this);
    int windowWidth = 0, windowHeight = 0;
    _window->windowSize(windowWidth, windowHeight);
    _window->framebufferSize(pixelsWide, pixelsHigh);
    _frame.size = Size(float(windowWidth), float(windowHeight));
    _focused = _window->isFocused();
    if (windowWidth > 0) _contentScaleFactor = float(pixelsWide) / float(windowWidth);
  }
  _size = Size(float(pixelsWide), float(pixelsHigh));
  // Queried once the surface exists, so the cached extension check can see a context.
  _discardFramebufferSupported = discardFramebuffer() != nullptr;
  if (_multiSampling) {
    _msaa = MultisampleFramebuffer::create(_requestedSamples, _depthFormat, defaultFramebuffer());
    // A null from create leaves the view single-sampled without a log. An incomplete buffer is
    // logged and dropped.
    if (_msaa && !_msaa->resize(pixelsWide, pixelsHigh)) {
      kite::log(
          "the multisample framebuffer of %d samples at %dx%d is not complete: drawing "
          "single-sampled",
          int(_msaa->samples()), pixelsWide, pixelsHigh);
      dropMultisampling();
    }
    // Bound now so the first frame already draws into the multisample buffer.
    if (_msaa) _msaa->bindForDrawing();
  }
  checkGLError(__func__, __LINE__);
  return true;
}

// Multisampling goes first, while the window and its context still exist. Detaching the listener
// keeps callbacks during member teardown away from this view.
CCEAGLView::~CCEAGLView() {
  dropMultisampling();
  if (_window) _window->setListener(nullptr);
}

void CCEAGLView::dropMultisampling() {
  if (!_msaa) return;
  if (makeCurrent()) {
    _msaa.reset();
    // Rebinding sends later drawing to the surface's own framebuffer instead of the deleted names.
    glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebuffer());
  } else {
    // Names of a context that cannot be made current are not ours to delete in another.
    _msaa->abandon();
    _msaa.reset();
  }
}

// These three report 0 when the view draws single-sampled.
unsigned CCEAGLView::msaaFramebuffer() const { return _msaa ? _msaa->framebuffer() : 0; }
unsigned CCEAGLView::msaaColorbuffer() const { return _msaa ? _msaa->colorbuffer() : 0; }
unsigned CCEAGLView::samplesToUse() const { return _msaa ? _msaa->samples() : 0; }

// The frame width is truncated before scaling: 1280.7 at scale 1.5 gives 1920.
int CCEAGLView::getWidth() const {
  return static_cast<int>(static_cast<int>(_frame.size.width) * _contentScaleFactor);
}

int CCEAGLView::getHeight() const {
  return static_cast<int>(static_cast<int>(_frame.size.height) * _contentScaleFactor);
}

unsigned CCEAGLView::convertPixelFormat(const std::string& pixelFormat) {
  // Any name other than RGB565 maps to RGBA8.
  return pixelFormat == kEAGLColorFormatRGB565 ? GL_RGB565 : GL_RGBA8_OES;
}

// Maps proportionally from bounds to pixels. With bounds 1280 by 720 at origin 0 and a size of
// 2560 by 1440, the point (100, 50) becomes (200, 100).
Point CCEAGLView::convertPointFromViewToSurface(const Point& point) const {
  const Rect b = bounds();
  return Point(_size.width * (point.x - b.origin.x) / b.size.width,
               _size.height * (point.y - b.origin.y) / b.size.height);
}

Rect CCEAGLView::convertRectFromViewToSurface(const Rect& rect) const {
  const Rect b = bounds();
  const Point origin = convertPointFromViewToSurface(rect.origin);
  // Only the origin is offset by the bounds; the size is scaled alone.
  return Rect(origin.x, origin.y, rect.size.width * _size.width / b.size.width,
              rect.size.height * _size.height / b.size.height);
}

bool CCEAGLView::makeCurrent() {
  if (_window) {
    // The window's context switch reports no failure, so a window always counts as current.
    _window->makeCurrent();
    return true;
  }
  return _headless && _headless->makeCurrent();
}

// Order matters: the multisample image is resolved and its buffers discarded, then the hook runs,
// then the buffers are presented. Afterwards the multisample buffer is rebound for the next frame,
// and _frameResolved tells prepareToReadPixels a resolved frame exists.
void CCEAGLView::swapBuffers() {
  if (_msaa) {
    _msaa->resolve();
    _msaa->discard();
  }
  if (_beforePresent) _beforePresent();
  if (!_msaa && _discardFramebufferSupported && _depthFormat != 0) {
    // The window's own framebuffer names its buffers, not attachment points.
    const GLenum depthAndStencil[] = {GL_DEPTH_EXT, GL_STENCIL_EXT};
    // kDepth24Stencil8 discards both entries; any other nonzero depth format discards depth only.
    discardFramebuffer()(GL_FRAMEBUFFER, _depthFormat == kDepth24Stencil8 ? 2 : 1, depthAndStencil);
  }
  if (_window) {
    _window->swapBuffers();
  } else if (_headless) {
    _headless->swapBuffers();
  }
  if (_msaa) {
    _msaa->bindForDrawing();
    _frameResolved = true;
  }
}

void CCEAGLView::prepareToReadPixels() {
  if (_msaa) _msaa->prepareToRead(_frameResolved);
}

// Re-reads the pixel size from the surface, resizes the multisample buffers to it, and draws a
// scene at once. _frame and the content scale are left as they were.
void CCEAGLView::layoutSubviews() {
  if (_window) {
    int width = 0, height = 0;
    _window->framebufferSize(width, height);
    _size = Size(float(width), float(height));
  } else if (_headless) {
    _size = Size(float(_headless->width()), float(_headless->height()));
  }
  const int width = static_cast<int>(_size.width), height = static_cast<int>(_size.height);
  // An iconified window may report no pixels at all: the buffers wait for its real size.
  if (_msaa && width > 0 && height > 0) {
    if (_msaa->resize(width, height)) {
      _msaa->bindForDrawing();
    } else {
      // A failed resize falls back to single-sampled drawing for the rest of the view's life.
      kite::log("the multisample framebuffer cannot be resized to %dx%d: drawing single-sampled",
                width, height);
      dropMultisampling();
    }
  }
  checkGLError(__func__, __LINE__);
  Director::getInstance()->drawScene();
}

// Headless views have no events, so they only sleep; zero or a negative time returns at once.
void CCEAGLView::waitEvents(double seconds) {
  if (_window) {
    _window->waitEvents(seconds);
  } else if (seconds > 0) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  }
}

bool CCEAGLView::shouldClose() const { return _window && _window->shouldClose(); }

bool CCEAGLView::setClipboardString(const std::string& text) {
  if (!_window) return false;
  _window->setClipboardString(text);
  return true;
}

// The text is copied; without a window or clipboard text the result is empty.
std::optional<std::string> CCEAGLView::clipboardString() const {
  const char* text = _window ? _window->clipboardString() : nullptr;
  if (!text) return std::nullopt;
  return std::string(text);
}

void CCEAGLView::removeFromSuperview() {
  // A desktop window is its own superview: closing it is leaving the screen.
  if (_window) dropMultisampling();
  // The listener is detached before the window is destroyed, so no callback reaches the view
  // mid-teardown. A headless context is left in place.
  if (_window) _window->setListener(nullptr);
  _window.reset();
}

// While the keyboard is shown, touches never reach the GL view; a new touch ends the text-field
// edit instead, and moves and ends are dropped. Beyond 10 touches the rest are dropped. Window
// coordinates are scaled to pixels, so (100, 50) at scale 2 becomes (200, 100).
void CCEAGLView::forwardTouches(const std::vector<PlatformTouch>& touches, TouchPhase phase) {
  if (_isKeyboardShown) {
    if (phase == TouchPhase::BEGAN) handleTouchesAfterKeyboardShow();
    return;
  }
  GLView* glView = Director::getInstance()->getOpenGLView();
  if (!glView || touches.empty()) return;
  intptr_t ids[kMaxTouchesPerCall] = {};
  float xs[kMaxTouchesPerCall] = {};
  float ys[kMaxTouchesPerCall] = {};
  const int count = static_cast<int>(std::min(touches.size(), kMaxTouchesPerCall));
  for (int i = 0; i < count; ++i) {
    ids[i] = touches[i].identity;
    xs[i] = touches[i].locationInView.x * _contentScaleFactor;
    ys[i] = touches[i].locationInView.y * _contentScaleFactor;
  }
  switch (phase) {
    case TouchPhase::BEGAN:
      glView->handleTouchesBegin(count, ids, xs, ys);
      break;
    case TouchPhase::MOVED:
      glView->handleTouchesMove(count, ids, xs, ys);
      break;
    case TouchPhase::ENDED:
      glView->handleTouchesEnd(count, ids, xs, ys);
      break;
    case TouchPhase::CANCELLED:
      glView->handleTouchesCancel(count, ids, xs, ys);
      break;
  }
}

void CCEAGLView::touchesBegan(const std::vector<PlatformTouch>& touches) {
  forwardTouches(touches, TouchPhase::BEGAN);
}
void CCEAGLView::touchesMoved(const std::vector<PlatformTouch>& touches) {
  forwardTouches(touches, TouchPhase::MOVED);
}
void CCEAGLView::touchesEnded(const std::vector<PlatformTouch>& touches) {
  forwardTouches(touches, TouchPhase::ENDED);
}
void CCEAGLView::touchesCancelled(const std::vector<PlatformTouch>& touches) {
  forwardTouches(touches, TouchPhase::CANCELLED);
}

// Clears any marked text as a side effect, and answers false after resignFirstResponder.
bool CCEAGLView::canBecomeFirstResponder() {
  _markedText.reset();
  return !_isUseUITextField;
}

bool CCEAGLView::becomeFirstResponder() {
  _isUseUITextField = false;
  // _isUseUITextField was just cleared, so this always becomes first responder.
  _isFirstResponder = canBecomeFirstResponder();
  return _isFirstResponder;
}

bool CCEAGLView::resignFirstResponder() {
  _isUseUITextField = true;
  _isFirstResponder = false;
  return true;
}

// Inserting or deleting discards any composition in progress.
void CCEAGLView::insertText(std::string_view text) {
  _markedText.reset();
  IMEDispatcher::sharedDispatcher()->dispatchInsertText(text.data(), text.size());
}

void CCEAGLView::deleteBackward() {
  _markedText.reset();
  IMEDispatcher::sharedDispatcher()->dispatchDeleteBackward();
}

void CCEAGLView::setMarkedText(std::string_view text) {
  // Only stored; nothing reaches the IME dispatcher until unmarkText commits it.
  if (!_markedText || *_markedText != text) _markedText = std::string(text);
}

void CCEAGLView::unmarkText() {
  if (!_markedText) return;
  // Moved out and cleared before dispatch, so a reentrant call during dispatch sees no marked
  // text.
  const std::string text = std::move(*_markedText);
  _markedText.reset();
  IMEDispatcher::sharedDispatcher()->dispatchInsertText(text.data(), text.size());
}

// Flipping y turns a top-left origin into bottom-left: with height 960, a frame at y 600 and 360
// high lands at y 0. The rects are then scaled to pixels, but only for a content scale of exactly
// 2 or 3. Next they are stretched by a negative viewport offset and divided by the GL view's scale
// into design units. WILL_SHOW is kept so it can be replayed, and DID_SHOW sets the caret and the
// keyboard-shown flag.
void CCEAGLView::onUIKeyboardNotification(const UIKeyboardNotification& notification) {
  Rect begin = notification.beginFrame;
  Rect end = notification.endFrame;
  // A desktop window is always upright (portrait): flip to a bottom-left origin.
  const float height = _frame.size.height;
  begin.origin.y = height - begin.origin.y - begin.size.height;
  end.origin.y = height - end.origin.y - end.size.height;
  int modeWidth = 0, modeHeight = 0;
  if (!headlessSurfaces && DesktopWindow::primaryMonitorSize(modeWidth, modeHeight) &&
      modeWidth == 1125 && modeHeight == 2436) {
    // This applies only when the primary monitor is exactly 1125 by 2436.
    end.origin.y += 44;
  }
  if (_contentScaleFactor == 2.0f) {
    begin = scaled(begin, 2, 2);
    end = scaled(end, 2, 2);
  } else if (_contentScaleFactor == 3.0f) {
    begin = scaled(begin, 3, 3);
    end = scaled(end, 3, 3);
  }
  GLView* glView = Director::getInstance()->getOpenGLView();
  if (!glView) return;
  const float viewPortY = glView->getViewPortRect().origin.y;
  if (viewPortY < 0) {
    begin.origin.y += viewPortY;
    begin.size.height -= viewPortY;
    end.size.height -= viewPortY;
  }
  const float sx = 1.0f / glView->getScaleX();
  const float sy = 1.0f / glView->getScaleY();
  IMEKeyboardNotificationInfo info{scaled(begin, sx, sy), scaled(end, sx, sy),
                                   notification.duration};
  IMEDispatcher* dispatcher = IMEDispatcher::sharedDispatcher();
  switch (notification.name) {
    case UIKeyboardNotification::Name::WILL_SHOW:
      _keyboardShowNotification = notification;
      dispatcher->dispatchKeyboardWillShow(info);
      break;
    case UIKeyboardNotification::Name::DID_SHOW:
      dispatcher->dispatchKeyboardDidShow(info);
      _caretRect = info.end;
      _caretRect.origin.y =
          height - (info.end.origin.y + info.end.size.height + kSmallSystemFontSize);
      _caretRect.size.height = 0;
      _isKeyboardShown = true;
      break;
    case UIKeyboardNotification::Name::WILL_HIDE:
      dispatcher->dispatchKeyboardWillHide(info);
      break;
    case UIKeyboardNotification::Name::DID_HIDE:
      _caretRect = Rect::ZERO;
      dispatcher->dispatchKeyboardDidHide(info);
      _isKeyboardShown = false;
      break;
  }
}

void CCEAGLView::handleTouchesAfterKeyboardShow() {
  // Only the first subview that is editing resigns.
  for (UITextFieldSubview* subview : _subviews) {
    if (subview->isFirstResponder()) {
      subview->resignFirstResponder();
      return;
    }
  }
}

// Negative distances count as 0. The duration is ignored. With a distance of 100, a GL y scale of
// 1.5 and a content scale of 2, the shift is 75. Each call starts from _originalRect, so repeated
// calls do not accumulate.
void CCEAGLView::doAnimationWhenKeyboardMoveWithDuration(float /*duration*/, float distance) {
  GLView* glView = Director::getInstance()->getOpenGLView();
  if (!glView) return;
  distance = std::max(distance, 0.0f) * glView->getScaleY();
  if (_contentScaleFactor == 2.0f) {
    distance /= 2;
  } else if (_contentScaleFactor == 3.0f) {
    distance /= 3;
  }
  _frame = _originalRect;
  _frame.origin.y -= distance;
}

void CCEAGLView::doAnimationWhenAnotherEditBeClicked() {
  if (_keyboardShowNotification) {
    // Copied first, because replaying WILL_SHOW assigns _keyboardShowNotification while the
    // argument would still refer to it.
    const UIKeyboardNotification notification = *_keyboardShowNotification;
    onUIKeyboardNotification(notification);
  }
}

void CCEAGLView::addSubview(UITextFieldSubview* subview) {
  // Adding the same subview twice keeps one entry.
  if (std::find(_subviews.begin(), _subviews.end(), subview) == _subviews.end()) {
    _subviews.push_back(subview);
  }
}

void CCEAGLView::removeSubview(UITextFieldSubview* subview) {
  _subviews.erase(std::remove(_subviews.begin(), _subviews.end(), subview), _subviews.end());
}

// Only the primary button counts. A press while already down, or a release without a press, sends
// nothing, but the cursor position is still recorded.
void CCEAGLView::onMouseButton(int button, bool pressed, double x, double y) {
  if (button != GLFW_MOUSE_BUTTON_1) return;
  _lastCursor = Point(float(x), float(y));
  const std::vector<PlatformTouch> touch{{kMouseTouchIdentity, Point(float(x), float(y))}};
  if (pressed && !_mouseDown) {
    _mouseDown = true;
    touchesBegan(touch);
  } else if (!pressed && _mouseDown) {
    _mouseDown = false;
    touchesEnded(touch);
  }
}

void CCEAGLView::onCursorMoved(double x, double y) {
  // Tracked even with no button held, so a cancel in setActive has a location.
  _lastCursor = Point(float(x), float(y));
  if (!_mouseDown) return;
  touchesMoved({{kMouseTouchIdentity, _lastCursor}});
}

void CCEAGLView::onKey(int key, int action, int /*mods*/) {
  const bool down = action == GLFW_PRESS || action == GLFW_REPEAT;
  // Backspace and Enter edit text on press and on repeat. They still fall through to send a
  // keyboard event.
  if (_isFirstResponder && down) {
    if (key == GLFW_KEY_BACKSPACE) {
      deleteBackward();
    } else if (key == GLFW_KEY_ENTER || key == GLFW_KEY_KP_ENTER) {
      insertText("\n");
    }
  }
  // Repeats reach text editing only; keyboard events come from press and release.
  if (action == GLFW_REPEAT) return;
  const EventKeyboard::KeyCode code = keyCodeFor(key);
  if (code == EventKeyboard::KeyCode::KEY_NONE) return;
  EventKeyboard event(code, action == GLFW_PRESS);
  Director::getInstance()->getEventDispatcher()->dispatchEvent(&event);
}

void CCEAGLView::onCharacter(uint32_t codepoint) {
  if (!_isFirstResponder) return;
  char utf8[8] = {};
  const int length = cc_utf8_encode_char(codepoint, utf8);
  // A non-positive length from the encoder inserts nothing.
  if (length > 0) insertText(std::string_view(utf8, size_t(length)));
}

// Active means focused and not iconified, and only a change in that state acts. For example,
// iconifying an already unfocused window does nothing. Losing it cancels a held mouse touch at the
// last cursor position, ends any text-field edit, then sends the application to the background.
void CCEAGLView::setActive(bool focused, bool iconified) {
  const bool wasActive = _focused && !_iconified;
  _focused = focused;
  _iconified = iconified;
  const bool active = _focused && !_iconified;
  if (active == wasActive) return;
  if (!active && _mouseDown) {
    _mouseDown = false;
    touchesCancelled({{kMouseTouchIdentity, _lastCursor}});
  }
  // A text field being edited loses its edit with the focus.
  if (!active) handleTouchesAfterKeyboardShow();
  Application* application = Application::getInstance();
  if (!application) return;
  if (active) {
    application->applicationWillEnterForeground();
  } else {
    application->applicationDidEnterBackground();
  }
}

void CCEAGLView::onFocus(bool focused) { setActive(focused, _iconified); }
void CCEAGLView::onIconify(bool iconified) { setActive(_focused, iconified); }

void CCEAGLView::onFramebufferResize(int width, int height) {
  // A headless surface is resized to the reported size first. If that fails, it keeps its old size
  // and skips layout.
  if (_headless && (width != _headless->width() || height != _headless->height())) {
    std::string error;
    if (!_headless->resize(width, height, &error)) {
      kite::log("the headless surface cannot be resized to %dx%d: %s", width, height,
                error.c_str());
      return;
    }
  }
  layoutSubviews();
}

}  // namespace kite
