/*
 * Holds one script function id per object and frees it through the current script engine; an id of
 * 0 means none is held.
 */
#include "game/runtime/LuaHandler.h"

#include "kite/base/ScriptSupport.h"
#include "kite/scripting/lua/LuaEngine.h"

LuaHandler::~LuaHandler() { LuaHandler::unregisterLuaHandler(); }

void LuaHandler::registerLuaHandler(int handler) {
  unregisterLuaHandler();
  _handler = handler;
}

void LuaHandler::unregisterLuaHandler() {
  if (_handler == 0) return;
  // With no script engine installed, the id is only forgotten.
  if (kite::ScriptEngineProtocol* engine =
          kite::ScriptEngineManager::getInstance()->getScriptEngine()) {
    engine->removeScriptHandler(_handler);
  }
  _handler = 0;
}

kite::LuaStack* LuaHandler::getLuaStack() {
  kite::LuaEngine* engine = kite::LuaEngine::getInstance();
  kite::ScriptEngineManager::getInstance()->setScriptEngine(engine);
  return engine->getLuaStack();
}
