#pragma once

#include <sys/types.h>

#include <string>

#include "kite/2d/Node.h"
#include "kite/2d/TextureProtocol.h"
#include "kite/math/BlendFunc.h"
#include "kite/renderer/QuadCommand.h"

namespace kite {

class TextureAtlas;

// The base of nodes that draw many equally sized tiles cut from one texture (character
// map labels, tile map atlases, the statistics labels). Subclasses fill the quads of its
// texture atlas in `updateAtlasValues`; the node draws the first `getQuadsToDraw` of them
// with one quad command. With a premultiplied texture, opacity is folded into the colour.
// Retains its atlas. Main thread only.
class AtlasNode : public Node, public TextureProtocol {
 public:
  // Autoreleased, or null when the file gives no texture.
  static AtlasNode* create(const std::string& tile, int tileWidth, int tileHeight,
                           int itemsToRender);

  AtlasNode();
  ~AtlasNode() override;

  // The texture from the director's texture cache.
  bool initWithTileFile(const std::string& tile, int tileWidth, int tileHeight, int itemsToRender);
  bool initWithTexture(Texture2D* texture, int tileWidth, int tileHeight, int itemsToRender);

  // Subclasses fill the atlas's quads here.
  virtual void updateAtlasValues();

  Texture2D* getTexture() const override;
  void setTexture(Texture2D* texture) override;
  void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
  const BlendFunc& getBlendFunc() const override { return _blendFunc; }

  void draw(Renderer* renderer, const kmMat4& transform, bool transformUpdated) override;
  const Color3B& getColor() const override;
  void setColor(const Color3B& color) override;
  void setOpacity(uint8_t opacity) override;
  void setOpacityModifyRGB(bool value) override;
  bool isOpacityModifyRGB() const override { return _isOpacityModifyRGB; }

  TextureAtlas* getTextureAtlas() const { return _textureAtlas; }
  // Retains the new atlas, releases the old one.
  void setTextureAtlas(TextureAtlas* textureAtlas);
  ssize_t getQuadsToDraw() const { return _quadsToDraw; }
  void setQuadsToDraw(ssize_t quadsToDraw) { _quadsToDraw = quadsToDraw; }
  // Measure the texture in pixels rather than points when counting items per row.
  void setIgnoreContentScaleFactor(bool ignoreContentScaleFactor);

  int getItemsPerRow() const { return _itemsPerRow; }
  int getItemsPerColumn() const { return _itemsPerColumn; }
  int getItemWidth() const { return _itemWidth; }
  int getItemHeight() const { return _itemHeight; }

 protected:
  void calculateMaxItems();
  void updateBlendFunc();
  void updateOpacityModifyRGB();

  int _itemsPerRow = 0;
  int _itemsPerColumn = 0;
  int _itemWidth = 0;
  int _itemHeight = 0;
  Color3B _colorUnmodified = Color3B::WHITE;
  TextureAtlas* _textureAtlas = nullptr;
  bool _isOpacityModifyRGB = false;
  BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
  ssize_t _quadsToDraw = 0;
  bool _ignoreContentScaleFactor = false;
  QuadCommand _quadCommand;
};

}  // namespace kite
