// The rich-text label's touch overlay under touches injected through the GL view, with C++
// handlers and with Lua listeners registered by a script.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "LuaBindingsFixture.h"
#include "game/dfont/FontUtils.h"
#include "game/richtext/CCHTMLLabel.h"
#include "game/richtext/REleMedia.h"
#include "game/scripting/LuaGameCore.h"
#include "kite/2d/Scene.h"
#include "kite/base/EventDispatcher.h"
#include "kite/base/EventListenerTouch.h"
#include "kite/platform/FileUtils.h"
#include "kite/scripting/lua/LuaStack.h"
#include "support/SourcePath.h"

namespace {

using namespace kite::extension;

// Records what the overlay reports; `onClickDo` runs inside the click.
class RecordingRichHandler : public IRichEventHandler {
 public:
  explicit RecordingRichHandler(std::vector<std::string>* log) : _log(log) {}
  void onClick(IRichNode*, IRichElement* element, int id) override {
    auto* touchable = dynamic_cast<REleHTMLTouchable*>(element);
    _log->push_back("click " + std::to_string(id) + " " + (touchable ? touchable->getName() : "?"));
    if (onClickDo) onClickDo();
  }
  void onMoved(IRichNode*, IRichElement* element, int, const kite::Point&,
               const kite::Point&) override {
    auto* touchable = dynamic_cast<REleHTMLTouchable*>(element);
    _log->push_back("moved " + (touchable ? touchable->getName() : std::string("?")));
  }
  std::function<void()> onClickDo;

 private:
  std::vector<std::string>* _log;
};

class RichLabelTouchTest : public test::LuaBindingsFixture {
 protected:
  static constexpr int kSize = 160;
  RichLabelTouchTest() : LuaBindingsFixture(kSize) {}

  void SetUp() override {
    LuaBindingsFixture::SetUp();
    if (IsSkipped()) return;
    kite::FileUtils::getInstance()->setSearchPaths({test::sourcePath("tests/fixtures/richtext/")});
    register_all_TavrinCoreLua(L);
    _scene = kite::Scene::create();
    // Touches nobody claims reach this listener, after every node's.
    auto* fallback = kite::EventListenerTouchOneByOne::create();
    fallback->onTouchBegan = [this](kite::Touch*, kite::Event*) {
      ++_unclaimed;
      return false;
    };
    _director->getEventDispatcher()->addEventListenerWithFixedPriority(fallback, 1);
  }
  void TearDown() override {
    if (!IsSkipped())
      _director->getEventDispatcher()->removeEventListenersForType(
          kite::EventListener::Type::TOUCH_ONE_BY_ONE);
    LuaBindingsFixture::TearDown();
  }

  CCHTMLLabel* showLabel(const char* markup) {
    CCHTMLLabel* label = CCHTMLLabel::createWithString(markup, kite::Size(150, 0));
    label->setPosition(10, 10);
    _scene->addChild(label);
    if (!_director->getRunningScene()) runScene(_scene);
    tick();  // drawn once: touch areas exist
    return label;
  }

  // A point of the touchable named `name` in GL coordinates (its box's centre).
  static kite::Point centreOf(CCHTMLLabel* label, const std::string& name) {
    CCHTMLNode* node = label->getRichNode();
    for (REleHTMLTouchable* touchable : node->getOverlay()->getTouchables()) {
      if (touchable->getName() != name || touchable->getTouchRects().empty()) continue;
      const RRect r = touchable->getTouchRects().front();
      const RPos offset = touchable->getGlobalPosition();
      const RPos local = touchable->getLocalPosition();
      const kite::Point p(float(offset.x - local.x + r.pos.x) + r.size.w / 2.0f,
                          float(offset.y - local.y + r.pos.y) - r.size.h / 2.0f);
      return node->convertToWorldSpace(p);
    }
    ADD_FAILURE() << "no touchable " << name;
    return kite::Point(-100, -100);
  }

  // Fingers in GL points; the view counts y from its top edge.
  void touch(void (kite::GLView::*phase)(int, intptr_t[], float[], float[]), kite::Point p) {
    intptr_t ids[1] = {1};
    float xs[1] = {p.x};
    float ys[1] = {kSize - p.y};
    (_view->*phase)(1, ids, xs, ys);
  }
  void tap(kite::Point down, kite::Point up) {
    touch(&kite::GLView::handleTouchesBegin, down);
    touch(&kite::GLView::handleTouchesMove, up);
    touch(&kite::GLView::handleTouchesEnd, up);
  }

