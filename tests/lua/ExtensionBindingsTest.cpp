// The extension classes' Lua handlers fed by real input: fingers through the GL view on a
// button registered for two events, and keys through the surface view into an edit box
// whose Lua handler records the editing events.
#include <gtest/gtest.h>

#include <string>

#include "LuaBindingsFixture.h"
#include "extensions/scripting/LuaExtensionModules.h"
#include "kite/platform/linux/CCEAGLView.h"
#include "kite/scripting/lua/ScriptHandlerMgr.h"

namespace {

// The extension Lua modules are installed before the base SetUp runs, and the view is 100 points
// square, so the finger arithmetic below works on a 100-point height.
class ExtensionBindingsTest : public test::LuaBindingsFixture {
 protected:
  ExtensionBindingsTest() : LuaBindingsFixture(100) {}
  void SetUp() override {
    installExtensionLuaModules();
    LuaBindingsFixture::SetUp();
  }
  // Fingers in GL points; the view counts y from its top edge.
  void finger(int phase, float x, float y) {
    // Every finger uses id 1, so a begin, move and end sent one after another belong to the same
    // touch.
    intptr_t id = 1;
    float xs[1] = {x};
    // The flip from the scenes' bottom-up y: with the 100-point view, a finger at y = 10 becomes
    // 90 from the top, and y = 50 stays 50.
    float ys[1] = {float(_viewSize) - y};
    // Phase 0, 1 and 2 choose begin, move and end; any other phase sends nothing.
    if (phase == 0) _view->handleTouchesBegin(1, &id, xs, ys);
    if (phase == 1) _view->handleTouchesMove(1, &id, xs, ys);
    if (phase == 2) _view->handleTouchesEnd(1, &id, xs, ys);
  }
  std::string global(const char* name) {
    lua_getglobal(L, name);
    // lua_isstring also accepts numbers, so a numeric global comes back as its text; nil or any
    // other type gives "(none)".
    std::string value = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(none)";
    lua_pop(L, 1);
    return value;
  }
};

// The mask 1 + 32 = 33 registers one handler for both event bits, and the handler appends each
// mask it hears, so a press and a release inside give "1 32 ".
TEST_F(ExtensionBindingsTest, ButtonHandlerHearsTouchDownAndUpInside) {
  ASSERT_EQ(runCode(R"(
    heard = ''
    button = cc.ControlButton:create('Go', 'Arial', 20)
    button:setPosition(50, 50)
    button:registerControlEventHandler(function(sender, mask)
      heard = heard .. mask .. ' '
    end, 1 + 32)
    scene = cc.Scene:create()
    scene:addChild(button)
  )"),
            "");
  // The scene holding the button is drawn once before any finger is sent.
  drawGlobalScene(1);
  finger(0, 50, 50);
  // The move goes only one point from the press, so the release at (51, 50) is still inside the
  // button.
  finger(1, 51, 50);
  finger(2, 51, 50);
  EXPECT_EQ(global("heard"), "1 32 ");
  // Unregistering with the same combined mask 33 removes both events, so the second press and
  // release add nothing and the text stays "1 32 ".
  ASSERT_EQ(runCode("button:unregisterControlEventHandler(1 + 32)"), "");
  finger(0, 50, 50);
  finger(2, 50, 50);
  EXPECT_EQ(global("heard"), "1 32 ") << "both events removed";
}

TEST_F(ExtensionBindingsTest, EditBoxHandlerHearsTypingThroughTheSurfaceView) {
  ASSERT_EQ(runCode(R"(
    heard = ''
    box = cc.EditBox:create({width = 80, height = 30}, cc.Scale9Sprite:create())
    box:setPosition(50, 50)
    box:registerScriptEditBoxHandler(function(name, sender)
      heard = heard .. name .. ' '
      text = sender:getText()
    end)
    scene = cc.Scene:create()
    scene:addChild(box)
  )"),
            "");
  drawGlobalScene(1);
  // A tap on the box is what starts editing; the characters and keys after it go through the
  // surface view.
  finger(0, 50, 50);
  finger(2, 50, 50);
  kite::CCEAGLView* surface = _view->getEAGLView();
  // Five characters, one of them U+00E9, each heard as one changed event; with the Backspace that
  // makes the six changed events expected below, leaving "héll".
  for (char32_t code : std::u32string(U"h\u00e9llo")) surface->onCharacter(uint32_t(code));
  // Each key is sent pressed (action 1) and then released (action 0).
  surface->onKey(259, 1, 0);  // Backspace
  surface->onKey(259, 0, 0);
  // Enter produces the last two events the handler records, ended and then return.
  surface->onKey(257, 1, 0);  // Enter
  surface->onKey(257, 0, 0);
  EXPECT_EQ(global("heard"), "began changed changed changed changed changed changed ended return ");
  EXPECT_EQ(global("text"), "h\u00e9ll");
}

TEST_F(ExtensionBindingsTest, AHandlerKindAViewDoesNotKnowIsNamedAndRegistersNothing) {
  auto* handlers = kite::ScriptHandlerMgr::getInstance();
  // Both views are retained so they outlive this chunk; the release at the end balances these
  // calls.
  ASSERT_EQ(runCode(R"(
    scroll = cc.ScrollView:create({width = 10, height = 10})
    scroll:retain()
    table = cc.TableView:create({width = 10, height = 10})
    table:retain()
  )"),
            "");
  // The count is taken once both views exist, so only the registrations below can change it.
  const size_t objects = handlers->getObjectCount();
  struct Case {
    const char* code;
    const char* line;  // "" when the kind is known
  };
  const Case cases[] = {
      {"table:registerScriptHandler(function() end, 27)",
       "kite: cc.TableView:registerScriptHandler: 27 is no handler kind (0 to 8); nothing done\n"},
      {"scroll:registerScriptHandler(function() end, -1)",
       "kite: cc.ScrollView:registerScriptHandler: -1 is no handler kind (0 to 8); nothing "
       "done\n"},
      {"table:unregisterScriptHandler(9)",
       "kite: cc.TableView:unregisterScriptHandler: 9 is no handler kind (0 to 8); nothing "
       "done\n"},
      {"table:registerScriptHandler(function() end, 8) table:unregisterScriptHandler(8)", ""},
      {"scroll:registerScriptHandler(function() end, 0)", ""},
  };
  // Each case's printed output is captured: refused kinds must print exactly their line and
  // nothing else, and known kinds must print nothing.
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(runCode(c.code), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line) << c.code;
    // The count is only checked for refused kinds, since known kinds may add to it.
    if (*c.line) {
      EXPECT_EQ(handlers->getObjectCount(), objects) << c.code;
    }
  }
  // After all cases there are two more objects than before, even though the table's kind 8 was
  // unregistered again.
  EXPECT_EQ(handlers->getObjectCount(), objects + 2) << "the known kinds registered";
  ASSERT_EQ(runCode("scroll:release() table:release()"), "");
}

}  // namespace
