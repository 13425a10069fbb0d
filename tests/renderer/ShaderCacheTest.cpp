// The shader cache and the fifteen built-in programs, compiled, linked and drawn on the
// machine's GL.
#include <GLES2/gl2.h>

#include <set>
#include <string>

#include "RenderingFixture.h"
#include "kite/renderer/GLProgram.h"
#include "kite/renderer/GLStateCache.h"
#include "kite/renderer/ShaderCache.h"
#include "support/GoldenImage.h"

namespace {

using kite::GLProgram;
using kite::ShaderCache;

// Order matters. BuiltinProgramsPicture draws index i in grid cell i, and index 10 is the length
// program that gets centred texture coordinates.
const char* const kBuiltinKeys[] = {
    "ShaderPositionTextureColor",
    "ShaderPositionTextureColor_noMVP",
    "ShaderPositionTextureColorAlphaTest",
    "ShaderPositionTextureColorAlphaTest_NoMV",
    "ShaderPositionColor",
    "ShaderPositionColor_noMVP",
    "ShaderPositionTexture",
    "ShaderPositionTexture_uColor",
    "ShaderPositionTextureA8Color",
    "ShaderPosition_uColor",
    "ShaderPositionLengthTextureColor",
    "ShaderLabelDFNormal",
    "ShaderLabelDFGlow",
    "ShaderLabelNormal",
    "ShaderLabelOutline",
};

// Draws q with the program: built-in uniforms for an identity model-view, vertex data
// from client memory.
void drawWith(GLProgram* program, const kite::V3F_C4B_T2F_Quad& q) {
  kmMat4 identity;
  kmMat4Identity(&identity);
  // The program is made current before its built-in uniforms are set, with the identity as
  // model-view.
  program->use();
  program->setUniformsForBuiltins(identity);
  kite::GL::enableVertexAttribs(kite::GL::VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
  constexpr GLsizei stride = sizeof(kite::V3F_C4B_T2F);
  // Each attribute starts at the top-left vertex's field and steps by one whole vertex. The
  // interleaved tl, bl, tr, br therefore become a four-vertex strip.
  glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, stride,
                        &q.tl.vertices);
  // Colour bytes are normalised, so 255 becomes 1.0.
  glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                        &q.tl.colors);
  glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORDS, 2, GL_FLOAT, GL_FALSE, stride,
                        &q.tl.texCoords);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

bool linked(GLuint program) {
  GLint status = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &status);
  return status == GL_TRUE;
}

using ShaderCacheTest = test::RenderingTest;

TEST_F(ShaderCacheTest, BuildsFifteenDistinctLinkedPrograms) {
  ShaderCache* cache = ShaderCache::getInstance();
  std::set<GLProgram*> objects;
  std::set<GLuint> names;
  for (const char* key : kBuiltinKeys) {
    SCOPED_TRACE(key);
    GLProgram* program = cache->getProgram(key);
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(linked(program->getProgram()));
    objects.insert(program);
    names.insert(program->getProgram());
  }
  // A set shrinks on duplicates, so sizes of 15 prove that no two keys share an object or a GL
  // name.
  EXPECT_EQ(objects.size(), 15u);
  EXPECT_EQ(names.size(), 15u);
  // Both a key that differs by one character and the empty key miss.
  EXPECT_EQ(cache->getProgram("ShaderPositionTextureColorX"), nullptr);
  EXPECT_EQ(cache->getProgram(""), nullptr);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ShaderCacheTest, AddProgramKeepsTheFirstProgramOfAKey) {
  // A cache made with new, unlike getInstance, holds no built-in programs.
  auto* cache = new ShaderCache();  // the scripts' form: empty
  EXPECT_EQ(cache->getProgram("ShaderPositionColor"), nullptr);

  auto* first = new GLProgram();
  auto* second = new GLProgram();
  cache->addProgram(first, "mine");
  // The second add for "mine" is ignored. The first program stays and gains the cache's reference
  // (count 2), while the second keeps only its own (count 1).
  cache->addProgram(second, "mine");
  EXPECT_EQ(cache->getProgram("mine"), first);
  EXPECT_EQ(first->getReferenceCount(), 2u);
  EXPECT_EQ(second->getReferenceCount(), 1u);

  // Releasing the cache drops its reference on the first program. The test then releases its own
  // references.
  cache->release();
  EXPECT_EQ(first->getReferenceCount(), 1u);
  first->release();
  second->release();
}

