// The texture atlas's quad bookkeeping, and its drawing through batch commands on every GL
// path the renderer can take.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "TextureTestSupport.h"
#include "kite/2d/Node.h"
#include "kite/renderer/BatchCommand.h"
#include "kite/renderer/GLProgram.h"
#include "kite/renderer/GLStateCache.h"
#include "kite/renderer/QuadCommand.h"
#include "kite/renderer/Renderer.h"
#include "kite/renderer/ShaderCache.h"
#include "kite/renderer/Texture2D.h"
#include "kite/renderer/TextureAtlas.h"
#include "support/GoldenImage.h"

namespace {

using kite::BlendFunc;
using kite::Color4B;
using kite::Texture2D;
using kite::TextureAtlas;
using kite::V3F_C4B_T2F_Quad;

class ProbeAtlas : public TextureAtlas {
 public:
  // Copies the protected index array for as many quads as indexedQuads() reports, six indices per
  // quad, so the tests can compare it whole.
  std::vector<GLushort> indices() const {
    return std::vector<GLushort>(_indices, _indices + indexedQuads() * 6);
  }
};

// A quad marked with a letter in its top-left x, for following it around.
V3F_C4B_T2F_Quad marked(char letter) {
  // Value-initialised, so every other field is zero; the letter's code is stored as a float in the
  // top-left x and read back by letters().
  V3F_C4B_T2F_Quad quad{};
  quad.tl.vertices.x = float(letter);
  return quad;
}

// Reads the top-left x of the first count quads. A zero x prints '_', which is how zeroed or
// emptied slots show up. Any other x is cast back to the letter marked() stored.
std::string letters(TextureAtlas* atlas, ssize_t count) {
  std::string text;
  for (ssize_t i = 0; i < count; ++i) {
    const float x = atlas->getQuads()[i].tl.vertices.x;
    text += x == 0 ? '_' : char(x);
  }
  return text;
}

// A flat quad of one colour in window space.
V3F_C4B_T2F_Quad square(float x, float y, float size, Color4B colour, float u = 0.5f,
                        float v = 0.5f) {
  // The top edge is at y + size, so y grows upward. All four corners share one (u, v), so the
  // whole quad samples a single point of the texture. The corners are filled in the tl, bl, tr, br
  // order that the atlas index pattern walks.
  V3F_C4B_T2F_Quad quad;
  quad.tl = {{x, y + size, 0}, colour, {u, v}};
  quad.bl = {{x, y, 0}, colour, {u, v}};
  quad.tr = {{x + size, y + size, 0}, colour, {u, v}};
  quad.br = {{x + size, y, 0}, colour, {u, v}};
  return quad;
}

// Queues one batch command for its atlas, with the node's transform.
class BatchNode : public kite::Node {
 public:
  // Heap-allocated and autoreleased, so the tree owns it once it is added as a child. The atlas is
  // only pointed to, not retained here, so it must outlive the node.
  static BatchNode* create(TextureAtlas* atlas, const BlendFunc& blend) {
    auto* node = new BatchNode();
    node->_atlas = atlas;
    node->_blend = blend;
    node->setShaderProgram(kite::ShaderCache::getInstance()->getProgram(
        kite::GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR));
    node->autorelease();
    return node;
  }
  using Node::draw;
  // The command is re-initialised every frame with the transform the visit passes down. It is a
  // member, not a local, because the renderer keeps only its address until render() runs.
  void draw(kite::Renderer* renderer, const kmMat4& transform, bool) override {
    _command.init(_globalZOrder, _shaderProgram, _blend, _atlas, transform);
    renderer->addCommand(&_command);
  }

 private:
  TextureAtlas* _atlas = nullptr;
  BlendFunc _blend = BlendFunc::ALPHA_PREMULTIPLIED;
  kite::BatchCommand _command;
};

// One flat quad through a quad command.
class FlatNode : public kite::Node {
 public:
  // globalZ orders this node against the batch node, whose global Z is left at its default. A
  // negative value draws it under the atlas and a positive one over it.
  static FlatNode* create(float x, float y, float size, Color4B colour, float globalZ) {
    auto* node = new FlatNode();
    node->_quad = square(x, y, size, colour);
    node->setGlobalZOrder(globalZ);
    node->setShaderProgram(kite::ShaderCache::getInstance()->getProgram(
        kite::GLProgram::SHADER_NAME_POSITION_COLOR_NO_MVP));
    node->autorelease();
    return node;
  }
  using Node::draw;
  void draw(kite::Renderer* renderer, const kmMat4& transform, bool) override {
    // A single quad with blending disabled, so it overwrites whatever is under it.
    _command.init(_globalZOrder, 0, _shaderProgram, BlendFunc::DISABLE, &_quad, 1, transform);
    renderer->addCommand(&_command);
  }

