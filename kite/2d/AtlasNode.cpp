/*
 * Implements the tile-atlas base node: init builds a texture atlas sized for the requested quads
 * and counts how many tiles fit the texture per row and column. The blend function and the
 * opacity-into-colour mode follow whether the texture has premultiplied alpha, and are recomputed
 * when the texture changes. The colour setters keep the caller's colour apart from the one shown.
 */
#include "kite/2d/AtlasNode.h"

#include <algorithm>

#include "kite/base/Director.h"
#include "kite/base/Log.h"
#include "kite/renderer/GLProgram.h"
#include "kite/renderer/Renderer.h"
#include "kite/renderer/ShaderCache.h"
#include "kite/renderer/Texture2D.h"
#include "kite/renderer/TextureAtlas.h"
#include "kite/renderer/TextureCache.h"

namespace kite {

AtlasNode* AtlasNode::create(const std::string& tile, int tileWidth, int tileHeight,
                             int itemsToRender) {
  auto* node = new AtlasNode();
  if (node->initWithTileFile(tile, tileWidth, tileHeight, itemsToRender)) {
    node->autorelease();
    return node;
  }
  // The node was never autoreleased, so it is deleted directly.
  delete node;
  return nullptr;
}

AtlasNode::AtlasNode() = default;

AtlasNode::~AtlasNode() {
  if (_textureAtlas) _textureAtlas->release();
}

bool AtlasNode::initWithTileFile(const std::string& tile, int tileWidth, int tileHeight,
                                 int itemsToRender) {
  TextureCache* cache = Director::getInstance()->getTextureCache();
  Texture2D* texture = cache ? cache->addImage(tile) : nullptr;
  if (!texture) {
    log("AtlasNode: no texture for \"%s\"", loggedText(tile).c_str());
    return false;
  }
  return initWithTexture(texture, tileWidth, tileHeight, itemsToRender);
}

bool AtlasNode::initWithTexture(Texture2D* texture, int tileWidth, int tileHeight,
                                int itemsToRender) {
  // Zero or negative tile sizes are refused since calculateMaxItems divides by them; zero items is
  // allowed.
  if (!texture || tileWidth <= 0 || tileHeight <= 0 || itemsToRender < 0) {
    log("AtlasNode: cannot tile %s in %d x %d items (%d of them)",
        texture ? texture->getDescription().c_str() : "no texture", tileWidth, tileHeight,
        itemsToRender);
    return false;
  }
  _itemWidth = tileWidth;
  _itemHeight = tileHeight;
  _colorUnmodified = Color3B::WHITE;
  _isOpacityModifyRGB = true;
  _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;

  auto* atlas = new TextureAtlas();
  if (!atlas->initWithTexture(texture, itemsToRender)) {
    atlas->release();
    log("AtlasNode: no texture atlas for %d items", itemsToRender);
    return false;
  }
  setTextureAtlas(atlas);
  // The atlas starts with one reference from new and setTextureAtlas adds the node's, so this
  // release leaves the node as its only owner.
  atlas->release();

  // These read the texture through the atlas, so they must follow setTextureAtlas. With a texture
  // lacking premultiplied alpha, the blend function becomes non-premultiplied and opacity stops
  // being folded into the colour.
  updateBlendFunc();
  updateOpacityModifyRGB();
  calculateMaxItems();
  _quadsToDraw = itemsToRender;

  setShaderProgram(
      ShaderCache::getInstance()->getProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP));
  return true;
}

void AtlasNode::updateAtlasValues() {}

void AtlasNode::calculateMaxItems() {
  Texture2D* texture = getTexture();
  if (!texture) return;
  const Size size =
      _ignoreContentScaleFactor ? texture->getContentSizeInPixels() : texture->getContentSize();
  // Partial tiles are dropped: a 250 by 128 texture with 16 by 16 tiles gives 15 per row and 8 per
  // column.
  _itemsPerRow = static_cast<int>(size.width / float(_itemWidth));
  _itemsPerColumn = static_cast<int>(size.height / float(_itemHeight));
}

void AtlasNode::updateBlendFunc() {
  Texture2D* texture = getTexture();
  if (texture && !texture->hasPremultipliedAlpha()) {
    _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
  }
}

void AtlasNode::updateOpacityModifyRGB() {
  Texture2D* texture = getTexture();
  _isOpacityModifyRGB = texture && texture->hasPremultipliedAlpha();
}

Texture2D* AtlasNode::getTexture() const {
  return _textureAtlas ? _textureAtlas->getTexture() : nullptr;
}

void AtlasNode::setTexture(Texture2D* texture) {
  if (!_textureAtlas) return;
  _textureAtlas->setTexture(texture);
  updateBlendFunc();
  updateOpacityModifyRGB();
}

void AtlasNode::setTextureAtlas(TextureAtlas* textureAtlas) {
  if (textureAtlas == _textureAtlas) return;
  if (textureAtlas) textureAtlas->retain();
  if (_textureAtlas) _textureAtlas->release();
  _textureAtlas = textureAtlas;
}

void AtlasNode::setIgnoreContentScaleFactor(bool ignoreContentScaleFactor) {
  _ignoreContentScaleFactor = ignoreContentScaleFactor;
  // Before init the item sizes are 0 and there is nothing to divide by, so the count waits for
  // init.
  if (_itemWidth > 0 && _itemHeight > 0) calculateMaxItems();
}

void AtlasNode::draw(Renderer* renderer, const kmMat4& transform, bool /*transformUpdated*/) {
  if (!_textureAtlas) return;
  // The quad command reads this many quads from the atlas: never more than it holds.
  const ssize_t count = std::clamp<ssize_t>(_quadsToDraw, 0, _textureAtlas->getCapacity());
  Texture2D* texture = _textureAtlas->getTexture();
  _quadCommand.init(_globalZOrder, texture ? texture->getName() : 0, _shaderProgram, _blendFunc,
                    _textureAtlas->getQuads(), count, transform);
  renderer->addCommand(&_quadCommand);
}

const Color3B& AtlasNode::getColor() const {
  // In the folded mode the caller's colour is returned, not the darkened one handed to Node.
  return _isOpacityModifyRGB ? _colorUnmodified : Node::getColor();
}

void AtlasNode::setColor(const Color3B& color) {
  _colorUnmodified = color;
  Color3B shown = color;
  if (_isOpacityModifyRGB) {
    // For example, red 200 at opacity 128 is shown as 200 × 128 / 255 = 100.
    shown.r = static_cast<uint8_t>(color.r * _displayedOpacity / 255);
    shown.g = static_cast<uint8_t>(color.g * _displayedOpacity / 255);
    shown.b = static_cast<uint8_t>(color.b * _displayedOpacity / 255);
  }
  Node::setColor(shown);
}

void AtlasNode::setOpacity(uint8_t opacity) {
  Node::setOpacity(opacity);
  // The folded colour depends on opacity, so it is recomputed from the caller's colour.
  if (_isOpacityModifyRGB) setColor(_colorUnmodified);
}

void AtlasNode::setOpacityModifyRGB(bool value) {
  // The colour is read under the old mode, so that the caller's colour, not a darkened one, is
  // re-applied under the new mode.
  const Color3B oldColor = getColor();
  _isOpacityModifyRGB = value;
  setColor(oldColor);
}

}  // namespace kite
