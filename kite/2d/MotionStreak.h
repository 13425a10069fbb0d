#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kite/2d/Node.h"
#include "kite/2d/TextureProtocol.h"
#include "kite/math/VertexTypes.h"
#include "kite/renderer/CustomCommand.h"

namespace kite {

class Texture2D;

// A fading ribbon behind a moving point. Setting the streak's position does not move the
// node: it moves the ribbon's head. Once per frame (while the streak runs) the points age,
// faded ones drop out, the head is appended when it moved far enough, and the ribbon is
// drawn as one textured triangle strip whose alpha follows each point's remaining life.
// The point buffers are sized once, for fade × 60 + 2 points. The texture is retained.
// `create` returns an autoreleased streak. Main thread only.
class MotionStreak : public Node, public TextureProtocol {
 public:
  // `fade`: seconds a point lives (more than 0, at most kMaxFade). `minSeg`: shortest
  // segment appended; -1 means stroke / 5. `stroke`: the ribbon's width. Null when the
  // values are refused.
  static MotionStreak* create(float fade, float minSeg, float stroke, const Color3B& color,
                              const std::string& path);
  static MotionStreak* create(float fade, float minSeg, float stroke, const Color3B& color,
                              Texture2D* texture);

  static constexpr float kMaxFade = 3600;

  ~MotionStreak() override;

  bool initWithFade(float fade, float minSeg, float stroke, const Color3B& color,
                    const std::string& path);
  bool initWithFade(float fade, float minSeg, float stroke, const Color3B& color,
                    Texture2D* texture);

  // Colours the whole ribbon now; `setColor` alone colours only points appended later.
  void tintWithColor(const Color3B& color);
  // Drops every point.
  void reset();

  bool isFastMode() const { return _fastMode; }
  void setFastMode(bool fastMode) { _fastMode = fastMode; }
  bool isStartingPositionInitialized() const { return _startingPositionInitialized; }
  void setStartingPositionInitialized(bool initialized) {
    _startingPositionInitialized = initialized;
  }

  Texture2D* getTexture() const override { return _texture; }
  void setTexture(Texture2D* texture) override;
  void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
  const BlendFunc& getBlendFunc() const override { return _blendFunc; }

  // The head of the ribbon.
  void setPosition(const Point& position) override;
  const Point& getPosition() const override { return _positionR; }
  void setPosition(float x, float y) override;
  void getPosition(float* x, float* y) const override;
  void setPositionX(float x) override;
  float getPositionX() const override { return _positionR.x; }
  void setPositionY(float y) override;
  float getPositionY() const override { return _positionR.y; }

  // The ribbon's alpha comes from the points' life only.
  uint8_t getOpacity() const override { return 0; }
  void setOpacity(uint8_t) override {}
  void setOpacityModifyRGB(bool) override {}
  bool isOpacityModifyRGB() const override { return false; }

  void update(float delta) override;
  void draw(Renderer* renderer, const kmMat4& transform, bool transformUpdated) override;

 protected:
  MotionStreak() = default;

  void onDraw(Renderer* renderer, const kmMat4& transform);

  bool _fastMode = false;
  bool _startingPositionInitialized = false;
  Texture2D* _texture = nullptr;
  BlendFunc _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
  Point _positionR;

  float _stroke = 0;
  float _fadeDelta = 0;
  float _minSeg = 0;  // squared

  unsigned int _maxPoints = 0;
  unsigned int _nuPoints = 0;
  unsigned int _previousNuPoints = 0;

  // _maxPoints entries each; vertices, colours and texture coordinates two per point.
  std::vector<Point> _pointVertexes;
  std::vector<float> _pointState;  // life, 1 down to 0
  std::vector<Vertex2F> _vertices;
  std::vector<uint8_t> _colorPointer;  // r, g, b, a per vertex
  std::vector<Tex2F> _texCoords;

  CustomCommand _customCommand;
};

}  // namespace kite
