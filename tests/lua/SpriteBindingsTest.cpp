// The sprite, sprite-frame, animation, progress-timer, clipping, motion-streak and node-grid
// bindings run by Lua scripts against textures and sprite frames made by the engine on a
// headless surface.
#include <gtest/gtest.h>

#include <string>

#include "LuaBindingsFixture.h"
#include "kite/2d/Animation.h"
#include "kite/2d/Sprite.h"
#include "kite/2d/SpriteFrame.h"
#include "kite/2d/SpriteFrameCache.h"
#include "kite/2d/actions/ActionAppearance.h"
#include "kite/base/ScriptSupport.h"
#include "kite/platform/GLView.h"
#include "kite/renderer/Texture2D.h"
#include "kite/renderer/TextureCache.h"
#include "kite/scripting/lua/LuaBasicConversions.h"
#include "kite/scripting/lua/LuaEngine.h"
#include "support/SourcePath.h"

namespace {

// Runs sprite scripts on a 64-pixel headless surface, with frames and textures prepared natively
// before each script runs.
class SpriteBindingsTest : public test::LuaBindingsFixture {
 protected:
  SpriteBindingsTest() : LuaBindingsFixture(64) {}

  // The sprite frame cache is a singleton, so the frame added by the creation test is removed here
  // to keep later tests from finding it.
  void TearDown() override {
    kite::SpriteFrameCache::getInstance()->removeSpriteFrameByName("badge-left");
    LuaBindingsFixture::TearDown();
  }
};

// The script is given the image path in IMAGE and a frame named "badge-left", the left 48 by 96
// pixels of that texture.
TEST_F(SpriteBindingsTest, CreationFormsFramesTexturesAndTheOtherNodes) {
  const std::string image = test::sourcePath("res/Image/badge.png");
  kite::Texture2D* texture = _director->getTextureCache()->addImage(image);
  ASSERT_NE(texture, nullptr);
  kite::SpriteFrameCache::getInstance()->addSpriteFrame(
      kite::SpriteFrame::createWithTexture(texture, kite::Rect(0, 0, 48, 96)), "badge-left");

  lua_pushstring(L, image.c_str());
  lua_setglobal(L, "IMAGE");
  EXPECT_EQ(runScript("sprite_forms.lua"), "");
}

// The script builds an animation from the sheet's frames and leaves it in ANIMATION; native code
// then checks that an Animate made from it switches the frames.
TEST_F(SpriteBindingsTest, FramesAndAnimationsRunWithAnimate) {
  const std::string folder = test::sourcePath("tests/fixtures/sprites/");
  kite::SpriteFrameCache::getInstance()->addSpriteFrames(folder + "sheet_f1.plist");
  lua_pushstring(L, (folder + "sheet.png").c_str());
  lua_setglobal(L, "SHEET");
  EXPECT_EQ(runScript("animation_forms.lua"), "");

  lua_getglobal(L, "ANIMATION");
  auto* animation = static_cast<kite::Animation*>(tolua_tousertype(L, -1, nullptr));
  // Clears the stack after reading the global; the animation is assumed to be kept alive by the
  // script's global.
  lua_settop(L, 0);
  ASSERT_NE(animation, nullptr);
  auto* quad = kite::SpriteFrameCache::getInstance()->getSpriteFrame("f1_quad.png");
  auto* dot = kite::SpriteFrameCache::getInstance()->getSpriteFrame("f1_dot.png");
  kite::Sprite* sprite = kite::Sprite::create();
  // Sprite and action are retained so the autorelease pool cannot free them while they are driven
  // by hand.
  sprite->retain();
  kite::Animate* animate = kite::Animate::create(animation);
  ASSERT_NE(animate, nullptr);
  animate->retain();
  animate->startWithTarget(sprite);
  // update takes progress from 0 to 1: at 0.25 the quad frame shows, at 0.75 the dot frame, whose
  // texture rect is 12 wide.
  animate->update(0.25f);
  EXPECT_TRUE(sprite->isFrameDisplayed(quad));
  animate->update(0.75f);
  EXPECT_TRUE(sprite->isFrameDisplayed(dot));
  EXPECT_EQ(sprite->getTextureRect().size.width, 12);
  animate->release();
  sprite->release();
  // Removes the sheet's frames so the singleton cache holds none of them after this test.
  kite::SpriteFrameCache::getInstance()->removeSpriteFramesFromFile(folder + "sheet_f1.plist");
}

}  // namespace
