// The game's edit box typed into through the surface view: its layout, the Lua events, the
// text it takes over from the hidden box, masking, the placeholder and bad text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/scripting/LuaGameCore.h"
#include "game/widgets/TREditBox.h"
#include "kite/2d/labels/LabelTTF.h"
#include "kite/platform/GLView.h"
#include "kite/platform/linux/CCEAGLView.h"
#include "kite/scripting/lua/LuaStack.h"
#include "kite/scripting/lua/tolua_fix.h"
#include "ui/UiFixture.h"

namespace {

using kite::Point;
using kite::Size;

class TREditBoxTest : public test::UiSceneTest {
 protected:
  static constexpr int kEnterKey = 257;

  void SetUp() override {
    UiSceneTest::SetUp();
    if (IsSkipped()) return;
    _lua = LuaHandler::getLuaStack()->getLuaState();
    ASSERT_EQ(luaL_dostring(_lua, R"(
      editEvents = {}
      editHandler = function(tag, event)
        editEvents[#editEvents + 1] = tag .. ':' .. event
      end)"),
              0);
  }

  // A 200 × 40 box made by the script, centred on the 80 × 80 window, so that a tap anywhere
  // lands on it.
  TREditBox* showBox(const std::string& background = "") {
    register_all_TavrinCoreLua(_lua);
    const std::string code =
        "editBox = TREditBox:create({width = 200, height = 40}, '" + background + "', false)";
    EXPECT_EQ(luaL_dostring(_lua, code.c_str()), 0);
    lua_getglobal(_lua, "editBox");
    auto* box = static_cast<TREditBox*>(tolua_tousertype(_lua, -1, nullptr));
    lua_settop(_lua, 0);
    box->setPosition(Point(40, 40));
    box->setTag(7);
    runWithRoot(box);
    return box;
  }
  void listen() {
    ASSERT_EQ(luaL_dostring(_lua, "editBox:registerLuaEventCallback(editHandler)"), 0);
  }
  std::vector<std::string> takeEvents() {
    std::vector<std::string> seen;
    lua_getglobal(_lua, "editEvents");
    for (int i = 1; i <= int(lua_objlen(_lua, -1)); ++i) {
      lua_rawgeti(_lua, -1, i);
      seen.push_back(lua_tostring(_lua, -1));
      lua_pop(_lua, 1);
    }
    lua_settop(_lua, 0);
    luaL_dostring(_lua, "editEvents = {}");
    return seen;
  }
  void tapBox() {
    touchBegin(40, 40);
    touchEnd(40, 40);
  }
  void type(const std::u32string& text) {
    for (char32_t code : text) _view->getEAGLView()->onCharacter(uint32_t(code));
  }
  void pressEnter() {
    _view->getEAGLView()->onKey(kEnterKey, 1, 0);
    _view->getEAGLView()->onKey(kEnterKey, 0, 0);
  }

  lua_State* _lua = nullptr;
};

TEST_F(TREditBoxTest, LayoutOfTheLabelsAndTheHiddenBox) {
  TREditBox* box = showBox("ext_edit.png");
  EXPECT_EQ(box->getSize(), Size(200, 40));
  EXPECT_EQ(box->getLabel()->getDimensions(), Size(190, 35));
  EXPECT_EQ(box->getPlaceholdLabel()->getDimensions(), Size(190, 35));
  EXPECT_EQ(box->getLabel()->getFontName(), "Arial");
  EXPECT_FLOAT_EQ(box->getLabel()->getFontSize(), 18);
  EXPECT_EQ(box->getLabel()->getVerticalAlignment(), kite::TextVAlignment::CENTER);
  // The labels are centred on the widget.
  EXPECT_EQ(box->getLabel()->getPosition(), Point(100, 20));
  EXPECT_TRUE(box->getPlaceholdLabel()->isVisible());

  kite::extension::EditBox* hidden = box->getNativeEditBox();
  ASSERT_NE(hidden, nullptr);
  EXPECT_FALSE(hidden->isVisible());
  EXPECT_EQ(hidden->getContentSize(), Size(50, 10));
  EXPECT_EQ(hidden->getInputMode(), kite::extension::EditBox::InputMode::SINGLE_LINE);
  // Its bottom edge 4 below the widget's, its x left as it was.
  const float bottom =
      hidden->getPositionY() - hidden->getAnchorPoint().y * hidden->getContentSize().height;
  EXPECT_FLOAT_EQ(bottom, -4);
  EXPECT_FLOAT_EQ(hidden->getPositionX(), 0);

  // A background only for names longer than 2 bytes, centred and sized as the widget.
  ASSERT_NE(box->getBackground(), nullptr);
  EXPECT_EQ(box->getBackground()->getContentSize(), Size(200, 40));
  EXPECT_EQ(box->getBackground()->getPosition(), Point(100, 20));
  TREditBox* plain = TREditBox::create(Size(200, 40), "ab", false);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->getBackground(), nullptr);
}

TEST_F(TREditBoxTest, TypingSendsLuaEventsAndTheTextIsTakenOver) {
  TREditBox* box = showBox();
  listen();
  box->setText("old");
  tapBox();
  // The tap hands the stored text to the hidden box, which now holds the keyboard.
  EXPECT_EQ(std::string(box->getNativeEditBox()->getText()), "old");
  EXPECT_EQ(takeEvents(), std::vector<std::string>{"7:1"});

  type(U"ab\u00e9");
  EXPECT_EQ(takeEvents(), (std::vector<std::string>{"7:2", "7:2", "7:2"}));
  EXPECT_EQ(box->getText(), "oldab\u00e9");
  EXPECT_EQ(box->getLabel()->getString(), "oldab\u00e9");
  EXPECT_FALSE(box->getPlaceholdLabel()->isVisible());

  pressEnter();
  EXPECT_EQ(takeEvents(), std::vector<std::string>{"7:3"});
  EXPECT_EQ(box->getText(), "oldab\u00e9");
  EXPECT_EQ(std::string(box->getNativeEditBox()->getText()), "");

  // The next tap shows the keyboard with the stored text again.
  tapBox();
  EXPECT_EQ(std::string(box->getNativeEditBox()->getText()), "oldab\u00e9");
  pressEnter();
  takeEvents();

  // Editing disabled: taps open nothing. Unregistered: nothing reaches Lua.
  box->setEnableEdit(false);
  tapBox();
  EXPECT_TRUE(takeEvents().empty());
  box->setEnableEdit(true);
  ASSERT_EQ(luaL_dostring(_lua, "editBox:unRegisterLuaEventCallback()"), 0);
  EXPECT_EQ(box->getLuaHandler(), 0);
  tapBox();
  type(U"z");
  pressEnter();
  EXPECT_TRUE(takeEvents().empty());
  EXPECT_EQ(box->getText(), "oldab\u00e9z");
}

TEST_F(TREditBoxTest, PasswordModeMasksEveryShowingOfTheText) {
  TREditBox* box = showBox();
  box->setInputFlag(0);
  EXPECT_EQ(box->getNativeEditBox()->getInputFlag(), kite::extension::EditBox::InputFlag::PASSWORD);
  // Three characters in four bytes.
  box->setText("a\u00e9b");
  EXPECT_EQ(box->getLabel()->getString(), "***");
  EXPECT_EQ(box->getText(), "a\u00e9b");
  // A label set later shows the masked text too, with the stored font settings.
  box->setFontColor(kite::Color3B(255, 0, 0));
  EXPECT_EQ(box->getLabel()->getColor(), kite::Color3B(255, 0, 0));
  kite::LabelTTF* label = kite::LabelTTF::create();
  box->setLabel(label);
  EXPECT_EQ(box->getLabel(), label);
  EXPECT_EQ(label->getString(), "***");
  EXPECT_EQ(label->getColor(), kite::Color3B(255, 255, 255));
  EXPECT_EQ(label->getDimensions(), Size(190, 35));
  EXPECT_EQ(label->getParent(), box);
  // Typed characters are masked as they come.
  tapBox();
  type(U"\u4f60");
  EXPECT_EQ(label->getString(), "****");
  pressEnter();
  EXPECT_EQ(box->getText(), "a\u00e9b\u4f60");

  // Broken UTF-8: every stray or cut byte counts one character, nothing past the text.
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {{"\xE2\x82", "**"}, {"a\xF0\x9F", "***"}, {"\x80\x80\x80", "***"}, {"", ""}};
  for (const auto& c : cases) {
    box->setText(c.text);
    EXPECT_EQ(label->getString(), c.shown) << c.text;
  }
  EXPECT_TRUE(box->getPlaceholdLabel()->isVisible());
}

TEST_F(TREditBoxTest, WithoutALabelTypedTextIsNotStoredButEventsStillGo) {
  TREditBox* box = showBox();
  listen();
  box->setPlaceholderString("name");
  EXPECT_EQ(box->getPlaceholdLabel()->getString(), "name");
  box->setText("x");
  EXPECT_FALSE(box->getPlaceholdLabel()->isVisible());
  box->setText("");
  EXPECT_TRUE(box->getPlaceholdLabel()->isVisible());

  box->setText("kept");
  box->setLabel(nullptr);
  EXPECT_EQ(box->getLabel(), nullptr);
  tapBox();
  type(U"q");
  pressEnter();
  EXPECT_EQ(takeEvents(), (std::vector<std::string>{"7:1", "7:2", "7:3"}));
  EXPECT_EQ(box->getText(), "kept");
  // Setting the label that is already shown keeps it alive.
  kite::LabelTTF* label = kite::LabelTTF::create();
  box->setLabel(label);
  box->setLabel(label);
  EXPECT_EQ(label->getParent(), box);
  EXPECT_EQ(label->getString(), "kept");
  drawFrame();
}

}  // namespace
