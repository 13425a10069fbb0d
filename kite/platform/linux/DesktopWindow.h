#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct GLFWwindow;

namespace kite {

// A desktop window with an OpenGL ES 2.0 context (RGBA8, depth 24, stencil 8), made by the
// window system's own API where it can make one (GLX on X11), else through EGL. Input and
// window-state changes go to its listener while events are handled. Main thread only.
class DesktopWindow {
 public:
  // Receives the window's events. Positions are in window coordinates (points), from the
  // top-left corner.
  class Listener {
   public:
    virtual ~Listener() = default;
    // Button numbers count from 0 (the first, usually left, button).
    virtual void onMouseButton(int button, bool pressed, double x, double y) = 0;
    virtual void onCursorMoved(double x, double y) = 0;
    // The window system's key number (GLFW_KEY_*); action 0 release, 1 press, 2 repeat.
    virtual void onKey(int key, int action, int mods) = 0;
    // A typed character as a Unicode code point.
    virtual void onCharacter(uint32_t codepoint) = 0;
    virtual void onFocus(bool focused) = 0;
    virtual void onIconify(bool iconified) = 0;
    // New framebuffer size in pixels.
    virtual void onFramebufferResize(int width, int height) = 0;
  };

  // Null when no display is reachable or no GL ES 2.0 context can be made; *error says why.
  // Key numbers and key actions of Listener::onKey that input handling names.
  static constexpr int KEY_ENTER = 257;
  static constexpr int KEY_BACKSPACE = 259;
  static constexpr int KEY_KP_ENTER = 335;
  static constexpr int ACTION_RELEASE = 0;
  static constexpr int ACTION_PRESS = 1;
  static constexpr int ACTION_REPEAT = 2;

  static std::unique_ptr<DesktopWindow> create(const std::string& title, int width, int height,
                                               std::string* error = nullptr);
  ~DesktopWindow();

  DesktopWindow(const DesktopWindow&) = delete;
  DesktopWindow& operator=(const DesktopWindow&) = delete;

  void makeCurrent();
  void swapBuffers();
  // Handles pending window-system events. This and waitEvents also follow the rotation of
  // the screen the window is on into the accelerometer's interface orientation, while the
  // accelerometer is on: asked of the desktop at once when it goes on, then once a second.
  void pollEvents();
  bool shouldClose() const;
  void framebufferSize(int& width, int& height) const;
  // Size in window coordinates (points).
  void windowSize(int& width, int& height) const;
  // Handles events, waiting up to `seconds` for the first one.
  void waitEvents(double seconds);
  void setListener(Listener* listener) { _listener = listener; }
  // Whether the window has input focus.
  bool isFocused() const;
  // The window system's clipboard. On X11 the text stays available to other programs only
  // while this program owns the selection (until it exits or another program copies).
  void setClipboardString(const std::string& text);
  // Null when the clipboard holds no text.
  const char* clipboardString() const;

  // Video mode of the primary monitor; false when there is none. Leaves the windowing
  // library initialised for the window that follows (it ends when the last window closes).
  static bool primaryMonitorSize(int& width, int& height);

 private:
  DesktopWindow() = default;
  static DesktopWindow* from(GLFWwindow* window);
  void installCallbacks();
  void followScreenRotation();

  GLFWwindow* _window = nullptr;
  Listener* _listener = nullptr;
  double _rotationAskedAt = -1;  // Clock seconds; below 0 until asked while the sensor is on
};

}  // namespace kite
