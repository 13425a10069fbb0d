#include "kite/platform/linux/DesktopWindow.h"

#include <GLFW/glfw3.h>
#include <dlfcn.h>
#include <link.h>

#include <string_view>

#include "kite/base/Clock.h"
#include "kite/platform/linux/CCAccelerometerDispatcher.h"
#include "kite/platform/linux/ScreenRotation.h"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

namespace kite {

static_assert(DesktopWindow::KEY_ENTER == GLFW_KEY_ENTER);
static_assert(DesktopWindow::KEY_BACKSPACE == GLFW_KEY_BACKSPACE);
static_assert(DesktopWindow::KEY_KP_ENTER == GLFW_KEY_KP_ENTER);
static_assert(DesktopWindow::ACTION_RELEASE == GLFW_RELEASE);
static_assert(DesktopWindow::ACTION_PRESS == GLFW_PRESS);
static_assert(DesktopWindow::ACTION_REPEAT == GLFW_REPEAT);

namespace {
int liveWindows = 0;

// Keeps the window system's GL libraries and the GL driver loaded until the process ends.
// They are loaded with the first window and would go when the last one closes; their globals
// still point at memory they made, which would then look lost to a leak checker, and a
// window opened later would load the whole driver again.
void keepGLDriverLoaded() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        const std::string_view path = info->dlpi_name ? info->dlpi_name : "";
        const std::string_view file = path.substr(path.rfind('/') + 1);
        if (file.starts_with("libGLX") || file.find("_dri.so") != std::string_view::npos) {
          dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
        }
        return 0;
      },
      nullptr);
}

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
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 2);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  glfwWindowHint(GLFW_RED_BITS, 8);
  glfwWindowHint(GLFW_GREEN_BITS, 8);
  glfwWindowHint(GLFW_BLUE_BITS, 8);
  glfwWindowHint(GLFW_ALPHA_BITS, 8);
  glfwWindowHint(GLFW_DEPTH_BITS, 24);
  glfwWindowHint(GLFW_STENCIL_BITS, 8);
  // A phone-shaped surface: the GL view keeps the size it started with.
  glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
  // The window system's own context API first (on X11, GLX with its ES profile): Mesa's
  // software renderer presents a GLX frame through shared memory but an EGL one over the
  // display connection, which costs a copy of the frame per present. EGL when the window
  // system cannot make an ES context itself.
  GLFWwindow* window = nullptr;
  for (int api : {GLFW_NATIVE_CONTEXT_API, GLFW_EGL_CONTEXT_API}) {
    glfwWindowHint(GLFW_CONTEXT_CREATION_API, api);
    window = glfwCreateWindow(width, height, title.c_str(), nullptr, nullptr);
    if (window) break;
  }
  if (window) keepGLDriverLoaded();
  if (!window) {
    why = "cannot create an OpenGL ES 2.0 window: " + lastGlfwError();
    if (liveWindows == 0) glfwTerminate();
    return nullptr;
  }
  std::unique_ptr<DesktopWindow> result(new DesktopWindow());
  result->_window = window;
  ++liveWindows;
  glfwSetWindowUserPointer(window, result.get());
  result->installCallbacks();
  result->makeCurrent();
  glfwSwapInterval(1);
  return result;
}

DesktopWindow* DesktopWindow::from(GLFWwindow* window) {
  return static_cast<DesktopWindow*>(glfwGetWindowUserPointer(window));
}

