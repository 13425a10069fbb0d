#pragma once

#include "kite/2d/actions/Action.h"

namespace kite {

// Ease actions replay an inner timed action (retained) with its time remapped through an
// easing curve. The ease lasts the inner action's duration as read at creation; only the
// ease is stepped, and each update passes curve(t) on to the inner action, which may lie
// outside 0..1 for the elastic, back and Bezier curves. `create` returns an autoreleased
// action, or null for a null inner action. Main thread only.
class ActionEase : public ActionInterval {
 public:
  ~ActionEase() override;

  virtual ActionInterval* getInnerAction();

  ActionEase* clone() const override = 0;
  ActionEase* reverse() const override = 0;
  void startWithTarget(Node* target) override;
  void stop() override;
  void update(float time) override;

 protected:
  ActionEase() = default;
  bool initWithAction(ActionInterval* action);

  ActionInterval* _inner = nullptr;
};

// An ease whose curve takes a rate (the exponent of the power curves).
class EaseRateAction : public ActionEase {
 public:
  float getRate() const { return _rate; }
  void setRate(float rate) { _rate = rate; }

  EaseRateAction* clone() const override = 0;
  EaseRateAction* reverse() const override = 0;

 protected:
  EaseRateAction() = default;
  bool initWithAction(ActionInterval* action, float rate);

  float _rate = 0;
};

// An ease whose curve takes an elastic period.
class EaseElastic : public ActionEase {
 public:
  float getPeriod() const { return _period; }
  void setPeriod(float period) { _period = period; }

  EaseElastic* clone() const override = 0;
  EaseElastic* reverse() const override = 0;

 protected:
  EaseElastic() = default;
  bool initWithAction(ActionInterval* action, float period = 0.3f);

  float _period = 0.3f;
};

class EaseBounce : public ActionEase {
 public:
  EaseBounce* clone() const override = 0;
  EaseBounce* reverse() const override = 0;

 protected:
  EaseBounce() = default;
};

// The one-dimensional cubic Bezier curve through p0..p3. Until setBezierParamer is called
// the values are 0, 1/3, 2/3, 1, which pass the time through unchanged.
class EaseBezierAction : public ActionEase {
 public:
  static EaseBezierAction* create(ActionInterval* action);

  virtual void setBezierParamer(float p0, float p1, float p2, float p3);

  void update(float time) override;
  EaseBezierAction* clone() const override;
  // The values in the order p3, p2, p1, p0 around the inner action's reverse.
  EaseBezierAction* reverse() const override;

 protected:
  EaseBezierAction() = default;

  float _p0 = 0;
  float _p1 = 1.0f / 3;
  float _p2 = 2.0f / 3;
  float _p3 = 1;
};

#define KITE_DECLARE_EASE(Name, Base, ReverseType) \
  class Name : public Base {                       \
   public:                                         \
    static Name* create(ActionInterval* action);   \
    void update(float time) override;              \
    Name* clone() const override;                  \
    ReverseType* reverse() const override;         \
                                                   \
   protected:                                      \
    Name() = default;                              \
  };

#define KITE_DECLARE_RATE_EASE(Name)                         \
  class Name : public EaseRateAction {                       \
   public:                                                   \
    static Name* create(ActionInterval* action, float rate); \
    void update(float time) override;                        \
    Name* clone() const override;                            \
    Name* reverse() const override;                          \
                                                             \
   protected:                                                \
    Name() = default;                                        \
  };

#define KITE_DECLARE_ELASTIC_EASE(Name)                        \
  class Name : public EaseElastic {                            \
   public:                                                     \
    static Name* create(ActionInterval* action);               \
    static Name* create(ActionInterval* action, float period); \
    void update(float time) override;                          \
    Name* clone() const override;                              \
    EaseElastic* reverse() const override;                     \
                                                               \
   protected:                                                  \
    Name() = default;                                          \
  };

// Power curves: in with rate r reverses to rate 1/r, out likewise, in-out keeps its rate.
KITE_DECLARE_RATE_EASE(EaseIn)
KITE_DECLARE_RATE_EASE(EaseOut)
KITE_DECLARE_RATE_EASE(EaseInOut)

// The exponential, sine, elastic, bounce and back in and out eases reverse into each other.
KITE_DECLARE_EASE(EaseExponentialIn, ActionEase, ActionEase)
KITE_DECLARE_EASE(EaseExponentialOut, ActionEase, ActionEase)
KITE_DECLARE_EASE(EaseExponentialInOut, ActionEase, EaseExponentialInOut)
KITE_DECLARE_EASE(EaseSineIn, ActionEase, ActionEase)
KITE_DECLARE_EASE(EaseSineOut, ActionEase, ActionEase)
KITE_DECLARE_EASE(EaseSineInOut, ActionEase, EaseSineInOut)
KITE_DECLARE_ELASTIC_EASE(EaseElasticIn)
KITE_DECLARE_ELASTIC_EASE(EaseElasticOut)
KITE_DECLARE_ELASTIC_EASE(EaseElasticInOut)
KITE_DECLARE_EASE(EaseBounceIn, EaseBounce, EaseBounce)
KITE_DECLARE_EASE(EaseBounceOut, EaseBounce, EaseBounce)
KITE_DECLARE_EASE(EaseBounceInOut, EaseBounce, EaseBounceInOut)
KITE_DECLARE_EASE(EaseBackIn, ActionEase, ActionEase)
KITE_DECLARE_EASE(EaseBackOut, ActionEase, ActionEase)
KITE_DECLARE_EASE(EaseBackInOut, ActionEase, EaseBackInOut)

// The quadratic, quartic, quintic, circle and cubic eases reverse into their own class.
KITE_DECLARE_EASE(EaseQuadraticActionIn, ActionEase, EaseQuadraticActionIn)
KITE_DECLARE_EASE(EaseQuadraticActionOut, ActionEase, EaseQuadraticActionOut)
KITE_DECLARE_EASE(EaseQuadraticActionInOut, ActionEase, EaseQuadraticActionInOut)
KITE_DECLARE_EASE(EaseQuarticActionIn, ActionEase, EaseQuarticActionIn)
KITE_DECLARE_EASE(EaseQuarticActionOut, ActionEase, EaseQuarticActionOut)
KITE_DECLARE_EASE(EaseQuarticActionInOut, ActionEase, EaseQuarticActionInOut)
KITE_DECLARE_EASE(EaseQuinticActionIn, ActionEase, EaseQuinticActionIn)
KITE_DECLARE_EASE(EaseQuinticActionOut, ActionEase, EaseQuinticActionOut)
KITE_DECLARE_EASE(EaseQuinticActionInOut, ActionEase, EaseQuinticActionInOut)
KITE_DECLARE_EASE(EaseCircleActionIn, ActionEase, EaseCircleActionIn)
KITE_DECLARE_EASE(EaseCircleActionOut, ActionEase, EaseCircleActionOut)
KITE_DECLARE_EASE(EaseCircleActionInOut, ActionEase, EaseCircleActionInOut)
KITE_DECLARE_EASE(EaseCubicActionIn, ActionEase, EaseCubicActionIn)
KITE_DECLARE_EASE(EaseCubicActionOut, ActionEase, EaseCubicActionOut)
KITE_DECLARE_EASE(EaseCubicActionInOut, ActionEase, EaseCubicActionInOut)

#undef KITE_DECLARE_EASE
#undef KITE_DECLARE_RATE_EASE
#undef KITE_DECLARE_ELASTIC_EASE

}  // namespace kite
