#pragma once

#include <GLES2/gl2.h>

#include <cstdint>

// The GL state that many drawing routines touch (current program, blend function, the
// texture of each unit, the vertex array object, the enabled vertex attributes), changed
// only through these functions so that redundant GL calls are skipped. The cache starts
// knowing nothing and returns to that with `invalidateStateCache`. Process-wide, main
// thread only.

namespace kite::GL {

// Flags of `enableVertexAttribs`, one per fixed attribute index.
enum : uint32_t {
  VERTEX_ATTRIB_FLAG_NONE = 0,
  VERTEX_ATTRIB_FLAG_POSITION = 1 << 0,
  VERTEX_ATTRIB_FLAG_COLOR = 1 << 1,
  VERTEX_ATTRIB_FLAG_TEX_COORDS = 1 << 2,
  VERTEX_ATTRIB_FLAG_POS_COLOR_TEX =
      VERTEX_ATTRIB_FLAG_POSITION | VERTEX_ATTRIB_FLAG_COLOR | VERTEX_ATTRIB_FLAG_TEX_COORDS,
};

// Texture units tracked by the cache.
constexpr int MAX_ACTIVE_TEXTURE = 16;

// Forgets every cached value (program, textures, blend, vertex array, attributes; the
// active unit stays) and frees the km matrix stacks, which are rebuilt on next use.
void invalidateStateCache();
// Forgets every cached value, the active unit too, for code that changed GL state behind
// the cache in the middle of a frame; the matrix stacks stay.
void forgetCachedState();

void useProgram(GLuint program);
// Forgets the program when it is the cached one, then deletes it.
void deleteProgram(GLuint program);

// {GL_ONE, GL_ZERO} disables blending; any other pair enables it.
void blendFunc(GLenum sfactor, GLenum dfactor);

// Binds to unit 0.
void bindTexture2D(GLuint textureId);
// Binds to GL_TEXTURE_2D of texture unit textureUnit; units past 15 are bound uncached.
void bindTexture2DN(GLuint textureUnit, GLuint textureId);
// Forgets the texture on every unit it is cached on, then deletes it.
void deleteTexture(GLuint textureId);

// Binds a vertex array object; does nothing when the context has none.
void bindVAO(GLuint vaoId);
// Unbinds the vertex array object, then enables exactly the attributes whose flag is set.
void enableVertexAttribs(uint32_t flags);

// Called after the projection changes; nothing depends on it yet.
void setProjectionMatrixDirty();

}  // namespace kite::GL