 private:
  V3F_C4B_T2F_Quad _quad{};
  kite::QuadCommand _command;
};

class TextureAtlasTest : public test::TextureTest {
 protected:
  // Every test draws into a 96 × 64 target.
  TextureAtlasTest() : TextureTest(96, 64) {}

  void SetUp() override {
    TextureTest::SetUp();
    // When the base fixture has skipped, there is nothing to build the texture in, so setup stops
    // here.
    if (IsSkipped()) return;
    // A 2 × 2 texture: red, green / blue, white.
    const std::vector<unsigned char> texels = {255, 0, 0,   255, 0,   255, 0,   255,
                                               0,   0, 255, 255, 255, 255, 255, 255};
    // Four RGBA8888 texels, four bytes each. The drawing tests sample texel centres at 0.25 and
    // 0.75 and expect the pure texel colours back.
    _texture = new Texture2D();
    ASSERT_TRUE(_texture->initWithData(texels.data(), ssize_t(texels.size()),
                                       Texture2D::PixelFormat::RGBA8888, 2, 2, kite::Size(2, 2)));
    _texture->setAliasTexParameters();
  }
  void TearDown() override {
    // _texture stays null when SetUp returned early for a skip.
    if (_texture) _texture->release();
    TextureTest::TearDown();
  }

  // Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
  // void. The atlas is autoreleased, so tests never free it.
  ProbeAtlas* makeAtlas(ssize_t capacity) {
    auto* atlas = new ProbeAtlas();
    EXPECT_TRUE(atlas->initWithTexture(_texture, capacity));
    atlas->autorelease();
    return atlas;
  }

  // Visits the tree and renders it with the director's renderer.
  void render(kite::Node* root) {
    // An identity parent transform makes node positions equal window pixels.
    kmMat4 identity;
    kmMat4Identity(&identity);
    root->visit(_director->getRenderer(), identity, true);
    _director->getRenderer()->render();
  }

