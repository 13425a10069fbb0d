// The atlas node: tile counts, the colour rules of premultiplied textures, and tiles drawn
// through its quad command.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <vector>

#include "TextureTestSupport.h"
#include "kite/2d/AtlasNode.h"
#include "kite/platform/Image.h"
#include "kite/renderer/Renderer.h"
#include "kite/renderer/Texture2D.h"
#include "kite/renderer/TextureAtlas.h"
#include "kite/renderer/TextureCache.h"
#include "support/GoldenImage.h"

namespace {

using kite::AtlasNode;
using kite::BlendFunc;
using kite::Color3B;
using kite::Color4B;
using kite::Texture2D;

// Tiles laid out in rows of `columns`, each showing the tile of the texture its number
// names (counted along the texture's rows), tinted by the node's colour and opacity.
class TileGrid : public AtlasNode {
 public:
  // Returns nullptr when initWithTexture refuses, deleting the node outright because it has not
  // been autoreleased yet; the atlas is given a capacity of one quad per tile.
  static TileGrid* create(Texture2D* texture, int tileSize, std::vector<int> tiles, int columns) {
    auto* node = new TileGrid();
    if (!node->initWithTexture(texture, tileSize, tileSize, int(tiles.size()))) {
      delete node;
      return nullptr;
    }
    node->_tiles = std::move(tiles);
    node->_columns = columns;
    // The quads are filled only now, because they need _tiles and _columns, which are set after
    // initWithTexture has returned.
    node->updateAtlasValues();
    node->autorelease();
    return node;
  }

  // Texture coordinates come from the tile number and _itemsPerRow; screen positions come from the
  // index and _columns, with rows stacked upwards. On the 64 × 32 sheet with 16-pixel tiles, tile
  // 5 is column 1, row 1, so u runs from 0.25 to 0.5 and v from 0.5 to 1.
  void updateAtlasValues() override {
    Texture2D* texture = getTexture();
    const float width = float(texture->getPixelsWide());
    const float height = float(texture->getPixelsHigh());
    // The displayed colour rather than the colour as set, so that when opacity modifies RGB, the
    // folded-in opacity reaches the vertices.
    const Color4B colour(_displayedColor.r, _displayedColor.g, _displayedColor.b,
                         _displayedOpacity);
    const auto w = float(_itemWidth);
    const auto h = float(_itemHeight);
    for (size_t i = 0; i < _tiles.size(); ++i) {
      const int tile = _tiles[i];
      const float left = float(tile % _itemsPerRow) * w / width;
      const float right = left + w / width;
      const float top = float(tile / _itemsPerRow) * h / height;
      const float bottom = top + h / height;
      const float x = float(int(i) % _columns) * w;
      const float y = float(int(i) / _columns) * h;
      kite::V3F_C4B_T2F_Quad quad;
      // The texture's upper row (the smaller v) goes on the quad's upper edge at y + h, so tiles
      // are drawn upright.
      quad.tl = {{x, y + h, 0}, colour, {left, top}};
      quad.bl = {{x, y, 0}, colour, {left, bottom}};
      quad.tr = {{x + w, y + h, 0}, colour, {right, top}};
      quad.br = {{x + w, y, 0}, colour, {right, bottom}};
      _textureAtlas->updateQuad(&quad, ssize_t(i));
    }
  }

 protected:
  // Every colour or opacity change rewrites all the quads so that the vertex colours follow; the
  // guard covers a call made while there is no atlas yet.
  void updateColor() override {
    if (_textureAtlas) updateAtlasValues();
  }

 private:
  // The tile number for each cell, in drawing order; a number may repeat.
  std::vector<int> _tiles;
  // Cells per row on screen, which is independent of the tiles per row in the texture.
  int _columns = 1;
};

class AtlasNodeTest : public test::TextureTest {
 protected:
  AtlasNodeTest() : TextureTest(96, 64) {}

