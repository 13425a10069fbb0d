/*
 * Records the events a layer sends to a script engine so that tests can check them. The script
 * engine manager hands each event to sendEvent, which builds a Record from the event's data and
 * appends it to records. Touch events are answered with touchAnswer and every other event with 0.
 * The recorder must be installed before events are sent, and removeScriptEngine detaches it again.
 */
#include "LayerTestSupport.h"

#include "kite/base/Acceleration.h"
#include "kite/base/Touch.h"

namespace test {

// Each case casts event->data to the struct that goes with its event type, so the cast is right
// only when the sender pairs them that way.
int LayerScriptRecorder::sendEvent(kite::ScriptEvent* event) {
  switch (event->type) {
    case kite::kTouchEvent: {
      auto* data = static_cast<kite::TouchScriptData*>(event->data);
      records.push_back(
          {event->type, data->actionType, data->nativeObject, {data->touch->getId()}});
      // A test can set touchAnswer to choose whether the handler takes the touch; it starts at 1.
      return touchAnswer;
    }
    case kite::kTouchesEvent: {
      auto* data = static_cast<kite::TouchesScriptData*>(event->data);
      Record record{event->type, data->actionType, data->nativeObject, {}};
      for (kite::Touch* touch : data->touches) record.touchIds.push_back(touch->getId());
      records.push_back(record);
      return touchAnswer;
    }
    case kite::kKeypadEvent: {
      auto* data = static_cast<kite::KeypadScriptData*>(event->data);
      records.push_back({event->type, data->actionType, data->nativeObject, {}});
      return 0;
    }
    case kite::kAccelerometerEvent: {
      auto* data = static_cast<kite::BasicScriptData*>(event->data);
      Record record{event->type, -1, data->nativeObject, {}};
      // The value pointer is read as an Acceleration, and only its x is kept.
      record.x = static_cast<kite::Acceleration*>(data->value)->x;
      records.push_back(record);
      return 0;
    }
    // Other event types are not recorded.
    default:
      return 0;
  }
}

LayerScriptRecorder* installLayerScriptRecorder() {
  auto* engine = new LayerScriptRecorder();
  kite::ScriptEngineManager::getInstance()->setScriptEngine(engine);
  return engine;
}

void removeScriptEngine() { kite::ScriptEngineManager::getInstance()->removeScriptEngine(); }

}  // namespace test
