#include "kite/platform/linux/DesktopWindow.h"

#include <GLFW/glfw3.h>

namespace kite {

namespace {
std::string lastGlfwError() {
  const char* description = nullptr;
  glfwGetError(&description);
  return description ? description : "unknown GLFW error";
}
}  // namespace

std::unique_ptr<DesktopWindow> DesktopWindow::create(const std::string& title, int width,
                                                     int height, std::string* error) {
  std::string ignored;
  std::string& why = error ? *error : ignored;
  if (!glfwInit()) {
    why = "cannot reach a display: " + lastGlfwError();
    return nullptr;
  }
  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_ES_API);
  glfwWindowHint(GLFW_CONTEXT_CREATION_API, GLFW_EGL_CONTEXT_API);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 2);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  glfwWindowHint(GLFW_RED_BITS, 8);
  glfwWindowHint(GLFW_GREEN_BITS, 8);
  glfwWindowHint(GLFW_BLUE_BITS, 8);
  glfwWindowHint(GLFW_ALPHA_BITS, 8);
  glfwWindowHint(GLFW_DEPTH_BITS, 24);
  glfwWindowHint(GLFW_STENCIL_BITS, 8);
  GLFWwindow* window = glfwCreateWindow(width, height, title.c_str(), nullptr, nullptr);
  if (!window) {
    why = "cannot create an OpenGL ES 2.0 window: " + lastGlfwError();
    glfwTerminate();
    return nullptr;
  }
  std::unique_ptr<DesktopWindow> result(new DesktopWindow());
  result->_window = window;
  result->makeCurrent();
  glfwSwapInterval(1);
  return result;
}

DesktopWindow::~DesktopWindow() {
  if (_window) glfwDestroyWindow(_window);
  glfwTerminate();
}

void DesktopWindow::makeCurrent() { glfwMakeContextCurrent(_window); }
void DesktopWindow::swapBuffers() { glfwSwapBuffers(_window); }
void DesktopWindow::pollEvents() { glfwPollEvents(); }
bool DesktopWindow::shouldClose() const { return glfwWindowShouldClose(_window); }
void DesktopWindow::framebufferSize(int& width, int& height) const {
  glfwGetFramebufferSize(_window, &width, &height);
}

}  // namespace kite
