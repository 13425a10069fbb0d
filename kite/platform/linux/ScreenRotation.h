#pragma once

#include <cstdint>

struct _XDisplay;  // Xlib's Display

namespace kite {

// The screen's rotation as the X server's RandR extension reports it for each output: one of
// its rotation bits, 1 (not rotated), 2 (the picture turned 90° counter-clockwise on the
// panel), 4 (180°) or 8 (270°, that is 90° clockwise); 0 where nothing reports one.

// The rotation of the output that shows the most of `window`; 0 when the server has no RandR
// 1.2, the window is on no output, or the server answers with an error. A few round trips to
// the server. Main thread (the display's).
uint16_t screenRotationOfWindow(_XDisplay* display, unsigned long window);

// The interface orientation (CCAccelerometerDispatcher's numbering) in which a picture shown
// at that rotation stands upright. The sensor's axes are those of the panel as it is mounted,
// so a picture turned counter-clockwise on the panel is seen upright with the device turned
// clockwise, its home side on the left: 2 is landscape left (4), 8 landscape right (3),
// 4 portrait upside down (2); 1 and anything else portrait (1).
int interfaceOrientationForRotation(uint16_t rotation);

}  // namespace kite
