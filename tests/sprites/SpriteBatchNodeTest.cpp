// The sprite batch node's atlas bookkeeping: growth, atlas indices of nested sprites,
// removal, z ordering, hidden sprites and the hooks tile-map layers use.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SpriteFixture.h"
#include "kite/2d/Sprite.h"
#include "kite/2d/SpriteBatchNode.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/renderer/Renderer.h"
#include "kite/renderer/Texture2D.h"
#include "kite/renderer/TextureAtlas.h"
#include "kite/renderer/TextureCache.h"

namespace {

using kite::Node;
using kite::Rect;
using kite::Sprite;
using kite::SpriteBatchNode;

// Sprites here are all the same 8 × 8 cut at (48, 32) of sheet.png, placed at (x, y). The helpers
// read descendants' atlas indices in descendant order and the left edge of a written quad.
class SpriteBatchNodeTest : public test::SpriteTest {
 protected:
  kite::Texture2D* sheet() { return textureCache()->addImage("sheet.png"); }
  // An 8 × 8 sprite of the sheet at (x, y).
  Sprite* sprite(float x = 0, float y = 0) {
    // The quadLeft checks below expect an 8 × 8 sprite at x to have its left edge at x − 4 once
    // written.
    Sprite* s = Sprite::createWithTexture(sheet(), Rect(48, 32, 8, 8));
    s->setPosition(x, y);
    return s;
  }
  static std::vector<ssize_t> atlasIndices(const SpriteBatchNode* batch) {
    std::vector<ssize_t> indices;
    // In a consistent batch, this gives 0, 1, 2 and so on, since descendants are kept in atlas
    // order.
    for (const Sprite* s : batch->getDescendants()) indices.push_back(s->getAtlasIndex());
    return indices;
  }
  // The left edge of the atlas quad at `index`, in batch space.
  static float quadLeft(const SpriteBatchNode* batch, ssize_t index) {
    // Reads the bottom-left vertex of the raw atlas quad; the index must be below the total quad
    // count.
    return batch->getTextureAtlas()->getQuads()[index].bl.vertices.x;
  }
};

// The expected capacities fit (capacity + 1) × 4 / 3, rounded down: 30 × 4 / 3 = 40, then 41 × 4 /
// 3 = 54.
TEST_F(SpriteBatchNodeTest, GrowsTheAtlasByAThird) {
  SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(sheet(), 0);
  kite::TextureAtlas* atlas = batch->getTextureAtlas();
  // Asking for capacity 0 still gives a 29-quad atlas.
  EXPECT_EQ(atlas->getCapacity(), 29);
  for (int i = 0; i < 29; ++i) batch->addChild(sprite());
  EXPECT_EQ(atlas->getCapacity(), 29);
  // The 30th sprite no longer fits in 29 and triggers the first growth.
  batch->addChild(sprite());
  EXPECT_EQ(atlas->getCapacity(), 40);
  for (int i = 30; i < 41; ++i) batch->addChild(sprite());
  EXPECT_EQ(atlas->getCapacity(), 54);
  EXPECT_EQ(atlas->getTotalQuads(), 41);
}

// A sprite added with children takes the next index, and its children follow it directly. After
// one existing sprite, the parent gets 1 and the children get 2 and 3; the children also get the
// batch node.
TEST_F(SpriteBatchNodeTest, NestedSpritesTakeConsecutiveIndices) {
  SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(sheet(), 10);
  batch->addChild(sprite(1));
  Sprite* parent = sprite(2);
  Sprite* first = sprite(3);
  Sprite* second = sprite(4);
  parent->addChild(first);
  parent->addChild(second);
  batch->addChild(parent);
  EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 4);
  EXPECT_EQ(parent->getAtlasIndex(), 1);
  EXPECT_EQ(first->getAtlasIndex(), 2);
  EXPECT_EQ(second->getAtlasIndex(), 3);
  EXPECT_EQ(second->getBatchNode(), batch);

  // A sprite added under a batched sprite joins the atlas too.
  Sprite* late = sprite(5);
  // Adding under a batched sprite, not under the batch, still places the sprite: index 4 after the
  // subtree, in the batch's atlas.
  first->addChild(late);
  EXPECT_EQ(late->getAtlasIndex(), 4);
  EXPECT_EQ(late->getTextureAtlas(), batch->getTextureAtlas());
}

