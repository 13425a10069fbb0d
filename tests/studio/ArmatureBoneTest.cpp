// Bones, displays and the armature's own geometry, on "rig" of rig.json and on armatures
// built in the test: world transforms, colours, blend functions, display switching, nested
// armatures, particle displays, hit tests and bounding boxes.
#include <gtest/gtest.h>

#include <cmath>

#include "ArmatureFixture.h"
#include "kite/2d/particles/ParticleSystemQuad.h"
#include "kite/editor-data/Armature.h"
#include "kite/editor-data/ArmatureAnimation.h"
#include "kite/editor-data/ArmatureDataManager.h"
#include "kite/editor-data/Bone.h"
#include "kite/editor-data/ColliderDetector.h"
#include "kite/editor-data/DisplayManager.h"
#include "kite/editor-data/Skin.h"
#include "kite/math/AffineTransform.h"
#include "support/SourcePath.h"

namespace {

using studio::Armature;
using studio::Bone;
using studio::DisplayManager;
using studio::Skin;

class ArmatureBoneTest : public test::ArmatureTest {
 protected:
  static kite::Point translationOf(const kmMat4& m) { return kite::Point(m.mat[12], m.mat[13]); }
  static std::string particleFixture(const char* name) {
    return test::sourcePath("tests/fixtures/particles/") + name;
  }
};

TEST_F(ArmatureBoneTest, CreatingShowsTheFirstKeyFrameAndBuildsParentsFirst) {
  Armature* rig = Armature::create("rig");
  EXPECT_EQ(rig->getName(), "rig");
  ASSERT_EQ(rig->getBoneDic().size(), 3);
  Bone* body = rig->getBone("body");
  Bone* arm = rig->getBone("arm");
  // "arm" is listed before its parent.
  EXPECT_EQ(arm->getParentBone(), body);
  EXPECT_EQ(body->getParentBone(), nullptr);
  EXPECT_EQ(arm->getParent(), rig);
  // Walk's first key frame: body at (10, 20) showing display 0; tail has no track: hidden.
  EXPECT_EQ(body->getDisplayManager()->getCurrentDisplayIndex(), 0);
  EXPECT_EQ(translationOf(body->getNodeToArmatureTransform()), kite::Point(10, 20));
  EXPECT_EQ(rig->getBone("tail")->getDisplayManager()->getCurrentDisplayIndex(), -1);
  EXPECT_EQ(rig->getBone("tail")->getDisplayRenderNode(), nullptr);
  EXPECT_EQ(rig->getAnimation()->getCurrentMovementID(), "");
}

TEST_F(ArmatureBoneTest, TheEmptyNameRegistersAnEmptyNewArmature) {
  Armature* armature = Armature::create("");
  EXPECT_EQ(armature->getName(), "new_armature");
  EXPECT_EQ(armature->getBoneDic().size(), 0);
  studio::ArmatureDataManager* manager = studio::ArmatureDataManager::getInstance();
  EXPECT_EQ(manager->getArmatureData("new_armature"), armature->getArmatureData());
  ASSERT_NE(manager->getAnimationData("new_armature"), nullptr);
  EXPECT_EQ(manager->getAnimationData("new_armature")->name, "new_armature");
  // No bones: the box is the empty rectangle in the parent's space, and the anchor stays.
  armature->setPosition(5, 7);
  const kite::Rect box = armature->getBoundingBox();
  EXPECT_EQ(box.origin, kite::Point(5, 7));
  EXPECT_EQ(box.size, kite::Size(0, 0));
  armature->updateOffsetPoint();
  EXPECT_EQ(armature->getAnchorPoint(), kite::Point(0, 0));
}

TEST_F(ArmatureBoneTest, BadDataBuildsWhatExists) {
  studio::ArmatureDataManager::getInstance()->addArmatureFileInfo("rig_empty.json");
  // An unknown name, a bone whose parent is missing, and no movement to prime from.
  Armature* unknown = Armature::create("nothing here");
  EXPECT_EQ(unknown->getBoneDic().size(), 0);
  unknown->getAnimation()->play("walk");
  EXPECT_EQ(unknown->getAnimation()->getCurrentMovementID(), "");
  Armature* hollow = Armature::create("hollow");
  ASSERT_NE(hollow->getBone("solo"), nullptr);
  EXPECT_EQ(hollow->getBone("solo")->getParentBone(), nullptr);
  hollow->update(1.0f / 60);

  // Key frames showing a display the bone does not have hide it.
  Armature* rig = Armature::create("rig");
  rig->getAnimation()->play("bad", 0);
  Bone* body = rig->getBone("body");
  EXPECT_EQ(body->getDisplayManager()->getCurrentDisplayIndex(), -1);
  EXPECT_EQ(body->getDisplayRenderNode(), nullptr);
  body->changeDisplayWithIndex(5, true);
  body->removeDisplay(9);
  EXPECT_EQ(body->getDisplayRenderNode(), nullptr);
  EXPECT_EQ(body->getDisplayManager()->getDecorativeDisplayByIndex(2), nullptr);

  // A sprite frame missing from the cache leaves the display empty.
  auto* missing = studio::SpriteDisplayData::create();
  missing->displayName = "nothing";
  body->addDisplay(missing, 2);
  body->changeDisplayWithIndex(2, false);
  EXPECT_EQ(body->getDisplayManager()->getCurrentDisplayIndex(), 2);
  EXPECT_EQ(body->getDisplayRenderNode(), nullptr);
  EXPECT_EQ(body->getDisplayRenderNodeType(), studio::CS_DISPLAY_MAX);
}

// A looping movement whose key frame names a display the bone lacks reports it once per
// bone and index, not at every turn of the loop.
TEST_F(ArmatureBoneTest, AMissingDisplayIsReportedOncePerBoneAndIndex) {
  Armature* rig = Armature::create("rig");
  testing::internal::CaptureStdout();
  rig->getAnimation()->play("bad", 0, 1);
  Bone* body = rig->getBone("body");
  int hidden = 0;
  for (int i = 0; i < 60; ++i) {
    rig->update(1.0f / 60);
    if (body->getDisplayManager()->getCurrentDisplayIndex() == -1) ++hidden;
  }
  body->changeDisplayWithIndex(9, false);
  body->changeDisplayWithIndex(0, false);
  body->changeDisplayWithIndex(9, false);
  const std::string logged = testing::internal::GetCapturedStdout();
  auto count = [&logged](const std::string& line) {
    size_t found = 0;
    for (size_t at = logged.find(line); at != std::string::npos; at = logged.find(line, at + 1)) {
      ++found;
    }
    return found;
  };
  // The loop came round to the bad key frame several times, hiding the bone each time.
  EXPECT_GT(hidden, 4);
  EXPECT_EQ(count("has no display 7;"), 1u) << logged;
  EXPECT_EQ(count("has no display 9;"), 1u) << logged;
  EXPECT_EQ(body->getDisplayManager()->getCurrentDisplayIndex(), -1);
}

TEST_F(ArmatureBoneTest, WorldTransformsComposeParentsFirstAndFollowAMovedParent) {
  Armature* rig = Armature::create("rig");
  rig->getAnimation()->play("walk", 0);
  rig->getAnimation()->gotoAndPause(3);  // body (22, 20), arm 10 to the right of body
  Bone* body = rig->getBone("body");
  Bone* arm = rig->getBone("arm");
  EXPECT_NEAR(translationOf(body->getNodeToArmatureTransform()).x, 22.0f, 1e-3);
  EXPECT_NEAR(translationOf(arm->getNodeToArmatureTransform()).x, 32.0f, 1e-3);
  EXPECT_NEAR(translationOf(arm->getNodeToArmatureTransform()).y, 20.0f, 1e-3);

  // Only the parent moves; the child follows in the same update.
  body->setPosition(0, 5);
  body->setTransformDirty(true);
  rig->update(0);
  EXPECT_NEAR(translationOf(arm->getNodeToArmatureTransform()).y, 25.0f, 1e-3);
  EXPECT_FALSE(arm->isTransformDirty());

  // A world point goes through the bone, then through the armature.
  rig->setPosition(100, 0);
  EXPECT_NEAR(translationOf(arm->getNodeToWorldTransform()).x, 132.0f, 1e-3);
}

TEST_F(ArmatureBoneTest, ColoursMultiplyAndBlendDirtyMeansChanged) {
  Armature* rig = Armature::create("rig");  // body primed with colour (128, 255, 255), a 127
  Bone* body = rig->getBone("body");
  rig->setColor(kite::Color3B(255, 128, 0));
  kite::Node* skin = body->getDisplayRenderNode();
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(skin->getColor(), kite::Color3B(128, 128, 0));
  EXPECT_EQ(skin->getOpacity(), 127);

  Bone* fresh = Bone::create("fresh");
  fresh->setBlendFunc({0x0302, 0x0303});
  EXPECT_FALSE(fresh->isBlendDirty());
  fresh->setBlendFunc({1, 0x0303});
  EXPECT_TRUE(fresh->isBlendDirty());
  fresh->setIgnoreMovementBoneData(true);
  EXPECT_EQ(fresh->getIgnoreMovementBoneData(), fresh->isIgnoreMovementBoneData());
}

TEST_F(ArmatureBoneTest, TheSkinABoneDrawsFollowsOnlyItsOwnManager) {
  Armature* rig = Armature::create("rig");
  Bone* body = rig->getBone("body");
  kite::Node* bodySkin = body->getDisplayRenderNode();
  EXPECT_EQ(body->getDisplaySkin(), bodySkin);
  body->changeDisplayWithName("blade", false);
  EXPECT_EQ(body->getDisplaySkin(), nullptr);
  body->changeDisplayWithIndex(0, false);
  EXPECT_EQ(body->getDisplaySkin(), bodySkin);

  // A manager made on its own for the bone shows its own nodes, not the bone's.
  DisplayManager* other = DisplayManager::create(body);
  ASSERT_NE(other, nullptr);
  other->changeDisplayWithIndex(0, false);
  ASSERT_NE(other->getDisplayRenderNode(), nullptr);
  EXPECT_NE(other->getDisplayRenderNode(), bodySkin);
  other->changeDisplayWithIndex(-1, false);
  EXPECT_EQ(body->getDisplaySkin(), bodySkin);
  EXPECT_EQ(body->getDisplayRenderNode(), bodySkin);
}

TEST_F(ArmatureBoneTest, DisplaysSwitchByIndexAndNameAndNestArmatures) {
  Armature* rig = Armature::create("rig");
  Bone* body = rig->getBone("body");
  DisplayManager* displays = body->getDisplayManager();
  kite::Node* bodySkin = body->getDisplayRenderNode();
  ASSERT_NE(dynamic_cast<Skin*>(bodySkin), nullptr);
  EXPECT_EQ(static_cast<Skin*>(bodySkin)->getDisplayName(), "body.png");

  body->changeDisplayWithName("blade", false);
  EXPECT_EQ(displays->getCurrentDisplayIndex(), 1);
  EXPECT_EQ(body->getDisplayRenderNodeType(), studio::CS_DISPLAY_ARMATURE);
  Armature* blade = body->getChildArmature();
  ASSERT_NE(blade, nullptr);
  EXPECT_EQ(blade->getName(), "blade");
  EXPECT_EQ(blade->getParentBone(), body);
  // The nested armature's bones hang below the bone that shows it, from its next move on.
  body->setTransformDirty(true);
  rig->update(0);
  EXPECT_NEAR(translationOf(blade->getBone("blade")->getNodeToArmatureTransform()).x, 10.0f, 1e-3);

  body->changeDisplayWithName("no such display", false);
  EXPECT_EQ(displays->getCurrentDisplayIndex(), 1);
  body->changeDisplayWithIndex(0, false);
  EXPECT_EQ(body->getChildArmature(), nullptr);
  EXPECT_EQ(body->getDisplayRenderNode(), bodySkin);

  // Hidden, then shown again: the same node, with the manager's visible flag.
  displays->setVisible(false);
  body->changeDisplayWithIndex(-1, false);
  EXPECT_EQ(body->getDisplayRenderNodeType(), studio::CS_DISPLAY_MAX);
  body->changeDisplayWithIndex(0, false);
  EXPECT_EQ(body->getDisplayRenderNode(), bodySkin);
  EXPECT_FALSE(bodySkin->isVisible());
  displays->setVisible(true);

  // A node added at an index past the end is appended; the shown index is compared with
  // the given one.
  Skin* extra = Skin::createWithSpriteFrameName("arm2.png");
  body->addDisplay(extra, 5);
  EXPECT_EQ(displays->getDecorativeDisplayList().size(), 3);
  EXPECT_EQ(extra->getBone(), body);
  body->changeDisplayWithIndex(2, false);
  EXPECT_EQ(body->getDisplayRenderNode(), extra);
  EXPECT_EQ(Skin::createWithSpriteFrameName("missing.png"), nullptr);
}

TEST_F(ArmatureBoneTest, RemovingAChildBoneHidesItsSubtree) {
  Armature* rig = Armature::create("rig");
  Bone* body = rig->getBone("body");
  Bone* arm = rig->getBone("arm");
  Bone* hand = Bone::create("hand");
  rig->addBone(hand, "arm");
  hand->addDisplay(Skin::createWithSpriteFrameName("arm2.png"), 0);
  hand->changeDisplayWithIndex(0, false);
  ASSERT_EQ(hand->getParentBone(), arm);
  ASSERT_NE(arm->getDisplayRenderNode(), nullptr);

  body->removeChildBone(arm, true);
  EXPECT_EQ(arm->getParentBone(), nullptr);
  EXPECT_EQ(hand->getParentBone(), nullptr);
  EXPECT_EQ(arm->getDisplayRenderNode(), nullptr);
  EXPECT_EQ(hand->getDisplayRenderNode(), nullptr);
  EXPECT_EQ(body->getChildren().size(), 0);
  // Moving bones no longer reach them; they may still go away with the armature.
  rig->getAnimation()->play("walk", 0);
  rig->update(1.0f / 60);

  // A bone taken out of a playing movement leaves the movement's tween list.
  rig->removeBone(rig->getBone("tail"), true);
  rig->removeBone(body, false);
  rig->update(1.0f / 60);
  EXPECT_EQ(rig->getBone("body"), nullptr);
}

TEST_F(ArmatureBoneTest, ParticleDisplaysFollowTheBoneAndBadFilesStayEmpty) {
  Armature* rig = Armature::create("rig");
  Bone* tail = rig->getBone("tail");
  auto* particles = studio::ParticleDisplayData::create();
  particles->displayName = particleFixture("gravity.plist");
  tail->addDisplay(particles, 1);
  tail->changeDisplayWithIndex(1, false);
  ASSERT_NE(dynamic_cast<kite::ParticleSystemQuad*>(tail->getDisplayRenderNode()), nullptr);
  EXPECT_EQ(tail->getDisplayRenderNodeType(), studio::CS_DISPLAY_PARTICLE);
  tail->setPosition(12, 3);
  tail->setTransformDirty(true);
  rig->update(1.0f / 60);
  EXPECT_EQ(tail->getDisplayRenderNode()->getPosition(), kite::Point(12, 3));

  auto* broken = studio::ParticleDisplayData::create();
  broken->displayName = particleFixture("not_a_plist.plist");
  tail->addDisplay(broken, 2);
  tail->changeDisplayWithIndex(2, false);
  EXPECT_EQ(tail->getDisplayRenderNode(), nullptr);
  EXPECT_EQ(tail->getDisplayRenderNodeType(), studio::CS_DISPLAY_MAX);
}

TEST_F(ArmatureBoneTest, HitTestsBoxesAndTheAnchorUseTheShownSkins) {
  Armature* rig = Armature::create("rig");
  rig->getAnimation()->play("walk", 0);
  rig->getAnimation()->gotoAndPause(0);  // body 16 × 8 centred on (10, 20), arm from (10, 20)
  Bone* body = rig->getBone("body");
  Bone* arm = rig->getBone("arm");
  rig->setPosition(40, 30);
  // Arm (z 1) is after body among the children: where both are, arm wins.
  EXPECT_EQ(rig->getBoneAtPoint(40 + 12, 30 + 20), arm);
  EXPECT_EQ(rig->getBoneAtPoint(40 + 5, 30 + 20), body);
  EXPECT_EQ(rig->getBoneAtPoint(40 + 30, 30 + 20), nullptr);
  body->getDisplayManager()->setVisible(false);
  EXPECT_EQ(rig->getBoneAtPoint(40 + 5, 30 + 20), nullptr);

  // The arm's contour follows it, in the armature's parent space.
  studio::ColliderDetector* detector = arm->getColliderDetector();
  ASSERT_NE(detector, nullptr);
  ASSERT_EQ(detector->getColliderBodyList().size(), 1);
  EXPECT_EQ(rig->getBone("tail")->getColliderDetector(), nullptr);
  rig->update(0);
  const std::vector<kite::Point>& vertices =
      detector->getColliderBodyList().at(0)->getCalculatedVertexList();
  ASSERT_EQ(vertices.size(), 4u);
  // The anchor (left middle) sits on the bone at (10, 20); the contour (kept last vertex
  // first) is drawn around it.
  EXPECT_NEAR(vertices[0].x, 40 + 10 + 0, 1e-3);
  EXPECT_NEAR(vertices[0].y, 30 + 20 + 2, 1e-3);
  EXPECT_NEAR(vertices[2].x, 40 + 10 + 8, 1e-3);
  EXPECT_NEAR(vertices[2].y, 30 + 20 - 2, 1e-3);

  // A 100 × 50 box whose origin is (-10, -20): offset (10, 20).
  Armature* box = Armature::create("");
  Bone* bone = Bone::create("b");
  box->addBone(bone, "");
  Skin* skin = Skin::createWithSpriteFrameName("body.png");  // 16 × 8, pivot in the middle
  bone->addDisplay(skin, 0);
  bone->changeDisplayWithIndex(0, false);
  studio::BaseData big;
  big.scaleX = big.scaleY = 6.25f;
  big.x = 40;
  big.y = 5;
  skin->setSkinData(big);
  box->update(0);
  box->updateOffsetPoint();
  EXPECT_EQ(box->getContentSize(), kite::Size(100, 50));
  EXPECT_EQ(box->getAnchorPoint(), kite::Point(0.1f, 0.4f));
  box->setAnchorPoint(kite::Point(0.5f, 0.5f));
  EXPECT_EQ(box->getAnchorPointInPoints(), kite::Point(50, 25));
  // The node transform places the offset anchor point (40, 5) at the position.
  EXPECT_EQ(translationOf(box->getNodeToParentTransform()), kite::Point(-40, -5));
}

TEST_F(ArmatureBoneTest, SkinsTakeTheirOffsetInDegreesWithYNegated) {
  Skin* skin = Skin::create();
  studio::BaseData data;
  data.skewX = 3.14159265f / 2;
  data.skewY = 3.14159265f / 2;
  data.x = 10;
  skin->setSkinData(data);
  EXPECT_NEAR(skin->getRotationSkewX(), 90.0f, 1e-3);
  EXPECT_NEAR(skin->getRotationSkewY(), -90.0f, 1e-3);
  // An invisible skin still gives a quad, of zero area.
  skin->setVisible(false);
  skin->updateTransform();
  EXPECT_EQ(skin->getQuad().tr.vertices.x, 0.0f);
  EXPECT_EQ(skin->getQuad().bl.vertices.y, 0.0f);
}

// New bone data replaces the display list: the display shown from the old list is hidden
// and none of the old list is used afterwards.
TEST_F(ArmatureBoneTest, NewBoneDataHidesTheDisplayOfTheOldList) {
  Armature* rig = Armature::create("rig");
  Bone* body = rig->getBone("body");
  ASSERT_NE(body->getDisplayRenderNode(), nullptr);
  body->setBoneData(body->getBoneData());
  EXPECT_EQ(body->getDisplayManager()->getCurrentDecorativeDisplay(), nullptr);
  EXPECT_EQ(body->getDisplayRenderNode(), nullptr);
  EXPECT_EQ(body->getDisplaySkin(), nullptr);
  body->changeDisplayWithIndex(0, false);
  ASSERT_NE(body->getDisplayRenderNode(), nullptr);
  EXPECT_EQ(body->getDisplaySkin(), body->getDisplayRenderNode());
  rig->update(1.0f / 60);
  rig->visit();
}

}  // namespace
