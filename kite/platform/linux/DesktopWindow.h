#pragma once

#include <memory>
#include <string>

struct GLFWwindow;

namespace kite {

// A desktop window with an OpenGL ES 2.0 context made through EGL (RGBA8, depth 24,
// stencil 8). Main thread only.
class DesktopWindow {
 public:
  // Null when no display is reachable or no GL ES 2.0 context can be made; *error says why.
  static std::unique_ptr<DesktopWindow> create(const std::string& title, int width, int height,
                                               std::string* error = nullptr);
  ~DesktopWindow();

  DesktopWindow(const DesktopWindow&) = delete;
  DesktopWindow& operator=(const DesktopWindow&) = delete;

  void makeCurrent();
  void swapBuffers();
  // Handles pending window-system events.
  void pollEvents();
  bool shouldClose() const;
  void framebufferSize(int& width, int& height) const;

 private:
  DesktopWindow() = default;
  GLFWwindow* _window = nullptr;
};

}  // namespace kite