  // A sheet of 8 tiles of 16 × 16 pixels in 4 columns: each a colour with a dark border,
  // and half transparent in its lower half.
  Texture2D* tileSheet(bool premultiplied) {
    // One fill colour per tile, numbered along the sheet's rows of four.
    const Color4B colours[8] = {{230, 40, 40, 255},  {40, 200, 60, 255},  {40, 80, 230, 255},
                                {240, 220, 40, 255}, {200, 60, 220, 255}, {40, 220, 220, 255},
                                {250, 140, 30, 255}, {250, 250, 250, 255}};
    std::vector<unsigned char> pixels(64 * 32 * 4);
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 64; ++x) {
        // The tile is (y / 16) * 4 + x / 16, so pixel (20, 18) lies in tile 5.
        const Color4B c = colours[(y / 16) * 4 + x / 16];
        const bool border = x % 16 == 0 || x % 16 == 15 || y % 16 == 0 || y % 16 == 15;
        // Rows 8 to 15 of each tile are half transparent. In the premultiplied sheet their colour
        // is scaled by 128/255, so a red of 230 is stored as 115.
        const int alpha = y % 16 >= 8 ? 128 : 255;
        unsigned char* p = &pixels[size_t(y * 64 + x) * 4];
        const int scale = premultiplied ? alpha : 255;
        p[0] = static_cast<unsigned char>((border ? 20 : c.r) * scale / 255);
        p[1] = static_cast<unsigned char>((border ? 20 : c.g) * scale / 255);
        p[2] = static_cast<unsigned char>((border ? 20 : c.b) * scale / 255);
        p[3] = static_cast<unsigned char>(alpha);
      }
    }
    auto* image = new kite::Image();
    EXPECT_TRUE(
        image->initWithRawData(pixels.data(), ssize_t(pixels.size()), 64, 32, 8, premultiplied));
    auto* texture = new Texture2D();
    EXPECT_TRUE(texture->initWithImage(image));
    image->release();
    // Nearest filtering keeps each texel exact, so the one-pixel borders stay sharp at the tile
    // edges.
    texture->setAliasTexParameters();
    texture->autorelease();
    return texture;
  }

  // Visits the tree and renders it with the director's renderer.
  void render(kite::Node* root) {
    kmMat4 identity;
    kmMat4Identity(&identity);
    // An identity parent transform and the flag true; render then draws the commands the visit
    // queued.
    root->visit(_director->getRenderer(), identity, true);
    _director->getRenderer()->render();
  }
};

TEST_F(AtlasNodeTest, TilesPerRowAndColumnFollowTheTextureSize) {
  // One buffer, sized for the larger texture, serves both; the 256 × 64 texture reads only its
  // first 256 × 64 × 4 bytes.
  std::vector<unsigned char> pixels(512 * 128 * 4, 0);
  auto* small = new Texture2D();
  ASSERT_TRUE(small->initWithData(pixels.data(), 256 * 64 * 4, Texture2D::PixelFormat::RGBA8888,
                                  256, 64, kite::Size(256, 64)));
  auto* node = new AtlasNode();
  ASSERT_TRUE(node->initWithTexture(small, 16, 16, 10));
  // 256 / 16 gives 16 tiles per row and 64 / 16 gives 4 per column; the atlas capacity equals the
  // 10 items asked for.
  EXPECT_EQ(node->getItemsPerRow(), 16);
  EXPECT_EQ(node->getItemsPerColumn(), 4);
  EXPECT_EQ(node->getQuadsToDraw(), 10);
  EXPECT_EQ(node->getTextureAtlas()->getCapacity(), 10);
  node->release();
  small->release();

  // On a content scale factor of 2 the texture measures half its pixels in points.
  _director->setContentScaleFactor(2);
  auto* large = new Texture2D();
  ASSERT_TRUE(large->initWithData(pixels.data(), ssize_t(pixels.size()),
                                  Texture2D::PixelFormat::RGBA8888, 512, 128,
                                  kite::Size(512, 128)));
  node = new AtlasNode();
  ASSERT_TRUE(node->initWithTexture(large, 16, 16, 1));
  // 512 pixels at a factor of 2 are 256 points, so the counts are again 16 per row and 4 per
  // column.
  EXPECT_EQ(node->getItemsPerRow(), 16);
  EXPECT_EQ(node->getItemsPerColumn(), 4);
  node->setIgnoreContentScaleFactor(true);
  // Ignoring the factor counts in pixels: 512 / 16 = 32 and 128 / 16 = 8.
  EXPECT_EQ(node->getItemsPerRow(), 32);
  EXPECT_EQ(node->getItemsPerColumn(), 8);
  node->release();
  large->release();
  // The director is shared, so the factor is put back to 1 for the tests that follow.
  _director->setContentScaleFactor(1);
}

