// Animations, their frames and the animation cache, loaded from animation lists of both
// formats that name their sprite sheets.
#include <gtest/gtest.h>

#include <string>

#include "SpriteFixture.h"
#include "kite/2d/Animation.h"
#include "kite/2d/AnimationCache.h"
#include "kite/2d/Sprite.h"
#include "kite/2d/SpriteFrame.h"
#include "kite/2d/SpriteFrameCache.h"
#include "kite/renderer/Texture2D.h"
#include "kite/renderer/TextureCache.h"

namespace {

using kite::Animation;
using kite::AnimationCache;
using kite::AnimationFrame;
using kite::Rect;
using kite::SpriteFrame;
using kite::SpriteFrameCache;
using kite::Value;
using kite::ValueMap;
using kite::Vector;

// Each frame() call cuts an 8 × 8 frame at (x, 0) from sheet.png, so frames built at different x
// have different rects.
class AnimationTest : public test::SpriteTest {
 protected:
  AnimationCache* cache() { return AnimationCache::getInstance(); }
  SpriteFrame* frame(float x) {
    return SpriteFrame::createWithTexture(textureCache()->addImage("sheet.png"), Rect(x, 0, 8, 8));
  }
};

// A frame built from a plain sprite frame counts one delay unit, so the duration is units times
// delay per unit: 4 × 0.1 = 0.4 s. The loop count is kept as given.
TEST_F(AnimationTest, DurationCountsDelayUnits) {
  Vector<SpriteFrame*> frames{frame(0), frame(8), frame(16), frame(24)};
  Animation* animation = Animation::createWithSpriteFrames(frames, 0.1f, 3);
  EXPECT_EQ(animation->getFrames().size(), 4);
  EXPECT_FLOAT_EQ(animation->getTotalDelayUnits(), 4);
  EXPECT_FLOAT_EQ(animation->getDuration(), 0.4f);
  EXPECT_EQ(animation->getLoops(), 3u);
  EXPECT_EQ(animation->getFrames().at(2)->getSpriteFrame(), frames.at(2));
  // A frame made from a sprite frame alone carries an empty user info map.
  EXPECT_TRUE(animation->getFrames().at(2)->getUserInfo().empty());

  // One more frame adds one unit: 5 × 0.1 = 0.5 s.
  animation->addSpriteFrame(frame(32));
  EXPECT_FLOAT_EQ(animation->getDuration(), 0.5f);

  // Replacing the list keeps the total.
  animation->setFrames(Vector<AnimationFrame*>{animation->getFrames().at(0)});
  // Five, not one: the total still counts the earlier frames, so after setFrames the total can
  // differ from the sum over getFrames().
  EXPECT_FLOAT_EQ(animation->getTotalDelayUnits(), 5);

  // An animation created with no arguments loops once and lasts zero seconds, since it has no
  // units.
  Animation* empty = Animation::create();
  EXPECT_EQ(empty->getLoops(), 1u);
  EXPECT_FLOAT_EQ(empty->getDuration(), 0);
  // A frame added from a file spans the whole image; the check below expects sheet.png to be 64 ×
  // 64.
  empty->addSpriteFrameWithFile("sheet.png");
  empty->addSpriteFrameWithTexture(textureCache()->addImage("hero.png"), Rect(0, 0, 32, 16));
  ASSERT_EQ(empty->getFrames().size(), 2);
  EXPECT_EQ(empty->getFrames().at(0)->getSpriteFrame()->getRect(), Rect(0, 0, 64, 64));
  EXPECT_EQ(empty->getFrames().at(1)->getSpriteFrame()->getRect(), Rect(0, 0, 32, 16));
}

// Animation::create keeps the given AnimationFrame objects and their own delay units (2 + 0.5 =
// 2.5). Cloning an Animation keeps pointers to those same frames, while cloning an AnimationFrame
// makes a new sprite frame with the same rect, units and user info.
TEST_F(AnimationTest, ClonesShareOrCopyAsTheirKindSays) {
  ValueMap info{{"event", Value("hit")}};
  Vector<AnimationFrame*> frames{AnimationFrame::create(frame(0), 2, info),
                                 AnimationFrame::create(frame(8), 0.5f, ValueMap())};
  Animation* animation = Animation::create(frames, 0.2f, 2);
  EXPECT_FLOAT_EQ(animation->getTotalDelayUnits(), 2.5f);
  EXPECT_EQ(animation->getFrames().at(0), frames.at(0));  // shared with the caller
  animation->setRestoreOriginalFrame(true);

  // The clone copies the delay per unit, the loops and the restore flag; only the frame objects
  // are shared, as the check on the second frame shows.
  Animation* copy = animation->clone();
  EXPECT_NE(copy, animation);
  EXPECT_EQ(copy->getFrames().at(1), frames.at(1));
  EXPECT_FLOAT_EQ(copy->getTotalDelayUnits(), 2.5f);
  EXPECT_FLOAT_EQ(copy->getDelayPerUnit(), 0.2f);
  EXPECT_EQ(copy->getLoops(), 2u);
  EXPECT_TRUE(copy->getRestoreOriginalFrame());

  AnimationFrame* frameCopy = frames.at(0)->clone();
  EXPECT_NE(frameCopy->getSpriteFrame(), frames.at(0)->getSpriteFrame());
  EXPECT_EQ(frameCopy->getSpriteFrame()->getRect(), frames.at(0)->getSpriteFrame()->getRect());
  EXPECT_FLOAT_EQ(frameCopy->getDelayUnits(), 2);
  EXPECT_EQ(frameCopy->getUserInfo().at("event").asString(), "hit");
}

// A created animation is held by the autorelease pool, our retain adds one and the cache adds one,
// giving 3. Replacing the entry under the same name drops the cache's reference, giving 2.
TEST_F(AnimationTest, CacheReleasesReplacedAndRemovedAnimations) {
  Animation* first = Animation::create();
  first->retain();
  cache()->addAnimation(first, "run");
  EXPECT_EQ(first->getReferenceCount(), 3u);  // ours, the pool's, the cache's
  EXPECT_EQ(cache()->getAnimation("run"), first);

  cache()->addAnimation(Animation::create(), "run");
  EXPECT_EQ(first->getReferenceCount(), 2u);
  EXPECT_NE(cache()->getAnimation("run"), first);

  // An empty name is accepted and must not fail; then "run" is removed and lookups return null.
  cache()->removeAnimation("");
  cache()->removeAnimation("run");
  EXPECT_EQ(cache()->getAnimation("run"), nullptr);
  // Balances the retain above so that the pool's release can free the animation.
  first->release();
}

// The format-one list is loaded after its sheet, and its frames are looked up by name in
// SpriteFrameCache. walk has three frames at 0.1 s each, so it lasts 0.3 s. Entries with no
// frames, with no delay, or with frames given as text are not added, and the last two print a
// reason.
TEST_F(AnimationTest, LoadsFormatOneAfterItsSheet) {
  SpriteFrameCache::getInstance()->addSpriteFrames("sheet_f3.plist");
  // Stdout is captured so that the printed reasons for skipped entries can be searched.
  testing::internal::CaptureStdout();
  cache()->addAnimations("anims_v1.plist");
  const std::string out = testing::internal::GetCapturedStdout();

  Animation* walk = cache()->getAnimation("walk");
  ASSERT_NE(walk, nullptr);
  ASSERT_EQ(walk->getFrames().size(), 3);
  SpriteFrameCache* frames = SpriteFrameCache::getInstance();
  EXPECT_EQ(walk->getFrames().at(0)->getSpriteFrame(), frames->getSpriteFrame("f3_quad.png"));
  EXPECT_EQ(walk->getFrames().at(1)->getSpriteFrame(), frames->getSpriteFrame("f3_quad_rot.png"));
  // An unknown frame name shows the placeholder rather than being dropped.
  EXPECT_EQ(walk->getFrames().at(2)->getSpriteFrame(), frames->getSpriteFrame("unknown.png"));
  EXPECT_FLOAT_EQ(walk->getDelayPerUnit(), 0.1f);
  EXPECT_FLOAT_EQ(walk->getDuration(), 0.3f);
  EXPECT_EQ(walk->getLoops(), 1u);

  // "empty" is left out without any message being checked.
  EXPECT_EQ(cache()->getAnimation("empty"), nullptr);
  EXPECT_EQ(cache()->getAnimation("no_delay"), nullptr);
  EXPECT_EQ(cache()->getAnimation("frames_is_text"), nullptr);
  EXPECT_NE(out.find("animation \"no_delay\" skipped: \"delay\" is missing"), std::string::npos)
      << out;
  EXPECT_NE(out.find("animation \"frames_is_text\" skipped: \"frames\""), std::string::npos) << out;
}

// In format two, the list names its own sheets, which load relative to the list's folder. Loops
// default to 1 when absent and 0 is kept. Numbers written as strings are parsed. A frame without a
// spriteframe name is dropped with a message.
TEST_F(AnimationTest, LoadsFormatTwoWithItsSheetsBesideIt) {
  testing::internal::CaptureStdout();
  cache()->addAnimations("ui/anims_v2.plist");
  const std::string out = testing::internal::GetCapturedStdout();

  // The sheet name was resolved against the animation list's folder.
  EXPECT_TRUE(SpriteFrameCache::getInstance()->haveSpriteFramesWithFile("ui/hero_ui.plist"));
  SpriteFrame* quad = SpriteFrameCache::getInstance()->getSpriteFrame("ui_quad.png");

  Animation* spin = cache()->getAnimation("spin");
  ASSERT_NE(spin, nullptr);
  EXPECT_EQ(spin->getLoops(), 1u);  // absent
  EXPECT_TRUE(spin->getRestoreOriginalFrame());
  EXPECT_FLOAT_EQ(spin->getDelayPerUnit(), 0.05f);
  ASSERT_EQ(spin->getFrames().size(), 2);  // the frame without a name is dropped
  EXPECT_EQ(spin->getFrames().at(0)->getSpriteFrame(), quad);
  EXPECT_FLOAT_EQ(spin->getFrames().at(0)->getDelayUnits(), 2);
  EXPECT_EQ(spin->getFrames().at(0)->getUserInfo().at("event").asString(), "hit");
  EXPECT_TRUE(spin->getFrames().at(1)->getUserInfo().empty());
  // The first frame has 2 units and the second has 1, giving 3.
  EXPECT_FLOAT_EQ(spin->getTotalDelayUnits(), 3);
  EXPECT_NE(out.find("a frame has no \"spriteframe\" name"), std::string::npos) << out;

  Animation* once = cache()->getAnimation("once");
  ASSERT_NE(once, nullptr);
  EXPECT_EQ(once->getLoops(), 0u);
  EXPECT_FLOAT_EQ(once->getDelayPerUnit(), 0.25f);  // numbers written as text
  EXPECT_FLOAT_EQ(once->getFrames().at(0)->getDelayUnits(), 3);
  EXPECT_FALSE(once->getRestoreOriginalFrame());

  // A loops value that is not a count skips the whole animation, not just that field.
  EXPECT_EQ(cache()->getAnimation("bad_loops"), nullptr);
  EXPECT_NE(out.find("animation \"bad_loops\" skipped: \"loops\" is not a count"),
            std::string::npos)
      << out;
  EXPECT_EQ(cache()->getAnimation("no_frames"), nullptr);

  // A sprite shows a frame of a cached animation by name; bad names and indices change
  // nothing.
  kite::Sprite* sprite = kite::Sprite::create();
  // Index 1 shows spin's second frame. Index 2 is past its two frames and "nothing" is not cached,
  // so both later calls leave that frame displayed.
  sprite->setDisplayFrameWithAnimationName("spin", 1);
  EXPECT_TRUE(sprite->isFrameDisplayed(spin->getFrames().at(1)->getSpriteFrame()));
  sprite->setDisplayFrameWithAnimationName("spin", 2);
  sprite->setDisplayFrameWithAnimationName("nothing", 0);
  EXPECT_TRUE(sprite->isFrameDisplayed(spin->getFrames().at(1)->getSpriteFrame()));
}

// The format-3 list still loads its sheets but adds no animations. A missing file reports that it
// has no animations dictionary.
TEST_F(AnimationTest, UnknownFormatsAndMissingFilesAddNoAnimation) {
  testing::internal::CaptureStdout();
  cache()->addAnimations("anims_v3.plist");
  cache()->addAnimations("nowhere.plist");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(cache()->getAnimation("never"), nullptr);
  // The sheets of an unknown format are still loaded.
  EXPECT_TRUE(SpriteFrameCache::getInstance()->hasSpriteFrame("f1_quad.png"));
  EXPECT_NE(out.find("unknown format 3"), std::string::npos) << out;
  EXPECT_NE(out.find("nowhere.plist has no \"animations\" dictionary"), std::string::npos) << out;
}

}  // namespace
