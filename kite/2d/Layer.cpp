/*
 * Creates full-window layers and wires input to them. When switched on, each enable setter builds
 * a listener whose callbacks call the layer's virtual handlers and keeps it through
 * `keepListener`; when switched off, it drops the listener through `dropListener`. Touch listeners
 * come from `touchesListenerFor` or `touchListenerFor`, depending on the touch mode. The default
 * handlers pack the event into a script data struct and pass it to the current script engine
 * through `sendToScript`.
 */
#include "kite/2d/Layer.h"

#include "kite/base/Director.h"
#include "kite/base/EventDispatcher.h"
#include "kite/base/EventListenerAcceleration.h"
#include "kite/base/EventListenerKeyboard.h"
#include "kite/base/EventListenerTouch.h"
#include "kite/base/EventTouch.h"
#include "kite/base/ScriptSupport.h"
#include "kite/base/StringUtils.h"
#include "kite/platform/Device.h"

namespace kite {

namespace {

// Without a script engine this returns 0, so a caller that reads the answer, such as
// `onTouchBegan` under Lua, sees no claim.
int sendToScript(int type, void* data) {
  ScriptEngineProtocol* engine = ScriptEngineManager::getInstance()->getScriptEngine();
  if (!engine) return 0;
  ScriptEvent event(type, data);
  return engine->sendEvent(&event);
}

}  // namespace

Layer::Layer() {
  _ignoreAnchorPointForPosition = true;
  setAnchorPoint(Point(0.5f, 0.5f));
}

Layer::~Layer() {
  // Only the slots still filled are released, and `dropListener` clears each slot it releases, so
  // no listener is released twice.
  for (EventListener* listener : {_touchListener, _keyboardListener, _accelerationListener}) {
    if (listener) listener->release();
  }
}

Layer* Layer::create() {
  auto* layer = new Layer();
  // When `init` fails because there is no director, the layer is deleted and null is returned
  // instead of an autoreleased layer.
  if (layer->init()) {
    layer->autorelease();
    return layer;
  }
  delete layer;
  return nullptr;
}

bool Layer::init() {
  Director* director = Director::getInstance();
  if (!director) return false;
  setContentSize(director->getWinSize());
  return true;
}

std::string Layer::getDescription() const {
  return StringUtils::format("<Layer | Tag = %d>", _tag);
}

// --- Listeners ---

void Layer::dropListener(EventListener*& listener) {
  // An empty slot is ignored, so dropping twice or dropping a listener that was never made does
  // nothing.
  if (!listener) return;
  if (_eventDispatcher) _eventDispatcher->removeEventListener(listener);
  listener->release();
  // Clearing the slot lets the next enable build a fresh listener and keeps the destructor from
  // releasing this one again.
  listener = nullptr;
}

void Layer::keepListener(EventListener*& slot, EventListener* listener) {
  // The layer holds its own reference beside the dispatcher's registration; without a dispatcher,
  // the listener is kept but never registered.
  listener->retain();
  slot = listener;
  if (_eventDispatcher) _eventDispatcher->addEventListenerWithSceneGraphPriority(listener, this);
}

void Layer::setTouchEnabled(bool enabled) {
  if (_touchEnabled == enabled) return;
  _touchEnabled = enabled;
  if (!enabled) {
    dropListener(_touchListener);
    return;
  }
  if (_touchListener) return;
  if (_touchMode == kTouchesAllAtOnce) {
    keepListener(_touchListener, touchesListenerFor(this));
  } else {
    auto* listener = touchListenerFor(this);
    // Swallowing is read only when the listener is built, which is why changing it on an enabled
    // layer rebuilds the listener.
    listener->setSwallowTouches(_swallowsTouches);
    keepListener(_touchListener, listener);
  }
}

void Layer::setTouchMode(int mode) {
  if (_touchMode == mode) return;
  _touchMode = mode;
  if (_touchEnabled) {
    // Switching off and on replaces the listener. For example, moving an enabled layer from
    // kTouchesAllAtOnce to kTouchesOneByOne drops the all-at-once listener and keeps a new
    // one-by-one listener that carries the current `_swallowsTouches`.
    setTouchEnabled(false);
    setTouchEnabled(true);
  }
}

void Layer::setSwallowsTouches(bool swallowsTouches) {
  if (_swallowsTouches == swallowsTouches) return;
  _swallowsTouches = swallowsTouches;
  if (_touchEnabled) {
    setTouchEnabled(false);
    setTouchEnabled(true);
  }
}

void Layer::setKeyboardEnabled(bool enabled) {
  if (_keyboardEnabled == enabled) return;
  _keyboardEnabled = enabled;
  dropListener(_keyboardListener);
  if (!enabled) return;
  auto* listener = EventListenerKeyboard::create();
  listener->onKeyPressed = [this](EventKeyboard::KeyCode key, Event* event) {
    onKeyPressed(key, event);
  };
  listener->onKeyReleased = [this](EventKeyboard::KeyCode key, Event* event) {
    onKeyReleased(key, event);
  };
  keepListener(_keyboardListener, listener);
}

void Layer::setAccelerometerEnabled(bool enabled) {
  if (_accelerometerEnabled == enabled) return;
  _accelerometerEnabled = enabled;
  Device::setAccelerometerEnabled(enabled);
  dropListener(_accelerationListener);
  if (!enabled) return;
  auto* listener = EventListenerAcceleration::create(
      [this](Acceleration* acceleration, Event* event) { onAcceleration(acceleration, event); });
  keepListener(_accelerationListener, listener);
}

void Layer::setAccelerometerInterval(double interval) {
  // Otherwise the interval is discarded rather than stored, so setting it before enabling, or
  // before the layer runs, has no effect.
  if (_accelerometerEnabled && _running) Device::setAccelerometerInterval(float(interval));
}

// --- Default handlers: the scripts' side ---

int Layer::sendTouchToScript(int action, Touch* touch, Event* event) {
  // The script data points at locals, which stay valid only for the duration of the `sendToScript`
  // call.
  TouchScriptData data{action, this, touch, event};
  return sendToScript(kTouchEvent, &data);
}

int Layer::sendTouchesToScript(int action, const std::vector<Touch*>& touches, Event* event) {
  TouchesScriptData data{action, this, touches, event};
  return sendToScript(kTouchesEvent, &data);
}

bool Layer::onTouchBegan(Touch* touch, Event* event) {
  // Under Lua with no engine installed the answer is 0, so the touch goes unclaimed.
  if (_scriptType != kScriptTypeLua) return true;
  return sendTouchToScript(int(EventTouch::EventCode::BEGAN), touch, event) != 0;
}

void Layer::onTouchMoved(Touch* touch, Event* event) {
  if (_scriptType == kScriptTypeLua) {
    sendTouchToScript(int(EventTouch::EventCode::MOVED), touch, event);
  }
}

void Layer::onTouchEnded(Touch* touch, Event* event) {
  if (_scriptType == kScriptTypeLua) {
    sendTouchToScript(int(EventTouch::EventCode::ENDED), touch, event);
  }
}

void Layer::onTouchCancelled(Touch* touch, Event* event) {
  if (_scriptType == kScriptTypeLua) {
    sendTouchToScript(int(EventTouch::EventCode::CANCELLED), touch, event);
  }
}

void Layer::onTouchesBegan(const std::vector<Touch*>& touches, Event* event) {
  if (_scriptType == kScriptTypeLua) {
    sendTouchesToScript(int(EventTouch::EventCode::BEGAN), touches, event);
  }
}

void Layer::onTouchesMoved(const std::vector<Touch*>& touches, Event* event) {
  if (_scriptType == kScriptTypeLua) {
    sendTouchesToScript(int(EventTouch::EventCode::MOVED), touches, event);
  }
}

void Layer::onTouchesEnded(const std::vector<Touch*>& touches, Event* event) {
  if (_scriptType == kScriptTypeLua) {
    sendTouchesToScript(int(EventTouch::EventCode::ENDED), touches, event);
  }
}

void Layer::onTouchesCancelled(const std::vector<Touch*>& touches, Event* event) {
  if (_scriptType == kScriptTypeLua) {
    sendTouchesToScript(int(EventTouch::EventCode::CANCELLED), touches, event);
  }
}

void Layer::onAcceleration(Acceleration* acceleration, Event*) {
  // Acceleration and key releases are sent for any script type except none, whereas touches are
  // sent only under Lua.
  if (_scriptType == kScriptTypeNone) return;
  BasicScriptData data(this, acceleration);
  sendToScript(kAccelerometerEvent, &data);
}

void Layer::onKeyPressed(EventKeyboard::KeyCode, Event*) {}

void Layer::onKeyReleased(EventKeyboard::KeyCode keyCode, Event*) {
  if (_scriptType == kScriptTypeNone) return;
  KeypadScriptData data{int(keyCode), this};
  sendToScript(kKeypadEvent, &data);
}

}  // namespace kite
