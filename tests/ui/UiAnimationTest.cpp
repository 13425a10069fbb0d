// UI animations of layout files: the "show" animation of the main layout played over real
// frames, scrubbed, looped and stopped; lookups by file name; bad animation data.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "UiFixture.h"
#include "kite/2d/actions/ActionInstant.h"
#include "kite/2d/actions/ActionManager.h"
#include "kite/editor-data/ActionManagerEx.h"
#include "kite/editor-data/ActionObject.h"
#include "kite/editor-data/GUIReader.h"
#include "kite/ui/Widget.h"
#include "support/SourcePath.h"

namespace {

using kite::Color3B;
using kite::Point;
using kite::ui::Widget;
using studio::ActionManagerEx;
using studio::ActionObject;
using studio::GUIReader;

// The icon's key frames in main.json, at frames 0, 10 and 30.
struct UiAnimationPose {
  Point position;
  float scaleX, scaleY, rotation, opacity;
  Color3B color;
};
constexpr UiAnimationPose kShowPoses[] = {
    {Point(20, 20), 1, 1, 0, 255, Color3B(255, 255, 255)},
    {Point(40, 40), 2, 2, 90, 128, Color3B(255, 0, 0)},
    {Point(60, 20), 1, 0.5f, 300, 0, Color3B(0, 0, 255)},
};

// The quartic ease-out of the step to frame 10 and the Bézier curve (0, 0.2, 0.8, 1) of
// the step to frame 30, written out here.
float uiAnimationQuarticOut(float t) { return 1 - std::pow(1 - t, 4.0f); }
float uiAnimationBezier(float t) {
  const float u = 1 - t;
  return 3 * 0.2f * t * u * u + 3 * 0.8f * t * t * u + t * t * t;
}

// The pose a fraction f of the way from `from` to `to`; rotation by the difference.
UiAnimationPose uiAnimationBetween(const UiAnimationPose& from, const UiAnimationPose& to,
                                   float f) {
  auto mix = [f](float a, float b) { return a + (b - a) * f; };
  return {Point(mix(from.position.x, to.position.x), mix(from.position.y, to.position.y)),
          mix(from.scaleX, to.scaleX),
          mix(from.scaleY, to.scaleY),
          mix(from.rotation, to.rotation),
          mix(from.opacity, to.opacity),
          Color3B(static_cast<uint8_t>(mix(from.color.r, to.color.r)),
                  static_cast<uint8_t>(mix(from.color.g, to.color.g)),
                  static_cast<uint8_t>(mix(from.color.b, to.color.b)))};
}

class UiAnimationTest : public test::UiSceneTest {
 protected:
  void SetUp() override {
    UiSceneTest::SetUp();
    _scratch = std::filesystem::path(::testing::TempDir()) /
               ("ui_animation_" + std::to_string(::getpid()));
    std::filesystem::create_directories(_scratch);
  }
  void TearDown() override {
    ActionManagerEx::destroyInstance();
    GUIReader::destroyInstance();
    std::filesystem::remove_all(_scratch);
    UiSceneTest::TearDown();
  }

  // Reads main.json and shows it; its icon.
  Widget* showMainLayout() {
    Widget* root = GUIReader::getInstance()->widgetFromJsonFile("main.json");
    EXPECT_NE(root, nullptr);
    if (!root) return nullptr;
    runWithRoot(root);
    _icon = root->getChildByName("icon");
    return root;
  }
  Widget* readLayout(const std::string& name, const std::string& text) {
    const std::filesystem::path path = _scratch / name;
    std::ofstream(path) << text;
    return GUIReader::getInstance()->widgetFromJsonFile(path.string().c_str());
  }
  kite::CallFunc* countingCallback() {
    return kite::CallFunc::create([this] { ++_callbacks; });
  }
  // Ticks `frames` frames of `step` seconds.
  void ticks(int frames, double step = 0.05) {
    for (int i = 0; i < frames; ++i) tick(step);
  }
  ssize_t runningActions(Widget* widget) const {
    return _director->getActionManager()->getNumberOfRunningActionsInTarget(widget);
  }
  void expectPose(Widget* widget, const UiAnimationPose& pose, float tolerance) {
    EXPECT_NEAR(widget->getPosition().x, pose.position.x, tolerance);
    EXPECT_NEAR(widget->getPosition().y, pose.position.y, tolerance);
    EXPECT_NEAR(widget->getScaleX(), pose.scaleX, tolerance / 20);
    EXPECT_NEAR(widget->getScaleY(), pose.scaleY, tolerance / 20);
    EXPECT_NEAR(std::fmod(widget->getRotation() + 720.0f, 360.0f),
                std::fmod(pose.rotation + 720.0f, 360.0f), tolerance);
    EXPECT_NEAR(widget->getOpacity(), pose.opacity, 1 + tolerance);
    EXPECT_NEAR(widget->getColor().r, pose.color.r, 1 + tolerance);
    EXPECT_NEAR(widget->getColor().g, pose.color.g, 1 + tolerance);
    EXPECT_NEAR(widget->getColor().b, pose.color.b, 1 + tolerance);
  }

