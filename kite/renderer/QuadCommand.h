#pragma once

#include <GLES2/gl2.h>
#include <sys/types.h>

#include <cstdint>

#include "kite/math/BlendFunc.h"
#include "kite/math/Mat4.h"
#include "kite/math/VertexTypes.h"
#include "kite/renderer/RenderCommand.h"

namespace kite {

class GLProgram;

// Textured quads drawn with one program, texture and blend function (the material). The
// renderer copies the quads into its shared buffer at render time, moves them to world
// space with the command's model-view matrix, and draws neighbouring commands of equal
// material in one call. The quads and the program are borrowed: they must outlive the
// frame's `Renderer::render`. Main thread only.
class QuadCommand : public RenderCommand {
 public:
  QuadCommand();
  ~QuadCommand() override;

  // Computes the material id again only when texture, blend or program changed.
  void init(float globalOrder, GLuint textureID, GLProgram* shader, const BlendFunc& blendType,
            V3F_C4B_T2F_Quad* quads, ssize_t quadCount, const kmMat4& mv);

  // Makes the material current: program, built-in uniforms, texture on unit 0, blending.
  void useMaterial() const;

  // XXH32 of the program name, blend id and texture name; equal ids draw together.
  uint32_t getMaterialID() const { return _materialID; }
  GLuint getTextureID() const { return _textureID; }
  V3F_C4B_T2F_Quad* getQuads() const { return _quads; }
  ssize_t getQuadCount() const { return _quadsCount; }
  GLProgram* getShader() const { return _shader; }
  BlendFunc getBlendType() const { return _blendType; }
  const kmMat4& getModelView() const { return _mv; }

 protected:
  void generateMaterialID();

  uint32_t _materialID = 0;
  GLuint _textureID = 0;
  GLProgram* _shader = nullptr;
  BlendFunc _blendType = BlendFunc::DISABLE;
  V3F_C4B_T2F_Quad* _quads = nullptr;
  ssize_t _quadsCount = 0;
  kmMat4 _mv{};
};

}  // namespace kite
