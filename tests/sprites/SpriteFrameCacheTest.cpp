// Sprite frames and the sprite frame cache on real sheets: the four frame formats, texture
// lookup next to the list, loading and removal bookkeeping, the placeholder frame and
// malformed input.
#include <gtest/gtest.h>

#include <string>

#include "SpriteFixture.h"
#include "kite/2d/Sprite.h"
#include "kite/2d/SpriteFrame.h"
#include "kite/2d/SpriteFrameCache.h"
#include "kite/renderer/Texture2D.h"
#include "kite/renderer/TextureCache.h"

namespace {

using kite::Point;
using kite::Rect;
using kite::Size;
using kite::SpriteFrame;
using kite::SpriteFrameCache;

// Every test here works on the process-wide frame cache singleton, which the fixture's TearDown
// purges, so each test begins with it empty.
class SpriteFrameCacheTest : public test::SpriteTest {
 protected:
  SpriteFrameCache* cache() { return SpriteFrameCache::getInstance(); }
  // addImage returns the texture already cached under the same path, so comparing against it
  // checks that frames share the sheet texture rather than a second load of it.
  kite::Texture2D* sheetTexture() { return textureCache()->addImage("sheet.png"); }
};

// One row of the frame-format table: the list to load, one frame name in it, and the pixel values
// that frame must come out with.
struct ExpectedFrame {
  const char* sheet;
  const char* name;
  Rect rectInPixels;
  bool rotated;
  Point offsetInPixels;
  Size originalSizeInPixels;
};

TEST_F(SpriteFrameCacheTest, ReadsEveryFrameFormat) {
  const ExpectedFrame cases[] = {
      {"sheet_f0.plist", "f0_quad.png", Rect(0, 0, 32, 16), false, Point(0, 0), Size(32, 16)},
      {"sheet_f0.plist", "f0_stripes.png", Rect(48, 32, 8, 8), false, Point(1.5f, -2),
       Size(12, 14)},
      {"sheet_f1.plist", "f1_quad.png", Rect(0, 0, 32, 16), false, Point(0, 0), Size(32, 16)},
      {"sheet_f1.plist", "f1_dot.png", Rect(0, 16, 12, 10), false, Point(2, -3), Size(20, 20)},
      {"sheet_f2.plist", "f2_quad_rot.png", Rect(32, 0, 32, 16), true, Point(0, 0), Size(32, 16)},
      {"sheet_f2.plist", "f2_ghost.png", Rect(16, 16, 16, 16), false, Point(0, 0), Size(16, 16)},
      {"sheet_f3.plist", "f3_quad.png", Rect(0, 0, 32, 16), false, Point(0, 0), Size(32, 16)},
      {"sheet_f3.plist", "f3_quad_rot.png", Rect(32, 0, 32, 16), true, Point(0, 0), Size(32, 16)},
      {"sheet_f3.plist", "f3_dot.png", Rect(0, 16, 12, 10), false, Point(2, -3), Size(20, 20)},
  };
  // Each row calls addSpriteFrames for its list again, so a list with several rows is requested
  // repeatedly; the later requests must not disturb frames already loaded.
  for (const ExpectedFrame& expected : cases) {
    SCOPED_TRACE(expected.name);
    cache()->addSpriteFrames(expected.sheet);
    ASSERT_TRUE(cache()->hasSpriteFrame(expected.name));
    SpriteFrame* frame = cache()->getSpriteFrame(expected.name);
    EXPECT_EQ(frame->getRectInPixels(), expected.rectInPixels);
    EXPECT_EQ(frame->getRect(), expected.rectInPixels);  // content scale factor 1
    EXPECT_EQ(frame->isRotated(), expected.rotated);
    EXPECT_EQ(frame->getOffsetInPixels(), expected.offsetInPixels);
    EXPECT_EQ(frame->getOriginalSizeInPixels(), expected.originalSizeInPixels);
    // All four sheet_f lists resolve to the same sheet.png texture.
    EXPECT_EQ(frame->getTexture(), sheetTexture());
  }
  EXPECT_EQ(cache()->getSpriteFrameCount(), 10);
  // A format-3 alias stands for its frame.
  EXPECT_EQ(cache()->getSpriteFrame("f3_alias.png"), cache()->getSpriteFrame("f3_quad.png"));
}

TEST_F(SpriteFrameCacheTest, FindsTheTextureBesideTheList) {
  // No metadata: the list's own name with ".png".
  cache()->addSpriteFrames("hero.plist");
  // The texture cache keys by full path, hence fixtureDir() in front of the relative name.
  kite::Texture2D* hero = textureCache()->getTextureForKey(fixtureDir() + "hero.png");
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(cache()->getSpriteFrame("hero_quad.png")->getTexture(), hero);

  // A metadata name is taken from the list's folder, not from the search path.
  cache()->addSpriteFrames("ui/hero_ui.plist");
  kite::Texture2D* uiSheet = textureCache()->getTextureForKey(fixtureDir() + "ui/hero_sheet.png");
  ASSERT_NE(uiSheet, nullptr);
  EXPECT_EQ(cache()->getSpriteFrame("ui_quad.png")->getTexture(), uiSheet);
  // Nothing cached under the search-path root shows the metadata name was not resolved through the
  // search path.
  EXPECT_EQ(textureCache()->getTextureForKey(fixtureDir() + "hero_sheet.png"), nullptr);
}

TEST_F(SpriteFrameCacheTest, ReadsAListOnceUntilFramesAreRemovedAsUnused) {
  cache()->addSpriteFrames("sheet_f1.plist");
  EXPECT_TRUE(cache()->haveSpriteFramesWithFile("sheet_f1.plist"));
  // The loaded-list record keeps the name as passed, not the resolved full path, so the full-path
  // form counts as not loaded.
  EXPECT_FALSE(cache()->haveSpriteFramesWithFile(fixtureDir() + "sheet_f1.plist"));

  // Taking the frames out by texture keeps the list marked: it is not read again.
  cache()->removeSpriteFramesFromTexture(sheetTexture());
  EXPECT_FALSE(cache()->hasSpriteFrame("f1_quad.png"));
  // This call returns early because the list is still marked loaded, so the removed frame stays
  // absent.
  cache()->addSpriteFrames("sheet_f1.plist");
  EXPECT_FALSE(cache()->hasSpriteFrame("f1_quad.png"));

  // A frame a sprite holds survives removeUnusedSpriteFrames; the others go, and with
  // them the record of loaded lists.
  cache()->addSpriteFrames("sheet_f2.plist");
  SpriteFrame* held = cache()->getSpriteFrame("f2_ghost.png");
  // The extra retain makes the frame held outside the cache, so removeUnusedSpriteFrames keeps it.
  held->retain();
  cache()->removeUnusedSpriteFrames();
  EXPECT_TRUE(cache()->hasSpriteFrame("f2_ghost.png"));
  EXPECT_FALSE(cache()->hasSpriteFrame("f2_quad_rot.png"));
  // Removing unused frames clears the whole list record, even for sheet_f1, whose frames were
  // already gone.
  EXPECT_FALSE(cache()->haveSpriteFramesWithFile("sheet_f1.plist"));
  // Balances the retain above so the frame can be freed when the director is purged.
  held->release();

  // With the record cleared, the list is read again and its frames come back.
  cache()->addSpriteFrames("sheet_f1.plist");
  EXPECT_TRUE(cache()->hasSpriteFrame("f1_quad.png"));
}

// A name already in the cache is not overwritten by a list holding the same name, while the list's
// other frames are still added.
TEST_F(SpriteFrameCacheTest, KeepsAFrameNameAlreadyCached) {
  SpriteFrame* own = SpriteFrame::createWithTexture(sheetTexture(), Rect(1, 2, 3, 4));
  cache()->addSpriteFrame(own, "f1_quad.png");
  cache()->addSpriteFrames("sheet_f1.plist");
  EXPECT_EQ(cache()->getSpriteFrame("f1_quad.png"), own);
  EXPECT_TRUE(cache()->hasSpriteFrame("f1_dot.png"));
}

// Any unknown name, the empty name included, yields one shared 100 × 40 placeholder frame on a
// text texture, which is never stored under that name.
TEST_F(SpriteFrameCacheTest, UnknownNamesShareOnePlaceholderFrame) {
  SpriteFrame* first = cache()->getSpriteFrame("nothing.png");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(cache()->getSpriteFrame("other.png"), first);
  EXPECT_EQ(cache()->getSpriteFrame(""), first);
  EXPECT_EQ(first->getRect(), Rect(0, 0, 100, 40));
  ASSERT_NE(first->getTexture(), nullptr);
  EXPECT_TRUE(first->getTexture()->hasPremultipliedAlpha());  // text
  EXPECT_FALSE(cache()->hasSpriteFrame("nothing.png"));

  // A sprite of an unknown frame shows the placeholder at its size.
  kite::Sprite* sprite = kite::Sprite::createWithSpriteFrameName("nothing.png");
  ASSERT_NE(sprite, nullptr);
  // The sprite takes the placeholder's 100 × 40 as its content size.
  EXPECT_EQ(sprite->getContentSize(), Size(100, 40));
  EXPECT_EQ(sprite->getTexture(), first->getTexture());
}

// When a texture is supplied, either as a pointer or as a file name, it is used for every frame of
// the list, and the list is not recorded as loaded.
TEST_F(SpriteFrameCacheTest, ListsLoadedOnAGivenTextureAreNotRemembered) {
  // hero.png is not the sheet the list would choose itself, so the texture check below shows that
  // the argument took precedence.
  cache()->addSpriteFrames("sheet_f1.plist", textureCache()->addImage("hero.png"));
  EXPECT_FALSE(cache()->haveSpriteFramesWithFile("sheet_f1.plist"));
  EXPECT_EQ(cache()->getSpriteFrame("f1_quad.png")->getTexture(),
            textureCache()->addImage("hero.png"));

  // The second argument is passed as a std::string, the texture-file-name form of addSpriteFrames.
  cache()->addSpriteFrames("sheet_f2.plist", std::string("hero.png"));
  EXPECT_FALSE(cache()->haveSpriteFramesWithFile("sheet_f2.plist"));
  EXPECT_EQ(cache()->getSpriteFrame("f2_ghost.png")->getTexture(),
            textureCache()->addImage("hero.png"));
}

TEST_F(SpriteFrameCacheTest, RemovesByNameAliasFileAndAll) {
  cache()->addSpriteFrames("sheet_f1.plist");
  cache()->addSpriteFrames("sheet_f3.plist");

  // Removing by alias removes the frame the alias stands for, f3_quad.png.
  cache()->removeSpriteFrameByName("f3_alias.png");
  EXPECT_FALSE(cache()->hasSpriteFrame("f3_quad.png"));
  // A single removal by name clears the loaded-list record, including that of sheet_f1, whose
  // frames were untouched.
  EXPECT_FALSE(cache()->haveSpriteFramesWithFile("sheet_f1.plist"));
  cache()->removeSpriteFrameByName("f1_dot.png");
  EXPECT_FALSE(cache()->hasSpriteFrame("f1_dot.png"));
  // An empty name removes nothing.
  cache()->removeSpriteFrameByName("");
  EXPECT_TRUE(cache()->hasSpriteFrame("f1_quad.png"));

  // The record was cleared above, so sheet_f3 is read again and its frames are present for removal
  // by file.
  cache()->addSpriteFrames("sheet_f3.plist");
  cache()->removeSpriteFramesFromFile("sheet_f3.plist");
  EXPECT_FALSE(cache()->hasSpriteFrame("f3_quad_rot.png"));
  EXPECT_FALSE(cache()->haveSpriteFramesWithFile("sheet_f3.plist"));
  // Removal by file takes only the frames named in that list, so sheet_f1's frames stay.
  EXPECT_TRUE(cache()->hasSpriteFrame("f1_quad.png"));

  // removeSpriteFrames empties the cache whatever list the frames came from.
  cache()->removeSpriteFrames();
  EXPECT_EQ(cache()->getSpriteFrameCount(), 0);
}

// At a content scale factor of 2, pixel values come straight from the list and point values are
// halved: rect 0,16,12,10 → 0,8,6,5; offset 2,-3 → 1,-1.5; original size 20,20 → 10,10.
TEST_F(SpriteFrameCacheTest, PointValuesFollowTheContentScaleFactor) {
  _director->setContentScaleFactor(2);
  cache()->addSpriteFrames("sheet_f1.plist");
  SpriteFrame* dot = cache()->getSpriteFrame("f1_dot.png");
  EXPECT_EQ(dot->getRectInPixels(), Rect(0, 16, 12, 10));
  EXPECT_EQ(dot->getRect(), Rect(0, 8, 6, 5));
  EXPECT_EQ(dot->getOffset(), Point(1, -1.5f));
  EXPECT_EQ(dot->getOriginalSize(), Size(10, 10));

  // Each setter keeps both forms in step.
  dot->setRect(Rect(1, 2, 3, 4));
  // setRect takes points, so 1,2,3,4 doubles to 2,4,6,8 in pixels.
  EXPECT_EQ(dot->getRectInPixels(), Rect(2, 4, 6, 8));
  dot->setOffsetInPixels(Point(6, -4));
  // The reverse direction: pixel offset 6,-4 halves to 3,-2 in points.
  EXPECT_EQ(dot->getOffset(), Point(3, -2));
  // create takes its rect in points, so 10,20,32,16 becomes 20,40,64,32 in pixels; with no
  // original size given, that size defaults to the rect's pixel size.
  SpriteFrame* points = SpriteFrame::create("sheet.png", Rect(10, 20, 32, 16));
  EXPECT_EQ(points->getRectInPixels(), Rect(20, 40, 64, 32));
  EXPECT_EQ(points->getOriginalSizeInPixels(), Size(64, 32));
  // Puts the director back at the scale factor the other tests compare against.
  _director->setContentScaleFactor(1);
}

TEST_F(SpriteFrameCacheTest, FramesCloneAndFindTheirTextureByName) {
  SpriteFrame* byName =
      SpriteFrame::create("sheet.png", Rect(32, 0, 32, 16), true, Point(1, 2), Size(40, 20));
  EXPECT_EQ(byName->getTextureFilename(), "sheet.png");
  EXPECT_EQ(byName->getTexture(), sheetTexture());  // from the cache, not kept
  // Setting a texture directly leaves the recorded file name as it was, as the clone's name shows
  // below.
  byName->setTexture(textureCache()->addImage("hero.png"));

  SpriteFrame* copy = byName->clone();
  ASSERT_NE(copy, byName);
  EXPECT_EQ(copy->getTextureFilename(), "sheet.png");
  EXPECT_EQ(copy->getRectInPixels(), Rect(32, 0, 32, 16));
  EXPECT_TRUE(copy->isRotated());
  EXPECT_EQ(copy->getOffsetInPixels(), Point(1, 2));
  EXPECT_EQ(copy->getOriginalSizeInPixels(), Size(40, 20));
  // The clone carries the texture set last, not a fresh lookup of its file name.
  EXPECT_EQ(copy->getTexture(), textureCache()->addImage("hero.png"));

  // An empty file name gives a frame with no texture.
  EXPECT_EQ(SpriteFrame::create("", Rect(0, 0, 1, 1))->getTexture(), nullptr);
}

TEST_F(SpriteFrameCacheTest, MalformedFramesAreLoggedAndSkipped) {
  // Skipped frames are reported only on stdout, so the load is run with stdout captured.
  testing::internal::CaptureStdout();
  cache()->addSpriteFrames("bad_frames.plist");
  const std::string out = testing::internal::GetCapturedStdout();

  EXPECT_TRUE(cache()->hasSpriteFrame("good.png"));
  const char* bad[][2] = {
      {"missing_offset.png", "\"offset\" is missing"},
      {"frame_is_number.png", "\"frame\" is not a \"{{x,y},{w,h}}\" text"},
      {"short_rect.png", "\"frame\" is not a \"{{x,y},{w,h}}\" text"},
      {"words_in_rect.png", "\"frame\" is not a \"{{x,y},{w,h}}\" text"},
      {"rotated_is_dict.png", "\"rotated\" is not a boolean"},
      {"not_a_dict.png", "not a dictionary"},
  };
  for (const auto& [name, problem] : bad) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(cache()->hasSpriteFrame(name));
    // Each skip message contains `frame "<name>" skipped`. The problem text must follow that
    // position, and rfind must find the list name at or before it.
    const size_t line = out.find(std::string("frame \"") + name + "\" skipped");
    ASSERT_NE(line, std::string::npos) << out;
    EXPECT_NE(out.find(problem, line), std::string::npos) << out;
    EXPECT_NE(out.rfind("bad_frames.plist", line), std::string::npos) << out;
  }
}

