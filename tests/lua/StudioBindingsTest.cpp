// The "ccs" module through the Lua engine: the class table script, the run-time type keys,
// the classes without "cc.Ref", receiver checks, and the road a game script takes: a layout
// file with a tapped button, its UI animation, an armature's events and asynchronous
// armature loading, with taps fed through the GL view between script steps.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <typeinfo>

#include "LuaBindingsFixture.h"
#include "kite/2d/Scene.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/base/LegacyDictionary.h"
#include "kite/editor-data/ActionManagerEx.h"
#include "kite/editor-data/Armature.h"
#include "kite/editor-data/ArmatureAnimation.h"
#include "kite/editor-data/ArmatureDataManager.h"
#include "kite/editor-data/GUIReader.h"
#include "kite/editor-data/SceneReader.h"
#include "kite/platform/FileUtils.h"
#include "kite/scripting/lua/LuaBindingSupport.h"
#include "kite/ui/Widget.h"
#include "support/SourcePath.h"
#include "support/Waits.h"

namespace {

class StudioBindingsTest : public test::LuaBindingsFixture {
 protected:
  static constexpr int kSize = 80;
  StudioBindingsTest() : LuaBindingsFixture(kSize) {}

  void SetUp() override {
    LuaBindingsFixture::SetUp();
    if (IsSkipped()) return;
    const std::string fixtures = test::sourcePath("tests/fixtures/");
    kite::FileUtils::getInstance()->setSearchPaths(
        {fixtures + "ui/", fixtures + "armature/", fixtures + "scene/"});
  }
  void TearDown() override {
    kite::PoolManager::getInstance()->getCurrentPool()->clear();
    studio::ActionManagerEx::destroyInstance();
    studio::GUIReader::destroyInstance();
    studio::ArmatureDataManager::destroyInstance();
    studio::SceneReader::destroyInstance();
    LuaBindingsFixture::TearDown();
  }

  std::string logged(const std::string& code) {
    testing::internal::CaptureStdout();
    const std::string error = runCode(code);
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_EQ(error, "") << code;
    return text;
  }

