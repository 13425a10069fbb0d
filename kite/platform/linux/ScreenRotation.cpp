/*
 * Finds the RandR rotation of the output that shows the largest part of a window, and maps such a
 * rotation to an interface orientation. While the outputs are asked about, ErrorsNoted swaps in
 * noteError, which records a server error in the file-wide serverErred instead of ending the
 * program. The flag is cleared when the guard is built and read only after a sync, so any failed
 * request makes the answer 0.
 */
#include "kite/platform/linux/ScreenRotation.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>

#include "kite/platform/linux/CCAccelerometerDispatcher.h"

namespace kite {

namespace {

// Cleared by each ErrorsNoted, set by noteError, read at the end of screenRotationOfWindow.
bool serverErred = false;

int noteError(Display*, XErrorEvent*) {
  serverErred = true;
  return 0;
}

// Xlib's own handler ends the program on an error (an output gone between two questions, for
// one): while the rotation is asked for, an error only makes the answer unknown.
class ErrorsNoted {
 public:
  explicit ErrorsNoted(Display* display) : _display(display) {
    serverErred = false;
    _previous = XSetErrorHandler(noteError);
  }
  ~ErrorsNoted() {
    // The sync makes the server answer every request sent under noteError before the previous
    // handler returns, so a late error is still only noted.
    XSync(_display, False);
    XSetErrorHandler(_previous);
  }
  ErrorsNoted(const ErrorsNoted&) = delete;
  ErrorsNoted& operator=(const ErrorsNoted&) = delete;

 private:
  Display* _display;
  int (*_previous)(Display*, XErrorEvent*) = nullptr;
};

// The length two spans share, 0 when they are apart: 0..100 and 80..200 share min(100, 200) -
// max(0, 80) = 20.
long overlap(long start, long length, long otherStart, long otherLength) {
  return std::max(0L,
                  std::min(start + length, otherStart + otherLength) - std::max(start, otherStart));
}

constexpr uint16_t kRotationBits = RR_Rotate_0 | RR_Rotate_90 | RR_Rotate_180 | RR_Rotate_270;

}  // namespace

uint16_t screenRotationOfWindow(Display* display, unsigned long window) {
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  // Outputs and CRTCs are asked about with RandR 1.2 requests, so an older server gives 0.
  if (!display || !window || !XRRQueryExtension(display, &eventBase, &errorBase) ||
      !XRRQueryVersion(display, &major, &minor) || (major == 1 && minor < 2)) {
    return 0;
  }
  ErrorsNoted errors(display);
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes)) return 0;
  int x = 0, y = 0;
  Window child = 0;
  // The window's origin in root coordinates, the space in which the CRTCs' positions are given.
  if (!XTranslateCoordinates(display, window, attributes.root, 0, 0, &x, &y, &child)) return 0;
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, attributes.root);
  if (!resources) return 0;
  uint16_t rotation = 0;
  long most = 0;
  for (int i = 0; i < resources->ncrtc; ++i) {
    XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, resources->crtcs[i]);
    if (!crtc) continue;
    // A CRTC with no mode is switched off and shows nothing.
    if (crtc->mode != None) {
      // The window's area on this output: a 800x600 window at (100, 0) on a 1920x1080 CRTC at (0,
      // 0) gives 800 * 600.
      const long shown = overlap(x, attributes.width, crtc->x, long(crtc->width)) *
                         overlap(y, attributes.height, crtc->y, long(crtc->height));
      if (shown > most) {
        most = shown;
        // Reflection bits are masked off, so only the four rotation values reach the switch below.
        rotation = crtc->rotation & kRotationBits;
      }
    }
    XRRFreeCrtcInfo(crtc);
  }
  XRRFreeScreenResources(resources);
  // Errors from the requests above arrive only once the server has answered them, so the flag is
  // read after this sync.
  XSync(display, False);
  return serverErred ? 0 : rotation;
}

int interfaceOrientationForRotation(uint16_t rotation) {
  switch (rotation) {
    case RR_Rotate_90:
      return CCAccelerometerDispatcher::kOrientationLandscapeLeft;
    case RR_Rotate_180:
      return CCAccelerometerDispatcher::kOrientationPortraitUpsideDown;
    case RR_Rotate_270:
      return CCAccelerometerDispatcher::kOrientationLandscapeRight;
    default:
      return CCAccelerometerDispatcher::kOrientationPortrait;
  }
}

}  // namespace kite
