#include "kite/platform/linux/ScreenDensity.h"

#include <GLFW/glfw3.h>

#include <cmath>

namespace kite {

int dpiForMonitor(int pixelsWide, int millimetresWide) {
  if (pixelsWide <= 0 || millimetresWide <= 0) return 0;
  return int(std::lround(pixelsWide * 25.4 / millimetresWide));
}

int primaryMonitorDPI() {
  // Before the window opens GLFW is not initialised; the query then fails harmlessly,
  // and its error is cleared so that it does not stand for a later one.
  GLFWmonitor* monitor = glfwGetPrimaryMonitor();
  if (!monitor) {
    glfwGetError(nullptr);
    return 0;
  }
  const GLFWvidmode* mode = glfwGetVideoMode(monitor);
  int millimetresWide = 0;
  glfwGetMonitorPhysicalSize(monitor, &millimetresWide, nullptr);
  return mode ? dpiForMonitor(mode->width, millimetresWide) : 0;
}

}  // namespace kite
