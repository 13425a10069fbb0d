#pragma once

#include <map>

#include "kite/base/Ref.h"
#include "kite/renderer/RenderCommand.h"

namespace kite {

class Renderer;

// Hands out the ids of the renderer's extra render queues (never 0, the main queue) to
// group commands, reusing ids that were given back. Created and owned by the renderer;
// each group command keeps a reference too, so the order of their destruction does not
// matter. Main thread only.
class GroupCommandManager : public Ref {
 public:
  explicit GroupCommandManager(Renderer* renderer);
  ~GroupCommandManager() override;

  // A free id, now marked in use; a new queue is created when every id is taken.
  // Returns 0 (the main queue) only when the renderer is already gone.
  int getGroupID();
  // Marks groupID free again (0, the main queue, is never entered).
  void releaseGroupID(int groupID);

 private:
  friend class Renderer;

  Renderer* _renderer;
  // Ordered, so the lowest free id is handed out first.
  std::map<int, bool> _groupMapping;
};

// Makes a whole render queue execute at its own place in the parent queue. A node that
// draws through a group adds the command, calls `Renderer::pushGroup` with the queue id,
// draws and visits its children (their commands go to that queue), then `popGroup`.
// Holds one queue id from construction to destruction. Main thread only.
class GroupCommand : public RenderCommand {
 public:
  // Takes a queue id from the director's renderer.
  GroupCommand();
  // Takes a queue id from the given renderer.
  explicit GroupCommand(Renderer* renderer);
  ~GroupCommand() override;

  GroupCommand(const GroupCommand&) = delete;
  GroupCommand& operator=(const GroupCommand&) = delete;

  // Gives the id back and takes a free one again (possibly the same).
  void init(float globalOrder);
  int getRenderQueueID() const { return _renderQueueID; }

 private:
  GroupCommandManager* _manager = nullptr;
  int _renderQueueID = 0;
};

}  // namespace kite
