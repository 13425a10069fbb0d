#pragma once

#include <vector>

#include "kite/base/EventKeyboard.h"

namespace kite {
struct Acceleration;
class Event;
class EventDispatcher;
class EventListener;
class Touch;
}  // namespace kite

namespace studio {

// Input for objects that are not layers (the controller component): switches for touch,
// accelerometer and keypad input that register matching listeners at a fixed priority
// with the director's event dispatcher, and overridable handlers those listeners call.
// Nothing is registered until a switch is turned on. A listener is kept (retained) only
// while it is registered; turning a switch off, replacing a listener and destroying the
// delegate remove it from the dispatcher it was registered with, so no listener outlives
// the delegate. Destroying a delegate also switches the platform accelerometer off.
// Main thread only.
class InputDelegate {
 public:
  // Touch modes: all touches of a phase in one call, or one touch at a time (swallowed
  // when claimed).
  static constexpr int kTouchesAllAtOnce = 0;
  static constexpr int kTouchesOneByOne = 1;

  InputDelegate() = default;
  virtual ~InputDelegate();

  InputDelegate(const InputDelegate&) = delete;
  InputDelegate& operator=(const InputDelegate&) = delete;

  // --- Switches: each does nothing when the value does not change ---
  virtual bool isTouchEnabled() const { return _touchEnabled; }
  virtual void setTouchEnabled(bool enabled);
  virtual bool isAccelerometerEnabled() const { return _accelerometerEnabled; }
  // Also switches the platform accelerometer on or off.
  virtual void setAccelerometerEnabled(bool enabled);
  virtual bool isKeypadEnabled() const { return _keypadEnabled; }
  virtual void setKeypadEnabled(bool enabled);
  // While touch is on, a new mode or priority replaces the touch listener at once.
  virtual void setTouchMode(int mode);
  virtual int getTouchMode() const { return _touchMode; }
  virtual void setTouchPriority(int priority);
  virtual int getTouchPriority() const { return _touchPriority; }

  // --- Handlers called by the listeners; the defaults claim every touch and ignore the rest
  virtual void onAcceleration(kite::Acceleration* acceleration, kite::Event* event);
  virtual void onKeyPressed(kite::EventKeyboard::KeyCode keyCode, kite::Event* event);
  virtual void onKeyReleased(kite::EventKeyboard::KeyCode keyCode, kite::Event* event);
  virtual bool onTouchBegan(kite::Touch* touch, kite::Event* event);
  virtual void onTouchMoved(kite::Touch* touch, kite::Event* event);
  virtual void onTouchEnded(kite::Touch* touch, kite::Event* event);
  virtual void onTouchCancelled(kite::Touch* touch, kite::Event* event);
  virtual void onTouchesBegan(const std::vector<kite::Touch*>& touches, kite::Event* event);
  virtual void onTouchesMoved(const std::vector<kite::Touch*>& touches, kite::Event* event);
  virtual void onTouchesEnded(const std::vector<kite::Touch*>& touches, kite::Event* event);
  virtual void onTouchesCancelled(const std::vector<kite::Touch*>& touches, kite::Event* event);

 protected:
  bool _touchEnabled = false;
  kite::EventListener* _touchListener = nullptr;
  bool _accelerometerEnabled = false;
  kite::EventListener* _accelerometerListener = nullptr;
  bool _keypadEnabled = false;
  kite::EventListener* _keyboardListener = nullptr;
  int _touchPriority = -1;
  int _touchMode = kTouchesAllAtOnce;

 private:
  // Registers the listener at the priority with the director's dispatcher and keeps both.
  static void keepListener(kite::EventListener*& slot, kite::EventDispatcher*& dispatcher,
                           kite::EventListener* listener, int priority);
  // Removes the kept listener from its dispatcher, releases both and clears the slots.
  static void dropListener(kite::EventListener*& slot, kite::EventDispatcher*& dispatcher);

  // The dispatcher each kept listener is registered with (retained with it).
  kite::EventDispatcher* _touchDispatcher = nullptr;
  kite::EventDispatcher* _accelerometerDispatcher = nullptr;
  kite::EventDispatcher* _keyboardDispatcher = nullptr;
};

}  // namespace studio
