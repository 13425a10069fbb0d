// The "ccui" module through the Lua engine: the script of widget, layout and parameter
// bindings, the run-time type keys, and what the wrappers log when they refuse.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "LuaBindingsFixture.h"
#include "kite/scripting/lua/LuaBindingSupport.h"
#include "kite/ui/Layout.h"
#include "kite/ui/ListView.h"
#include "kite/ui/RichText.h"
#include "kite/ui/Widget.h"
#include "support/SourcePath.h"

namespace {

class UiBindingsTest : public test::LuaBindingsFixture {
 protected:
  UiBindingsTest() : LuaBindingsFixture(64) {}

  // Runs a Lua chunk with standard output captured and returns what it printed. It also expects
  // the chunk to end without a Lua error, so every refusal tested below must be printed and must
  // not raise an error.
  std::string logged(const std::string& code) {
    testing::internal::CaptureStdout();
    const std::string error = runCode(code);
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_EQ(error, "") << code;
    return text;
  }
};

TEST_F(UiBindingsTest, TheWidgetScriptPasses) {
  // The global is set in the same Lua state before the script file runs, so the script can read
  // it. ASSERT stops the test if even this one-line chunk fails.
  ASSERT_EQ(runCode("UI_BINDINGS_IN_FIXTURE = true"), "");
  EXPECT_EQ(runFile(test::sourcePath("tests/lua/ui_bindings.lua")), "");
}

TEST_F(UiBindingsTest, RunTimeTypeKeysNameTheLuaClasses) {
  // The typeid names are pinned first because luaTypeByRuntimeType is keyed by exactly these
  // strings; a lookup with a key that no type produces would prove nothing.
  EXPECT_STREQ(typeid(kite::ui::Widget).name(), "N4kite2ui6WidgetE");
  EXPECT_STREQ(typeid(kite::ui::Layout).name(), "N4kite2ui6LayoutE");
  EXPECT_EQ(luaTypeByRuntimeType["N4kite2ui6WidgetE"], "ccui.Widget");
  EXPECT_EQ(luaTypeByRuntimeType["N4kite2ui6LayoutE"], "ccui.Layout");
  // luaTypeByClassName is keyed by the bare class name, not by the run-time type name.
  EXPECT_EQ(luaTypeByClassName["RelativeLayoutParameter"], "ccui.RelativeLayoutParameter");
  EXPECT_STREQ(typeid(kite::ui::ListView).name(), "N4kite2ui8ListViewE");
  EXPECT_EQ(luaTypeByRuntimeType["N4kite2ui8ListViewE"], "ccui.ListView");
  // This key is checked only in the map; no typeid is taken for it here.
  EXPECT_EQ(luaTypeByRuntimeType["N4kite2ui6HelperE"], "ccui.Helper");
  EXPECT_STREQ(typeid(kite::ui::RichElementCustomNode).name(), "N4kite2ui21RichElementCustomNodeE");
  EXPECT_EQ(luaTypeByRuntimeType["N4kite2ui21RichElementCustomNodeE"],
            "ccui.RichElementCustomNode");
  EXPECT_EQ(luaTypeByClassName["RichText"], "ccui.RichText");
  // A layout made natively reaches Lua under its own class.
  kite::ui::Widget* layout = kite::ui::Layout::create();
  // tolua.type is wrapped in a global Lua function so the native side can call it through
  // lua_pcall with the pushed object as its only argument.
  ASSERT_EQ(runCode("function typeOf(o) return tolua.type(o) end"), "");
  lua_getglobal(L, "typeOf");
  // The object is pushed under the base class name, yet the reported type is the derived one, so
  // the push picks the class from the object's run-time type.
  kite::lua::pushObject(L, "ccui.Widget", layout);
  ASSERT_EQ(lua_pcall(L, 1, 1, 0), 0);
  EXPECT_STREQ(lua_tostring(L, -1), "ccui.Layout");
  // Clearing the stack removes the result left by lua_pcall.
  lua_settop(L, 0);
}

TEST_F(UiBindingsTest, RefusedReceiversAndNilObjectsAreLogged) {
  // A plain table as self is refused: the wrapper returns nil, which the assert checks, and prints
  // the invalid 'self' line naming the wrapper.
  std::string text = logged("assert(ccui.Widget.getName({}) == nil)");
  EXPECT_NE(text.find("invalid 'self' in function 'lua_kite_ui_Widget_getName'"), std::string::npos)
      << text;
  // The gravity is set to 3 before the refused copy and read back after it. This shows that
  // copyProperties(nil) changed nothing, while the log names the file, the function and the nil
  // object.
  text = logged(
      "local p = ccui.LinearLayoutParameter:create(); p:setGravity(3);"
      "p:copyProperties(nil); assert(p:getGravity() == 3)");
  EXPECT_NE(text.find("lua: ERROR: File lua_ccui_auto: Line: "), std::string::npos) << text;
  EXPECT_NE(text.find(", Function: lua_kite_ui_LayoutParameter_copyProperties\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Invalid Native Object"), std::string::npos) << text;
  // What is reported here is the nil second argument; only the function name is matched.
  text = logged("ccui.Widget:create():checkChildInfo(0, nil, {x = 0, y = 0})");
  EXPECT_NE(text.find("Function: lua_kite_ui_Widget_checkChildInfo"), std::string::npos) << text;
  // A nil parameter is accepted without a word: the native setter ignores it.
  text = logged("ccui.Widget:create():setLayoutParameter(nil)");
  EXPECT_EQ(text, "");
}

TEST_F(UiBindingsTest, ListAndPageIndicesOutOfRangeAreLoggedAndIgnored) {
  const struct {
    const char* code;
    const char* line;
  } cases[] = {
      {"list:removeItem(2)", "no item removed at index 2 of a list of 2 items"},
      {"list:removeItem(-1)", "no item removed at index -1"},
      {"list:insertCustomItem(ccui.Widget:create(), 3)", "no item inserted at index 3"},
      {"list:setItemModel(ccui.Widget:create()); list:insertDefaultItem(-2)",
       "no default item inserted at index -2"},
      {"pages:removePageAtIndex(1)", "no page removed at index 1 of 1 pages"},
      {"pages:scrollToPage(4)", "no scroll to page 4 of 1 pages"},
      {"pages:insertPage(ccui.Layout:create(), -1)", "no page inserted at index -1"},
      {"pages:addWidgetToPage(ccui.Widget:create(), -3, true)", "no widget added to page -3"},
  };
  for (const auto& c : cases) {
    // Every case rebuilds list with two items and pages with one page. The counts asserted after
    // each bad call then show that the call neither added nor removed anything.
    const std::string setup =
        "list = ccui.ListView:create(); list:pushBackCustomItem(ccui.Button:create());"
        "list:pushBackCustomItem(ccui.Text:create());"
        "pages = ccui.PageView:create(); pages:addPage(ccui.Layout:create());";
    const std::string text =
        logged(setup + c.code + "; assert(#list:getItems() == 2 and #pages:getPages() == 1)");
    // Each expected line is matched as a substring, so other text around it in the output does not
    // fail the case.
    EXPECT_NE(text.find(c.line), std::string::npos) << c.code << "\n" << text;
  }
}

TEST_F(UiBindingsTest, ReceiversOfTheNewClassesAreChecked) {
  const char* calls[] = {
      "ccui.ListView.getItems(ccui.ScrollView:create())",
      "ccui.PageView.getPages(ccui.Layout:create())",
      "ccui.Slider.getPercent(ccui.LoadingBar:create())",
      "ccui.CheckBox.getSelectedState({})",
      "ccui.ScrollView.getInnerContainer(cc.Node:create())",
      "ccui.RichText.formatText(ccui.Widget:create())",
      "ccui.RichElementText.setString(ccui.RichElementImage:new(), 'x')",
  };
  for (const char* call : calls) {
    // Every receiver is of a different class from the one the method expects. Each call must
    // return nil and print an invalid 'self' line from a kite ui wrapper.
    const std::string text = logged(std::string("assert(") + call + " == nil)");
    EXPECT_NE(text.find("invalid 'self' in function 'lua_kite_ui_"), std::string::npos)
        << call << "\n"
        << text;
  }
  // Rich text indices are checked by the widget.
  std::string indices = logged(
      "local rich = ccui.RichText:create(); rich:removeElement(0);"
      "rich:insertElement(ccui.RichElement:new(), 1)");
  // removeElement(0) on an empty RichText and insertElement at index 1 are both refused, and each
  // message states the list length of 0.
  EXPECT_NE(indices.find("no element removed at index 0 of a list of 0 elements"),
            std::string::npos)
      << indices;
  EXPECT_NE(indices.find("no element inserted at index 1 of a list of 0 elements"),
            std::string::npos)
      << indices;
  // A nil item passes the conversion quietly and reaches the list, which refuses it.
  const std::string text = logged(
      "local list = ccui.ListView:create(); list:pushBackCustomItem(nil);"
      "assert(#list:getItems() == 0)");
  // The whole output is compared, so converting nil must print nothing and the list must print
  // exactly this one line.
  EXPECT_EQ(text, "kite: ListView: a null item is not added\n");
}

TEST_F(UiBindingsTest, ANilTitleNodeIsLoggedByTheButtonWrapper) {
  // The wrapper's own check reports the nil title node. The expected text shows the
  // file-and-function line followed directly by the Invalid Native Object line.
  std::string text = logged("ccui.Button:create():setTilteNode(nil)");
  EXPECT_NE(text.find("lua: ERROR: File lua_ccui_auto: Line: "), std::string::npos) << text;
  EXPECT_NE(text.find(", Function: lua_kite_ui_Button_setTilteNode\nkite: Invalid Native Object"),
            std::string::npos)
      << text;
  // A number is not a nil object, so it must not produce that message; nothing else in the output
  // is checked.
  text = logged("ccui.Button:create():setTilteNode(5)");
  EXPECT_EQ(text.find("Invalid Native Object"), std::string::npos) << text;
}

TEST_F(UiBindingsTest, AnObjectWhoseNativeSideIsGoneAnswersNothing) {
  // orphan is a global, so the Lua handle outlives this chunk and the ticks that follow.
  ASSERT_EQ(runCode("orphan = ccui.Widget:create()"), "");
  // After two ticks the test expects the native widget behind orphan to be gone. The Lua handle
  // remains, but a call through it must return nil and print invalid 'self'.
  tick();
  tick();
  const std::string text = logged("assert(orphan:getName() == nil)");
  EXPECT_NE(text.find("invalid 'self'"), std::string::npos) << text;
}

}  // namespace