TEST_F(SpriteBatchNodeTest, RemovingADescendantMovesTheLaterOnesDown) {
  SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(sheet(), 10);
  std::vector<Sprite*> sprites;
  for (int i = 0; i < 5; ++i) {
    sprites.push_back(sprite(float(i * 10)));
    batch->addChild(sprites.back());
  }
  // Quads are written when rendered, so quadLeft reads real positions only after a render.
  render(batch);  // writes the quads
  // Later descendants shift down by one: sprites[2] moves from 2 to 1 and keeps its written quad,
  // so its left edge is 20 − 4.
  batch->removeChild(sprites[1], true);
  EXPECT_EQ(atlasIndices(batch), (std::vector<ssize_t>{0, 1, 2, 3}));
  EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 4);
  EXPECT_EQ(sprites[2]->getAtlasIndex(), 1);
  EXPECT_FLOAT_EQ(quadLeft(batch, 1), 20 - 4);

  // The removed sprite draws on its own again, its quad back in node space.
  EXPECT_EQ(sprites[1]->getBatchNode(), nullptr);
  EXPECT_EQ(sprites[1]->getAtlasIndex(), Sprite::INDEX_NOT_INITIALIZED);
  // 0 rather than 6, because the quad is now in the sprite's own space and no longer offset by its
  // position.
  EXPECT_FLOAT_EQ(sprites[1]->getQuad().bl.vertices.x, 0);

  // Removing a sprite that is not a child changes nothing.
  batch->removeChild(sprites[1], true);
  EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 4);

  // Clearing empties both the descendants and the atlas, and detaches each sprite from the batch.
  batch->removeAllChildrenWithCleanup(true);
  EXPECT_TRUE(batch->getDescendants().empty());
  EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 0);
  EXPECT_EQ(sprites[4]->getBatchNode(), nullptr);
}

// Sprites are appended in the order z 2, −1, 0, and the render sorts them by z. below (x 40) moves
// to index 0 with left 36, at0 (x 60) to index 1 with left 56, and at2 (x 20) to index 2 with left
// 16.
TEST_F(SpriteBatchNodeTest, VisitingOrdersTheAtlasByZ) {
  SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(sheet(), 10);
  Sprite* at2 = sprite(20);
  Sprite* below = sprite(40);
  Sprite* at0 = sprite(60);
  batch->addChild(at2, 2);
  batch->addChild(below, -1);
  batch->addChild(at0, 0);
  render(batch);
  EXPECT_EQ(batch->getDescendants(), (std::vector<Sprite*>{below, at0, at2}));
  EXPECT_EQ(atlasIndices(batch), (std::vector<ssize_t>{0, 1, 2}));
  EXPECT_FLOAT_EQ(quadLeft(batch, 0), 36);
  EXPECT_FLOAT_EQ(quadLeft(batch, 1), 56);
  EXPECT_FLOAT_EQ(quadLeft(batch, 2), 16);

  // Reordering moves the quad at the next visit.
  batch->reorderChild(below, 5);
  render(batch);
  EXPECT_EQ(batch->getDescendants(), (std::vector<Sprite*>{at0, at2, below}));
  EXPECT_FLOAT_EQ(quadLeft(batch, 2), 36);

  // A sprite sits between its children below and above z 0.
  Sprite* parent = sprite(10);
  Sprite* back = sprite(11);
  Sprite* front = sprite(12);
  parent->addChild(front, 1);
  parent->addChild(back, -1);
  batch->addChild(parent, 10);
  render(batch);
  EXPECT_EQ(back->getAtlasIndex() + 1, parent->getAtlasIndex());
  EXPECT_EQ(parent->getAtlasIndex() + 1, front->getAtlasIndex());
  EXPECT_EQ(atlasIndices(batch), (std::vector<ssize_t>{0, 1, 2, 3, 4, 5}));
}

// A child's position is in its parent's space, whose origin is the parent's lower-left corner (30
// − 4 = 26). The child's right edge is therefore 26 + 5 + 4 = 35 in batch space.
TEST_F(SpriteBatchNodeTest, HiddenSpritesCollapseTheirQuads) {
  SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(sheet(), 10);
  Sprite* parent = sprite(30, 30);
  Sprite* child = sprite(5, 5);
  parent->addChild(child);
  batch->addChild(parent);
  render(batch);
  const kite::V3F_C4B_T2F_Quad* quads = batch->getTextureAtlas()->getQuads();
  EXPECT_FLOAT_EQ(quads[1].tr.vertices.x, 30 - 4 + 5 + 4);  // the child follows its parent

  // Hiding the parent zeroes every corner of its quad and of its child's quad at the next render.
  // Showing it again rewrites both.
  parent->setVisible(false);
  render(batch);
  for (int i = 0; i < 2; ++i) {
    for (const auto* corner : {&quads[i].tl, &quads[i].bl, &quads[i].tr, &quads[i].br}) {
      EXPECT_FLOAT_EQ(corner->vertices.x, 0);
      EXPECT_FLOAT_EQ(corner->vertices.y, 0);
      EXPECT_FLOAT_EQ(corner->vertices.z, 0);
    }
  }
  parent->setVisible(true);
  render(batch);
  EXPECT_FLOAT_EQ(quads[1].tr.vertices.x, 35);
}

// An empty batch issues no draw call, and one sprite makes it issue one.
TEST_F(SpriteBatchNodeTest, AnEmptyBatchDrawsNothing) {
  SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(sheet(), 10);
  render(batch);
  EXPECT_EQ(renderer()->getDrawnBatches(), 0u);
  batch->addChild(sprite(20, 20));
  render(batch);
  EXPECT_EQ(renderer()->getDrawnBatches(), 1u);
}

