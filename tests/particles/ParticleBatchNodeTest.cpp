// The particle batch node's atlas bookkeeping: runs of quads ordered by z, removal and
// reordering moving the runs, particles writing and disabling their quads in place, and the
// children it refuses.
#include <gtest/gtest.h>

#include <string>

#include "ParticleFixture.h"
#include "kite/2d/Node.h"
#include "kite/2d/particles/ParticleBatchNode.h"
#include "kite/2d/particles/ParticleSystemQuad.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/renderer/Texture2D.h"
#include "kite/renderer/TextureAtlas.h"
#include "kite/renderer/TextureCache.h"

namespace {

using kite::ParticleBatchNode;
using kite::ParticleSystemQuad;
using kite::Point;
using kite::TextureAtlas;

class ParticleBatchNodeTest : public test::ParticleTest {
 protected:
  void SetUp() override {
    ParticleTest::SetUp();
    if (IsSkipped()) return;
    batch =
        ParticleBatchNode::createWithTexture(_director->getTextureCache()->addImage("dot.png"), 4);
  }

  // Marks every used atlas quad with its index (in a z coordinate nothing else writes).
  void markQuads() {
    TextureAtlas* atlas = batch->getTextureAtlas();
    for (ssize_t i = 0; i < atlas->getTotalQuads(); ++i) {
      atlas->getQuads()[i].bl.vertices.z = float(i);
    }
  }
  float mark(ssize_t index) { return batch->getTextureAtlas()->getQuads()[index].bl.vertices.z; }

  static ParticleSystemQuad* system(int capacity) {
    ParticleSystemQuad* made = ParticleSystemQuad::createWithTotalParticles(capacity);
    made->setLife(10);
    made->setStartSize(4);
    made->setEndSize(kite::ParticleSystem::START_SIZE_EQUAL_TO_END_SIZE);
    return made;
  }

  ParticleBatchNode* batch = nullptr;
};

TEST_F(ParticleBatchNodeTest, ChildrenOwnRunsInZOrder) {
  ParticleSystemQuad* a = system(3);
  ParticleSystemQuad* b = system(5);
  ParticleSystemQuad* c = system(7);
  batch->addChild(a, 1, 10);
  batch->addChild(b, 0, 11);
  batch->addChild(c, 1, 12);
  ASSERT_EQ(batch->getChildrenCount(), 3);
  EXPECT_EQ(batch->getChildren().at(0), b);
  EXPECT_EQ(batch->getChildren().at(1), a);
  EXPECT_EQ(batch->getChildren().at(2), c);
  EXPECT_EQ(b->getAtlasIndex(), 0);
  EXPECT_EQ(a->getAtlasIndex(), 5);
  EXPECT_EQ(c->getAtlasIndex(), 8);
  EXPECT_EQ(a->getTag(), 10);
  EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 15);
  EXPECT_GE(batch->getTextureAtlas()->getCapacity(), 15);
  EXPECT_EQ(a->getBatchNode(), batch);
  EXPECT_EQ(a->getQuads(), nullptr);  // its quads live in the atlas now

  // Same z: nothing moves.
  markQuads();
  batch->reorderChild(a, 1);
  EXPECT_EQ(a->getAtlasIndex(), 5);
  EXPECT_EQ(mark(5), 5);

  // B above everything: order A, C, B, and B's run follows it.
  batch->reorderChild(b, 2);
  EXPECT_EQ(batch->getChildren().at(2), b);
  EXPECT_EQ(a->getAtlasIndex(), 0);
  EXPECT_EQ(c->getAtlasIndex(), 3);
  EXPECT_EQ(b->getAtlasIndex(), 10);
  EXPECT_EQ(b->getLocalZOrder(), 2);
  EXPECT_EQ(mark(0), 5);   // A's first quad
  EXPECT_EQ(mark(3), 8);   // C's first quad
  EXPECT_EQ(mark(10), 0);  // B's first quad

