#pragma once

#include "kite/2d/Node.h"
#include "kite/renderer/CustomCommand.h"

namespace kite {

// A node drawn by a script: each time it is visited it queues one custom command, and when
// the renderer runs that command the node's draw handler (a Lua function registered under
// the GL_NODE_DRAW handler type) is called with the node's model-view matrix as a table of
// 16 numbers and the transform-changed flag. The node's shader program is only kept for the
// handler to fetch. Whatever the handler leaves behind (matrices pushed, buffers bound,
// programs or blending changed, an error half-way) is undone before the next command: the
// model-view stack returns to its depth and top, the buffer bindings to none, and the
// engine's GL state cache starts over. Main thread only.
class GLNode : public Node {
 public:
  static GLNode* create();

  ~GLNode() override;

  void draw(Renderer* renderer, const kmMat4& transform, bool transformUpdated) override;
  // Runs the draw handler, when there is one, with the transform and flag of the visit.
  void onDraw(const kmMat4& transform, bool transformUpdated);

 private:
  CustomCommand _customCommand;
};

}  // namespace kite
