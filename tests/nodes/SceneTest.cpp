/*
 * Checks that a new scene covers the director's whole window and is anchored at its centre, yet
 * ignores that anchor for placement, so setting its position moves its transform by exactly that
 * amount.
 */
#include <gtest/gtest.h>

#include "NodeTestSupport.h"
#include "kite/2d/Scene.h"
#include "kite/base/Director.h"

namespace {

class SceneTest : public test::NodeTest {};

TEST_F(SceneTest, FillsTheWindowAroundItsCentre) {
  kite::Scene* scene = kite::Scene::create();
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->getContentSize(), kite::Director::getInstance()->getWinSize());
  EXPECT_EQ(scene->getAnchorPoint(), kite::Point(0.5f, 0.5f));
  EXPECT_TRUE(scene->isIgnoreAnchorPointForPosition());
  // The anchor does not move it: its origin is its position.
  scene->setPosition(3, 4);
  // Elements 12 and 13 hold the translation this test expects; because the anchor is ignored, they
  // equal (3, 4) with no offset of half the window size.
  EXPECT_FLOAT_EQ(scene->getNodeToParentTransform().mat[12], 3);
  EXPECT_FLOAT_EQ(scene->getNodeToParentTransform().mat[13], 4);
}

}  // namespace