TEST_F(SpriteFrameCacheTest, UnreadableSheetsAddNothingAndStayUnloaded) {
  const char* lists[][2] = {
      {"bad_format.plist", "unknown sheet format \"7\""},
      {"no_frames.plist", "has no \"frames\" dictionary"},
      {"truncated.plist", "cannot read the sprite sheet truncated.plist"},
      {"nowhere.plist", "cannot read the sprite sheet nowhere.plist"},
  };
  for (const auto& [list, message] : lists) {
    SCOPED_TRACE(list);
    // Capture is per list, so each message is matched to the list that caused it.
    testing::internal::CaptureStdout();
    cache()->addSpriteFrames(list);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(message), std::string::npos) << out;
  }
  // None of the failing lists added a frame; the zero relies on the cache being empty when the
  // test starts.
  EXPECT_EQ(cache()->getSpriteFrameCount(), 0);
  // A failed read leaves no loaded-list record, so the same name can be tried again later.
  EXPECT_FALSE(cache()->haveSpriteFramesWithFile("truncated.plist"));
  EXPECT_FALSE(cache()->haveSpriteFramesWithFile("nowhere.plist"));
}

// A list whose image cannot be loaded still adds its frames, on the missing-image placeholder
// texture cached under the path the image would have had.
TEST_F(SpriteFrameCacheTest, AMissingImageGivesItsFramesThePlaceholderTexture) {
  cache()->addSpriteFrames("missing_image.plist");
  ASSERT_TRUE(cache()->hasSpriteFrame("lost.png"));
  kite::Texture2D* texture = cache()->getSpriteFrame("lost.png")->getTexture();
  ASSERT_NE(texture, nullptr);
  EXPECT_NE(texture, sheetTexture());
  // The placeholder cached under the path next to the list.
  EXPECT_EQ(texture, textureCache()->getTextureForKey(fixtureDir() + "nowhere.png"));
}

}  // namespace
