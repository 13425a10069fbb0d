#pragma once

#include <vector>

#include "kite/2d/Node.h"
#include "kite/math/VertexTypes.h"
#include "kite/renderer/CustomCommand.h"

namespace kite {

class Sprite;

// Shows the part of a sprite's image that a percentage (0 to 100) uncovers: a radial sweep
// clockwise from 12 o'clock around a movable midpoint (counter-clockwise when reversed), or a
// bar growing from the midpoint along the axes whose bar change rate is 1. The sprite is not
// drawn itself: its texture, quad, colour and blend function are borrowed to build a
// triangle fan (radial) or strips (bar), drawn from one custom render command. Retains the
// sprite; a timer needs one to draw. `create` returns an autoreleased node. Main thread only.
class ProgressTimer : public Node {
 public:
  enum class Type {
    RADIAL = 0,
    BAR = 1,
  };

  static ProgressTimer* create(Sprite* sprite);

  ~ProgressTimer() override;

  bool initWithSprite(Sprite* sprite);

  Type getType() const { return _type; }
  // Drops the vertices when the type changes; the next new percentage rebuilds them.
  void setType(Type type);
  float getPercentage() const { return _percentage; }
  // A new value is clamped to 0..100 and the vertices rebuilt; the current value is ignored.
  void setPercentage(float percentage);
  Sprite* getSprite() const { return _sprite; }
  // Takes the sprite's content size as the node's and drops the vertices.
  void setSprite(Sprite* sprite);
  bool isReverseDirection() const { return _reverseDirection; }
  void setReverseDirection(bool reverse);
  // Each coordinate clamped to 0..1: the sweep centre, or where the bar grows from.
  const Point& getMidpoint() const { return _midpoint; }
  void setMidpoint(const Point& midpoint);
  // Per axis: 1 grows with the percentage, 0 is always full.
  const Point& getBarChangeRate() const { return _barChangeRate; }
  void setBarChangeRate(const Point& barChangeRate) { _barChangeRate = barChangeRate; }

  void setAnchorPoint(const Point& anchorPoint) override;
  // Passed to the sprite, then the vertex colours are refreshed.
  void setColor(const Color3B& color) override;
  const Color3B& getColor() const override;
  void setOpacity(uint8_t opacity) override;
  uint8_t getOpacity() const override;

  using Node::draw;
  void draw(Renderer* renderer, const kmMat4& transform, bool transformUpdated) override;

  // The current vertices (position, colour, texture coordinates), for inspection.
  const std::vector<V2F_C4B_T2F>& getVertexData() const { return _vertexData; }

 protected:
  ProgressTimer() = default;

  // Every vertex takes the colour of the sprite quad's top-left corner.
  void updateColor() override;
  void updateProgress();
  void updateRadial();
  void updateBar();
  // Alpha points (0..1 per axis) mapped into the sprite's texture and onto its quad.
  Tex2F textureCoordFromAlphaPoint(Point alpha) const;
  Vertex2F vertexFromAlphaPoint(Point alpha) const;
  V2F_C4B_T2F vertexAt(const Point& alpha) const;
  // Corner 0..3 of the image in sweep order; (0, 0) beyond.
  Point boundaryTexCoord(int index) const;

  void onDraw(const kmMat4& transform);

  Type _type = Type::RADIAL;
  Point _midpoint;
  Point _barChangeRate;
  float _percentage = 0;
  Sprite* _sprite = nullptr;
  // Empty when dropped.
  std::vector<V2F_C4B_T2F> _vertexData;
  bool _reverseDirection = false;
  CustomCommand _customCommand;
};

}  // namespace kite