TEST_F(AtlasNodeTest, PremultipliedTexturesFoldOpacityIntoTheColour) {
  TileGrid* node = TileGrid::create(tileSheet(true), 16, {0}, 1);
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(node->isOpacityModifyRGB());
  EXPECT_EQ(node->getBlendFunc(), BlendFunc::ALPHA_PREMULTIPLIED);
  node->setColor(Color3B(255, 255, 255));
  node->setOpacity(128);
  // The displayed colour is the set colour times opacity / 255: 255 × 128 / 255 = 128, while
  // getColor keeps the colour as set.
  EXPECT_EQ(node->getDisplayedColor(), Color3B(128, 128, 128));
  EXPECT_EQ(node->getColor(), Color3B(255, 255, 255));
  node->setColor(Color3B(200, 100, 0));
  // 200 × 128 / 255 and 100 × 128 / 255 truncate to 100 and 50.
  EXPECT_EQ(node->getDisplayedColor(), Color3B(100, 50, 0));
  EXPECT_EQ(node->getColor(), Color3B(200, 100, 0));

  // Switching the rule off keeps the colour as set.
  node->setOpacityModifyRGB(false);
  EXPECT_EQ(node->getDisplayedColor(), Color3B(200, 100, 0));
  EXPECT_EQ(node->getColor(), Color3B(200, 100, 0));
}

TEST_F(AtlasNodeTest, StraightAlphaTexturesBlendBySourceAlpha) {
  TileGrid* node = TileGrid::create(tileSheet(false), 16, {0}, 1);
  ASSERT_NE(node, nullptr);
  EXPECT_FALSE(node->isOpacityModifyRGB());
  EXPECT_EQ(node->getBlendFunc(), BlendFunc::ALPHA_NON_PREMULTIPLIED);
  node->setColor(Color3B(255, 255, 255));
  node->setOpacity(128);
  // A straight-alpha texture leaves the colour untouched and leaves opacity to the blend function.
  EXPECT_EQ(node->getDisplayedColor(), Color3B(255, 255, 255));
  EXPECT_EQ(node->getColor(), Color3B(255, 255, 255));

  // A premultiplied texture set later brings the premultiplied rules back.
  node->setTexture(tileSheet(true));
  EXPECT_TRUE(node->isOpacityModifyRGB());
  EXPECT_EQ(node->getBlendFunc(), BlendFunc::ALPHA_NON_PREMULTIPLIED)
      << "the blend function only ever switches to straight alpha";
}

