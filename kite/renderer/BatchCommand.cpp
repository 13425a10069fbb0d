/*
 * Records in init what one batched draw of a texture atlas needs and replays it in execute. init
 * reads the atlas's texture name once, so execute binds that stored name and not whatever texture
 * the atlas holds by then; a missing atlas or texture stores name 0.
 */
#include "kite/renderer/BatchCommand.h"

#include "kite/renderer/GLProgram.h"
#include "kite/renderer/GLStateCache.h"
#include "kite/renderer/Texture2D.h"
#include "kite/renderer/TextureAtlas.h"

namespace kite {

BatchCommand::BatchCommand() { _type = Type::BATCH_COMMAND; }

BatchCommand::~BatchCommand() = default;

void BatchCommand::init(float globalOrder, GLProgram* shader, const BlendFunc& blendType,
                        TextureAtlas* textureAtlas, const kmMat4& modelViewTransform) {
  _globalOrder = globalOrder;
  Texture2D* texture = textureAtlas ? textureAtlas->getTexture() : nullptr;
  _textureID = texture ? texture->getName() : 0;
  _shader = shader;
  _blendType = blendType;
  _textureAtlas = textureAtlas;
  _mv = modelViewTransform;
}

void BatchCommand::execute() {
  // Without an atlas nothing is drawn and no program, texture or blend state is changed.
  if (!_textureAtlas) return;
  if (_shader) {
    _shader->use();
    _shader->setUniformsForBuiltins(_mv);
  }
  GL::bindTexture2D(_textureID);
  GL::blendFunc(_blendType.src, _blendType.dst);
  _textureAtlas->drawQuads();
}

}  // namespace kite
