#pragma once

#include <GLES2/gl2.h>

#include <string>

#include "kite/2d/particles/ParticleSystem.h"
#include "kite/math/VertexTypes.h"
#include "kite/renderer/QuadCommand.h"

namespace kite {

class SpriteFrame;

// A particle system drawn as textured, coloured, optionally spinning squares: one quad per
// live particle, drawn each frame with one quad command (the renderer splits long runs).
// Rendering by itself it owns its quads, a fixed index pattern and a vertex buffer mirror of
// the quads; batched it owns none and writes its quads in place into its run of the
// ParticleBatchNode's atlas. Without a texture the particles are drawn with the texture
// cache's white texture. `create` functions return autoreleased nodes. Main thread only.
class ParticleSystemQuad : public ParticleSystem {
 public:
  // 150 particles.
  static ParticleSystemQuad* create();
  // From a particle property list; null when it cannot be read.
  static ParticleSystemQuad* create(const std::string& filename);
  static ParticleSystemQuad* createWithTotalParticles(int numberOfParticles);

  ~ParticleSystemQuad() override;

  // "<ParticleSystemQuad | Tag = %d, Total Particles = %d>".
  std::string getDescription() const override;

  bool initWithTotalParticles(int numberOfParticles) override;

  // Maps the whole texture on every quad.
  void setTexture(Texture2D* texture) override;
  // Maps `rect` (points) of the texture on every quad.
  void setTextureWithRect(Texture2D* texture, const Rect& rect);
  // The frame's texture, mapped whole (the frame's rectangle and offset are not used).
  void setDisplayFrame(SpriteFrame* spriteFrame);

  void updateQuadWithParticle(Particle* particle, const Point& newPosition) override;
  // Copies the quads into the vertex buffer mirror.
  void postStep() override;
  using Node::draw;
  void draw(Renderer* renderer, const kmMat4& transform, bool transformUpdated) override;

  // Moves between drawing by itself and drawing through the batch (its quads are copied
  // into the batch's atlas, or allocated again on leaving).
  void setBatchNode(ParticleBatchNode* batchNode) override;
  // Growing reallocates the particles, quads and indices and restarts the emitter;
  // shrinking only lowers the capacity. A batched system keeps its capacity.
  void setTotalParticles(int totalParticles) override;

  // The system's own quads (null while batched).
  const V3F_C4B_T2F_Quad* getQuads() const { return _quads; }
  GLuint getVertexBuffer() const { return _buffersVBO[0]; }

  void setTexCoordsForRect(const Rect& rect);
  void setTexCoordsForTexture();
  void setupIndices();
  // Frees and allocates zeroed quads and indices for the capacity; false (both freed) when
  // memory runs out.
  bool allocateQuads();
  void setupVBOandVAO();
  void setupVBO();

 protected:
  ParticleSystemQuad() = default;

  void setupBuffers();
  void deleteBuffers();
  // The quad written for the particle: in the batch atlas or in the own array; null when
  // there is no such quad.
  V3F_C4B_T2F_Quad* quadFor(const Particle* particle);

  V3F_C4B_T2F_Quad* _quads = nullptr;
  GLushort* _indices = nullptr;
  GLuint _VAOname = 0;
  GLuint _buffersVBO[2] = {0, 0};
  // Quads the vertex buffer was sized for.
  int _bufferCapacity = 0;
  QuadCommand _quadCommand;
};

}  // namespace kite