TEST_F(AtlasNodeTest, TilesDrawnOverABackground) {
  kite::Node* root = kite::Node::create();
  // Ten cells in rows of five: all eight tiles, then 7 and 5 again, filling rows 26 to 58.
  TileGrid* straight = TileGrid::create(tileSheet(false), 16, {0, 1, 2, 3, 4, 5, 6, 7, 7, 5}, 5);
  straight->setPosition(4, 26);
  root->addChild(straight);
  // The premultiplied sheet, with its first four tiles in reverse order, faded and tinted, so both
  // colour rules show in one frame.
  TileGrid* faded = TileGrid::create(tileSheet(true), 16, {3, 2, 1, 0}, 4);
  faded->setPosition(4, 4);
  faded->setOpacity(160);
  faded->setColor(Color3B(255, 200, 200));
  root->addChild(faded);

  test::TextureTest::clear(Color4B(30, 60, 40, 255));
  render(root);
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // One call per node: their textures differ.
  EXPECT_EQ(_director->getRenderer()->getDrawnBatches(), 2u);
  // Pixel (12, 38) is 8 right of and 12 up from the grid's origin, which is the upper, opaque,
  // unbordered part of tile 0, drawn in its straight colour.
  EXPECT_TRUE(test::near(pixelAt(4 + 8, 26 + 12), Color4B(230, 40, 40, 255)));  // tile 0, top
  EXPECT_TRUE(test::matchesGolden(readFramebuffer(), "textures_atlas_node"));
}

TEST_F(AtlasNodeTest, ManyTilesAndQuadCountsBeyondTheAtlas) {
  // 1536 tiles of 2 × 2 pixels: more than the renderer's 1024-quad buffer.
  std::vector<unsigned char> white(4 * 4 * 4, 255);
  auto* texture = new Texture2D();
  ASSERT_TRUE(texture->initWithData(white.data(), ssize_t(white.size()),
                                    Texture2D::PixelFormat::RGBA8888, 4, 4, kite::Size(4, 4)));
  texture->autorelease();
  std::vector<int> tiles(1536, 0);
  // 48 columns of 2-pixel tiles span 96 pixels, and 1536 / 48 = 32 rows span 64, so the grid fills
  // the 96 × 64 frame and its corner (95, 63) is white.
  TileGrid* grid = TileGrid::create(texture, 2, tiles, 48);
  ASSERT_NE(grid, nullptr);
  kite::Node* root = kite::Node::create();
  root->addChild(grid);

  test::TextureTest::clear();
  render(root);
  // Six vertices per quad for all 1536 quads, so none are lost past the 1024 that fit at once.
  EXPECT_EQ(_director->getRenderer()->getDrawnVertices(), 1536u * 6);
  EXPECT_TRUE(test::near(pixelAt(95, 63), Color4B(255, 255, 255, 255)));

  // More quads asked for than the atlas holds: only those it holds are read.
  grid->setQuadsToDraw(5000);
  test::TextureTest::clear();
  render(root);
  EXPECT_EQ(_director->getRenderer()->getDrawnVertices(), 1536u * 6);

  // Zero quads issue no batch, and the cleared background stays in place.
  grid->setQuadsToDraw(0);
  test::TextureTest::clear();
  render(root);
  EXPECT_EQ(_director->getRenderer()->getDrawnBatches(), 0u);
  EXPECT_TRUE(test::near(pixelAt(1, 1), Color4B(0, 0, 0, 255)));
}

TEST_F(AtlasNodeTest, MadeFromAFileThroughTheTextureCache) {
  copyFixture("rgba.png");
  // Tiles 4 wide and 3 high, with room for 5; the row and column counts checked below follow from
  // the image's size.
  AtlasNode* node = AtlasNode::create("rgba.png", 4, 3, 5);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->getTexture(), cache()->getTextureForKey("rgba.png"));
  EXPECT_EQ(node->getItemsPerRow(), 3);
  EXPECT_EQ(node->getItemsPerColumn(), 3);
  // A tile width of zero is refused.
  EXPECT_EQ(AtlasNode::create("rgba.png", 0, 3, 5), nullptr);
  // A missing file tiles the placeholder.
  AtlasNode* placeholder = AtlasNode::create("missing.png", 8, 8, 1);
  ASSERT_NE(placeholder, nullptr);
  // The placeholder texture is cached under the missing file's name.
  EXPECT_EQ(placeholder->getTexture(), cache()->getTextureForKey("missing.png"));
}

}  // namespace
