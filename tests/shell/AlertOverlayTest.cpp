// Alerts drawn over a running scene in a small headless window (320 × 480 pixels showing the
// game's 640 × 960 design area), answered through the GL view's touch entry points and
// keyboard events, with a scene under them that counts whatever reaches it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "kite/2d/LayerColor.h"
#include "kite/2d/Scene.h"
#include "kite/2d/actions/ActionTransform.h"
#include "kite/2d/labels/Label.h"
#include "kite/base/Director.h"
#include "kite/base/EventDispatcher.h"
#include "kite/base/EventKeyboard.h"
#include "kite/base/EventListenerKeyboard.h"
#include "kite/base/EventListenerTouch.h"
#include "kite/base/Scheduler.h"
#include "kite/base/StringUtils.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/GLView.h"
#include "shell/AlertOverlay.h"
#include "shell/AlertPanel.h"
#include "shell/ShellAlert.h"
#include "support/CapturedStdout.h"
#include "support/GoldenImage.h"
#include "support/HeadlessDirector.h"
#include "support/HeadlessSceneTest.h"

namespace {

using Key = kite::EventKeyboard::KeyCode;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;

// The 640-point design width shown on a 320-pixel window gives 0.5; tap and darkPixelsIn multiply
// design points by it to get view pixels.
constexpr float kViewScale = 0.5f;  // view pixels per design point

// The lines of captured output that start with `prefix`.
std::vector<std::string> linesStartingWith(const std::string& output, const std::string& prefix) {
  // getline splits on '\n', so a last line without a newline is still checked.
  std::vector<std::string> found;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(prefix)) found.push_back(line);
  }
  return found;
}

// `text` repeated up to `codePoints` characters.
std::string repeatedTo(const std::u32string& text, size_t codePoints) {
  // Cycles through text's code points and appends each one's UTF-8 bytes, using the byte count
  // cc_utf8_encode_char returns; for example, U"ab" to 5 code points gives "ababa".
  std::string utf8;
  for (size_t i = 0; i < codePoints; ++i) {
    const char32_t c = text[i % text.size()];
    char bytes[6];
    utf8.append(bytes, size_t(kite::cc_utf8_encode_char(c, bytes)));
  }
  return utf8;
}

// Hears every answer, as (alert tag, button index).
class AnswerRecorder : public AlertViewDelegate {
 public:
  // heard is updated before then runs, so then can show another alert from inside the answer and
  // the order of answers stays recorded.
  void alertViewClickedButtonAtIndex(const AlertView& alertView, int buttonIndex) override {
    heard.emplace_back(alertView.tag, buttonIndex);
    if (then) then(alertView, buttonIndex);
  }
  std::vector<std::pair<int, int>> heard;
  std::function<void(const AlertView&, int)> then;
};

class AlertOverlayTest : public test::HeadlessSceneTest {
 protected:
  AlertOverlayTest() : HeadlessSceneTest(320, 480) {}

  // The window is 320 × 480 pixels; FIXED_WIDTH maps the 640-point design width onto it. When no
  // surface can be made the test is skipped, and TearDown then does nothing.
  void SetUp() override {
    _director = kite::Director::getInstance();
    _view = test::startHeadlessDirector("alerts", 320, 480);
    if (!_view) GTEST_SKIP() << "no headless OpenGL ES 2.0 surface on this machine";
    _view->setDesignResolutionSize(640, 960, kite::ResolutionPolicy::FIXED_WIDTH);
    buildScene();
  }

  // Fingers still down are lifted and the per-frame callback keyed on this fixture is removed
  // before the director ends.
  void TearDown() override {
    if (!_view) return;
    liftFingers();
    _director->getScheduler()->unscheduleUpdate(this);
    endDirector();
  }

