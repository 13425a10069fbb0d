#pragma once

#include "kite/2d/DrawNode.h"
#include "kite/math/Color.h"

// The loading spinner drawn over the game while it starts: twelve rounded bars around the
// centre of a 37 × 37 point square, fading from the leading bar backwards, stepping a
// twelfth of a turn every twelfth of a second while it animates. `create` returns an
// autoreleased node, anchored at its centre. Main thread, with the GL context current.
class LoadingSpinner : public kite::DrawNode {
 public:
  static constexpr float kSize = 37;

  static LoadingSpinner* create(const kite::Color3B& color);

  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return _animating; }

  void update(float delta) override;

 private:
  bool initWithColor(const kite::Color3B& color);

  bool _animating = false;
  float _elapsed = 0;
};
