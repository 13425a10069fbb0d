#pragma once

#include <string>

#include "kite/2d/LayerColor.h"

namespace kite {

// A colour layer shaded linearly from a start colour and opacity to an end colour and
// opacity along a direction vector. The start colour is the node's colour. With
// compressed interpolation (the default) a diagonal vector still reaches both colours at
// the corners. `create` functions return autoreleased layers. Main thread only.
class LayerGradient : public LayerColor {
 public:
  // Opaque black to opaque black, downwards.
  static LayerGradient* create();
  // Downwards: the start colour at the top, the end colour at the bottom.
  static LayerGradient* create(const Color4B& start, const Color4B& end);
  static LayerGradient* create(const Color4B& start, const Color4B& end, const Point& vector);

  ~LayerGradient() override;

  // "<LayerGradient | Tag = %d>".
  std::string getDescription() const override;
  bool init() override;
  // Over the window; the start colour's alpha becomes the start opacity, the node itself
  // stays opaque.
  bool initWithColor(const Color4B& start, const Color4B& end);
  bool initWithColor(const Color4B& start, const Color4B& end, const Point& vector);

  const Color3B& getStartColor() const { return _realColor; }
  void setStartColor(const Color3B& color) { setColor(color); }
  const Color3B& getEndColor() const { return _endColor; }
  void setEndColor(const Color3B& color);
  uint8_t getStartOpacity() const { return _startOpacity; }
  void setStartOpacity(uint8_t opacity);
  uint8_t getEndOpacity() const { return _endOpacity; }
  void setEndOpacity(uint8_t opacity);
  const Point& getVector() const { return _alongVector; }
  void setVector(const Point& vector);
  bool isCompressedInterpolation() const { return _compressedInterpolation; }
  void setCompressedInterpolation(bool compressed);

 protected:
  LayerGradient();

  void updateColor() override;

  Color3B _endColor = Color3B::BLACK;
  uint8_t _startOpacity = 255;
  uint8_t _endOpacity = 255;
  Point _alongVector{0, -1};
  bool _compressedInterpolation = true;
};

}  // namespace kite