TEST_F(ShaderCacheTest, ReloadRebuildsTheSameObjects) {
  ShaderCache* cache = ShaderCache::getInstance();
  GLProgram* program = cache->getProgram("ShaderPositionTexture_uColor");
  const GLuint before = program->getProgram();
  const GLint colour = program->getUniformLocation("u_color");
  program->use();
  program->setUniformLocationWith4f(colour, 0.25f, 0.5f, 0.75f, 1.0f);

  // After the reload, the cache returns the same GLProgram object with a new GL program name,
  // which must link.
  cache->reloadDefaultShaders();
  EXPECT_EQ(cache->getProgram("ShaderPositionTexture_uColor"), program);
  EXPECT_NE(program->getProgram(), before);
  EXPECT_TRUE(linked(program->getProgram()));

  // The value cache starts empty: the same value must reach the new program.
  program->use();
  // Setting the same value again must reach GL. If it were skipped as unchanged, the new program
  // would keep its default and values[1] would not be 0.5.
  program->setUniformLocationWith4f(program->getUniformLocation("u_color"), 0.25f, 0.5f, 0.75f,
                                    1.0f);
  float values[4] = {};
  glGetUniformfv(program->getProgram(), program->getUniformLocation("u_color"), values);
  EXPECT_EQ(values[1], 0.5f);
}

TEST_F(ShaderCacheTest, DestroyInstanceBuildsAnewOnNextUse) {
  GLProgram* program = ShaderCache::getInstance()->getProgram("ShaderPositionColor");
  // Retained so the object outlives destroyInstance, which drops the cache's reference and leaves
  // a count of 1.
  program->retain();
  ShaderCache::destroyInstance();
  EXPECT_EQ(program->getReferenceCount(), 1u);
  GLProgram* rebuilt = ShaderCache::getInstance()->getProgram("ShaderPositionColor");
  EXPECT_NE(rebuilt, nullptr);
  EXPECT_NE(rebuilt->getProgram(), program->getProgram());
  program->release();
}

TEST_F(ShaderCacheTest, AlphaTestDiscardsTexelsAtTheThreshold) {
  // Left texel alpha 128 (at the threshold), right 129 (above it).
  const GLuint texture = makeTexture(2, 1, {255, 255, 255, 128, 255, 255, 255, 129});
  GLProgram* program =
      ShaderCache::getInstance()->getProgram("ShaderPositionTextureColorAlphaTest");
  program->use();
  // The threshold 128 / 255 equals the left texel's alpha exactly.
  program->setUniformLocationWith1f(program->getUniformLocation("CC_alpha_value"), 128.0f / 255.0f);
  kite::GL::bindTexture2D(texture);
  // GL_ONE, GL_ZERO writes the fragment unchanged, so its alpha of 129 shows up in the pixel.
  kite::GL::blendFunc(GL_ONE, GL_ZERO);
  drawWith(program, quad(0, 0, 64, 64, {0, 255, 0, 255}));

  EXPECT_EQ(pixelAt(16, 32), kite::Color4B(0, 0, 0, 255)) << "alpha equal to the threshold";
  EXPECT_EQ(pixelAt(48, 32), kite::Color4B(0, 255, 0, 129));
}