void DesktopWindow::installCallbacks() {
  glfwSetMouseButtonCallback(_window, [](GLFWwindow* w, int button, int action, int) {
    DesktopWindow* self = from(w);
    if (!self->_listener) return;
    double x = 0, y = 0;
    glfwGetCursorPos(w, &x, &y);
    self->_listener->onMouseButton(button, action == GLFW_PRESS, x, y);
  });
  glfwSetCursorPosCallback(_window, [](GLFWwindow* w, double x, double y) {
    if (DesktopWindow* self = from(w); self->_listener) self->_listener->onCursorMoved(x, y);
  });
  glfwSetKeyCallback(_window, [](GLFWwindow* w, int key, int, int action, int mods) {
    if (DesktopWindow* self = from(w); self->_listener) self->_listener->onKey(key, action, mods);
  });
  glfwSetCharCallback(_window, [](GLFWwindow* w, unsigned int codepoint) {
    if (DesktopWindow* self = from(w); self->_listener) self->_listener->onCharacter(codepoint);
  });
  glfwSetWindowFocusCallback(_window, [](GLFWwindow* w, int focused) {
    if (DesktopWindow* self = from(w); self->_listener) self->_listener->onFocus(focused);
  });
  glfwSetWindowIconifyCallback(_window, [](GLFWwindow* w, int iconified) {
    if (DesktopWindow* self = from(w); self->_listener) self->_listener->onIconify(iconified);
  });
  glfwSetFramebufferSizeCallback(_window, [](GLFWwindow* w, int width, int height) {
    if (DesktopWindow* self = from(w); self->_listener) {
      self->_listener->onFramebufferResize(width, height);
    }
  });
}

DesktopWindow::~DesktopWindow() {
  if (_window) {
    glfwDestroyWindow(_window);
    --liveWindows;
  }
  if (liveWindows == 0) glfwTerminate();
}

void DesktopWindow::makeCurrent() { glfwMakeContextCurrent(_window); }
void DesktopWindow::swapBuffers() { glfwSwapBuffers(_window); }
void DesktopWindow::pollEvents() {
  glfwPollEvents();
  followScreenRotation();
}
bool DesktopWindow::shouldClose() const { return glfwWindowShouldClose(_window); }
void DesktopWindow::framebufferSize(int& width, int& height) const {
  glfwGetFramebufferSize(_window, &width, &height);
}
void DesktopWindow::windowSize(int& width, int& height) const {
  glfwGetWindowSize(_window, &width, &height);
}
void DesktopWindow::waitEvents(double seconds) {
  if (seconds > 0) {
    glfwWaitEventsTimeout(seconds);
  } else {
    glfwPollEvents();
  }
  followScreenRotation();
}

void DesktopWindow::followScreenRotation() {
  // The desktop is asked only while readings are taken, and at most once a second: a turned
  // screen is followed within a second, at the cost of a few round trips to the X server.
  CCAccelerometerDispatcher* accelerometer =
      CCAccelerometerDispatcher::sharedAccelerometerDispather();
  if (!accelerometer->isAccelerometerEnabled()) {
    _rotationAskedAt = -1;
    return;
  }
  const double now = Clock::seconds();
  if (_rotationAskedAt >= 0 && now - _rotationAskedAt < 1) return;
  _rotationAskedAt = now;
  // Null on a window system other than X11: nothing reports a rotation there.
  Display* display = glfwGetX11Display();
  const uint16_t rotation =
      display ? screenRotationOfWindow(display, glfwGetX11Window(_window)) : 0;
  accelerometer->setInterfaceOrientation(interfaceOrientationForRotation(rotation));
}
bool DesktopWindow::isFocused() const { return glfwGetWindowAttrib(_window, GLFW_FOCUSED); }

void DesktopWindow::setClipboardString(const std::string& text) {
  glfwSetClipboardString(_window, text.c_str());
}

const char* DesktopWindow::clipboardString() const { return glfwGetClipboardString(_window); }

bool DesktopWindow::primaryMonitorSize(int& width, int& height) {
  // The library stays initialised (until the last window closes): the screen is asked for
  // just before the window is made, and terminating in between would close the display
  // connection only for the window to open another one, which costs a second connection
  // set-up (and, on a display without other clients, a reset of the X server).
  if (!glfwInit()) return false;
  GLFWmonitor* monitor = glfwGetPrimaryMonitor();
  const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
  if (mode) {
    width = mode->width;
    height = mode->height;
  }
  return mode != nullptr;
}

}  // namespace kite