  kite::Scene* _scene = nullptr;
  int _unclaimed = 0;
};

const char* const kTwoButtons =
    "<button name=\"b1\" value=\"v1\" id=\"5\"><img src=\"quad.png\"/></button>"
    "<a name=\"a2\" href=\"h\" id=\"6\"><img src=\"quad.png\"/></a>";

TEST_F(RichLabelTouchTest, ClickNeedsBeginAndEndOnOneTouchable) {
  CCHTMLLabel* label = showLabel(kTwoButtons);
  CCRichOverlay* overlay = label->getRichNode()->getOverlay();
  const kite::Point b1 = centreOf(label, "b1"), a2 = centreOf(label, "a2");

  // No handler: still claimed, nothing called.
  tap(b1, b1);
  EXPECT_EQ(_unclaimed, 0);

  std::vector<std::string> log;
  overlay->addEventHandler(1, new RecordingRichHandler(&log));
  tap(b1, b1);
  EXPECT_EQ(log, (std::vector<std::string>{"moved b1", "click 5 b1"}));
  log.clear();
  // Ends on the other touchable: moves, no click.
  tap(b1, a2);
  EXPECT_EQ(log, (std::vector<std::string>{"moved b1"}));
  log.clear();
  // Outside the content: not claimed.
  tap(kite::Point(150, 150), kite::Point(150, 150));
  EXPECT_EQ(_unclaimed, 1);
  EXPECT_TRUE(log.empty());
  // A cancelled touch forgets its target.
  touch(&kite::GLView::handleTouchesBegin, a2);
  touch(&kite::GLView::handleTouchesCancel, a2);
  EXPECT_EQ(overlay->getTouchTarget(), nullptr);
  EXPECT_TRUE(log.empty());
  // A key already taken keeps its handler.
  std::vector<std::string> other;
  overlay->addEventHandler(1, new RecordingRichHandler(&other));
  tap(a2, a2);
  EXPECT_EQ(log, (std::vector<std::string>{"moved a2", "click 6 a2"}));
  EXPECT_TRUE(other.empty());
}

TEST_F(RichLabelTouchTest, OverlappingTouchablesTheFirstRegisteredWins) {
  CCHTMLLabel* label =
      showLabel("<button name=\"outer\"><a name=\"inner\"><img src=\"quad.png\"/></a></button>");
  std::vector<std::string> log;
  label->getRichNode()->getOverlay()->addEventHandler(1, new RecordingRichHandler(&log));
  const kite::Point p = centreOf(label, "inner");
  touch(&kite::GLView::handleTouchesBegin, p);
  touch(&kite::GLView::handleTouchesEnd, p);
  EXPECT_EQ(log, (std::vector<std::string>{"click 0 outer"}));
}

TEST_F(RichLabelTouchTest, HandlersThatChangeTheLabel) {
  CCHTMLLabel* label = showLabel(kTwoButtons);
  CCRichOverlay* overlay = label->getRichNode()->getOverlay();
  std::vector<std::string> log;
  auto* first = new RecordingRichHandler(&log);
  auto* second = new RecordingRichHandler(&log);
  overlay->addEventHandler(1, first);
  overlay->addEventHandler(2, second);
  // The first relays the label out: the click stops there, the old elements are gone.
  first->onClickDo = [&] {
    first->onClickDo = nullptr;
    label->setString("<button name=\"fresh\"><img src=\"quad.png\"/></button>");
  };
  const kite::Point b1 = centreOf(label, "b1");
  touch(&kite::GLView::handleTouchesBegin, b1);
  touch(&kite::GLView::handleTouchesEnd, b1);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "click 5 b1");
  EXPECT_EQ(overlay->getTouchTarget(), nullptr);
  tick();
  log.clear();
  const kite::Point fresh = centreOf(label, "fresh");
  touch(&kite::GLView::handleTouchesBegin, fresh);
  touch(&kite::GLView::handleTouchesEnd, fresh);
  EXPECT_EQ(log, (std::vector<std::string>{"click 0 fresh", "click 0 fresh"}));

  // A handler that removes itself and the other one, then the label from the scene.
  log.clear();
  first->onClickDo = [&] {
    overlay->removeEventHandler(1);
    overlay->removeEventHandler(2);
    label->removeFromParent();
  };
  touch(&kite::GLView::handleTouchesBegin, fresh);
  touch(&kite::GLView::handleTouchesEnd, fresh);
  EXPECT_EQ(log, (std::vector<std::string>{"click 0 fresh"}));
  EXPECT_TRUE(overlay->getEventHandlers().empty());
  tick();
}

TEST_F(RichLabelTouchTest, LuaListeners) {
  // The script makes the label, shows it and registers its listeners.
  EXPECT_EQ(runScript("html_label_touch.lua"), "");
  for (int frame = 0; frame < 3; ++frame) tick();
  ASSERT_TRUE(_director->getRunningScene());
  lua_getglobal(L, "label");
  auto* label =
      static_cast<CCHTMLLabel*>(static_cast<kite::Ref*>(tolua_tousertype(L, -1, nullptr)));
  lua_pop(L, 1);
  ASSERT_TRUE(label);
  const kite::Point buy = centreOf(label, "buy");
  const kite::Point home = centreOf(label, "home");
  tap(buy, buy);
  tap(home, buy);
  EXPECT_EQ(runCode("checkAfterTaps()"), "");
  // The script removed its click listener by its function: clicks no longer arrive.
  tap(buy, buy);
  EXPECT_EQ(runCode("checkAfterRemoval()"), "");
  // A click handler that sets the text during the click.
  EXPECT_EQ(runCode("relayoutOnClick()"), "");
  tick();
  const kite::Point again = centreOf(label, "buy");
  tap(again, again);
  tick();
  EXPECT_EQ(runCode("checkRelayout()"), "");
  // The handler removed itself: another click reaches nothing.
  const kite::Point third = centreOf(label, "buy");
  tap(third, third);
  EXPECT_EQ(runCode("checkRelayout()"), "");
}

}  // namespace
