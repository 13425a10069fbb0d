#pragma once

#include <string>
#include <vector>

#include "kite/base/Acceleration.h"

namespace kite {

class Event;
class Ref;
class Touch;

// Records that senders of LuaEngine::handleEvent put behind BasicScriptData::value. Each
// lives on the sender's stack for the duration of the call; pointers are borrowed.

// Types 23 to 26: the cell first.
struct LuaTableViewCellData {
  Ref* cell;
};

// Types 27 to 29 (the data source): the cell index first.
struct LuaTableViewDataSourceData {
  ssize_t* index;
};

// Type 34.
struct LuaWidgetEventData {
  Ref* sender;
  int eventType;
};

// Type 35: kind 0 movement (payload LuaArmatureMovementEventData), 1 frame (payload
// LuaArmatureFrameEventData), 2 asynchronous load progress (payload a float).
struct LuaArmatureWrapperEventData {
  enum Kind : int { MOVEMENT_EVENT = 0, FRAME_EVENT = 1, FILE_ASYNC = 2 };
  int eventType;
  void* eventData;
};

struct LuaArmatureMovementEventData {
  Ref* armature;
  int movementType;
  std::string movementID;
};

struct LuaArmatureFrameEventData {
  Ref* bone;
  std::string frameEventName;
  int originFrameIndex;
  int currentFrameIndex;
};

// Type 36.
struct LuaEventAccelerationData {
  Acceleration* acc;
  Event* event;
};

// Types 38 and 39.
struct LuaEventKeyboarData {
  int keyCode;
  Event* event;
};

// Types 40 to 43.
struct LuaEventTouchData {
  Touch* touch;
  Event* event;
};

// Types 44 to 47.
struct LuaEventTouchesData {
  std::vector<Touch*> touches;
  Event* event;
};

// Types 48 to 51.
struct LuaEventMouseData {
  Event* event;
};

}  // namespace kite