// addChild refuses a plain node, a sprite with another texture, null, and a sprite whose subtree
// holds a plain node. Each refusal prints a message. Children added later to a batched sprite are
// refused in the same way.
TEST_F(SpriteBatchNodeTest, RefusesChildrenThatCannotShareTheAtlas) {
  SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(sheet(), 10);
  testing::internal::CaptureStdout();
  batch->addChild(Node::create());
  batch->addChild(Sprite::create("hero.png"));
  batch->addChild(nullptr, 0, 0);
  Sprite* withLabel = sprite();
  withLabel->addChild(Node::create());  // a subtree the atlas cannot draw
  batch->addChild(withLabel);
  Sprite* inBatch = sprite();
  batch->addChild(inBatch);
  inBatch->addChild(Node::create());
  inBatch->addChild(Sprite::create("hero.png"));
  const std::string out = testing::internal::GetCapturedStdout();
  // Only inBatch is accepted. withLabel stays unbatched and nothing was added under inBatch.
  EXPECT_EQ(batch->getChildrenCount(), 1);
  EXPECT_EQ(inBatch->getChildrenCount(), 0);
  EXPECT_EQ(withLabel->getBatchNode(), nullptr);
  EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 1);
  EXPECT_NE(out.find("SpriteBatchNode::addChild: a batch node holds only sprites"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("SpriteBatchNode::addChild: <Sprite"), std::string::npos) << out;
  EXPECT_NE(out.find("does not use the batch node's texture"), std::string::npos) << out;
  EXPECT_NE(out.find("Sprite::addChild: a batch node holds only sprites"), std::string::npos)
      << out;
}

TEST_F(SpriteBatchNodeTest, DescendantsOutliveTheirBatchNode) {
  auto* batch = SpriteBatchNode::createWithTexture(sheet(), 10);
  batch->retain();
  Sprite* parent = sprite(20, 20);
  Sprite* child = sprite(4, 4);
  parent->addChild(child);
  batch->addChild(parent);
  parent->retain();
  // Clearing the pool drops the autorelease references, so the release below frees the batch.
  kite::PoolManager::getInstance()->getCurrentPool()->clear();
  batch->release();  // gone; the sprite lives on

  // The freed batch detaches its descendants: no batch node, no atlas. The sprite then colours,
  // moves and draws on its own as one batch.
  EXPECT_EQ(parent->getBatchNode(), nullptr);
  EXPECT_EQ(child->getTextureAtlas(), nullptr);
  parent->setColor(kite::Color3B(10, 20, 30));  // would write into the freed atlas
  parent->setPosition(30, 30);
  render(parent);
  EXPECT_EQ(renderer()->getDrawnBatches(), 1u);
  parent->release();
}

TEST_F(SpriteBatchNodeTest, TileHooksPlaceQuadsByIndex) {
  SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(sheet(), 2);
  Sprite* a = sprite(10);
  Sprite* b = sprite(20);
  Sprite* c = sprite(30);
  // Each sprite takes the atlas index it is given and is placed among the descendants by that
  // index. No quad is written, so the total stays 0.
  batch->addSpriteWithoutQuad(a, 2, 0);
  batch->addSpriteWithoutQuad(c, 9, 0);
  batch->addSpriteWithoutQuad(b, 5, 0);  // before the first descendant at 5 or more
  EXPECT_EQ(batch->getDescendants(), (std::vector<Sprite*>{a, b, c}));
  EXPECT_EQ(atlasIndices(batch), (std::vector<ssize_t>{2, 5, 9}));
  EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 0);

  ssize_t index = 0;
  // Inserting quads at 0, 1 and 2 packs them and grows the atlas past its capacity of 2. c (x 30)
  // lands at index 2 with left edge 26.
  for (Sprite* s : batch->getDescendants()) batch->insertQuadFromSprite(s, index++);
  EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 3);
  EXPECT_GE(batch->getTextureAtlas()->getCapacity(), 3);
  EXPECT_FLOAT_EQ(quadLeft(batch, 2), 26);  // written at insertion

  // Index arithmetic over a subtree: children below z 0, the parent, the others.
  Sprite* parent = sprite();
  Sprite* back = sprite();
  Sprite* front = sprite();
  parent->addChild(back, -1);
  parent->addChild(front, 1);
  // Assigns indices from 4 in the order back, parent, front, and returns the next free index, 7.
  EXPECT_EQ(batch->rebuildIndexInOrder(parent, 4), 7);
  EXPECT_EQ(back->getAtlasIndex(), 4);
  EXPECT_EQ(parent->getAtlasIndex(), 5);
  EXPECT_EQ(front->getAtlasIndex(), 6);
  EXPECT_EQ(batch->highestAtlasIndexInChild(parent), 6);
  EXPECT_EQ(batch->lowestAtlasIndexInChild(parent), 4);
  // The test fixes these results for a sprite's children: 5 for back at z −1 and 6 for front at z
  // 1.
  EXPECT_EQ(batch->atlasIndexForChild(back, -1), 5);
  EXPECT_EQ(batch->atlasIndexForChild(front, 1), 6);
  // Children of the batch node follow the previous sibling's subtree (c came after a).
  EXPECT_EQ(batch->atlasIndexForChild(a, 2), 0);
  EXPECT_EQ(batch->atlasIndexForChild(c, 9), 1);
}

}  // namespace
