#pragma once

#include <functional>
#include <string>
#include <vector>

#include "director/DirectorFixture.h"
#include "kite/2d/Scene.h"
#include "kite/platform/GLView.h"
#include "support/RgbaImage.h"

namespace kite {
class TransitionScene;
}

namespace test {

// A fresh director with a headless view of the given size (skipped where the machine has no
// such surface), its clock moved by hand, and two scenes of our own that a pixel tells
// apart: the outgoing one blue with white columns and a red marker at the top left, the
// incoming one green with yellow rows and a magenta marker at the bottom right.
class TransitionFixture : public DirectorFixture {
 protected:
  TransitionFixture(int width = 240, int height = 160) : _width(width), _height(height) {}

  void SetUp() override;

  kite::Scene* makeOutScene() const;
  kite::Scene* makeInScene() const;

  // The last frame drawn (a headless pbuffer keeps it after the swap).
  RgbaImage frame() const;

  // Runs `out`, then makes the transition (its outgoing scene is the running one), hands it
  // to the director, and ticks until it runs and its actions have taken their first
  // (uncounted) step.
  void startTransition(kite::Scene* out, const std::function<kite::TransitionScene*()>& make);
  // Ticks until `scene` is the running scene, at most `frames` ticks; false when it never is.
  bool tickUntilRunning(kite::Scene* scene, int frames = 20);

  int _width;
  int _height;
  kite::GLView* _view = nullptr;
};

// One transition kind: its name (the golden file's) and how it is made.
struct TransitionKind {
  std::string name;
  std::function<kite::TransitionScene*(float, kite::Scene*)> create;
};

// Every kind, each once (the fade through black; the page turn both ways).
const std::vector<TransitionKind>& allTransitionKinds();

}  // namespace test
