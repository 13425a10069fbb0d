/*
 * Hands render-queue ids to group commands, reusing freed ids before asking the renderer for a new
 * queue. Each group command retains the manager and gives its id back on destruction or re-init.
 */
#include "kite/renderer/GroupCommand.h"

#include "kite/base/Director.h"
#include "kite/renderer/Renderer.h"

namespace kite {

GroupCommandManager::GroupCommandManager(Renderer* renderer) : _renderer(renderer) {}

GroupCommandManager::~GroupCommandManager() = default;

int GroupCommandManager::getGroupID() {
  for (auto& [id, inUse] : _groupMapping) {
    if (!inUse) {
      inUse = true;
      return id;
    }
  }
  // Null once the renderer is destroyed; 0 then falls back to the main queue, which is never
  // marked in use.
  if (!_renderer) return 0;
  const int id = _renderer->createRenderQueue();
  _groupMapping[id] = true;
  return id;
}

void GroupCommandManager::releaseGroupID(int groupID) {
  if (groupID > 0) _groupMapping[groupID] = false;
}

GroupCommand::GroupCommand() : GroupCommand(Director::getInstance()->getRenderer()) {}

GroupCommand::GroupCommand(Renderer* renderer) {
  _type = Type::GROUP_COMMAND;
  if (renderer) {
    _manager = renderer->getGroupCommandManager();
    _manager->retain();
    _renderQueueID = _manager->getGroupID();
  }
}

GroupCommand::~GroupCommand() {
  if (_manager) {
    _manager->releaseGroupID(_renderQueueID);
    _manager->release();
  }
}

void GroupCommand::init(float globalOrder) {
  _globalOrder = globalOrder;
  if (!_manager) return;
  // Releasing before taking returns the lowest free id, which may differ from the one held.
  _manager->releaseGroupID(_renderQueueID);
  _renderQueueID = _manager->getGroupID();
}

}  // namespace kite
