#pragma once

#include <GLES2/gl2.h>

#include "kite/math/BlendFunc.h"
#include "kite/math/Mat4.h"
#include "kite/renderer/RenderCommand.h"

namespace kite {

class GLProgram;
class TextureAtlas;

// Draws every used quad of a texture atlas in one call, with a program, blend function and
// model-view matrix of its own (the quads stay in node space). Lives inside its owner node
// and is filled again every frame; program and atlas are borrowed until the frame is
// rendered. Main thread only.
class BatchCommand : public RenderCommand {
 public:
  BatchCommand();
  ~BatchCommand() override;

  void init(float globalOrder, GLProgram* shader, const BlendFunc& blendType,
            TextureAtlas* textureAtlas, const kmMat4& modelViewTransform);
  // Program, built-in uniforms, texture and blending, then the atlas's quads.
  void execute();

  GLuint getTextureID() const { return _textureID; }
  GLProgram* getShader() const { return _shader; }
  BlendFunc getBlendType() const { return _blendType; }
  TextureAtlas* getTextureAtlas() const { return _textureAtlas; }
  const kmMat4& getModelView() const { return _mv; }

 protected:
  GLuint _textureID = 0;
  GLProgram* _shader = nullptr;
  BlendFunc _blendType = BlendFunc::DISABLE;
  TextureAtlas* _textureAtlas = nullptr;
  kmMat4 _mv{};
};

}  // namespace kite
