#pragma once

namespace kite {

// The screen density reported without a monitor (headless runs, or a monitor that does
// not give its size): 160 dots per inch, the density at which one point is one pixel.
constexpr int kDefaultScreenDPI = 160;

// Density from a monitor's width in pixels and in millimetres, rounded; 0 when either
// is not positive.
int dpiForMonitor(int pixelsWide, int millimetresWide);

// The primary monitor's density while the window system is open; 0 otherwise.
int primaryMonitorDPI();

}  // namespace kite
