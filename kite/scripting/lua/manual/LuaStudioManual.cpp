// Hand-written "ccs" methods: the movement and frame event callbacks of an armature's
// animation, asynchronous armature loading with a progress handler, and a bone's
// ignore-movement flag. Written by hand because they take Lua functions to call later.
#include <memory>
#include <string>

#include "kite/base/LegacyDictionary.h"
#include "kite/base/ScriptSupport.h"
#include "kite/editor-data/Armature.h"
#include "kite/editor-data/ArmatureAnimation.h"
#include "kite/editor-data/ArmatureDataManager.h"
#include "kite/editor-data/Bone.h"
#include "kite/scripting/lua/LuaBindingSupport.h"
#include "kite/scripting/lua/LuaEngine.h"
#include "kite/scripting/lua/LuaEventData.h"
#include "kite/scripting/lua/LuaModules.h"
#include "kite/scripting/lua/ScriptHandlerMgr.h"
#include "kite/scripting/lua/manual/LuaManual.h"
#include "kite/scripting/lua/manual/LuaStudioAdaptors.h"

namespace {

using HandlerType = kite::ScriptHandlerMgr::HandlerType;

void sendArmatureEvent(LuaArmatureWrapper* wrapper, int kind, void* payload) {
  kite::LuaEngine* engine = kite::lua::currentLuaEngine();
  if (!engine) return;
  kite::LuaArmatureWrapperEventData event{kind, payload};
  kite::BasicScriptData record(wrapper, &event);
  engine->handleEvent(HandlerType::ARMATURE_EVENT, &record);
}

// A new wrapper holding the handler at `lo`, kept in the animation's settings under `key`
// (the user object when it is a dictionary or absent; a user object of another class is left
// alone). The callback that the caller installs keeps the wrapper alive as well.
LuaArmatureWrapper* wrapperFor(lua_State* L, studio::ArmatureAnimation* animation, int lo,
                               const char* key) {
  LuaArmatureWrapper* wrapper = LuaArmatureWrapper::create();
  kite::Ref* userObject = animation->getUserObject();
  auto* settings = dynamic_cast<kite::__Dictionary*>(userObject);
  if (!userObject) {
    settings = kite::__Dictionary::create();
    animation->setUserObject(settings);
  }
  if (settings) settings->setObject(wrapper, key);
  kite::ScriptHandlerMgr::getInstance()->addObjectHandler(wrapper, toluafix_ref_function(L, lo, 0),
                                                          HandlerType::ARMATURE_EVENT);
  return wrapper;
}

std::shared_ptr<LuaArmatureWrapper> keepAlive(LuaArmatureWrapper* wrapper) {
  wrapper->retain();
  return std::shared_ptr<LuaArmatureWrapper>(wrapper, [](LuaArmatureWrapper* w) { w->release(); });
}

//: ccs.ArmatureAnimation obj:setMovementEventCallFunc(function handler) -> nothing |
//: handler(armature, movementType, movementId)
int animationSetMovementEventCallFunc(lua_State* L) {
  if (lua_gettop(L) != 2) return 0;
  studio::ArmatureAnimation* self = nullptr;
  if (!kite::lua::toSelf(L, "ccs.ArmatureAnimation", "setMovementEventCallFunc", &self)) return 0;
  auto wrapper = keepAlive(wrapperFor(L, self, 2, "setMovementEventCallFunc"));
  self->setMovementEventCallFunc([wrapper](studio::Armature* armature,
                                           studio::MovementEventType type, const std::string& id) {
    if (!kite::ScriptHandlerMgr::getInstance()->getObjectHandler(wrapper.get(),
                                                                 HandlerType::ARMATURE_EVENT)) {
      return;
    }
    kite::LuaArmatureMovementEventData movement{armature, int(type), id};
    sendArmatureEvent(wrapper.get(), kite::LuaArmatureWrapperEventData::MOVEMENT_EVENT, &movement);
  });
  return 0;
}

//: ccs.ArmatureAnimation obj:setFrameEventCallFunc(function handler) -> nothing | handler(bone,
//: eventName, originFrame, currentFrame)
int animationSetFrameEventCallFunc(lua_State* L) {
  if (lua_gettop(L) != 2) return 0;
  studio::ArmatureAnimation* self = nullptr;
  if (!kite::lua::toSelf(L, "ccs.ArmatureAnimation", "setFrameEventCallFunc", &self)) return 0;
  auto wrapper = keepAlive(wrapperFor(L, self, 2, "setFrameEventCallFunc"));
  self->setFrameEventCallFunc(
      [wrapper](studio::Bone* bone, const std::string& name, int origin, int current) {
        if (!kite::ScriptHandlerMgr::getInstance()->getObjectHandler(wrapper.get(),
                                                                     HandlerType::ARMATURE_EVENT)) {
          return;
        }
        kite::LuaArmatureFrameEventData frame{bone, name, origin, current};
        sendArmatureEvent(wrapper.get(), kite::LuaArmatureWrapperEventData::FRAME_EVENT, &frame);
      });
  return 0;
}

// tolua++'s string reader, with "" for nil and for values that are no string.
std::string stringAt(lua_State* L, int lo) {
  const char* text = lua_isstring(L, lo) ? lua_tostring(L, lo) : nullptr;
  return text ? text : "";
}

//: ccs.ArmatureDataManager obj:addArmatureFileInfoAsync(string configFile, function handler) ->
//: nothing | handler(progress) once per frame while loading
//: ccs.ArmatureDataManager obj:addArmatureFileInfoAsync(string imageFile, string plistFile,
//: string configFile, function handler) -> nothing
int managerAddArmatureFileInfoAsync(lua_State* L) {
  const int argc = lua_gettop(L);
  if (argc != 5 && argc != 3) return 0;
  studio::ArmatureDataManager* self = nullptr;
  if (!kite::lua::toSelf(L, "ccs.ArmatureDataManager", "addArmatureFileInfoAsync", &self)) {
    return 0;
  }
  // The progress handler is the last argument; without one nothing would hear the load.
  if (!lua_isfunction(L, argc)) {
    kite::log("addArmatureFileInfoAsync: argument #%d is '%s'; 'function' expected", argc,
              luaL_typename(L, argc));
    return 0;
  }
  LuaArmatureWrapper* wrapper = LuaArmatureWrapper::create();
  kite::ScriptHandlerMgr::getInstance()->addObjectHandler(
      wrapper, toluafix_ref_function(L, argc, 0), HandlerType::ARMATURE_EVENT);
  const auto progress = kite::scheduleSelector(&LuaArmatureWrapper::onAsyncLoadProgress);
  if (argc == 5) {
    self->addArmatureFileInfoAsync(stringAt(L, 2), stringAt(L, 3), stringAt(L, 4), wrapper,
                                   progress);
  } else {
    self->addArmatureFileInfoAsync(stringAt(L, 2), wrapper, progress);
  }
  return 0;
}

//: ccs.Bone obj:setIgnoreMovementBoneData(boolean) -> nothing
int boneSetIgnoreMovementBoneData(lua_State* L) {
  if (lua_gettop(L) != 2) return 0;
  studio::Bone* self = nullptr;
  if (!kite::lua::toSelf(L, "ccs.Bone", "setIgnoreMovementBoneData", &self)) return 0;
  self->setIgnoreMovementBoneData(lua_toboolean(L, 2) != 0);
  return 0;
}

//: ccs.Bone obj:getIgnoreMovementBoneData() -> boolean
int boneGetIgnoreMovementBoneData(lua_State* L) {
  if (lua_gettop(L) != 1) return 0;
  studio::Bone* self = nullptr;
  if (!kite::lua::toSelf(L, "ccs.Bone", "getIgnoreMovementBoneData", &self)) return 0;
  lua_pushboolean(L, self->getIgnoreMovementBoneData() ? 1 : 0);
  return 1;
}

}  // namespace

