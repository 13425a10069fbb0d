/*
 * Describes one batch of quads and derives a 32-bit material id from the program name, blend pair
 * and texture, so the renderer can merge neighbouring commands. useMaterial then applies that
 * material through the GL state cache.
 */
#include "kite/renderer/QuadCommand.h"

#include <xxhash.h>

#include "kite/renderer/GLProgram.h"
#include "kite/renderer/GLStateCache.h"

namespace kite {

namespace {

// Blend pairs are numbered in this order; any other pair is 4.
uint32_t blendID(const BlendFunc& blend) {
  if (blend == BlendFunc::DISABLE) return 0;
  if (blend == BlendFunc::ALPHA_PREMULTIPLIED) return 1;
  if (blend == BlendFunc::ALPHA_NON_PREMULTIPLIED) return 2;
  if (blend == BlendFunc::ADDITIVE) return 3;
  return 4;
}

// Writes the lowest byte first, so the hashed key, and thus the id, is the same on any host byte
// order.
void putLittleEndian(uint8_t* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = uint8_t(value >> (8 * i));
}

}  // namespace

QuadCommand::QuadCommand() { _type = Type::QUAD_COMMAND; }

QuadCommand::~QuadCommand() = default;

void QuadCommand::init(float globalOrder, GLuint textureID, GLProgram* shader,
                       const BlendFunc& blendType, V3F_C4B_T2F_Quad* quads, ssize_t quadCount,
                       const kmMat4& mv) {
  _globalOrder = globalOrder;
  _quads = quads;
  _quadsCount = quadCount;
  _mv = mv;
  // Quads, count and matrix are stored on every call; the hash runs only when a part of its key
  // changed.
  if (_textureID != textureID || !(_blendType == blendType) || _shader != shader) {
    _textureID = textureID;
    _blendType = blendType;
    _shader = shader;
    generateMaterialID();
  }
}

void QuadCommand::generateMaterialID() {
  uint8_t key[12];
  // A null program hashes as name 0.
  putLittleEndian(key, _shader ? _shader->getProgram() : 0);
  putLittleEndian(key + 4, blendID(_blendType));
  putLittleEndian(key + 8, _textureID);
  _materialID = XXH32(key, sizeof key, 0);
}

void QuadCommand::useMaterial() const {
  if (_shader) {
    _shader->use();
    _shader->setUniformsForBuiltins(_mv);
  }
  // These go through the state cache, so repeating the current texture or blend makes no GL call.
  GL::bindTexture2D(_textureID);
  GL::blendFunc(_blendType.src, _blendType.dst);
}

}  // namespace kite