TEST_F(ShaderCacheTest, LengthProgramKeepsTheUnitCircleAndPremultiplies) {
  GLProgram* program = ShaderCache::getInstance()->getProgram("ShaderPositionLengthTextureColor");
  kite::GL::blendFunc(GL_ONE, GL_ZERO);
  const kite::Color4B colour(255, 0, 0, 128);
  struct Case {
    float u, v;
    bool inside;
  } cases[] = {{1.0f, 0.0f, true}, {0.0f, -1.0f, true}, {0.6f, 0.8f, true}, {1.01f, 0.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.u << ", " << c.v);
    clear();
    kite::V3F_C4B_T2F_Quad q = quad(0, 0, 64, 64, colour);
    for (kite::V3F_C4B_T2F* vertex : {&q.tl, &q.bl, &q.tr, &q.br}) vertex->texCoords = {c.u, c.v};
    drawWith(program, q);
    const kite::Color4B drawn = pixelAt(32, 32);
    if (c.inside) {
      // Red 255 multiplied by alpha 128 / 255 gives about 128, and alpha stays 128.
      EXPECT_NEAR(drawn.r, 128, 1);
      EXPECT_EQ(drawn.a, 128);
    } else {
      // GL_ONE, GL_ZERO replaces the cleared opaque black with the program's output, which here is
      // fully transparent black.
      EXPECT_EQ(drawn, kite::Color4B(0, 0, 0, 0));
    }
  }
}

class BuiltinProgramsPicture : public test::RenderingTest {
 protected:
  // 120 × 72 fits five columns and three rows of 24-pixel cells.
  BuiltinProgramsPicture() : RenderingTest(120, 72) {}
};

// Every built-in program draws one cell of a 5 × 3 grid, in type order from the top left:
// a quad with a red-green-blue-white vertex gradient over a 4 × 4 texture whose colour and
// alpha vary, with the programs' own uniforms set.
TEST_F(BuiltinProgramsPicture, MatchesTheReference) {
  std::vector<uint8_t> texels;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      // For example, the texel at x 3, y 0 is (255, 0, 75, 145).
      texels.insert(texels.end(), {uint8_t(x * 85), uint8_t(y * 85), uint8_t(255 - x * 60),
                                   uint8_t(40 + (x + y) * 35)});
    }
  }
  const GLuint texture = makeTexture(4, 4, texels);
  ShaderCache* cache = ShaderCache::getInstance();
  kite::GL::blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glClearColor(0.2f, 0.2f, 0.25f, 1);
  glClear(GL_COLOR_BUFFER_BIT);

  for (int type = 0; type < 15; ++type) {
    GLProgram* program = cache->getProgram(kBuiltinKeys[type]);
    ASSERT_NE(program, nullptr) << kBuiltinKeys[type];
    program->use();
    // The same five uniforms are set on every program, whatever it declares. The test still
    // requires no GL error after all fifteen draws.
    program->setUniformLocationWith4f(program->getUniformLocation("u_color"), 1, 0.5f, 0, 1);
    program->setUniformLocationWith1f(program->getUniformLocation("u_pointSize"), 1);
    program->setUniformLocationWith1f(program->getUniformLocation("CC_alpha_value"), 0.5f);
    program->setUniformLocationWith4f(program->getUniformLocation("v_textColor"), 1, 1, 0, 1);
    program->setUniformLocationWith4f(program->getUniformLocation("v_effectColor"), 0, 0, 1, 1);
    kite::GL::bindTexture2D(texture);

    const float x = float(4 + (type % 5) * 24);
    // y counts from the bottom, so row 0 is at the top. For example, type 7 is column 2, row 1,
    // giving x = 52 and y = 24, and its quad spans 52..72 × 28..48.
    const float y = float(72 - 24 - (type / 5) * 24);
    kite::V3F_C4B_T2F_Quad q = quad(x, y + 4, 20, 20, {});
    q.tl.colors = {255, 0, 0, 255};
    q.bl.colors = {0, 255, 0, 255};
    q.tr.colors = {0, 0, 255, 255};
    q.br.colors = {255, 255, 255, 160};
    if (type == 10) {  // the length program reads coordinates centred on the quad
      q.tl.texCoords = {-1, 1};
      q.bl.texCoords = {-1, -1};
      q.tr.texCoords = {1, 1};
      q.br.texCoords = {1, -1};
    }
    drawWith(program, q);
  }
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_TRUE(test::matchesGolden(readFramebuffer(), "renderer_builtin_programs"));
}

}  // namespace
