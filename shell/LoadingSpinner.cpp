/*
 * Draws twelve bars once, at init, then animates only by turning the whole node a bar's angle at a
 * time. `create` returns an autoreleased node, or null when init fails; starting and stopping add
 * and remove the per-frame update.
 */
#include "shell/LoadingSpinner.h"

#include <cmath>

#include "kite/math/Angles.h"

namespace {

constexpr int kBars = 12;
constexpr float kStepSeconds = 1.0f / kBars;

}  // namespace

LoadingSpinner* LoadingSpinner::create(const kite::Color3B& color) {
  auto* spinner = new LoadingSpinner();
  if (!spinner->initWithColor(color)) {
    delete spinner;
    return nullptr;
  }
  spinner->autorelease();
  return spinner;
}

bool LoadingSpinner::initWithColor(const kite::Color3B& color) {
  if (!DrawNode::init()) return false;
  setContentSize(kite::Size(kSize, kSize));
  setAnchorPoint(kite::Point(0.5f, 0.5f));
  const kite::Point centre(kSize / 2, kSize / 2);
  for (int i = 0; i < kBars; ++i) {
    // Bar 0 points up and is the brightest; the others trail it anticlockwise, as the wheel
    // turns clockwise.
    const float angle = kite::kPi / 2 + i * 2 * kite::kPi / kBars;
    const kite::Point direction(std::cos(angle), std::sin(angle));
    // Bar 0 gets alpha 1 and bar 11 gets 0.25; the colour is premultiplied by it.
    const float alpha = 1.0f - 0.75f * static_cast<float>(i) / (kBars - 1);
    drawSegment(centre + direction * 9.5f, centre + direction * 15.5f, 2.0f,
                kite::Color4F(color.r / 255.0f * alpha, color.g / 255.0f * alpha,
                              color.b / 255.0f * alpha, alpha));
  }
  return true;
}

void LoadingSpinner::startAnimating() {
  if (_animating) return;
  _animating = true;
  scheduleUpdate();
}

void LoadingSpinner::stopAnimating() {
  if (!_animating) return;
  _animating = false;
  unscheduleUpdate();
}

void LoadingSpinner::update(float delta) {
  _elapsed += delta;
  // Whole steps only: 0.25 s elapsed gives 3 steps, a turn of 90 degrees. Elapsed time is kept
  // across a stop, so a restart resumes there.
  const int steps = static_cast<int>(_elapsed / kStepSeconds);
  setRotation(static_cast<float>(steps % kBars) * (360.0f / kBars));
}