LuaArmatureWrapper* LuaArmatureWrapper::create() {
  auto* wrapper = new LuaArmatureWrapper();
  wrapper->autorelease();
  return wrapper;
}

LuaArmatureWrapper::~LuaArmatureWrapper() {
  kite::ScriptHandlerMgr::getInstance()->removeObjectAllHandlers(this);
}

void LuaArmatureWrapper::onAsyncLoadProgress(float percent) {
  if (!kite::ScriptHandlerMgr::getInstance()->getObjectHandler(this, HandlerType::ARMATURE_EVENT)) {
    return;
  }
  sendArmatureEvent(this, kite::LuaArmatureWrapperEventData::FILE_ASYNC, &percent);
}

int register_all_kite_studio_manual(lua_State* L) {
  if (!L) return 0;
  using kite::luaCFunction;
  static const kite::lua::Method animation[] = {
      {"setMovementEventCallFunc", luaCFunction<animationSetMovementEventCallFunc>},
      {"setFrameEventCallFunc", luaCFunction<animationSetFrameEventCallFunc>},
  };
  static const kite::lua::Method manager[] = {
      {"addArmatureFileInfoAsync", luaCFunction<managerAddArmatureFileInfoAsync>},
  };
  static const kite::lua::Method bone[] = {
      {"setIgnoreMovementBoneData", luaCFunction<boneSetIgnoreMovementBoneData>},
      {"getIgnoreMovementBoneData", luaCFunction<boneGetIgnoreMovementBoneData>},
  };
  kite::lua::addMethods(L, "ccs.ArmatureAnimation", animation);
  kite::lua::addMethods(L, "ccs.ArmatureDataManager", manager);
  kite::lua::addMethods(L, "ccs.Bone", bone);
  return 0;
}
