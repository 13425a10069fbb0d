#pragma once

#include <string>

#include "kite/2d/actions/Action.h"

namespace kite {

// Implemented by nodes whose named float properties an ActionTween animates.
class ActionTweenDelegate {
 public:
  virtual ~ActionTweenDelegate() = default;
  virtual void updateTweenAction(float value, const std::string& key) = 0;
};

// Animates a named float property from one value to another by handing each value to the
// target's ActionTweenDelegate; a target that is not a delegate is left alone.
// Main thread only.
class ActionTween : public ActionInterval {
 public:
  static ActionTween* create(float duration, const std::string& key, float from, float to);

  ActionTween* clone() const override;
  // From and to swapped.
  ActionTween* reverse() const override;
  void startWithTarget(Node* target) override;
  void update(float dt) override;

 protected:
  ActionTween() = default;
  bool initWithDuration(float duration, const std::string& key, float from, float to);

  std::string _key;
  float _from = 0;
  float _to = 0;
  float _delta = 0;
};

}  // namespace kite