  std::filesystem::path _scratch;
  Widget* _icon = nullptr;
  int _callbacks = 0;
};

TEST_F(UiAnimationTest, ShowPlaysOverRealFramesEndsAtTheLastFrameAndCallsBackOnce) {
  ASSERT_NE(showMainLayout(), nullptr);
  ActionObject* show = ActionManagerEx::getInstance()->getActionByName("main.json", "show");
  ASSERT_NE(show, nullptr);
  EXPECT_FALSE(show->getLoop());
  EXPECT_FLOAT_EQ(show->getUnitTime(), 0.1f);
  EXPECT_FLOAT_EQ(show->getTotalTime(), 3.0f);
  EXPECT_FALSE(show->isPlaying());

  EXPECT_EQ(
      ActionManagerEx::getInstance()->playActionByName("main.json", "show", countingCallback()),
      show);
  EXPECT_TRUE(show->isPlaying());
  expectPose(_icon, kShowPoses[0], 0.001f);
  // An action's first frame counts no time: after 1 + n frames of 0.05 s it is n × 0.05 in.
  ticks(11);
  expectPose(_icon, uiAnimationBetween(kShowPoses[0], kShowPoses[1], uiAnimationQuarticOut(0.5f)),
             0.05f);
  ticks(10);
  expectPose(_icon, kShowPoses[1], 0.05f);
  ticks(10);
  // Playing turns by the shorter way (90 to 300 is -150 degrees); scrubbing by the difference.
  UiAnimationPose turning =
      uiAnimationBetween(kShowPoses[1], kShowPoses[2], uiAnimationBezier(0.25f));
  turning.rotation = 90 - 150 * uiAnimationBezier(0.25f);
  expectPose(_icon, turning, 0.05f);
  EXPECT_TRUE(show->isPlaying());
  EXPECT_EQ(_callbacks, 0);
  ticks(34);
  expectPose(_icon, kShowPoses[2], 0.001f);
  EXPECT_EQ(_callbacks, 1);
  EXPECT_FALSE(show->isPlaying());
  ticks(20);
  EXPECT_EQ(_callbacks, 1);
}

TEST_F(UiAnimationTest, ScrubbingShowsTheTimeLineWithoutStartingActions) {
  ASSERT_NE(showMainLayout(), nullptr);
  ActionObject* show = ActionManagerEx::getInstance()->getActionByName("main.json", "show");
  ASSERT_NE(show, nullptr);
  struct Case {
    float time;
    UiAnimationPose pose;
  };
  const Case cases[] = {
      {1.5f, uiAnimationBetween(kShowPoses[1], kShowPoses[2], uiAnimationBezier(0.25f))},
      {0.5f, uiAnimationBetween(kShowPoses[0], kShowPoses[1], uiAnimationQuarticOut(0.5f))},
      {1.0f, kShowPoses[1]},
      {0.0f, kShowPoses[0]},
      {-1.0f, kShowPoses[0]},
      {3.0f, kShowPoses[2]},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    show->updateToFrameByTime(c.time);
    EXPECT_FLOAT_EQ(show->getCurrentTime(), c.time);
    expectPose(_icon, c.pose, 0.01f);
  }
  // Past the last key frame nothing changes.
  _icon->setPosition(Point(7, 7));
  show->updateToFrameByTime(9.0f);
  EXPECT_EQ(_icon->getPosition(), Point(7, 7));
  EXPECT_EQ(runningActions(_icon), 0);
  EXPECT_FALSE(show->isPlaying());
}

TEST_F(UiAnimationTest, LoopingReplaysFromTheStartUntilStopped) {
  ASSERT_NE(showMainLayout(), nullptr);
  ActionObject* show = ActionManagerEx::getInstance()->getActionByName("main.json", "show");
  ASSERT_NE(show, nullptr);
  show->setLoop(true);
  show->play(countingCallback());
  ticks(65);
  EXPECT_EQ(_callbacks, 1);
  EXPECT_TRUE(show->isPlaying());
  // Started again from frame 0: early in the first step.
  EXPECT_LT(_icon->getPosition().x, 40);
  EXPECT_EQ(runningActions(_icon), 1);
  ticks(62);
  EXPECT_EQ(_callbacks, 2);

  show->stop();
  EXPECT_FALSE(show->isPlaying());
  EXPECT_EQ(runningActions(_icon), 0);
  const Point stoppedAt = _icon->getPosition();
  ticks(80);
  EXPECT_EQ(_icon->getPosition(), stoppedAt);
  EXPECT_EQ(_callbacks, 2);
}

TEST_F(UiAnimationTest, AnimationsAreFiledAndFoundUnderTheFilesBaseName) {
  Widget* first = GUIReader::getInstance()->widgetFromJsonFile("main.json");
  ASSERT_NE(first, nullptr);
  first->retain();
  ActionManagerEx* manager = ActionManagerEx::getInstance();
  ActionObject* show = manager->getActionByName("main.json", "show");
  ASSERT_NE(show, nullptr);
  EXPECT_EQ(manager->getActionByName("ui/main.json", "show"), show);
  EXPECT_EQ(manager->getActionByName("main.json", "hide"), nullptr);
  EXPECT_EQ(manager->getActionByName("other.json", "show"), nullptr);
  EXPECT_EQ(manager->playActionByName("main.json", "hide"), nullptr);

  // A second load keeps the first animation objects, bound to the first tree.
  Widget* second = GUIReader::getInstance()->widgetFromJsonFile(
      (test::sourcePath("tests/fixtures/ui/main.json")).c_str());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(manager->getActionByName("main.json", "show"), show);
  runWithRoot(second);
  manager->playActionByName("ui/main.json", "show");
  EXPECT_EQ(runningActions(first->getChildByName("icon")), 1);
  EXPECT_EQ(runningActions(second->getChildByName("icon")), 0);

  // Forgetting the animations stops them first.
  manager->releaseActions();
  EXPECT_EQ(manager->getActionByName("main.json", "show"), nullptr);
  EXPECT_EQ(runningActions(first->getChildByName("icon")), 0);
  ticks(3);
  first->release();
}

TEST_F(UiAnimationTest, DestroyingTheManagerWhilePlayingStopsEveryAnimation) {
  ASSERT_NE(showMainLayout(), nullptr);
  ActionManagerEx::getInstance()->playActionByName("main.json", "show", countingCallback());
  ticks(5);
  ActionManagerEx::destroyInstance();
  EXPECT_EQ(runningActions(_icon), 0);
  ticks(80);
  EXPECT_EQ(_callbacks, 0);
  EXPECT_EQ(ActionManagerEx::getInstance()->getActionByName("main.json", "show"), nullptr);
}

TEST_F(UiAnimationTest, BadAnimationDataIsLoggedAndPlaysWhatItCan) {
  // A widget with action tag 7; "lost" targets no widget, "odd" holds frames out of order,
  // a Bézier frame short of parameters, "scalex" without "scaley", and no "unittime".
  ::testing::internal::CaptureStdout();
  Widget* root = readLayout("bad.json", R"({
    "version": "1.2.0.0",
    "widgetTree": {"classname": "Panel", "options": {"name": "w", "actiontag": 7,
                   "x": 5, "y": 5}},
    "animation": {"actionlist": [
      3,
      {"name": "lost", "unittime": 0.1, "actionnodelist": [
        {"ActionTag": 999, "actionframelist": [{"frameid": 0, "positionx": 1},
                                               {"frameid": 5, "positionx": 9}]}]},
      {"name": "odd", "unittime": 0.1, "actionnodelist": [
        {"ActionTag": 7, "actionframelist": [
          {"frameid": 20, "positionx": 10, "positiony": 10},
          {"frameid": 10, "positionx": 30, "positiony": 30},
          {"frameid": 30, "positionx": 50, "positiony": 70}]},
        {"ActionTag": 7, "actionframelist": [
          {"frameid": 0, "scalex": 2, "scaley": 2},
          {"frameid": 10, "scalex": 4, "tweenType": -1, "tweenParameter": [0, 1]}]},
        "not a track"]},
      {"name": "instant", "actionnodelist": [
        {"ActionTag": 7, "actionframelist": [{"frameid": 0, "rotation": 0},
                                             {"frameid": 10, "rotation": 45}]}]}
    ]}})");
  Widget* broken = readLayout("broken.json", R"({
    "version": "1.2.0.0", "widgetTree": {"classname": "Panel"},
    "animation": {"actionlist": "show"}})");
  const std::string log = ::testing::internal::GetCapturedStdout();
  ASSERT_NE(root, nullptr) << log;
  ASSERT_NE(broken, nullptr) << log;
  EXPECT_NE(log.find("animation 0 of bad.json is not an object"), std::string::npos) << log;
  EXPECT_NE(log.find("animation \"lost\" has the action tag 999"), std::string::npos) << log;
  EXPECT_NE(log.find("the animations of broken.json are not a list"), std::string::npos) << log;
  runWithRoot(root);
  ActionManagerEx* manager = ActionManagerEx::getInstance();

  // No widget to move: done at the first check, the callback runs once.
  ActionObject* lost = manager->playActionByName("bad.json", "lost", countingCallback());
  ASSERT_NE(lost, nullptr);
  ticks(3);
  EXPECT_EQ(_callbacks, 1);
  EXPECT_FALSE(lost->isPlaying());
  EXPECT_EQ(root->getPosition(), Point(5, 5));

  ActionObject* odd = manager->getActionByName("bad.json", "odd");
  ASSERT_NE(odd, nullptr);
  // Before the list's first frame (20) the widget shows it; at 2.5 s the move lies three
  // quarters of the way from frame 10 (read second) to frame 30.
  odd->updateToFrameByTime(1.5f);
  EXPECT_EQ(root->getPosition(), Point(10, 10));
  odd->updateToFrameByTime(2.5f);
  EXPECT_NEAR(root->getPosition().x, 30 + 20 * 0.75f, 0.01f);
  EXPECT_NEAR(root->getPosition().y, 30 + 40 * 0.75f, 0.01f);
  // Two Bézier parameters: linear; the missing "scaley" is 1 (docs/file-formats.md says so).
  odd->updateToFrameByTime(0.5f);
  EXPECT_NEAR(root->getScaleX(), 3, 0.001f);
  EXPECT_NEAR(root->getScaleY(), 1.5f, 0.001f);
  odd->play();
  ticks(50);
  EXPECT_FALSE(odd->isPlaying());
  EXPECT_NEAR(root->getPosition().x, 50, 0.001f);
  EXPECT_NEAR(root->getPosition().y, 70, 0.001f);
  EXPECT_NEAR(root->getScaleX(), 4, 0.001f);
  EXPECT_NEAR(root->getScaleY(), 1, 0.001f);

  // No "unittime": every step lasts 0 s, so the animation ends at once at its last frame.
  ActionObject* instant = manager->playActionByName("bad.json", "instant");
  ASSERT_NE(instant, nullptr);
  EXPECT_FLOAT_EQ(instant->getTotalTime(), 0.0f);
  ticks(3);
  EXPECT_FALSE(instant->isPlaying());
  EXPECT_NEAR(root->getRotation(), 45, 0.001f);
  EXPECT_EQ(manager->getActionByName("broken.json", "show"), nullptr);
}

}  // namespace