  // Removing the middle child moves the last run down and zeroes the freed end.
  markQuads();
  batch->removeChild(c, true);
  EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 8);
  EXPECT_EQ(b->getAtlasIndex(), 3);
  EXPECT_EQ(mark(3), 10);
  for (ssize_t i = 8; i < 15; ++i) EXPECT_EQ(mark(i), 0) << i;
  EXPECT_EQ(c->getBatchNode(), nullptr);
  EXPECT_NE(c->getQuads(), nullptr);  // it can draw by itself again
}

TEST_F(ParticleBatchNodeTest, ParticlesWriteAndDisableTheirOwnQuads) {
  ParticleSystemQuad* first = system(2);
  ParticleSystemQuad* second = system(3);
  second->setPosition(Point(20, 30));
  batch->addChild(first);
  batch->addChild(second);
  second->setEmissionRate(1000);
  second->update(0.01f);
  ASSERT_EQ(second->getParticleCount(), 3);
  // Batched quads are placed in the batch's space: the node position is added.
  const kite::V3F_C4B_T2F_Quad* quads = batch->getTextureAtlas()->getQuads();
  EXPECT_FLOAT_EQ(quads[2].bl.vertices.x, 18);
  EXPECT_FLOAT_EQ(quads[2].bl.vertices.y, 28);
  EXPECT_FLOAT_EQ(quads[4].tr.vertices.x, 22);

  // The first particle dies: its quad collapses, and its slot keeps a distinct quad.
  second->setEmissionRate(0);
  const_cast<kite::Particle*>(second->getParticles())[0].timeToLive = 0.001f;
  second->update(0.01f);
  EXPECT_EQ(second->getParticleCount(), 2);
  EXPECT_EQ(quads[2].bl.vertices.x, 0);
  EXPECT_EQ(quads[2].tr.vertices.y, 0);
  const unsigned slot0 = second->getParticles()[0].atlasIndex;
  const unsigned slot1 = second->getParticles()[1].atlasIndex;
  const unsigned freed = second->getParticles()[2].atlasIndex;
  EXPECT_NE(slot0, slot1);
  EXPECT_EQ(freed, 0u);
  EXPECT_FLOAT_EQ(quads[2 + slot0].bl.vertices.x, 18);
}

TEST_F(ParticleBatchNodeTest, RefusesWhatItCannotHold) {
  ::testing::internal::CaptureStdout();
  batch->addChild(kite::Node::create());
  ParticleSystemQuad* huge = system(TextureAtlas::MAX_CAPACITY);
  batch->addChild(huge);
  ParticleSystemQuad* more = system(1);
  batch->addChild(more);
  // A batched system keeps the size of its run.
  huge->setTotalParticles(TextureAtlas::MAX_CAPACITY + 10);
  const std::string output = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(batch->getChildrenCount(), 1);
  EXPECT_EQ(more->getParent(), nullptr);
  EXPECT_EQ(more->getBatchNode(), nullptr);
  EXPECT_EQ(huge->getTotalParticles(), TextureAtlas::MAX_CAPACITY);
  EXPECT_NE(output.find("is not a particle system"), std::string::npos) << output;
  EXPECT_NE(output.find("no room for the 1 quads"), std::string::npos) << output;
  EXPECT_NE(output.find("keeps its capacity"), std::string::npos) << output;
}

TEST_F(ParticleBatchNodeTest, ChildrenOutliveTheirBatch) {
  ParticleSystemQuad* kept = system(4);
  kept->retain();
  batch->retain();
  batch->addChild(kept);
  batch->release();
  kite::PoolManager::getInstance()->getCurrentPool()->clear();  // the batch goes
  EXPECT_EQ(kept->getBatchNode(), nullptr);
  EXPECT_EQ(kept->getParent(), nullptr);
  kept->setEmissionRate(1000);
  kept->update(0.01f);
  EXPECT_EQ(kept->getParticleCount(), 4);
  EXPECT_NE(kept->getQuads()[0].tr.vertices.x, 0);
  kept->release();
}

}  // namespace
