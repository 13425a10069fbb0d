#pragma once

#include <cstdint>

namespace kite {

// One entry of a frame's render queues. Nodes own their commands as members, fill them in
// `draw` and hand them to `Renderer::addCommand`; the renderer only borrows them until
// `render` returns. Main thread only.
class RenderCommand {
 public:
  enum class Type : int32_t {
    UNKNOWN_COMMAND = 0,
    QUAD_COMMAND = 1,
    CUSTOM_COMMAND = 2,
    BATCH_COMMAND = 3,
    GROUP_COMMAND = 4,
  };

  virtual ~RenderCommand();

  Type getType() const { return _type; }
  // Negative orders draw before the scene graph's own (zero) commands, positive after.
  float getGlobalOrder() const { return _globalOrder; }

 protected:
  RenderCommand() = default;

  Type _type = Type::UNKNOWN_COMMAND;
  float _globalOrder = 0.0f;
};

}  // namespace kite