  // One finger in GL points; the view counts y from its top edge.
  void touch(void (kite::GLView::*phase)(int, intptr_t[], float[], float[]), float x, float y) {
    intptr_t ids[1] = {1};
    float xs[1] = {x};
    float ys[1] = {kSize - y};
    (_view->*phase)(1, ids, xs, ys);
  }
  // Taps the middle of the script's global "button", where the drawn layout put it.
  void tapScriptPoint() {
    ASSERT_EQ(runCode("local at = button:getWorldPosition() tapX, tapY = at.x, at.y"), "");
    lua_getglobal(L, "tapX");
    lua_getglobal(L, "tapY");
    const float x = float(lua_tonumber(L, -2));
    const float y = float(lua_tonumber(L, -1));
    lua_settop(L, 0);
    touch(&kite::GLView::handleTouchesBegin, x, y);
    touch(&kite::GLView::handleTouchesEnd, x, y);
  }
  // Ticks until the script's global `name` is true; false after the hang guard.
  bool tickUntil(const char* name) {
    return test::pumpUntil([this] { tick(); },
                           [&] {
                             lua_getglobal(L, name);
                             const bool done = lua_toboolean(L, -1);
                             lua_settop(L, 0);
                             return done;
                           });
  }
};

TEST_F(StudioBindingsTest, TheClassScriptPasses) { EXPECT_EQ(runScript("studio_classes.lua"), ""); }

TEST_F(StudioBindingsTest, RunTimeTypeKeysAndClassNamesNameTheLuaClasses) {
  EXPECT_STREQ(typeid(studio::Armature).name(), "N6studio8ArmatureE");
  EXPECT_EQ(luaTypeByRuntimeType["N6studio8ArmatureE"], "ccs.Armature");
  EXPECT_EQ(luaTypeByRuntimeType["N6studio17ArmatureAnimationE"], "ccs.ArmatureAnimation");
  EXPECT_EQ(luaTypeByClassName["Armature"], "ccs.Armature");
  EXPECT_EQ(luaTypeByClassName["Tween"], "ccs.Tween");
  EXPECT_STREQ(typeid(studio::SceneReader).name(), "N6studio11SceneReaderE");
  EXPECT_EQ(luaTypeByClassName["SceneReader"], "ccs.SceneReader");
}

// The reader's target is a native function: a script can only clear it, with exactly one
// argument of any kind.
TEST_F(StudioBindingsTest, SceneReaderTargetsAreClearedByOneArgument) {
  int heard = 0;
  studio::SceneReader* reader = studio::SceneReader::getInstance();
  const auto load = [&](const char* setTarget) {
    reader->setTarget([&heard](kite::Ref*, void*) { ++heard; });
    heard = 0;
    EXPECT_EQ(runCode(std::string("local r = ccs.SceneReader:getInstance()") + setTarget +
                      " assert(r:createNodeWithSceneFile('scene.json', 1))"
                      " assert(r:getAttachComponentType() == 1)"
                      " assert(r:getNodeByTag(5) and r:getNodeByTag(4) == nil)"),
              "")
        << setTarget;
    return heard;
  };
  EXPECT_GT(load(""), 0);
  EXPECT_GT(load(" r:setTarget()"), 0);
  EXPECT_GT(load(" r:setTarget(1, 2)"), 0);
  EXPECT_EQ(load(" r:setTarget(function() end)"), 0);
  EXPECT_EQ(load(" r:setTarget(nil)"), 0);
}

TEST_F(StudioBindingsTest, AnimationsAndTweensAreNoRefsToScripts) {
  ASSERT_EQ(runCode("ccs.ArmatureDataManager:getInstance():addArmatureFileInfo('hero_walk.json')"
                    " hero = ccs.Armature:create('hero') hero:retain()"
                    " animation = hero:getAnimation() tween = hero:getBone('arm'):getTween()"),
            "");
  for (const char* name : {"animation", "tween"}) {
    lua_getglobal(L, name);
    EXPECT_FALSE(luaval_is_usertype(L, 1, "cc.Ref", 0)) << name;
    EXPECT_TRUE(luaval_is_usertype(L, 1, "ccs.ProcessBase", 0)) << name;
    lua_settop(L, 0);
  }
  // Where a reference-counted object is expected, they are refused: nothing is retained.
  lua_getglobal(L, "animation");
  auto* animation = static_cast<studio::ArmatureAnimation*>(tolua_tousertype(L, -1, nullptr));
  lua_settop(L, 0);
  ASSERT_NE(animation, nullptr);
  const unsigned count = animation->getReferenceCount();
  ASSERT_EQ(runCode("hero:setUserObject(animation) tween:setAnimation(animation)"
                    " assert(tween:getAnimation() == animation)"),
            "");
  EXPECT_EQ(animation->getReferenceCount(), count);
  lua_getglobal(L, "hero");
  auto* hero = static_cast<studio::Armature*>(tolua_tousertype(L, -1, nullptr));
  lua_settop(L, 0);
  EXPECT_EQ(hero->getUserObject(), nullptr);
  ASSERT_EQ(runCode("hero:release()"), "");
}

TEST_F(StudioBindingsTest, RefusedReceiversAndNilObjectsAreLogged) {
  std::string text = logged("assert(ccs.Armature.getName(cc.Node:create()) == nil)");
  EXPECT_NE(text.find("invalid 'self' in function 'lua_kite_studio_Armature_getName'"),
            std::string::npos)
      << text;
  // A bone argument that the native method would follow: two lines, and no call.
  text = logged("local a = ccs.Armature:create() assert(a:addBone(nil, 'x') == nil)");
  EXPECT_NE(text.find("lua: ERROR: File lua_ccs_auto: Line: "), std::string::npos) << text;
  EXPECT_NE(text.find("Function: lua_kite_studio_Armature_addBone"), std::string::npos) << text;
  EXPECT_NE(text.find("Invalid Native Object"), std::string::npos) << text;
  // An action node that no Lua value can be: nil passes without a word.
  text = logged("ccs.ActionObject:new():addActionNode(nil)");
  EXPECT_EQ(text, "");
  // Out-of-range indices reach the native checks, which log and ignore them.
  text = logged(
      "ccs.ArmatureDataManager:getInstance():addArmatureFileInfo('hero_walk.json')"
      "local hero = ccs.Armature:create('hero')"
      "hero:getAnimation():playWithIndex(7)"
      "hero:getBone('arm'):changeDisplayWithIndex(9, true)");
  EXPECT_NE(text.find("no movement at index 7"), std::string::npos) << text;
  EXPECT_NE(text.find("has no display 9"), std::string::npos) << text;
}

// A progress handler that is no function refuses the load, as a generated wrapper refuses a
// wrong argument, and says so; a later load with a handler still runs.
TEST_F(StudioBindingsTest, AnAsyncLoadWithoutAFunctionIsRefused) {
  const std::string text = logged(R"(
    local manager = ccs.ArmatureDataManager:getInstance()
    manager:addArmatureFileInfoAsync('', '', 'hero02.json', 5)
    manager:addArmatureFileInfoAsync('hero02.json', 'not a function')
    manager:addArmatureFileInfoAsync('hero.xml', function(percent) loaded = percent == 1 end)
  )");
  EXPECT_NE(text.find("addArmatureFileInfoAsync: argument #5 is 'number'; 'function' expected"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("addArmatureFileInfoAsync: argument #3 is 'string'; 'function' expected"),
            std::string::npos)
      << text;
  ASSERT_TRUE(tickUntil("loaded"));
  EXPECT_EQ(runCode("local manager = ccs.ArmatureDataManager:getInstance()"
                    "assert(manager:getArmatureData('json02') == nil, 'refused file loaded')"),
            "");
}

TEST_F(StudioBindingsTest, AScriptLoadsALayoutHearsATapAndDrivesAnArmature) {
  ASSERT_EQ(runCode(R"(
    root = ccs.GUIReader:getInstance():widgetFromJsonFile('main.json')
    assert(tolua.type(root) == 'ccui.Layout', tolua.type(root))
    scene = cc.Scene:create()
    scene:addChild(root)
    button = root:getChildByName('buy')
    assert(tolua.type(button) == 'ccui.Button')
    first, heard = 0, {}
    button:addTouchEventListener(function() first = first + 1 end)
    button:addTouchEventListener(function(sender, kind)
      heard[#heard + 1] = tolua.type(sender) .. ' ' .. kind
      assert(sender == button)
    end)
  )"),
            "");
  lua_getglobal(L, "scene");
  auto* scene = static_cast<kite::Scene*>(tolua_tousertype(L, -1, nullptr));
  lua_settop(L, 0);
  ASSERT_NE(scene, nullptr);
  runScene(scene);
  tick();
  tapScriptPoint();
  EXPECT_EQ(runCode("assert(first == 0, 'the first listener was replaced')"
                    "assert(table.concat(heard, ',') == 'ccui.Button 0,ccui.Button 2',"
                    "       table.concat(heard, ','))"),
            "");

  // The UI animation of the file, and a margin read back with its missing sides 0.
  ASSERT_EQ(runCode(R"(
    local show = ccs.ActionManagerEx:getInstance():playActionByName('main.json', 'show')
    assert(tolua.type(show) == 'ccs.ActionObject' and show:getName() == 'show')
    assert(show:isPlaying())
    local p = ccui.RelativeLayoutParameter:create()
    p:setMargin({left = 1, top = 2})
    local m = p:getMargin()
    assert(m.left == 1 and m.top == 2 and m.right == 0 and m.bottom == 0)
  )"),
            "");

  // The armature: a looped movement and a named frame event.
  ASSERT_EQ(runCode(R"(
    ccs.ArmatureDataManager:getInstance():addArmatureFileInfo('hero_walk.json')
    hero = ccs.Armature:create('hero')
    scene:addChild(hero)
    movements, frames = {}, {}
    local animation = hero:getAnimation()
    animation:setMovementEventCallFunc(function(armature, kind, id)
      assert(armature == hero)
      movements[#movements + 1] = kind .. ' ' .. id
      if kind == 2 then looped = true end
    end)
    animation:setFrameEventCallFunc(function(bone, name, origin, current)
      assert(tolua.type(bone) == 'ccs.Bone')
      frames[#frames + 1] = bone:getName() .. ' ' .. name .. ' ' .. origin
    end)
    animation:play('walk')
  )"),
            "");
  ASSERT_TRUE(tickUntil("looped"));
  EXPECT_EQ(runCode("assert(movements[1] == '0 walk', movements[1])"
                    "assert(movements[#movements] == '2 walk', movements[#movements])"
                    "assert(frames[1] == 'arm hit 2', tostring(frames[1]))"),
            "");

  // Three files loaded on the loading thread report a third, two thirds and all.
  ASSERT_EQ(runCode(R"(
    progress = {}
    local manager = ccs.ArmatureDataManager:getInstance()
    local function heard(percent)
      progress[#progress + 1] = percent
      loaded = #progress == 3
    end
    manager:addArmatureFileInfoAsync('hero.xml', heard)
    manager:addArmatureFileInfoAsync('hero15.xml', heard)
    manager:addArmatureFileInfoAsync('', '', 'hero02.json', heard)
  )"),
            "");
  ASSERT_TRUE(tickUntil("loaded"));
  EXPECT_EQ(runCode("assert(math.abs(progress[1] - 1/3) < 1e-6 and"
                    "       math.abs(progress[2] - 2/3) < 1e-6 and progress[3] == 1,"
                    "       table.concat(progress, ','))"
                    "assert(ccs.ArmatureDataManager:getInstance():getArmatureData('json02'))"),
            "");
}

// Each listener kind keeps its own adaptor; a replaced adaptor dies with its handler.
TEST_F(StudioBindingsTest, ListenersKeepOneAdaptorPerKindAndReplacedOnesFreeTheirHandlers) {
  ASSERT_EQ(runCode(R"(
    function refs()
      local n = 0
      for _ in pairs(debug.getregistry().toluafix_refid_function_mapping) do n = n + 1 end
      return n
    end
    box = ccui.CheckBox:create()
    box:retain()
    box:addTouchEventListener(function() end)
    box:addEventListenerCheckBox(function() end)
    before = refs()
    box:addEventListenerCheckBox(function() end)
  )"),
            "");
  tick();  // the replaced adaptor leaves the autorelease pool
  EXPECT_EQ(runCode("assert(refs() == before, refs() .. ' ' .. before)"), "");
  lua_getglobal(L, "box");
  auto* box = static_cast<kite::ui::Widget*>(tolua_tousertype(L, -1, nullptr));
  lua_settop(L, 0);
  ASSERT_NE(box, nullptr);
  auto* settings = dynamic_cast<kite::__Dictionary*>(box->getUserObject());
  ASSERT_NE(settings, nullptr);
  kite::Ref* touch = settings->objectForKey("widgetTouchEvent");
  kite::Ref* checked = settings->objectForKey("checkBoxEventListener");
  EXPECT_NE(touch, nullptr);
  EXPECT_NE(checked, nullptr);
  EXPECT_NE(touch, checked);
  ASSERT_EQ(runCode("box:release()"), "");
}

// The user object is the script's to replace: the listener's adaptor lives on in the widget.
TEST_F(StudioBindingsTest, ReplacingAUserObjectLeavesTheListenersWorking) {
  ASSERT_EQ(runCode(R"(
    scene = cc.Scene:create()
    local root = ccs.GUIReader:getInstance():widgetFromJsonFile('main.json')
    scene:addChild(root)
    button = root:getChildByName('buy')
    taps = 0
    button:addTouchEventListener(function(sender, kind) if kind == 2 then taps = taps + 1 end end)
    button:setUserObject(cc.Node:create())
  )"),
            "");
  lua_getglobal(L, "scene");
  auto* scene = static_cast<kite::Scene*>(tolua_tousertype(L, -1, nullptr));
  lua_settop(L, 0);
  runScene(scene);
  tick();
  tick();  // the replaced settings dictionary is gone
  tapScriptPoint();
  EXPECT_EQ(runCode("assert(taps == 1, taps)"), "");
  // A dictionary the script did not make is never taken for the settings.
  ASSERT_EQ(runCode("button:addTouchEventListener(function() taps = taps + 10 end)"), "");
  tick();
  tapScriptPoint();
  EXPECT_EQ(runCode("assert(taps == 21, taps)"), "");
}

}  // namespace
