// The loading screen the shell puts over the game while it starts, drawn headless through
// the director, and its removal by the scripts' "ToShell_ToCloseLogo".
#include <gtest/gtest.h>

#include <filesystem>

#include "LuaBindingsFixture.h"
#include "kite/2d/Scene.h"
#include "kite/base/EventCustom.h"
#include "kite/base/EventDispatcher.h"
#include "kite/base/EventListenerCustom.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/linux/FileUtilsLinux.h"
#include "kite/scripting/lua/LuaBridge.h"
#include "shell/IOSGameShellAPI.h"
#include "shell/IOSGameShellCom.h"
#include "shell/ToCallShell.h"
#include "shell/net/ShellHttp.h"
#include "support/FrameReadback.h"
#include "support/GoldenImage.h"
#include "support/ScratchDir.h"
#include "support/SourcePath.h"

namespace {

namespace fs = std::filesystem;

// This delegate's login and pay do nothing; the tests only pass it to setSDKDelegate, which is the
// call they make before checking that the loading screen is shown.
class LoadingScreenDelegate : public ISDKDelegate {
 public:
  void loginSDK() override {}
  void paySDK(const kite::ValueMap&) override {}
};

// The loading screen's state at the moment of the call is pushed as a boolean, so the callback
// below can record it beside each event.
int loadingScreenShownFromLua(lua_State* L) {
  lua_pushboolean(L, IOSGameShellAPI::getInstance()->isLoadingScreenShown());
  return 1;
}

class LoadingScreenTest : public test::LuaBindingsFixture {
 protected:
  LoadingScreenTest() : LuaBindingsFixture(96) {}

  void SetUp() override {
    LuaBindingsFixture::SetUp();
    if (IsSkipped()) return;
    _bundle = test::scratchDir();
    // The current bundle path is saved before it is replaced, so TearDown can restore it; the
    // FileUtils instance is destroyed before the scratch folder becomes the bundle path.
    _previousBundle = kite::FileUtilsLinux::getBundlePath();
    kite::FileUtils::destroyInstance();
    kite::FileUtilsLinux::setBundlePath(_bundle.string() + "/");
    IOSGameShellCom::registerBridgeMethods();
    lua_register(L, "loadingScreenShown", loadingScreenShownFromLua);
    // The registered callback appends each event text with the loading screen's state at that
    // moment, in the form "event shown=true".
    ASSERT_EQ(runCode(R"(
      events = {}
      assert(LuaObjcBridge.callStaticMethod('IOSGameShellCom', 'callShellFunction', {
        callType = 'ToShell_Register_callGameFunction',
        jsonParams = function(event) events[#events + 1] = event .. ' shown=' ..
                                     tostring(loadingScreenShown()) end}))
    )"),
              "");
    _scene = kite::Scene::create();
    runScene(_scene);
  }

  void TearDown() override {
    // The shell cleanup runs only when a director exists; the requests are ticked until none are
    // pending, then once more, before the shell singletons are destroyed and the bundle path is
    // put back.
    if (_director) {
      // The step reports have no server here: they fail at once.
      while (ShellHttp::pendingRequests() > 0) tick();
      tick();
      IOSGameShellAPI::destroyInstance();
      IOSGameShellCom::destroyInstance();
      ToCallShell::destroyInstance();
      // The bridge classes are unregistered by name so that the next test starts without them.
      for (const char* name : {"IOSGameShellCom", "GetVersionListener", "IOSGameShellAPI"}) {
        kite::LuaObjcBridge::unregisterClass(name);
      }
      kite::FileUtils::destroyInstance();
      kite::FileUtilsLinux::setBundlePath(_previousBundle);
    }
    LuaBindingsFixture::TearDown();
  }

  // The framebuffer is read in the after-draw event of a single tick, so the picture is the frame
  // just drawn; the listener captures picture by reference and is removed before picture is
  // returned.
  test::RgbaImage drawFrame() {
    test::RgbaImage picture;
    auto* listener = _director->getEventDispatcher()->addCustomEventListener(
        kite::Director::EVENT_AFTER_DRAW,
        [&](kite::EventCustom*) { picture = test::readFramebuffer(_viewSize, _viewSize); });
    tick();
    _director->getEventDispatcher()->removeEventListener(listener);
    return picture;
  }

  // A pixel counts as lit when any of its red, green or blue channels is above 8, so near-black
  // values are not counted.
  static int litPixels(const test::RgbaImage& picture) {
    int lit = 0;
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) {
        const uint8_t* p = picture.at(x, y);
        if (p[0] > 8 || p[1] > 8 || p[2] > 8) ++lit;
      }
    }
    return lit;
  }

