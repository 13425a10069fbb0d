#pragma once

#include <functional>

#include "kite/renderer/RenderCommand.h"

namespace kite {

// A callback that issues its own GL calls at its place in the sorted queue. Nodes that
// draw their own vertex arrays set `func` (usually to their draw routine) each frame and
// add their calls and vertices to the renderer's statistics. Main thread only.
class CustomCommand : public RenderCommand {
 public:
  CustomCommand();
  ~CustomCommand() override;

  void init(float globalOrder);
  // Calls `func` when it is set.
  void execute();

  std::function<void()> func;
};

}  // namespace kite