  // A scene in four colours, with listeners that count every touch and key reaching it, a
  // function scheduled every frame and a node moving by an action.
  void buildScene() {
    // Four 320 × 480 quarters placed by i % 2 and i / 2 at (0,0), (320,0), (0,480) and (320,480)
    // cover the whole 640 × 960 design area.
    kite::Node* root = kite::Node::create();
    const kite::Color4B colours[4] = {
        {200, 40, 40, 255}, {40, 160, 60, 255}, {40, 80, 200, 255}, {230, 200, 40, 255}};
    for (int i = 0; i < 4; ++i) {
      kite::LayerColor* quarter = kite::LayerColor::create(colours[i], 320, 480);
      quarter->setPosition(kite::Point(320.0f * float(i % 2), 480.0f * float(i / 2)));
      root->addChild(quarter);
    }
    _mover = kite::LayerColor::create(kite::Color4B(255, 255, 255, 255), 40, 40);
    // A move lasting 100 seconds keeps _mover moving for the whole test, so a test can check that
    // the game still advances under an alert.
    _mover->runAction(kite::MoveBy::create(100, kite::Point(1000, 0)));
    root->addChild(_mover);

    // A tap that reaches the scene adds 3 to _sceneTouches: began and ended from the one-by-one
    // listener, and began from the all-at-once listener.
    auto* touches = kite::EventListenerTouchOneByOne::create();
    touches->onTouchBegan = [this](kite::Touch*, kite::Event*) {
      ++_sceneTouches;
      return true;
    };
    touches->onTouchEnded = [this](kite::Touch*, kite::Event*) { ++_sceneTouches; };
    _director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(touches, root);
    auto* allTouches = kite::EventListenerTouchAllAtOnce::create();
    allTouches->onTouchesBegan = [this](const std::vector<kite::Touch*>& t, kite::Event*) {
      _sceneTouches += int(t.size());
    };
    _director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(allTouches, root);
    auto* keys = kite::EventListenerKeyboard::create();
    keys->onKeyPressed = [this](Key, kite::Event*) { ++_sceneKeys; };
    keys->onKeyReleased = [this](Key, kite::Event*) { ++_sceneKeys; };
    _director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, root);
    // Keyed on the fixture itself; _scheduledRuns shows that per-frame work keeps running while an
    // alert is shown.
    _director->getScheduler()->schedulePerFrame([this](float) { ++_scheduledRuns; }, this, 0,
                                                false);
    runWithRoot(root);
  }

  // An alert with one cancel button, the given other buttons, a fixed title and message, and the
  // given tag and delegate.
  static AlertView alert(int tag, std::vector<std::string> others, AnswerRecorder* delegate,
                         std::string cancel = "退出") {
    AlertView view;
    view.title = "提示";
    view.message = "初始化SDK失败，网络连接超时，请检查网络后重试";
    view.cancelButtonTitle = std::move(cancel);
    view.otherButtonTitles = std::move(others);
    view.tag = tag;
    view.delegate = delegate;
    return view;
  }

  // A note has no buttons and no delegate, and a title of its own, which the log lines show apart
  // from alerts.
  static AlertView note(std::string message) {
    AlertView view;
    view.title = "提示:";
    view.message = std::move(message);
    return view;
  }

  // Ticks until no alert is shown, at most `frames` frames.
  void tickUntilNoneShown(int frames = 200) {
    // Stops as soon as no panel is shown, so the cost is one tick per frame the alert stays.
    for (int i = 0; i < frames && panel(); ++i) tick();
  }

  // Pixels of the last frame darker than the panel inside a node's box, the text drawn there.
  static int darkPixelsIn(const test::RgbaImage& frame, const kite::Node* node) {
    // The node's box is converted to world points, then to pixels with kViewScale; rows are
    // flipped, since image rows count from the top, and the ranges are clamped to the image. A
    // pixel counts as dark when its first channel is below 160.
    const kite::Rect box = node->getBoundingBox();
    const kite::Point low = node->getParent()->convertToWorldSpace(box.origin);
    const kite::Point high = node->getParent()->convertToWorldSpace(
        box.origin + kite::Point(box.size.width, box.size.height));
    int dark = 0;
    for (int y = std::max(0, int(frame.height - high.y * kViewScale));
         y < std::min(frame.height, int(frame.height - low.y * kViewScale)); ++y) {
      for (int x = std::max(0, int(low.x * kViewScale));
           x < std::min(frame.width, int(high.x * kViewScale)); ++x) {
        if (frame.at(x, y)[0] < 160) ++dark;
      }
    }
    return dark;
  }

  // The panel shown lies inside a visible area of width × height design points.
  static void expectPanelInside(float width, float height) {
    // Compares the shown panel's bounding box with the range from 0 to width and 0 to height, in
    // design points.
    const kite::Rect box = panel()->getBoundingBox();
    EXPECT_GE(box.getMinX(), 0);
    EXPECT_LE(box.getMaxX(), width);
    EXPECT_GE(box.getMinY(), 0);
    EXPECT_LE(box.getMaxY(), height);
  }

  static AlertOverlay* overlay() { return AlertOverlay::shared(); }
  static AlertPanel* panel() { return overlay()->shownPanel(); }

  // The centre of a button of the panel shown, in design points.
  static kite::Point buttonCentre(int index) {
    // With no panel it records a failure and returns the origin, so the test goes on and fails on
    // its own checks instead of using a null panel.
    if (!panel()) {
      ADD_FAILURE() << "no alert is shown";
      return kite::Point(0, 0);
    }
    // Buttons are found by tag, kButtonTagBase plus their index; the centre of the box, in panel
    // coordinates, is converted to world points.
    const kite::Rect box =
        panel()->getChildByTag(AlertPanel::kButtonTagBase + index)->getBoundingBox();
    return panel()->convertToWorldSpace(
        kite::Point((box.getMinX() + box.getMaxX()) / 2, (box.getMinY() + box.getMaxY()) / 2));
  }

  // A finger down and up at a design point.
  void tap(const kite::Point& point) {
    // Design points become view pixels through kViewScale, since the touch entry points take
    // pixels.
    touchBegin(point.x * kViewScale, point.y * kViewScale);
    touchEnd(point.x * kViewScale, point.y * kViewScale);
  }
  void key(Key code) {
    // A press and then a release, sent straight to the event dispatcher as the platform would.
    for (bool pressed : {true, false}) {
      kite::EventKeyboard event(code, pressed);
      _director->getEventDispatcher()->dispatchEvent(&event);
    }
  }

  kite::LayerColor* _mover = nullptr;
  int _sceneTouches = 0;
  int _sceneKeys = 0;
  int _scheduledRuns = 0;
};

