#pragma once

#include <cstdint>
#include <span>

// Sources of the engine's built-in shader programs (GLSL ES 1.00, without the header that
// GLProgram puts in front of every source). Immutable; any thread.

namespace kite {

struct BuiltinShader {
  // The key in the shader cache.
  const char* key;
  const char* vertexSource;
  const char* fragmentSource;
  // Attributes bound before linking, as GL::VERTEX_ATTRIB_FLAG_* bits.
  uint32_t attributes;
};

// The fifteen built-in programs, in the order they are built (their type numbers).
std::span<const BuiltinShader> builtinShaders();

// The vertex source of the built-in program cached under `key`; null for another key. For
// programs of our own that draw what a built-in one draws with another fragment stage.
const char* builtinVertexSource(const char* key);

}  // namespace kite