  Texture2D* _texture = nullptr;
};

// Quad q uses vertices 4q to 4q+3 as the triangles (4q, 4q+1, 4q+2) and (4q+3, 4q+2, 4q+1). After
// growing to 5, quad 4's six indices are 16, 17, 18, 19, 18, 17, so the last is 17 and the fourth
// is 19.
TEST_F(TextureAtlasTest, IndicesFollowTheQuadPattern) {
  ProbeAtlas* atlas = makeAtlas(3);
  EXPECT_EQ(atlas->indices(),
            (std::vector<GLushort>{0, 1, 2, 3, 2, 1, 4, 5, 6, 7, 6, 5, 8, 9, 10, 11, 10, 9}));
  EXPECT_EQ(atlas->getCapacity(), 3);
  EXPECT_EQ(atlas->getTotalQuads(), 0);
  EXPECT_EQ(atlas->getTexture(), _texture);
  EXPECT_EQ(atlas->getDescription(), "<TextureAtlas | totalQuads = 0>");
  ASSERT_TRUE(atlas->resizeCapacity(5));
  EXPECT_EQ(atlas->indices().back(), 17);
  EXPECT_EQ(atlas->indices()[4 * 6 + 3], 19);
}

// Updating slot 5 of an empty atlas raises the total to 6 and leaves slots 0 to 4 zeroed.
// moveQuadsFromIndex(old, amount, new) lifts a run out and re-inserts it. (4, 2, 1) takes EF out
// of ABCDEFG and puts it back at 1, giving AEFBCDG; (1, 2, 4) undoes that.
TEST_F(TextureAtlasTest, UpdateInsertRemoveAndMove) {
  TextureAtlas* atlas = makeAtlas(10);
  V3F_C4B_T2F_Quad quad = marked('F');
  atlas->updateQuad(&quad, 5);
  EXPECT_EQ(atlas->getTotalQuads(), 6);
  EXPECT_EQ(letters(atlas, 6), "_____F");

  for (int i = 0; i < 7; ++i) {
    quad = marked(char('A' + i));
    atlas->updateQuad(&quad, i);
  }
  EXPECT_EQ(letters(atlas, 7), "ABCDEFG");
  atlas->moveQuadsFromIndex(4, 2, 1);
  EXPECT_EQ(letters(atlas, 7), "AEFBCDG");
  atlas->moveQuadsFromIndex(1, 2, 4);
  EXPECT_EQ(letters(atlas, 7), "ABCDEFG");
  atlas->moveQuadsFromIndex(1, 2, 4);
  EXPECT_EQ(letters(atlas, 7), "ADEFBCG");
  // Moving a run onto its own index changes nothing.
  atlas->moveQuadsFromIndex(3, 3, 3);
  EXPECT_EQ(letters(atlas, 7), "ADEFBCG");

  quad = marked('X');
  atlas->insertQuad(&quad, 2);
  EXPECT_EQ(atlas->getTotalQuads(), 8);
  EXPECT_EQ(letters(atlas, 8), "ADXEFBCG");
  // Inserting at an index equal to the total appends.
  atlas->insertQuad(&quad, 8);
  EXPECT_EQ(letters(atlas, 9), "ADXEFBCGX");
  atlas->removeQuadAtIndex(0);
  EXPECT_EQ(letters(atlas, 8), "DXEFBCGX");
  // Removing three quads from index 1 drops X, E and F from DXEFBCGX.
  atlas->removeQuadsAtIndex(1, 3);
  EXPECT_EQ(atlas->getTotalQuads(), 5);
  EXPECT_EQ(letters(atlas, 5), "DBCGX");

  // The run from index 2 to the end shifted to begin at 4.
  atlas->moveQuadsFromIndex(2, 4);
  // The old copies at 2 and 3 remain and the total stays 5, which is why the next lines can blank
  // them and then count them in.
  EXPECT_EQ(letters(atlas, 7), "DBCGCGX");
  atlas->fillWithEmptyQuadsFromIndex(2, 2);
  EXPECT_EQ(letters(atlas, 7), "DB__CGX");
  atlas->increaseTotalQuadsWith(2);
  EXPECT_EQ(atlas->getTotalQuads(), 7);
  atlas->removeAllQuads();
  EXPECT_EQ(atlas->getTotalQuads(), 0);
}

// Shrinking to 2 cuts the total to 2. Growing back to 6 does not bring C and D back; the new slots
// are zeroed. Resizing to the same size still reports success.
TEST_F(TextureAtlasTest, ResizingKeepsWhatFitsAndZeroesTheRest) {
  TextureAtlas* atlas = makeAtlas(4);
  for (int i = 0; i < 4; ++i) {
    V3F_C4B_T2F_Quad quad = marked(char('A' + i));
    atlas->updateQuad(&quad, i);
  }
  ASSERT_TRUE(atlas->resizeCapacity(2));
  EXPECT_EQ(atlas->getCapacity(), 2);
  EXPECT_EQ(atlas->getTotalQuads(), 2);
  ASSERT_TRUE(atlas->resizeCapacity(6));
  EXPECT_EQ(atlas->getTotalQuads(), 2);
  EXPECT_EQ(letters(atlas, 6), "AB____");
  EXPECT_TRUE(atlas->resizeCapacity(6));
  // A capacity of zero is accepted and empties the atlas. Growing to 1 afterwards gives a zeroed
  // slot.
  ASSERT_TRUE(atlas->resizeCapacity(0));
  EXPECT_EQ(atlas->getTotalQuads(), 0);
  ASSERT_TRUE(atlas->resizeCapacity(1));
  EXPECT_EQ(letters(atlas, 1), "_");

  // An oversized resize fails and leaves the capacity at 1.
  EXPECT_FALSE(atlas->resizeCapacity(TextureAtlas::MAX_TOTAL_CAPACITY + 1));
  EXPECT_EQ(atlas->getCapacity(), 1);
  // Never autoreleased, so it is released by hand after both failed inits.
  auto* tooBig = new TextureAtlas();
  EXPECT_FALSE(tooBig->initWithTexture(_texture, TextureAtlas::MAX_TOTAL_CAPACITY + 1));
  EXPECT_FALSE(tooBig->initWithTexture(_texture, -1));
  tooBig->release();
}

TEST_F(TextureAtlasTest, IndicesCoverOneDrawCallOfQuads) {
  // 16-bit indices reach 16384 quads; a larger atlas reuses them run after run.
  ProbeAtlas* atlas = makeAtlas(TextureAtlas::MAX_CAPACITY + 5);
  const std::vector<GLushort> indices = atlas->indices();
  // Only MAX_CAPACITY quads get indices, 6 × 16384 of them. The last belongs to quad 16383, whose
  // sixth index is 4 × 16383 + 1 = 65533, just under the 16-bit limit. The capacity itself still
  // reports the full size.
  ASSERT_EQ(indices.size(), size_t(TextureAtlas::MAX_CAPACITY) * 6);
  EXPECT_EQ(indices.back(), 65533);
  EXPECT_EQ(atlas->getCapacity(), TextureAtlas::MAX_CAPACITY + 5);
}

TEST_F(TextureAtlasTest, OutOfRangeCallsAreRefusedAndLogged) {
  // Capacity 3 with two quads in use, so slot 2 is the only free one. Every call below is out of
  // range for that state.
  TextureAtlas* atlas = makeAtlas(3);
  V3F_C4B_T2F_Quad quad = marked('A');
  atlas->updateQuad(&quad, 0);
  atlas->updateQuad(&quad, 1);

  testing::internal::CaptureStdout();
  atlas->updateQuad(&quad, 3);
  atlas->updateQuad(&quad, -1);
  atlas->insertQuad(&quad, 3);         // past the used quads
  atlas->removeQuadAtIndex(2);         // not in use
  atlas->removeQuadsAtIndex(1, 2);     // runs past the end
  atlas->moveQuadsFromIndex(0, 2, 1);  // would land past the used quads
  atlas->moveQuadsFromIndex(0, 2);     // the run would pass the capacity
  atlas->fillWithEmptyQuadsFromIndex(2, 2);
  atlas->increaseTotalQuadsWith(2);
  atlas->drawNumberOfQuads(1, 3);
  // None of the refused calls changed the atlas: the total is still 2 and slot 2 is still zeroed.
  // Only three of the log messages are checked by name.
  const std::string logged = testing::internal::GetCapturedStdout();
  EXPECT_EQ(atlas->getTotalQuads(), 2);
  EXPECT_EQ(letters(atlas, 3), "AA_");
  EXPECT_NE(logged.find("TextureAtlas::updateQuad"), std::string::npos) << logged;
  EXPECT_NE(logged.find("TextureAtlas::removeQuadsAtIndex"), std::string::npos) << logged;
  EXPECT_NE(logged.find("TextureAtlas::increaseTotalQuadsWith"), std::string::npos) << logged;

  // Inserting at index 2, equal to the total, fills the last free slot; the next insert finds the
  // atlas full.
  atlas->insertQuad(&quad, 2);
  testing::internal::CaptureStdout();
  atlas->insertQuad(&quad, 0);  // full
  EXPECT_NE(testing::internal::GetCapturedStdout().find("insertQuad"), std::string::npos);
  EXPECT_EQ(atlas->getTotalQuads(), 3);
}

// ---------------------------------------------------------------------------------------
// Drawing, on each of the four GL paths.

class AtlasDrawingTest : public TextureAtlasTest,
                         public ::testing::WithParamInterface<std::tuple<bool, bool>> {
 protected:
  void SetUp() override {
    // The first parameter selects the VAO path and the second the mapped-buffer path, as the suite
    // names show. The restriction is set before the base SetUp runs.
    restrictGLPaths(std::get<0>(GetParam()), std::get<1>(GetParam()));
    TextureAtlasTest::SetUp();
  }
};

TEST_P(AtlasDrawingTest, BatchCommandDrawsTheAtlasInOneCallBetweenQuadCommands) {
  // 8 × 4 squares of 10 pixels, each sampling one texel, tinted by its vertex colour.
  TextureAtlas* atlas = makeAtlas(32);
  const float texels[4][2] = {{0.25f, 0.25f}, {0.75f, 0.25f}, {0.25f, 0.75f}, {0.75f, 0.75f}};
  // Column c sits at x = 10c with shade 255 − 20c, and picks texel (c + row) % 4. Quad 1 is column
  // 1: shade 235 on texel (0.75, 0.25), green, giving (0, 235, 0) at pixel (23, 17) after the (8,
  // 12) offset.
  for (int i = 0; i < 32; ++i) {
    const int column = i % 8;
    const int row = i / 8;
    const auto shade = static_cast<uint8_t>(255 - column * 20);
    V3F_C4B_T2F_Quad quad =
        square(float(column * 10), float(row * 10), 10, Color4B(shade, shade, shade, 255),
               texels[(column + row) % 4][0], texels[(column + row) % 4][1]);
    atlas->updateQuad(&quad, i);
  }

  kite::Node* root = kite::Node::create();
  BatchNode* batch = BatchNode::create(atlas, BlendFunc::DISABLE);
  // The atlas spans x 8 to 88 and y 12 to 52, so the yellow square at (60, 30) overlaps it, and
  // pixel (65, 35) checks the drawing order.
  batch->setPosition(8, 12);  // the quads stay in node space; the command moves them
  root->addChild(batch);
  root->addChild(FlatNode::create(0, 0, 96, Color4B(40, 40, 60, 255), -1));    // under all
  root->addChild(FlatNode::create(60, 30, 12, Color4B(250, 200, 0, 255), 1));  // over all

  clear();
  render(root);
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // Background, the atlas, the square on top: the atlas is one call of its own.
  EXPECT_EQ(_director->getRenderer()->getDrawnBatches(), 3u);
  // Drawn vertices are counted as six per quad: one background quad, 32 atlas quads and the top
  // square.
  EXPECT_EQ(_director->getRenderer()->getDrawnVertices(), 6u + 32 * 6 + 6u);

  EXPECT_TRUE(test::near(pixelAt(2, 2), Color4B(40, 40, 60, 255)));
  EXPECT_TRUE(test::near(pixelAt(8 + 5, 12 + 5), Color4B(255, 0, 0, 255)));   // red texel
  EXPECT_TRUE(test::near(pixelAt(8 + 15, 12 + 5), Color4B(0, 235, 0, 255)));  // green, shaded
  EXPECT_TRUE(test::near(pixelAt(8 + 5, 12 + 15), Color4B(0, 255, 0, 255)));
  EXPECT_TRUE(test::near(pixelAt(65, 35), Color4B(250, 200, 0, 255)));  // on top
  EXPECT_TRUE(test::matchesGolden(readFramebuffer(), "textures_atlas_batch"));

  // A changed quad shows in the next frame.
  V3F_C4B_T2F_Quad changed = square(0, 0, 10, Color4B(255, 255, 255, 255), 0.75f, 0.75f);
  // updateQuad alone is enough; the node and its command are reused unchanged.
  atlas->updateQuad(&changed, 0);
  clear();
  render(root);
  EXPECT_TRUE(test::near(pixelAt(8 + 5, 12 + 5), Color4B(255, 255, 255, 255)));
}

TEST_P(AtlasDrawingTest, MoreQuadsThanTheRendererBufferInOneCall) {
  // 3000 one-pixel quads, 64 to a row.
  TextureAtlas* atlas = makeAtlas(3000);
  // 64 quads to a row, so quad 2999 lands at (55, 46). Pixel (56, 46), where quad 3000 would go,
  // must stay black.
  for (int i = 0; i < 3000; ++i) {
    V3F_C4B_T2F_Quad quad = square(float(i % 64), float(i / 64), 1, Color4B(255, 255, 255, 255),
                                   0.25f, 0.75f);  // blue texel
    atlas->updateQuad(&quad, i);
  }
  kite::Node* root = kite::Node::create();
  root->addChild(BatchNode::create(atlas, BlendFunc::DISABLE));
  clear();
  // Blending is switched on with another function first, so the check that the batch's DISABLE
  // blend turns it off means something.
  kite::GL::blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  ASSERT_TRUE(glIsEnabled(GL_BLEND));
  render(root);
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_FALSE(glIsEnabled(GL_BLEND)) << "{GL_ONE, GL_ZERO} turns blending off";
  EXPECT_EQ(_director->getRenderer()->getDrawnBatches(), 1u);
  // All 3000 quads, 18000 indices, go out in one batch.
  EXPECT_EQ(_director->getRenderer()->getDrawnVertices(), 3000u * 6);
  EXPECT_TRUE(test::near(pixelAt(0, 0), Color4B(0, 0, 255, 255)));
  EXPECT_TRUE(test::near(pixelAt(2999 % 64, 2999 / 64), Color4B(0, 0, 255, 255)));
  EXPECT_TRUE(test::near(pixelAt(3000 % 64, 3000 / 64), Color4B(0, 0, 0, 255)));
}

TEST_P(AtlasDrawingTest, QuadsPastOneDrawCallAreDrawnInRuns) {
  // 16384 quads stacked on pixel (0, 0), then one-pixel quads along the bottom rows: the
  // ones past the first run must land where their own vertices say.
  constexpr ssize_t kPast = 150;
  const ssize_t total = TextureAtlas::MAX_CAPACITY + kPast;
  TextureAtlas* atlas = makeAtlas(total);
  for (ssize_t i = 0; i < total; ++i) {
    const bool past = i >= TextureAtlas::MAX_CAPACITY;
    const ssize_t n = i - TextureAtlas::MAX_CAPACITY;
    // Quad n past the first run sits at x = 1 + n % 90, y = n / 90. The last, n = 149, is at (60,
    // 1), so (61, 1) must stay black. The first MAX_CAPACITY quads all cover (0, 0) with the red
    // texel.
    V3F_C4B_T2F_Quad quad = past ? square(float(1 + n % 90), float(n / 90), 1,
                                          Color4B(255, 255, 255, 255), 0.25f, 0.75f)  // blue
                                 : square(0, 0, 1, Color4B(255, 255, 255, 255), 0.25f, 0.25f);
    atlas->updateQuad(&quad, i);
  }
  kite::Node* root = kite::Node::create();
  root->addChild(BatchNode::create(atlas, BlendFunc::DISABLE));
  for (int frame = 0; frame < 2; ++frame) {  // the second frame draws the uploaded buffer
    SCOPED_TRACE(frame);
    clear();
    render(root);
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // Two batches: one full run of MAX_CAPACITY quads and a second of 150.
    EXPECT_EQ(_director->getRenderer()->getDrawnBatches(), 2u);
    EXPECT_EQ(_director->getRenderer()->getDrawnVertices(), size_t(total) * 6);
    EXPECT_TRUE(test::near(pixelAt(0, 0), Color4B(255, 0, 0, 255)));
    EXPECT_TRUE(test::near(pixelAt(1, 0), Color4B(0, 0, 255, 255)));
    EXPECT_TRUE(test::near(pixelAt(90, 0), Color4B(0, 0, 255, 255)));
    EXPECT_TRUE(
        test::near(pixelAt(1 + (kPast - 1) % 90, (kPast - 1) / 90), Color4B(0, 0, 255, 255)));
    EXPECT_TRUE(test::near(pixelAt(1 + kPast % 90, kPast / 90), Color4B(0, 0, 0, 255)));
  }
}

TEST_P(AtlasDrawingTest, QuadsAddedWithoutMarkingDirtyAreStillUploaded) {
  TextureAtlas* atlas = makeAtlas(4);
  V3F_C4B_T2F_Quad* quads = atlas->getQuads();
  // Written straight through getQuads(), bypassing updateQuad. Only the first is counted in, so
  // the second, at x 10 to 18, must not appear yet.
  quads[0] = square(0, 0, 8, Color4B(255, 255, 255, 255), 0.25f, 0.25f);
  quads[1] = square(10, 0, 8, Color4B(255, 255, 255, 255), 0.25f, 0.75f);
  atlas->increaseTotalQuadsWith(1);
  kite::Node* root = kite::Node::create();
  root->addChild(BatchNode::create(atlas, BlendFunc::DISABLE));
  clear();
  render(root);
  EXPECT_TRUE(test::near(pixelAt(4, 4), Color4B(255, 0, 0, 255)));
  EXPECT_TRUE(test::near(pixelAt(14, 4), Color4B(0, 0, 0, 255)));

  // The second quad was written earlier; counting it in must not draw past what the GL
  // buffer holds.
  atlas->increaseTotalQuadsWith(1);
  // Counting a quad in leaves the atlas clean, yet the draw below must still show the blue quad.
  EXPECT_FALSE(atlas->isDirty());
  clear();
  render(root);
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_TRUE(test::near(pixelAt(14, 4), Color4B(0, 0, 255, 255)));
}

TEST_P(AtlasDrawingTest, AnEmptyAtlasDrawsNothing) {
  TextureAtlas* atlas = makeAtlas(4);
  kite::Node* root = kite::Node::create();
  root->addChild(BatchNode::create(atlas, BlendFunc::ALPHA_PREMULTIPLIED));
  clear();
  render(root);
  // No batch is issued, and the frame stays as clear() left it.
  EXPECT_EQ(_director->getRenderer()->getDrawnBatches(), 0u);
  EXPECT_TRUE(test::near(pixelAt(4, 4), Color4B(0, 0, 0, 255)));
}

// Runs every drawing test on all four combinations. Each is named from its flags, such as
// VAOMapped or NoVAOUnmapped.
INSTANTIATE_TEST_SUITE_P(GLPaths, AtlasDrawingTest,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) ? "VAO" : "NoVAO") +
                                  (std::get<1>(info.param) ? "Mapped" : "Unmapped");
                         });

}  // namespace