// The mover is stopped and reset so the frame does not depend on how far it has moved; the frame
// must match the stored image within a tolerance of 3.
TEST_F(AlertOverlayTest, TheAlertIsDrawnOverTheDimmedGameAndFitsTheSmallestWindow) {
  shell::showAlert(alert(1, {"重试"}, nullptr));
  ASSERT_NE(panel(), nullptr);
  expectPanelInside(640, 960);
  _mover->stopAllActions();
  _mover->setPosition(kite::Point(0, 0));
  EXPECT_TRUE(test::matchesGolden(drawFrame(), "shell_alert_small_window", 3));
}

TEST_F(AlertOverlayTest, ALongMessageIsCutToReadableLinesEndingWithAnEllipsis) {
  struct Case {
    const char* what;
    std::string message;
  };
  // Each case is far longer than the panel can show: many Latin words, many Chinese characters and
  // thousands of short lines.
  const Case cases[] = {
      {"3,000 Latin characters",
       repeatedTo(U"The quick brown fox jumps over the lazy dog. ", 3000)},
      {"8,000 Chinese characters",
       repeatedTo(U"初始化失败，网络连接超时，请检查网络后重试。", 8000)},
      {"6,000 short lines", repeatedTo(U"第一行\n", 6000 * 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::CapturedStdout captured;
    AlertView longOne = alert(2, {"重试"}, nullptr);
    longOne.message = c.message;
    shell::showAlert(longOne);
    ASSERT_NE(panel(), nullptr);
    const auto* message =
        static_cast<const kite::Label*>(panel()->getChildByTag(AlertPanel::kMessageTag));
    const kite::Node* title = panel()->getChildByTag(AlertPanel::kTitleTag);
    ASSERT_NE(message, nullptr);
    ASSERT_NE(title, nullptr);
    // At the normal size, a prefix of the message that ends with the ellipsis, in many lines
    // of a panel inside the screen.
    EXPECT_EQ(message->getScale(), 1.0f);
    const std::string shown = message->getString();
    ASSERT_THAT(shown, EndsWith("…"));
    // Without its ellipsis, the text shown must be a prefix of the message.
    EXPECT_TRUE(c.message.starts_with(shown.substr(0, shown.size() - std::string("…").size())));
    // At least ten lines of 28 points each.
    EXPECT_GE(message->getContentSize().height, 10 * 28);
    expectPanelInside(640, 960);
    EXPECT_GE(message->getBoundingBox().getMinY(), 88);  // above the buttons
    // Title and message are drawn.
    const test::RgbaImage frame = drawFrame();
    EXPECT_GT(darkPixelsIn(frame, title), 50);
    EXPECT_GT(darkPixelsIn(frame, message), 1000);
    // Answering closes the panel so the next case shows a new one, and writes the log line checked
    // below.
    overlay()->answer(0);
    // The log line keeps the whole message up to its bound.
    const std::vector<std::string> logged = linesStartingWith(captured.take(), "kite: alert: ");
    ASSERT_EQ(logged.size(), 1u);
    // A message up to kLoggedMessageBytes is logged whole; a longer one is logged with a marker
    // giving its full size in bytes.
    if (c.message.size() <= shell::kLoggedMessageBytes) {
      EXPECT_THAT(logged[0], HasSubstr(c.message));
    } else {
      EXPECT_THAT(logged[0], HasSubstr("...(" + std::to_string(c.message.size()) + " bytes)"));
    }
  }

  // A long title is cut to two lines, and leaves the message its room.
  AlertView longTitle = alert(3, {"重试"}, nullptr);
  longTitle.title = repeatedTo(U"网络连接超时，", 500);
  shell::showAlert(longTitle);
  ASSERT_NE(panel(), nullptr);
  const auto* title =
      static_cast<const kite::Label*>(panel()->getChildByTag(AlertPanel::kTitleTag));
  EXPECT_THAT(title->getString(), EndsWith("…"));
  // Two lines of a 34-point font at 1.5 line height give at most 102 points.
  EXPECT_LE(title->getContentSize().height, 2 * 34 * 1.5);
  EXPECT_EQ(
      static_cast<const kite::Label*>(panel()->getChildByTag(AlertPanel::kMessageTag))->getString(),
      longTitle.message);
  expectPanelInside(640, 960);
}

// However tall the visible area, a message shows at most 16 lines: on a screen with room
// for twice as many, 40 short lines are cut to 16, the last ending with the ellipsis.
TEST_F(AlertOverlayTest, AMessageShowsAtMostSixteenLinesOnAScreenWithRoomForMore) {
  // EXACT_FIT at 640 × 1600 gives a visible area twice the usual height.
  _view->setDesignResolutionSize(640, 1600, kite::ResolutionPolicy::EXACT_FIT);
  std::string lines;
  for (int i = 1; i <= 40; ++i) lines += "第" + std::to_string(i) + "行\n";
  shell::showAlert(note(lines));
  ASSERT_NE(panel(), nullptr);
  const auto* message =
      static_cast<const kite::Label*>(panel()->getChildByTag(AlertPanel::kMessageTag));
  ASSERT_NE(message, nullptr);
  const std::string shown = message->getString();
  // Fifteen newlines mean sixteen lines.
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 15) << shown;
  EXPECT_THAT(shown, ::testing::StartsWith("第1行\n第2行\n"));
  EXPECT_THAT(shown, EndsWith("…"));
  expectPanelInside(640, 1600);
}

TEST_F(AlertOverlayTest, AVisibleAreaNarrowerThanThePanelsMarginsGetsAPanelScaledToFit) {
  _view->setDesignResolutionSize(100, 100, kite::ResolutionPolicy::EXACT_FIT);
  shell::showAlert(alert(1, {"重试"}, nullptr));
  ASSERT_NE(panel(), nullptr);
  expectPanelInside(100, 100);
  // The message is laid out in the panel's width: a line of it, cut.
  const auto* message =
      static_cast<const kite::Label*>(panel()->getChildByTag(AlertPanel::kMessageTag));
  ASSERT_NE(message, nullptr);
  EXPECT_GT(message->getContentSize().height, 0);
  EXPECT_LE(message->getContentSize().width, panel()->getContentSize().width);
  EXPECT_THAT(message->getString(), ::testing::StartsWith("初始化"));
  EXPECT_THAT(message->getString(), EndsWith("…"));
  // buttonAt gives the index of the button under a point; the centre of button 1 must still hit
  // button 1 in the scaled panel.
  EXPECT_EQ(panel()->buttonAt(buttonCentre(1)), 1);
}

TEST_F(AlertOverlayTest, WaitingAlertsAreBoundedAndANewNoteReplacesTheWaitingOne) {
  test::CapturedStdout captured;
  // A script copying in a loop: the first note shows, the last one waits behind it.
  for (int i = 0; i < 20000; ++i) shell::showAlert(note("已复制 " + std::to_string(i)));
  EXPECT_EQ(overlay()->waitingCount(), 1u);
  // A note without buttons stays 120 frames, as checked in a later test; after 121 ticks the last
  // note waiting has taken the first one's place.
  for (int i = 0; i < 121; ++i) tick();
  ASSERT_NE(panel(), nullptr);
  EXPECT_EQ(
      static_cast<const kite::Label*>(panel()->getChildByTag(AlertPanel::kMessageTag))->getString(),
      "已复制 19999");
  tickUntilNoneShown();
  EXPECT_EQ(panel(), nullptr);

  // One shown, the bound waiting, the rest dropped with a line each.
  AnswerRecorder delegate;
  // kept is the alert shown plus the full queue; the three after them are dropped.
  const int kept = 1 + int(shell::kMaxWaitingAlerts);
  const int dropped = 3;
  for (int tag = 0; tag < kept + dropped; ++tag) {
    AlertView view = alert(tag, {"重试"}, &delegate);
    view.message = "第" + std::to_string(tag) + "个";
    shell::showAlert(view);
  }
  // A note that comes while the queue is full waits nowhere either.
  shell::showAlert(note("已复制"));
  EXPECT_EQ(overlay()->waitingCount(), shell::kMaxWaitingAlerts);
  const std::vector<std::string> lines =
      linesStartingWith(captured.take(), "kite: alert dropped: ");
  // One dropped line for each extra alert and one for the note that came when the queue was full.
  ASSERT_EQ(lines.size(), size_t(dropped + 1));
  for (int i = 0; i < dropped; ++i) {
    EXPECT_THAT(lines[size_t(i)], HasSubstr("提示 | 第" + std::to_string(kept + i) + "个;"));
  }
  EXPECT_THAT(lines.back(), HasSubstr("提示: | 已复制;"));

  // What is left is answered in the order it came; then touches reach the game again.
  for (int i = 0; i < kept && panel(); ++i) tap(buttonCentre(1));
  ASSERT_EQ(delegate.heard.size(), size_t(kept));
  for (int tag = 0; tag < kept; ++tag) EXPECT_EQ(delegate.heard[size_t(tag)].first, tag);
  EXPECT_EQ(panel(), nullptr);
  EXPECT_EQ(_sceneTouches, 0);
  tap(kite::Point(100, 100));
  // One tap that reaches the scene adds 3: began and ended one by one, and began all at once.
  EXPECT_EQ(_sceneTouches, 3);
}

TEST_F(AlertOverlayTest, EachAlertIsOneLogLineWhateverItsTextsHold) {
  std::string manyLines;
  // A message of 100,000 lines goes over the logged-message bound, so its closed line ends with
  // the byte-count marker.
  for (int i = 0; i < 100000; ++i) manyLines += "第" + std::to_string(i) + "行\n";
  test::CapturedStdout captured;
  for (const std::string& message :
       {manyLines, std::string("x\nkite: forged | line"), std::string("a\\10b\tc")}) {
    shell::showAlert(note(message));
    tickUntilNoneShown();
  }
  AlertView view = alert(1, {"重\n试"}, nullptr, "退\r出");
  view.title = "提\n示";
  shell::showAlert(view);
  // Index 1 is the other button, whose title is the one logged in the answered line.
  overlay()->answer(1);
  const std::string out = captured.take();
  EXPECT_TRUE(linesStartingWith(out, "kite: forged").empty()) << out.substr(0, 2000);
  EXPECT_TRUE(linesStartingWith(out, "第").empty());
  // Newline is written as \10, carriage return as \13 and tab as \9, and a backslash is doubled,
  // so text inside a message can never start a log line of its own.
  EXPECT_THAT(linesStartingWith(out, "kite: alert: "),
              ElementsAre(HasSubstr("提示: | 第0行\\10第1行\\10"),
                          "kite: alert: 提示: | x\\10kite: forged | line | ",
                          "kite: alert: 提示: | a\\\\10b\\9c | ",
                          "kite: alert: 提\\10示 | " + view.message + " | 退\\13出 / 重\\10试"));
  EXPECT_THAT(
      linesStartingWith(out, "kite: alert closed: "),
      ElementsAre(EndsWith(" bytes)"), "kite: alert closed: 提示: | x\\10kite: forged | line",
                  "kite: alert closed: 提示: | a\\\\10b\\9c"));
  EXPECT_THAT(linesStartingWith(out, "kite: alert answered: "),
              ElementsAre("kite: alert answered: 提\\10示 | 重\\10试"));
}

TEST_F(AlertOverlayTest, EachWayOfAnsweringGivesItsButtonOnceAndNothingReachesTheScene) {
  struct Case {
    const char* what;
    std::vector<std::string> others;
    std::string cancel;
    std::function<void()> answer;
    std::vector<int> heard;  // the indexes the delegate hears
  };
  // Enter gives the other button (1) and Escape the cancel button (0); Escape with an empty cancel
  // title, a finger that leaves or changes button, and a release whose press came before the alert
  // answer nothing.
  const Case cases[] = {
      {"tap on the cancel button", {"重试"}, "退出", [this] { tap(buttonCentre(0)); }, {0}},
      {"tap on the other button", {"重试"}, "退出", [this] { tap(buttonCentre(1)); }, {1}},
      {"tap on the third of three", {"一", "二"}, "取消", [this] { tap(buttonCentre(2)); }, {2}},
      {"Enter", {"重试"}, "退出", [this] { key(Key::KEY_ENTER); }, {1}},
      {"Escape", {"重试"}, "退出", [this] { key(Key::KEY_ESCAPE); }, {0}},
      {"Escape without a cancel button", {"好"}, "", [this] { key(Key::KEY_ESCAPE); }, {}},
      {"a finger that leaves the button before it lifts",
       {"重试"},
       "退出",
       [this] {
         const kite::Point on = buttonCentre(1);
         touchBegin(on.x * kViewScale, on.y * kViewScale);
         touchMove(on.x * kViewScale, 10);
         touchEnd(on.x * kViewScale, 10);
       },
       {}},
      {"a finger that slides from one button onto the other",
       {"重试"},
       "退出",
       [this] {
         const kite::Point from = buttonCentre(0), to = buttonCentre(1);
         touchBegin(from.x * kViewScale, from.y * kViewScale);
         touchEnd(to.x * kViewScale, to.y * kViewScale);
       },
       {}},
      {"a key released that was pressed before the alert came",
       {"重试"},
       "退出",
       [this] {
         kite::EventKeyboard released(Key::KEY_ENTER, false);
         _director->getEventDispatcher()->dispatchEvent(&released);
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AnswerRecorder delegate;
    shell::showAlert(alert(7, c.others, &delegate, c.cancel));
    ASSERT_NE(panel(), nullptr);
    c.answer();
    // Three ticks give the panel time to close after an answer before the checks.
    for (int i = 0; i < 3; ++i) tick();
    std::vector<std::pair<int, int>> expected;
    for (int index : c.heard) expected.emplace_back(7, index);
    EXPECT_EQ(delegate.heard, expected);
    EXPECT_EQ(panel() == nullptr, !c.heard.empty());
    EXPECT_EQ(_sceneTouches, 0);
    EXPECT_EQ(_sceneKeys, 0);
    // A panel still shown is closed with answer(0), and the local recorder is forgotten before it
    // goes out of scope.
    if (panel()) overlay()->answer(0);
    shell::forgetAlertDelegate(&delegate);
  }
  // With the alerts gone the scene hears touches and keys again.
  tap(kite::Point(100, 100));
  key(Key::KEY_A);
  EXPECT_EQ(_sceneTouches, 3);  // one-by-one began and ended, all-at-once began
  EXPECT_EQ(_sceneKeys, 2);
}

// Three taps beside the panel or on its title, a two-finger touch and three keys must reach
// neither the scene nor the delegate, while per-frame work runs 13 times (3 + 10 ticks) and the
// mover keeps moving.
TEST_F(AlertOverlayTest, TouchesAndKeysBesideThePanelReachNothingWhileTheGameRunsOn) {
  AnswerRecorder delegate;
  shell::showAlert(alert(1, {"重试"}, &delegate));
  const int runsBefore = _scheduledRuns;
  const float xBefore = _mover->getPosition().x;
  const kite::Rect box = panel()->getBoundingBox();
  for (const kite::Point& beside :
       {kite::Point(20, 20), kite::Point((box.getMinX() + box.getMaxX()) / 2, box.getMaxY() + 20),
        kite::Point((box.getMinX() + box.getMaxX()) / 2, box.getMaxY() - 20)}) {  // the title
    tap(beside);
    tick();
  }
  touchesBegin({1, 2}, {10, 300}, {10, 10});
  touchesEnd({1, 2}, {10, 300}, {10, 10});
  for (Key code : {Key::KEY_A, Key::KEY_SPACE, Key::KEY_BACKSPACE}) key(code);
  for (int i = 0; i < 10; ++i) tick();
  EXPECT_EQ(_sceneTouches, 0);
  EXPECT_EQ(_sceneKeys, 0);
  EXPECT_TRUE(delegate.heard.empty());
  ASSERT_NE(panel(), nullptr);
  EXPECT_EQ(_scheduledRuns - runsBefore, 13);
  EXPECT_GT(_mover->getPosition().x, xBefore);
}

TEST_F(AlertOverlayTest, AlertsShowOneAfterAnotherInTheOrderTheyCame) {
  AnswerRecorder delegate;
  // The first alert's delegate shows one more while it answers: it waits behind the others.
  delegate.then = [&](const AlertView& answered, int) {
    if (answered.tag == 1) shell::showAlert(alert(4, {"重试"}, &delegate));
  };
  shell::showAlert(alert(1, {"重试"}, &delegate));
  shell::showAlert(alert(2, {"重试"}, &delegate));
  shell::showAlert(alert(3, {}, &delegate, "确认"));
  EXPECT_EQ(overlay()->waitingCount(), 2u);
  for (int i = 0; i < 4 && panel(); ++i) {
    tap(buttonCentre(panel()->buttonCount() - 1));
    tick();
  }
  EXPECT_THAT(delegate.heard,
              ElementsAre(std::pair(1, 1), std::pair(2, 1), std::pair(3, 0), std::pair(4, 1)));
  EXPECT_EQ(panel(), nullptr);
  EXPECT_EQ(overlay()->waitingCount(), 0u);
}

TEST_F(AlertOverlayTest, AnAlertWithoutButtonsClosesItselfAfterTwoSecondsOnScreen) {
  AnswerRecorder delegate;
  // The note waits behind an alert for a while: its two seconds start when it shows.
  shell::showAlert(alert(1, {"重试"}, &delegate));
  AlertView note;
  note.title = "提示:";
  note.message = "已复制 abc";
  note.delegate = &delegate;
  shell::showAlert(note);
  for (int i = 0; i < 180; ++i) tick();
  tap(buttonCentre(0));
  ASSERT_NE(panel(), nullptr);
  EXPECT_EQ(panel()->buttonCount(), 0);
  // Enter, Escape and taps do not close it, and reach nothing.
  key(Key::KEY_ENTER);
  key(Key::KEY_ESCAPE);
  tap(kite::Point(320, 480));
  int frames = 0;
  while (panel() && frames < 200) {
    tick();
    ++frames;
  }
  EXPECT_EQ(frames, 120);
  EXPECT_THAT(delegate.heard, ElementsAre(std::pair(1, 0)));
  EXPECT_EQ(_sceneTouches, 0);
  EXPECT_EQ(_sceneKeys, 0);
}

// After forgetAlertDelegate and the recorder's destruction, taps still close both alerts one at a
// time, with no delegate called.
TEST_F(AlertOverlayTest, AnAlertWhoseDelegateWentIsAnsweredToNobody) {
  auto delegate = std::make_unique<AnswerRecorder>();
  shell::showAlert(alert(1, {"重试"}, delegate.get()));
  shell::showAlert(alert(2, {"重试"}, delegate.get()));
  shell::forgetAlertDelegate(delegate.get());
  delegate.reset();
  tap(buttonCentre(1));
  ASSERT_NE(panel(), nullptr);
  tap(buttonCentre(1));
  EXPECT_EQ(panel(), nullptr);
}

}  // namespace
