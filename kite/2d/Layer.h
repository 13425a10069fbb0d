#pragma once

#include <string>
#include <vector>

#include "kite/2d/Node.h"
#include "kite/base/EventKeyboard.h"

namespace kite {

struct Acceleration;
class Event;
class EventListener;
class Touch;

// A full-window node that can receive touches, keys and accelerometer readings. Enabling
// one of them registers an event listener at scene-graph priority, bound to this layer's
// virtual handlers, so the listener follows the layer's place in the tree and is paused
// with it. The default handlers pass each event on to the scripts as a script event when
// the layer was made under a script engine. The event dispatcher holds the listeners; the
// layer keeps a reference to each one it made. `create` returns an autoreleased layer.
// Main thread only.
class Layer : public Node {
 public:
  // Touch modes: one event carrying every touch of a phase, or one event per touch.
  // Any mode other than kTouchesAllAtOnce is one by one.
  static constexpr int kTouchesAllAtOnce = 0;
  static constexpr int kTouchesOneByOne = 1;

  static Layer* create();

  ~Layer() override;

  // "<Layer | Tag = %d>".
  std::string getDescription() const override;
  // Fills the director's window. False without a director.
  bool init() override;

  // Legacy hooks, kept overridable; nothing calls them.
  virtual bool ccTouchBegan(Touch*, Event*) { return false; }
  virtual void ccTouchMoved(Touch*, Event*) {}
  virtual void ccTouchEnded(Touch*, Event*) {}
  virtual void ccTouchCancelled(Touch*, Event*) {}
  virtual void ccTouchesBegan(const std::vector<Touch*>&, Event*) {}
  virtual void ccTouchesMoved(const std::vector<Touch*>&, Event*) {}
  virtual void ccTouchesEnded(const std::vector<Touch*>&, Event*) {}
  virtual void ccTouchesCancelled(const std::vector<Touch*>&, Event*) {}

  // One-by-one handlers. Under the Lua engine `onTouchBegan` claims the touch when the
  // script's answer is non-zero; without it every touch is claimed.
  virtual bool onTouchBegan(Touch* touch, Event* event);
  virtual void onTouchMoved(Touch* touch, Event* event);
  virtual void onTouchEnded(Touch* touch, Event* event);
  virtual void onTouchCancelled(Touch* touch, Event* event);
  // All-at-once handlers.
  virtual void onTouchesBegan(const std::vector<Touch*>& touches, Event* event);
  virtual void onTouchesMoved(const std::vector<Touch*>& touches, Event* event);
  virtual void onTouchesEnded(const std::vector<Touch*>& touches, Event* event);
  virtual void onTouchesCancelled(const std::vector<Touch*>& touches, Event* event);

  virtual void didAccelerate(Acceleration*) {}
  virtual void onAcceleration(Acceleration* acceleration, Event* event);

  virtual void registerWithTouchDispatcher() {}

  // Changing the mode or the swallowing of an enabled layer replaces its touch listener.
  virtual void setTouchMode(int mode);
  virtual int getTouchMode() const { return _touchMode; }
  // Used in one-by-one mode: claimed touches are hidden from the listeners after this one.
  virtual void setSwallowsTouches(bool swallowsTouches);
  virtual bool isSwallowsTouches() const { return _swallowsTouches; }

  virtual bool isAccelerometerEnabled() const { return _accelerometerEnabled; }
  // Also switches the device's accelerometer on or off.
  virtual void setAccelerometerEnabled(bool enabled);
  // Passed to the device only while the accelerometer is enabled and the layer runs.
  virtual void setAccelerometerInterval(double interval);

  virtual bool isKeyboardEnabled() const { return _keyboardEnabled; }
  virtual void setKeyboardEnabled(bool enabled);
  virtual void keyPressed(int) {}
  virtual void keyReleased(int) {}
  // `onKeyPressed` does nothing; `onKeyReleased` sends the key to the scripts.
  virtual void onKeyPressed(EventKeyboard::KeyCode keyCode, Event* event);
  virtual void onKeyReleased(EventKeyboard::KeyCode keyCode, Event* event);

  // The keyboard under its older name.
  virtual bool isKeypadEnabled() const { return _keyboardEnabled; }
  virtual void setKeypadEnabled(bool enabled) { setKeyboardEnabled(enabled); }
  virtual void keyBackClicked() {}
  virtual void keyMenuClicked() {}

  bool isTouchEnabled() const { return _touchEnabled; }
  void setTouchEnabled(bool enabled);

 protected:
  Layer();

  bool _touchEnabled = false;
  bool _accelerometerEnabled = false;
  bool _keyboardEnabled = false;
  EventListener* _touchListener = nullptr;
  EventListener* _keyboardListener = nullptr;
  EventListener* _accelerationListener = nullptr;
  int _touchMode = kTouchesAllAtOnce;
  bool _swallowsTouches = true;

 private:
  // Sends a touch or touches script event and returns the engine's answer (0 without one).
  int sendTouchToScript(int action, Touch* touch, Event* event);
  int sendTouchesToScript(int action, const std::vector<Touch*>& touches, Event* event);
  // Takes the listener out of the dispatcher and drops the layer's reference.
  void dropListener(EventListener*& listener);
  void keepListener(EventListener*& slot, EventListener* listener);
};

}  // namespace kite
