#pragma once

#include "kite/base/Data.h"

namespace kite {

struct FontDefinition;

// The platform services the engine asks of the device: the accelerometer, the screen
// density and the rendering of system-font text into bitmaps. Static functions only.
class Device {
 public:
  // Text alignment in a box: low four bits horizontal (1 left, 2 right, 3 centre),
  // high four bits vertical (1 top, 2 bottom, 3 centre). Other values act as left and
  // bottom respectively.
  enum class TextAlign : unsigned char {
    CENTER = 0x33,
    TOP = 0x13,
    TOP_RIGHT = 0x12,
    RIGHT = 0x32,
    BOTTOM_RIGHT = 0x22,
    BOTTOM = 0x23,
    BOTTOM_LEFT = 0x21,
    LEFT = 0x31,
    TOP_LEFT = 0x11,
  };

  // The largest text bitmap made, on each side, until the engine's configuration
  // reports the GL's own limit.
  static constexpr int kDefaultMaxTextureSize = 4096;

  Device() = delete;

  // Screen dots per inch. Windowed: from the primary monitor's physical size, computed
  // once the window system is open and then kept. Headless (or a monitor that does not
  // report its size): 160. Main thread.
  static int getDPI();

  // Switch the accelerometer (CCAccelerometerDispatcher) on or off, and set the seconds
  // between its readings: while on, the kernel's industrial-I/O accelerometer is read off the
  // main thread and each reading dispatched on it as an acceleration event. Main thread.
  static void setAccelerometerEnabled(bool isEnabled);
  static void setAccelerometerInterval(float interval);

  // Renders the text into RGBA8888 pixels (premultiplied alpha, top row first) and
  // returns them with their size in `width` and `height`. The definition gives:
  // - the font name: a system font, or a .ttf file found through FileUtils; an empty name
  //   is the default font, "DejaVu Sans", and a missing font is logged and replaced by it;
  // - the size in pixels;
  // - the box: 0 on a side fits that side to the text; lines wrap at the box width;
  // - the fill colour;
  // - the stroke: a black outline, with `strokeSize` pixels kept free on every side.
  // Shadow fields are ignored. On failure (null text, no font, a bitmap that would be
  // empty or wider or higher than `maxTextureSize`) the result is empty and `width` and
  // `height` are unchanged.
  // Any thread for system fonts; font files are found through FileUtils, on the main thread.
  static Data getTextureDataForText(const char* text, const FontDefinition& textDefinition,
                                    TextAlign align, int& width, int& height,
                                    int maxTextureSize = kDefaultMaxTextureSize);
};

}  // namespace kite
