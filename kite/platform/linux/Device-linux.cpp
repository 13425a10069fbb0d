/*
 * Implements the Linux side of Device: the screen's DPI, the accelerometer switch and interval
 * handed to the shared dispatcher, and text drawn into a pixel buffer by copying a font definition
 * into a raster request.
 */
#include "kite/base/FontDefinition.h"
#include "kite/platform/Device.h"
#include "kite/platform/linux/CCAccelerometerDispatcher.h"
#include "kite/platform/linux/ScreenDensity.h"
#include "kite/platform/linux/TextRasterizer.h"

namespace kite {

namespace {
// Cached DPI; zero or below means not yet known, so a failed lookup is tried again on the next
// call.
int monitorDPI = 0;
}

int Device::getDPI() {
  if (monitorDPI <= 0) monitorDPI = primaryMonitorDPI();
  // When the monitor gives no positive DPI, the default is returned but not cached.
  return monitorDPI > 0 ? monitorDPI : kDefaultScreenDPI;
}

void Device::setAccelerometerEnabled(bool isEnabled) {
  CCAccelerometerDispatcher::sharedAccelerometerDispather()->setAccelerometerEnabled(isEnabled);
}

void Device::setAccelerometerInterval(float interval) {
  CCAccelerometerDispatcher::sharedAccelerometerDispather()->setAccelerometerInterval(interval);
}

Data Device::getTextureDataForText(const char* text, const FontDefinition& textDefinition,
                                   TextAlign align, int& width, int& height, int maxTextureSize) {
  TextRasterRequest request;
  request.fontName = textDefinition.fontName;
  request.fontSize = textDefinition.fontSize;
  request.boxWidth = textDefinition.dimensions.width;
  request.boxHeight = textDefinition.dimensions.height;
  request.fillRed = textDefinition.fontFillColor.r;
  request.fillGreen = textDefinition.fontFillColor.g;
  request.fillBlue = textDefinition.fontFillColor.b;
  request.strokeEnabled = textDefinition.strokeEnabled;
  request.strokeSize = textDefinition.strokeSize;
  // The alignment travels as its underlying number.
  request.alignment = static_cast<unsigned char>(align);
  request.maxTextureSize = maxTextureSize;
  Data pixels;
  // The rasterizer fills the buffer and sets width and height through the references.
  rasterizeText(text, request, pixels, width, height);
  return pixels;
}

}  // namespace kite