  fs::path _bundle;
  std::string _previousBundle;
  kite::Scene* _scene = nullptr;
  LoadingScreenDelegate _delegate;
};

TEST_F(LoadingScreenTest, TheImageAndSpinnerCoverTheGameUntilTheLogoCloses) {
  // colour.jpg is copied into the scratch bundle as ios_loading_bg.jpg, the case in which the
  // screen shows the image as well as the spinner.
  fs::copy_file(test::sourcePath("tests/fixtures/images/colour.jpg"),
                _bundle / "ios_loading_bg.jpg");
  IOSGameShellAPI::getInstance()->setSDKDelegate(&_delegate);
  ASSERT_TRUE(IOSGameShellAPI::getInstance()->isLoadingScreenShown());
  // The golden comparison is passed 3 as an extra argument.
  EXPECT_TRUE(test::matchesGolden(drawFrame(), "shell_loading_screen", 3));

  ASSERT_EQ(runCode(R"(
    local ok, answer = LuaObjcBridge.callStaticMethod('IOSGameShellCom', 'callShellFunction',
      {callType = 'ToShell_ToCloseLogo', jsonParams = ''})
    assert(ok and answer == '', 'close logo')
    -- The scripts hear of it while the loading screen is still there.
    assert(events[#events] == 'ToGame_LogoClosed@BR@nil shown=true', events[#events])
  )"),
            "");
  // Once the logo is closed the screen is gone, and the next frame has no lit pixel at all.
  EXPECT_FALSE(IOSGameShellAPI::getInstance()->isLoadingScreenShown());
  EXPECT_EQ(litPixels(drawFrame()), 0);

  // A new delegate brings the same screen back.
  IOSGameShellAPI::getInstance()->setSDKDelegate(&_delegate);
  EXPECT_TRUE(IOSGameShellAPI::getInstance()->isLoadingScreenShown());
  IOSGameShellAPI::getInstance()->hideLogeLoading();
}

TEST_F(LoadingScreenTest, WithoutTheImageOnlyTheSpinnerShowsAndTurns) {
  IOSGameShellAPI::getInstance()->setSDKDelegate(&_delegate);
  const test::RgbaImage first = drawFrame();
  const int lit = litPixels(first);
  // Only a small cyan wheel in the middle: nothing at the corners, something at the centre.
  EXPECT_GT(lit, 40);
  // 37 * 37 = 1369 lit pixels is the upper bound, so the wheel covers less than a 37-pixel square.
  EXPECT_LT(lit, 37 * 37);
  // The pixel at (2, 2), near a corner, must have no red.
  EXPECT_EQ(test::pixel(first, 2, 2).r, 0);
  // A twelfth of a second later the wheel has turned.
  advance(1.0 / 12);
  const test::RgbaImage turned = drawFrame();
  // Comparing the raw pixels of the two frames shows that the wheel moved between them.
  EXPECT_NE(first.pixels, turned.pixels);
  IOSGameShellAPI::getInstance()->hideLogeLoading();
  // After hideLogeLoading the next frame must have no lit pixel, so the spinner is gone as well.
  EXPECT_EQ(litPixels(drawFrame()), 0);
}

}  // namespace
