// Particles drawn headless: quads written for each live particle (spin, colour), what one
// frame draws, reference pictures of a gravity-mode and a radius-mode system after a fixed
// number of fixed steps from a fixed seed, a system longer than the renderer's buffer, and
// a batch node drawing two systems.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "ParticleFixture.h"
#include "kite/2d/Node.h"
#include "kite/2d/SpriteFrame.h"
#include "kite/2d/particles/ParticleBatchNode.h"
#include "kite/2d/particles/ParticleExamples.h"
#include "kite/2d/particles/ParticleSystemQuad.h"
#include "kite/renderer/Renderer.h"
#include "kite/renderer/Texture2D.h"
#include "kite/renderer/TextureAtlas.h"
#include "kite/renderer/TextureCache.h"
#include "support/GoldenImage.h"

namespace {

using kite::Color4B;
using kite::Node;
using kite::ParticleBatchNode;
using kite::ParticleSystem;
using kite::ParticleSystemQuad;
using kite::Point;

class ParticleDrawingTest : public test::ParticleTest {};

void expectVertex(const kite::V3F_C4B_T2F& vertex, float x, float y) {
  EXPECT_NEAR(vertex.vertices.x, x, 1e-4f);
  EXPECT_NEAR(vertex.vertices.y, y, 1e-4f);
}

TEST_F(ParticleDrawingTest, QuadsFollowSizeSpinAndColour) {
  ParticleSystemQuad* system = ParticleSystemQuad::createWithTotalParticles(1);
  ASSERT_NE(system, nullptr);
  kite::Particle particle{};
  particle.size = 10;
  particle.color = kite::Color4F(1, 0.5f, 0, 0.5f);
  system->updateQuadWithParticle(&particle, Point(50, 50));
  const kite::V3F_C4B_T2F_Quad& quad = system->getQuads()[0];
  expectVertex(quad.bl, 45, 45);
  expectVertex(quad.br, 55, 45);
  expectVertex(quad.tl, 45, 55);
  expectVertex(quad.tr, 55, 55);
  EXPECT_EQ(quad.tr.colors, Color4B(255, 127, 0, 127));

  // A quarter turn moves every corner one place clockwise on screen.
  particle.rotation = 90;
  system->setOpacityModifyRGB(true);
  system->updateQuadWithParticle(&particle, Point(50, 50));
  expectVertex(quad.bl, 45, 55);
  expectVertex(quad.tl, 55, 55);
  expectVertex(quad.tr, 55, 45);
  expectVertex(quad.br, 45, 45);
  EXPECT_EQ(quad.bl.colors, Color4B(127, 63, 0, 127));

  // Colours that drifted past their range stay within a byte.
  particle.color = kite::Color4F(1.5f, -0.25f, 0.5f, 2);
  system->setOpacityModifyRGB(false);
  system->updateQuadWithParticle(&particle, Point(50, 50));
  EXPECT_EQ(quad.bl.colors, Color4B(255, 0, 127, 255));
}

TEST_F(ParticleDrawingTest, TextureRectanglesMapOntoEveryQuad) {
  ParticleSystemQuad* system = ParticleSystemQuad::createWithTotalParticles(3);
  kite::Texture2D* dot = _director->getTextureCache()->addImage("dot.png");
  // The right half of the bottom row of 16 × 16: rows run downwards in the texture.
  system->setTextureWithRect(dot, kite::Rect(8, 0, 8, 8));
  EXPECT_EQ(system->getTexture(), dot);
  for (int i = 0; i < 3; ++i) {
    const kite::V3F_C4B_T2F_Quad& quad = system->getQuads()[i];
    EXPECT_EQ(quad.bl.texCoords.u, 0.5f);
    EXPECT_EQ(quad.bl.texCoords.v, 0.5f);
    EXPECT_EQ(quad.tr.texCoords.u, 1.0f);
    EXPECT_EQ(quad.tr.texCoords.v, 0.0f);
  }

  // A sprite frame maps its whole texture, whatever its rectangle.
  kite::Texture2D* tiny = _director->getTextureCache()->addImage("effects/tiny.png");
  system->setDisplayFrame(kite::SpriteFrame::createWithTexture(tiny, kite::Rect(0, 0, 2, 2)));
  EXPECT_EQ(system->getTexture(), tiny);
  EXPECT_EQ(system->getQuads()[2].br.texCoords.u, 1.0f);
  EXPECT_EQ(system->getQuads()[2].br.texCoords.v, 1.0f);
}

TEST_F(ParticleDrawingTest, DrawsOnlyWhatTheLastUpdateWrote) {
  ParticleSystemQuad* system = ParticleSystemQuad::createWithTotalParticles(8);
  system->setLife(10);
  system->setStartSize(4);
  system->setStartColor(kite::Color4F(1, 1, 1, 1));
  system->setEndColor(kite::Color4F(1, 1, 1, 1));
  system->setPosition(Point(64, 64));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(system->addParticle());
  render(system);
  EXPECT_EQ(renderer()->getDrawnVertices(), 0u);

  system->update(0.0f);
  // Without a texture the particles show as plain white squares.
  const test::RgbaImage image = render(system);
  EXPECT_EQ(renderer()->getDrawnVertices(), 5u * 6);
  EXPECT_EQ(pixel(image, 64, 64), Color4B(255, 255, 255, 255));
  EXPECT_EQ(pixel(image, 70, 64), Color4B(0, 0, 0, 255));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ParticleDrawingTest, GravityModeGolden) {
  ParticleSystemQuad* system = ParticleSystemQuad::create("gravity.plist");
  ASSERT_NE(system, nullptr);
  step(system, 45);
  EXPECT_GT(system->getParticleCount(), 30);
  EXPECT_TRUE(test::matchesGolden(render(system), "particles_gravity"));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ParticleDrawingTest, RadiusModeGolden) {
  ParticleSystemQuad* system = ParticleSystemQuad::create("radius.plist");
  ASSERT_NE(system, nullptr);
  step(system, 30);
  EXPECT_TRUE(test::matchesGolden(render(system), "particles_radius"));
}

TEST_F(ParticleDrawingTest, SystemsLongerThanTheRenderBufferDrawWhole) {
  kite::ParticleFireworks* fireworks = kite::ParticleFireworks::create();
  ASSERT_NE(fireworks, nullptr);
  fireworks->setEmissionRate(100000);
  step(fireworks, 4, 0.05f);
  ASSERT_EQ(fireworks->getParticleCount(), 1500);
  const test::RgbaImage image = render(fireworks);
  EXPECT_EQ(renderer()->getDrawnVertices(), 1500u * 6);
  EXPECT_EQ(renderer()->getDrawnBatches(), 2u);
  EXPECT_TRUE(test::matchesGolden(image, "particles_fireworks"));
}

TEST_F(ParticleDrawingTest, BatchNodeDrawsTwoSystemsInOneCall) {
  kite::Texture2D* dot = _director->getTextureCache()->addImage("dot.png");
  ParticleBatchNode* batch = ParticleBatchNode::createWithTexture(dot);
  ParticleSystemQuad* fountain = ParticleSystemQuad::create("gravity.plist");
  ParticleSystemQuad* ring = ParticleSystemQuad::create("radius.plist");
  ASSERT_NE(fountain, nullptr);
  ASSERT_NE(ring, nullptr);
  ring->setBlendFunc(fountain->getBlendFunc());
  batch->addChild(fountain);
  batch->addChild(ring);
  EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 100);
  for (int i = 0; i < 40; ++i) {
    fountain->update(1.0f / 30);
    ring->update(1.0f / 30);
  }
  const test::RgbaImage image = render(batch);
  EXPECT_EQ(renderer()->getDrawnBatches(), 1u);
  EXPECT_TRUE(test::matchesGolden(image, "particles_batch"));

  // Out of the batch, each draws by itself again, the same picture.
  batch->removeAllChildrenWithCleanup(true);
  fountain->updateWithNoTime();
  ring->updateWithNoTime();
  Node* root = Node::create();
  root->addChild(fountain);
  root->addChild(ring);
  const test::RgbaImage alone = render(root);
  EXPECT_EQ(renderer()->getDrawnBatches(), 1u);  // one material: the renderer joins them
  // The batch draws particles in the order of their quad slots, a system by itself in the
  // order of its records: only where particles overlap may the blending differ.
  int differing = 0;
  for (size_t i = 0; i < image.pixels.size(); i += 4) {
    for (size_t c = 0; c < 3; ++c) {
      if (std::abs(int(image.pixels[i + c]) - int(alone.pixels[i + c])) > 2) {
        ++differing;
        break;
      }
    }
  }
  EXPECT_LT(differing, kSize * kSize / 100);
}

}  // namespace
