/*
 * Forwards the network service's reports to the scripts through Game's dispatcher, wrapping each
 * one in a bundle whose "event_id" names the report; a received action is first delivered to its
 * handlers.
 */
#include "game/runtime/NetHandle.h"

#include "game/dispatch/ActionEventDispatcher.h"
#include "game/dispatch/DataBundle.h"
#include "game/dispatch/IAction.h"
#include "game/runtime/Game.h"
#include "game/runtime/GameEvents.h"

namespace {

DataBundle* eventBundle(GameEventId id) {
  DataBundle* bundle = DataBundle::create();
  bundle->setNumber("event_id", id);
  return bundle;
}

void raise(DataBundle* bundle) {
  // Before startup or after purge there is no dispatcher, and the event is not dispatched.
  if (ActionEventDispatcher* dispatcher = Game::getDispatcher()) {
    dispatcher->dispatchEventLua(bundle);
  }
}

}  // namespace

void NetHandle::onActionReceived(IAction* action) {
  ActionEventDispatcher* dispatcher = Game::getDispatcher();
  if (dispatcher == nullptr) return;
  // A well-formed message that no script handles is normal traffic.
  dispatcher->deliverAction(action);
  // Raised after delivery, so an action's handler runs before the scripts see event 14 for it.
  DataBundle* delivered = eventBundle(kGameEventAction);
  delivered->setNumber("opId", action->getMsgId());
  raise(delivered);
}

void NetHandle::onConnected() { raise(eventBundle(kGameEventConnected)); }

void NetHandle::onConnectError() { raise(eventBundle(kGameEventConnectFailed)); }

void NetHandle::onClosed() { raise(eventBundle(kGameEventClosed)); }

void NetHandle::onMessageDropped(int16_t msgId, const std::string& reason) {
  DataBundle* bundle = eventBundle(kGameEventMessageDropped);
  bundle->setNumber("opId", msgId);
  bundle->setString("reason", reason);
  raise(bundle);
}
