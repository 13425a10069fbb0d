// The armature records and the transform helpers: the numbers the tweens and readers rely on.
#include <gtest/gtest.h>

#include <cmath>

#include "kite/editor-data/ArmatureDatas.h"
#include "kite/editor-data/TransformHelp.h"

namespace {

using namespace studio;

// Records on the stack: these tests never hand them to a pool.
TEST(ArmatureRecords, SubtractLimitsSkewsAndAddsTurns) {
  BaseData from;
  BaseData to;
  BaseData difference;
  from.skewX = 3.0f;
  to.skewX = -3.0f;
  // The raw difference is -3 - 3 = -6, which the limit brings back into range by adding one full
  // turn: -6 + 6.2831855 = 0.28318548.
  difference.subtract(&from, &to, true);
  EXPECT_FLOAT_EQ(difference.skewX, 0.28318548f);
  EXPECT_EQ(difference.skewX, -6.0f + 6.2831855f);
  difference.subtract(&from, &to, false);
  EXPECT_EQ(difference.skewX, -6.0f);

  BaseData equal;
  BaseData turning;
  turning.tweenRotate = 1.0f;
  // A target with tweenRotate 1 adds one turn of 2π to skewX and takes one from skewY, although
  // both skews are equal.
  difference.subtract(&equal, &turning, false);
  EXPECT_EQ(difference.skewX, 6.2831855f);
  EXPECT_EQ(difference.skewY, -6.2831855f);
}

TEST(ArmatureRecords, SubtractColourOnlyWhenAnyRecordHasIt) {
  BaseData from;
  BaseData to;
  BaseData difference;
  // Neither record has a colour, so the difference carries none and all four channels stay zero.
  difference.subtract(&from, &to, false);
  EXPECT_FALSE(difference.hasColor);
  EXPECT_EQ(difference.a + difference.r + difference.g + difference.b, 0);

  from.hasColor = true;
  from.setColor(kite::Color4B(10, 20, 30, 40));
  // One record with a colour is enough. The results 245 = 255 - 10 and 215 = 255 - 40 show the
  // other record's default channels counting as 255, subtracted as to minus from.
  difference.subtract(&from, &to, false);
  EXPECT_TRUE(difference.hasColor);
  EXPECT_EQ(difference.r, 245);
  EXPECT_EQ(difference.a, 215);
  // Channels are kept as ints, so 300 gives 255 - 300 = -45, and getColor keeps only the low byte
  // of it.
  from.r = 300;
  difference.subtract(&from, &to, false);
  EXPECT_EQ(difference.r, -45);
  EXPECT_EQ(difference.getColor().r, static_cast<uint8_t>(-45 & 0xff));
}

TEST(ArmatureRecords, FrameCopyOwnsItsEasingParameters) {
  FrameData source;
  source.easingParamCount = 3;
  source.easingParams = new float[3]{0.5f, 1.5f, 2.5f};
  source.duration = 7;
  source.displayIndex = 2;
  source.blendFunc = {1, 0x0303};
  source.frameIndex = 9;
  source.eventName = "source";

  FrameData receiver;
  receiver.easingParamCount = 5;
  receiver.easingParams = new float[5]{};
  receiver.frameIndex = 4;
  receiver.isTween = false;
  receiver.eventName = "mine";
  // The easing array is copied into a new block sized to the source's count, and the receiver's
  // old five are replaced. The receiver's frameIndex, isTween and eventName stay as they were.
  receiver.copy(&source);
  ASSERT_EQ(receiver.easingParamCount, 3);
  ASSERT_NE(receiver.easingParams, source.easingParams);
  EXPECT_EQ(receiver.easingParams[2], 2.5f);
  EXPECT_EQ(receiver.duration, 7);
  EXPECT_EQ(receiver.displayIndex, 2);
  EXPECT_EQ(receiver.blendFunc, (kite::BlendFunc{1, 0x0303}));
  EXPECT_EQ(receiver.frameIndex, 4);
  EXPECT_FALSE(receiver.isTween);
  EXPECT_EQ(receiver.eventName, "mine");

  FrameData none;
  // A source without easing parameters leaves a count of zero and a null pointer, not an empty
  // block.
  receiver.copy(&none);
  EXPECT_EQ(receiver.easingParamCount, 0);
  EXPECT_EQ(receiver.easingParams, nullptr);
}

TEST(ArmatureRecords, DisplayKindsNamesAndCopies) {
  // Everything from the last dot is cut off. A name without a dot, or an empty one, comes back
  // unchanged.
  const std::pair<const char*, const char*> names[] = {
      {"hero/arm.png", "hero/arm"}, {"a.b.c", "a.b"}, {"plain", "plain"}, {"", ""}};
  for (const auto& [name, texture] : names) {
    EXPECT_EQ(DisplayData::changeDisplayToTexture(name), texture) << name;
  }
  // The type codes are 0 for a sprite, 1 for an armature, 2 for particles and 3 for the base
  // record.
  EXPECT_EQ(DisplayData().displayType, 3);
  EXPECT_EQ(SpriteDisplayData().displayType, 0);
  EXPECT_EQ(ArmatureDisplayData().displayType, 1);
  EXPECT_EQ(ParticleDisplayData().displayType, 2);

  SpriteDisplayData source;
  source.displayName = "arm.png";
  source.skinData.skewX = 0.5f;
  SpriteDisplayData sprite;
  sprite.copy(&source);
  EXPECT_EQ(sprite.displayName, "arm.png");
  EXPECT_EQ(sprite.skinData.skewX, 0.5f);
  ArmatureDisplayData nested;
  // Copying from an armature display takes its type 1, while the sprite's skinData stays as it
  // was.
  sprite.copy(&nested);
  EXPECT_EQ(sprite.displayType, 1);
  EXPECT_EQ(sprite.skinData.skewX, 0.5f);
}

TEST(ArmatureRecords, ListsCheckIndicesAndMapsKeepTheirValues) {
  auto* bone = new BoneData();
  auto* display = new SpriteDisplayData();
  bone->addDisplayData(display);
  // The test drops its own reference here, and the bone still hands back the same pointer.
  display->release();
  EXPECT_EQ(bone->getDisplayData(0), display);
  // Index 1 is past the end of a one-entry list, and -1 is negative; both give null.
  EXPECT_EQ(bone->getDisplayData(1), nullptr);
  EXPECT_EQ(bone->getDisplayData(-1), nullptr);
  auto* track = new MovementBoneData();
  EXPECT_EQ(track->getFrameData(0), nullptr);
  auto* texture = new TextureData();
  EXPECT_EQ(texture->getContourData(0), nullptr);

  bone->name = "body";
  auto* armature = new ArmatureData();
  armature->addBoneData(bone);
  bone->release();
  // The reference count stays 1 after this, so adding the object already stored takes no second
  // reference.
  armature->addBoneData(bone);  // the very object again stays alive
  EXPECT_EQ(armature->getBoneData("body"), bone);
  EXPECT_EQ(bone->getReferenceCount(), 1u);
  EXPECT_EQ(armature->getBoneData("arm"), nullptr);

  auto* animation = new AnimationData();
  auto* first = new MovementData();
  auto* second = new MovementData();
  first->name = second->name = "walk";
  // The second movement of the same name replaces the first in the lookup. movementNames records
  // both adds, so it ends with two entries and a count of 1.
  animation->addMovement(first);
  animation->addMovement(second);
  first->release();
  second->release();
  EXPECT_EQ(animation->getMovementCount(), 1);
  EXPECT_EQ(animation->getMovement("walk"), second);
  EXPECT_EQ(animation->movementNames.size(), 2u);

  armature->release();
  animation->release();
  track->release();
  texture->release();
}

TEST(TransformHelpers, MatrixRoundTripAndParentSpace) {
  BaseData node;
  node.x = 4.0f;
  node.y = -2.0f;
  node.skewX = 0.3f;
  node.skewY = 0.5f;
  node.scaleX = 2.0f;
  node.scaleY = 3.0f;
  kite::AffineTransform affine;
  // Skews and scales come back within 1e-5 through both the affine and the 4×4 form, and x comes
  // back exactly.
  TransformHelp::nodeToMatrix(node, affine);
  BaseData back;
  TransformHelp::matrixToNode(affine, back);
  kmMat4 matrix;
  TransformHelp::nodeToMatrix(node, matrix);
  EXPECT_EQ(matrix.mat[0], affine.a);
  EXPECT_EQ(matrix.mat[5], affine.d);
  // mat[13] holds the y translation, and mat[15] is the homogeneous 1.
  EXPECT_EQ(matrix.mat[13], -2.0f);
  EXPECT_EQ(matrix.mat[15], 1.0f);
  BaseData fromMatrix;
  TransformHelp::matrixToNode(matrix, fromMatrix);
  for (const BaseData* result : {&back, &fromMatrix}) {
    EXPECT_NEAR(result->skewX, 0.3f, 1e-5f);
    EXPECT_NEAR(result->skewY, 0.5f, 1e-5f);
    EXPECT_NEAR(result->scaleX, 2.0f, 1e-5f);
    EXPECT_NEAR(result->scaleY, 3.0f, 1e-5f);
    EXPECT_EQ(result->x, 4.0f);
  }

  // A plain rotation: skewX = -skewY.
  BaseData rotation;
  rotation.skewX = 0.25f;
  rotation.skewY = -0.25f;
  TransformHelp::nodeToMatrix(rotation, affine);
  // With skewX = -skewY, b and c are -sin and sin of the same angle, as in a pure rotation.
  EXPECT_FLOAT_EQ(affine.b, -sinf(0.25f));
  EXPECT_FLOAT_EQ(affine.c, sinf(0.25f));

  // A pose seen from a parent with the same pose is the identity.
  BaseData parent;
  parent.x = 10.0f;
  parent.y = -20.0f;
  parent.skewX = 1.0f;
  parent.skewY = -1.0f;
  BaseData child;
  child.copy(&parent);
  // The child lies 5 units along the parent's rotated axis, so in parent space it sits at (5, 0).
  child.x = 10.0f + cosf(-1.0f) * 5.0f;
  child.y = -20.0f + sinf(-1.0f) * 5.0f;
  TransformHelp::transformFromParent(child, parent);
  EXPECT_NEAR(child.x, 5.0f, 1e-4f);
  EXPECT_NEAR(child.y, 0.0f, 1e-4f);
  EXPECT_NEAR(child.skewX, 0.0f, 1e-5f);
  EXPECT_NEAR(child.scaleX, 1.0f, 1e-5f);

  // nodeConcat adds the parent's x back, 5 + 10 = 15, and nodeSub undoes it.
  TransformHelp::nodeConcat(child, parent);
  EXPECT_NEAR(child.x, 15.0f, 1e-4f);
  TransformHelp::nodeSub(child, parent);
  EXPECT_NEAR(child.x, 5.0f, 1e-4f);
}

}  // namespace
