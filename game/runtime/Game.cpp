/*
 * Keeps the game core (a network service, its net handle, an action factory and a dispatcher bound
 * to the service) in one file-scope pointer that startup creates and purge frees. The accessors
 * answer null while no core exists. The background and foreground events are sent to the
 * dispatcher's Lua path as bundles carrying only "event_id", and are skipped without a core.
 */
#include "game/runtime/Game.h"

#include <memory>

#include "game/dispatch/ActionEventDispatcher.h"
#include "game/dispatch/DataBundle.h"
#include "game/dispatch/LuaAction.h"
#include "game/net/CCSocket.h"
#include "game/net/CFNetwork.h"
#include "game/net/NetService.h"
#include "game/runtime/GameConfig.h"
#include "game/runtime/GameEvents.h"
#include "game/runtime/NetHandle.h"
#include "kite/platform/FileUtils.h"
#include "kite/scripting/lua/LuaEngine.h"

namespace {

struct GameCore {
  NetService service;
  NetHandle handle;
  ActionFactory factory;
  // Declared after service, so the service is already constructed when its address is passed here.
  ActionEventDispatcher dispatcher{&service};

  GameCore() {
    service.setNetHandle(&handle);
    service.setActionFactory(&factory);
  }
};

std::unique_ptr<GameCore> s_core;

void raiseApplicationEvent(GameEventId id) {
  if (!s_core) return;
  DataBundle* bundle = DataBundle::create();
  bundle->setNumber("event_id", id);
  s_core->dispatcher.dispatchEventLua(bundle);
}

}  // namespace

void Game::startup() {
  loadLogSettings();
  kite::FileUtils* files = kite::FileUtils::getInstance();
  const std::string first = files->getFirstSearchPath();
  // The scripts folder is appended with no separator, so a first path of "res/" gives
  // "res/LuaScript"; an empty or one-character first path adds nothing.
  if (first.size() > 1) {
    const std::string scripts = first + "LuaScript";
    kite::LuaEngine::getInstance()->addSearchPath(scripts.c_str());
    files->addSearchPath(scripts);
  }
  if (!s_core) s_core = std::make_unique<GameCore>();
}

void Game::shutdown() {
  if (s_core) s_core->service.close();
}

ActionEventDispatcher* Game::getDispatcher() { return s_core ? &s_core->dispatcher : nullptr; }

NetService* Game::getNetService() { return s_core ? &s_core->service : nullptr; }

void Game::setFirstSearchPath(const std::string& path) {
  kite::FileUtils::getInstance()->setFirstSearchPath(path);
}

void Game::applicationDidEnterBackground() { raiseApplicationEvent(kGameEventBackground); }

void Game::applicationWillEnterForeground() { raiseApplicationEvent(kGameEventForeground); }

void Game::purge() {
  // Closing comes first, while the service still exists; the core is freed last, after the network
  // singletons.
  if (s_core) s_core->service.close();
  CFNetwork::destroyInstance();
  CCSocket::destroyInstance();
  s_core.reset();
}
