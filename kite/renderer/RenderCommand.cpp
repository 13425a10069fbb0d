/*
 * Holds only the virtual destructor that every command type inherits.
 */
#include "kite/renderer/RenderCommand.h"

namespace kite {

RenderCommand::~RenderCommand() = default;

}  // namespace kite
