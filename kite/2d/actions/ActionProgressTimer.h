#pragma once

#include "kite/2d/actions/Action.h"

namespace kite {

// Animates a ProgressTimer's percentage from its current value (100 counting as 0) to a
// target. A target that is not a ProgressTimer is left alone. Main thread only.
class ProgressTo : public ActionInterval {
 public:
  static ProgressTo* create(float duration, float percent);

  ProgressTo* clone() const override;
  // A ProgressTo has no reverse: null.
  ProgressTo* reverse() const override;
  void startWithTarget(Node* target) override;
  void update(float time) override;

 protected:
  ProgressTo() = default;
  bool initWithDuration(float duration, float percent);

  float _to = 0;
  float _from = 0;
};

// Animates a ProgressTimer's percentage between two given values, whatever the timer
// showed before. A target that is not a ProgressTimer is left alone. Main thread only.
class ProgressFromTo : public ActionInterval {
 public:
  static ProgressFromTo* create(float duration, float fromPercentage, float toPercentage);

  ProgressFromTo* clone() const override;
  // The two percentages swapped.
  ProgressFromTo* reverse() const override;
  void update(float time) override;

 protected:
  ProgressFromTo() = default;
  bool initWithDuration(float duration, float fromPercentage, float toPercentage);

  float _to = 0;
  float _from = 0;
};

}  // namespace kite
