/*
 * Tests the director's frame loop, scene stack and projections against the fixture's hand-moved
 * clock. JournalScene writes each life-cycle call, and each visit when asked, into a Journal the
 * fixture owns. The fixture also schedules a per-frame callback that stores every time step. A
 * test can therefore read what the scheduler received and the order in which scenes entered,
 * exited and were cleaned up. Tests take the journal after their setup steps, so each expectation
 * sees only the calls of the step under test, and a push, pop or replace switches the running
 * scene only at the next tick.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "DirectorFixture.h"
#include "kite/2d/Node.h"
#include "kite/2d/Scene.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/base/Console.h"
#include "kite/base/Director.h"
#include "kite/base/EventCustom.h"
#include "kite/base/EventDispatcher.h"
#include "kite/base/EventListenerCustom.h"
#include "kite/base/Scheduler.h"
#include "kite/math/GLMatrix.h"
#include "kite/math/Mat4.h"

using kite::Director;
using kite::Node;
using kite::Scene;

namespace {

using Journal = std::vector<std::string>;

// A scene that journals its life-cycle calls and its visits.
class JournalScene : public Scene {
 public:
  // The name and journal are set after init, and autorelease leaves the scene to the pool unless
  // the director or the test retains it. The journal is not owned and must outlive the scene.
  static JournalScene* create(const std::string& name, Journal* journal) {
    auto* scene = new JournalScene();
    scene->init();
    scene->_name = name;
    scene->_journal = journal;
    scene->autorelease();
    return scene;
  }

  // Each override calls the base first and notes afterwards, so the journal shows the order in
  // which the director drove the calls.
  void onEnter() override {
    Scene::onEnter();
    note("enter");
  }
  void onEnterTransitionDidFinish() override {
    Scene::onEnterTransitionDidFinish();
    note("entered");
  }
  void onExitTransitionDidStart() override {
    Scene::onExitTransitionDidStart();
    note("exiting");
  }
  void onExit() override {
    Scene::onExit();
    note("exit");
  }
  void cleanup() override {
    Scene::cleanup();
    note("cleanup");
  }
  // Visits are noted only when _journalVisits is set, because every tick visits the running scene
  // and would fill the other tests' journals.
  void visit(kite::Renderer* renderer, const kmMat4& parentTransform,
             bool parentTransformUpdated) override {
    Scene::visit(renderer, parentTransform, parentTransformUpdated);
    if (_journalVisits) note("visit");
  }

  bool _journalVisits = false;

 private:
  // Entries read as the name and then the call; scene A entering gives "A enter", which is the
  // string the tests compare against.
  void note(const char* what) { _journal->push_back(_name + " " + what); }

  std::string _name;
  Journal* _journal = nullptr;
};

class DirectorTest : public test::DirectorFixture {
 protected:
  // Every frame that runs updates pushes its time step, so a frame without an update leaves _steps
  // unchanged.
  void SetUp() override {
    DirectorFixture::SetUp();
    _director->getScheduler()->schedulePerFrame([this](float dt) { _steps.push_back(dt); }, &_steps,
                                                0, false);
  }

  JournalScene* scene(const std::string& name) { return JournalScene::create(name, &_journal); }

  // Swapping hands the collected calls to the caller and leaves the member empty for the next
  // step.
  Journal takeJournal() {
    Journal journal;
    journal.swap(_journal);
    return journal;
  }

  std::vector<float> _steps;  // time steps the scheduler received
  Journal _journal;
};

// The fixture sets no GL view, so the visible size stays zero here.
TEST_F(DirectorTest, DefaultsComeFromTheConfiguration) {
  EXPECT_DOUBLE_EQ(_director->getAnimationInterval(), 1.0 / 60);
  EXPECT_EQ(_director->getProjection(), Director::Projection::_3D);
  EXPECT_FALSE(_director->isDisplayStats());
  EXPECT_FALSE(_director->isPaused());
  EXPECT_EQ(_director->getContentScaleFactor(), 1.0f);
  EXPECT_NE(_director->getRenderer(), nullptr);
  ASSERT_NE(_director->getConsole(), nullptr);
  EXPECT_FALSE(_director->getConsole()->isRunning());
  EXPECT_EQ(_director->getVisibleSize(), kite::Size::ZERO);
}

// A step of zero or below skips update and draw alike, so neither _steps nor the frame count
// moves. Any positive step, even 1e-6 s, is passed through unchanged, and a 3 s stall is not
// capped.
TEST_F(DirectorTest, TimeStepsBelowEpsilonSkipTheWholeFrame) {
  runScene(scene("A"));
  _steps.clear();
  const unsigned int frames = _director->getTotalFrames();

  struct Case {
    const char* name;
    double seconds;
    bool drawn;
    float step;
  };
  const std::vector<Case> cases = {
      {"no time passed", 0, false, 0},
      {"clock moved back", -2, false, 0},
      {"one microsecond", 1e-6, true, 1e-6f},
      {"three-second stall, not capped", 3, true, 3},
  };
  // The expected count carries across the cases: from n it stays n for the first two, becomes n+1
  // after the microsecond and n+2 after the stall.
  unsigned int expectedFrames = frames;
  for (const Case& c : cases) {
    _steps.clear();
    tick(c.seconds);
    if (c.drawn) {
      ++expectedFrames;
      ASSERT_EQ(_steps.size(), 1u) << c.name;
      EXPECT_NEAR(_steps[0], c.step, 1e-7) << c.name;
    } else {
      EXPECT_TRUE(_steps.empty()) << c.name;
    }
    EXPECT_EQ(_director->getTotalFrames(), expectedFrames) << c.name;
  }
}

// With fixed time steps a frame lasts one animation interval whatever the clock did in it: a
// stall, no time at all, the clock going back. Starting and resuming still skip a frame.
TEST_F(DirectorTest, FixedTimeStepsMakeEachFrameOneAnimationInterval) {
  // The destructor clears the static flag whenever the test leaves this scope, so fixed steps do
  // not carry over into later tests.
  struct FixedSteps {
    FixedSteps() { Director::setFixedTimeStep(true); }
    ~FixedSteps() { Director::setFixedTimeStep(false); }
  } fixed;
  runScene(scene("A"));
  _steps.clear();
  // Each of the five clock moves yields exactly 1/60 as a float, including zero and negative moves
  // that would skip a frame without fixed steps.
  for (double seconds : {0.15, 0.0, -2.0, 1e-6, 3.0}) tick(seconds);
  EXPECT_EQ(_steps, std::vector<float>(5, float(1.0 / 60)));

  // After the restart the 0.001 s tick gives 1/30. Pause and resume zero the next step, so the
  // first 0.5 s tick adds nothing and the second adds 1/30, which leaves two entries.
  _director->setAnimationInterval(1.0 / 30);
  tick(0.2);  // the restart at the new rate has no time step
  _steps.clear();
  tick(0.001);
  _director->pause();
  _director->resume();
  tick(0.5);
  tick(0.5);
  EXPECT_EQ(_steps, std::vector<float>(2, float(1.0 / 30)));
}

// With no scene running, the first tick has no time step, so there is no update and no frame is
// counted. The pool is still drained, which takes orphan from 2 references to 1.
TEST_F(DirectorTest, FirstTickAfterStartDrawsNothingButClearsTheAutoreleasePool) {
  _director->startAnimation();
  Node* orphan = Node::create();
  orphan->retain();
  const unsigned int frames = _director->getTotalFrames();

  tick(1);
  EXPECT_TRUE(_steps.empty());
  EXPECT_EQ(_director->getTotalFrames(), frames);
  EXPECT_EQ(orphan->getReferenceCount(), 1u);  // the pool let go of it

  tick(1);
  EXPECT_EQ(_steps.size(), 1u);
  EXPECT_EQ(_director->getTotalFrames(), frames + 1);
  orphan->release();
}

// After stopAnimation a tick does nothing: there is no update, and the pool keeps its claim, so
// node stays at 2 (the one from create plus the test's retain).
TEST_F(DirectorTest, StoppedLoopNeitherDrawsNorClearsThePool) {
  runScene(scene("A"));
  _director->stopAnimation();
  Node* node = Node::create();
  node->retain();
  _steps.clear();
  tick(1);
  EXPECT_TRUE(_steps.empty());
  EXPECT_EQ(node->getReferenceCount(), 2u);
  node->release();
}

// Pausing saves the interval and sets it to 0.25 s. Updates and the after-update event stop, but
// frames are still drawn and counted.
TEST_F(DirectorTest, PauseSlowsTheLoopAndStopsUpdatesResumeRestoresBoth) {
  runScene(scene("A"));
  int afterUpdates = 0;
  _director->getEventDispatcher()->addCustomEventListener(
      Director::EVENT_AFTER_UPDATE, [&](kite::EventCustom*) { ++afterUpdates; });

  _director->pause();
  EXPECT_TRUE(_director->isPaused());
  EXPECT_DOUBLE_EQ(_director->getAnimationInterval(), 0.25);
  tick(0.25);  // restarting the loop at the new rate zeroes the next step
  _steps.clear();
  const unsigned int frames = _director->getTotalFrames();
  tick(0.25);
  tick(0.25);
  EXPECT_TRUE(_steps.empty());
  EXPECT_EQ(afterUpdates, 0);
  EXPECT_EQ(_director->getTotalFrames(), frames + 2);  // still drawn

  // The saved 1/60 must survive a second pause. Resume then restores it and zeroes the next step,
  // so the 5 s tick gives nothing and the 0.5 s tick gives the single step 0.5 and one
  // after-update event.
  _director->pause();  // no effect while paused: the saved interval survives
  _director->resume();
  EXPECT_FALSE(_director->isPaused());
  EXPECT_DOUBLE_EQ(_director->getAnimationInterval(), 1.0 / 60);
  EXPECT_TRUE(_director->isNextDeltaTimeZero());
  tick(5);
  EXPECT_TRUE(_steps.empty());
  tick(0.5);
  EXPECT_EQ(_steps, std::vector<float>{0.5f});
  EXPECT_EQ(afterUpdates, 1);
}

// Every listener also checks that the event carries the director as its user data. Per frame the
// order is update, after-update, the scene's visit, after-visit and after-draw; while paused the
// first two drop out.
TEST_F(DirectorTest, FrameOrderIsUpdateThenVisitThenDrawWithTheirEvents) {
  JournalScene* a = scene("A");
  a->_journalVisits = true;
  runScene(a);
  takeJournal();

  kite::EventDispatcher* dispatcher = _director->getEventDispatcher();
  for (const char* name :
       {Director::EVENT_AFTER_UPDATE, Director::EVENT_AFTER_VISIT, Director::EVENT_AFTER_DRAW}) {
    dispatcher->addCustomEventListener(name, [this, name](kite::EventCustom* event) {
      EXPECT_EQ(event->getUserData(), _director);
      _journal.push_back(name);
    });
  }
  // key only provides a distinct address for this callback, apart from the fixture's &_steps.
  int key = 0;
  _director->getScheduler()->schedulePerFrame([this](float) { _journal.push_back("update"); }, &key,
                                              0, false);

  tick();
  EXPECT_EQ(takeJournal(), (Journal{"update", "director_after_update", "A visit",
                                    "director_after_visit", "director_after_draw"}));

  _director->pause();
  tick();
  tick();
  EXPECT_EQ(takeJournal(), (Journal{"A visit", "director_after_visit", "director_after_draw"}));
}

// The priority 1 listener runs before the priority 2 one. Stopping propagation in frame 1 hides
// that one dispatch from the second listener; frame 2's dispatch reaches it again, so seen holds
// only "frame 2".
TEST_F(DirectorTest, StoppingAFrameEventLastsOneFrameOnly) {
  runScene(scene("A"));
  int frame = 0;
  Journal seen;
  kite::EventDispatcher* dispatcher = _director->getEventDispatcher();
  dispatcher->addEventListenerWithFixedPriority(
      kite::EventListenerCustom::create(Director::EVENT_AFTER_DRAW,
                                        [&](kite::EventCustom* event) {
                                          if (++frame == 1) event->stopPropagation();
                                        }),
      1);
  dispatcher->addEventListenerWithFixedPriority(
      kite::EventListenerCustom::create(
          Director::EVENT_AFTER_DRAW,
          [&](kite::EventCustom*) { seen.push_back("frame " + std::to_string(frame)); }),
      2);
  tick();
  tick();
  EXPECT_EQ(seen, Journal{"frame 2"});
}

// The director holds its own reference, so the count is 2 once the tick drains the pool. It visits
// the node but never enters it, so isRunning stays false; clearing the node drops that reference.
TEST_F(DirectorTest, NotificationNodeIsVisitedWithoutEnteringIt) {
  runScene(scene("A"));
  Node* overlay = Node::create();
  overlay->retain();
  _director->setNotificationNode(overlay);
  tick();  // also empties the pool
  EXPECT_EQ(overlay->getReferenceCount(), 2u);
  EXPECT_FALSE(overlay->isRunning());
  _director->setNotificationNode(nullptr);
  EXPECT_EQ(overlay->getReferenceCount(), 1u);
  overlay->release();
}

// A push keeps A on the stack, so A exits without cleanup. A pop sets the cleanup flag, so B is
// cleaned up. A replace cleans up the outgoing A before C enters.
TEST_F(DirectorTest, PushPopAndReplaceEnterAndExitScenesInOrder) {
  JournalScene* a = scene("A");
  runScene(a);
  EXPECT_EQ(takeJournal(), (Journal{"A enter", "A entered"}));

  _director->pushScene(scene("B"));
  EXPECT_FALSE(_director->isSendCleanupToScene());
  EXPECT_EQ(takeJournal(), Journal{});  // switches at the next frame
  tick();
  EXPECT_EQ(takeJournal(), (Journal{"A exiting", "A exit", "B enter", "B entered"}));

  _director->popScene();
  EXPECT_TRUE(_director->isSendCleanupToScene());
  tick();
  EXPECT_EQ(takeJournal(), (Journal{"B exiting", "B exit", "B cleanup", "A enter", "A entered"}));

  _director->replaceScene(scene("C"));
  tick();
  EXPECT_EQ(takeJournal(), (Journal{"A exiting", "A exit", "A cleanup", "C enter", "C entered"}));
}

// B never ran, so its only entry is cleanup, with no exit calls. Popping C afterwards brings A
// back, so A was still on the stack below C.
TEST_F(DirectorTest, ReplacingAPendingPushedSceneCleansItUpAndItNeverRuns) {
  runScene(scene("A"));
  takeJournal();
  _director->pushScene(scene("B"));
  _director->replaceScene(scene("C"));
  tick();
  // A stays on the stack below C, so it exits without cleanup.
  EXPECT_EQ(takeJournal(),
            (Journal{"B cleanup", "A exiting", "A exit", "A cleanup", "C enter", "C entered"}));
  _director->popScene();
  tick();
  EXPECT_EQ(takeJournal(), (Journal{"C exiting", "C exit", "C cleanup", "A enter", "A entered"}));
}

// The stack is A, B and the pending C, a size of 3.
TEST_F(DirectorTest, PopToSceneStackLevelUnwindsTheStack) {
  runScene(scene("A"));
  _director->pushScene(scene("B"));
  tick();
  _director->pushScene(scene("C"));  // still pending: it never ran
  takeJournal();

  // A level at or above the stack size leaves the stack as it is and writes nothing.
  _director->popToSceneStackLevel(3);  // at the stack size: nothing
  _director->popToSceneStackLevel(7);
  EXPECT_EQ(takeJournal(), Journal{});

  // Unwinding cleans up the scenes above the root at once: C, which never entered, gets only
  // cleanup, while B exits and is cleaned up. The switch to A waits for the tick.
  _director->popToRootScene();
  EXPECT_EQ(takeJournal(), (Journal{"C cleanup", "B exiting", "B exit", "B cleanup"}));
  tick();
  // The running scene was B; the director switches from it without cleanup.
  EXPECT_EQ(takeJournal(), (Journal{"B exiting", "B exit", "A enter", "A entered"}));
  EXPECT_EQ(_director->getRunningScene()->getReferenceCount(), 2u);  // stack and running
}

// Popping the only scene asks the director to end, and the next tick purges it. _director is
// nulled so that TearDown does not purge again; getInstance then returns a director with no
// running scene.
TEST_F(DirectorTest, PoppingTheLastSceneEndsTheDirectorAtTheNextTick) {
  runScene(scene("A"));
  takeJournal();
  Director* director = _director;
  director->popScene();
  EXPECT_EQ(takeJournal(), Journal{});
  tick();
  _director = nullptr;  // purged by that tick
  EXPECT_EQ(takeJournal(), (Journal{"A exiting", "A exit", "A cleanup"}));
  EXPECT_NE(Director::getInstance(), nullptr);
  _director = Director::getInstance();
  EXPECT_EQ(_director->getRunningScene(), nullptr);
}

// Level 0 unwinds past the root, which ends the director in the same way as popping the last
// scene.
TEST_F(DirectorTest, PopToLevelZeroEndsTheDirector) {
  runScene(scene("A"));
  takeJournal();
  _director->popToSceneStackLevel(0);
  tick();
  _director = nullptr;
  EXPECT_EQ(takeJournal(), (Journal{"A exiting", "A exit", "A cleanup"}));
}

// The predicate decides which scenes count as transitions. With T as a transition, only T's own
// calls appear in either switch, and B ends up as the running scene without having been entered.
TEST_F(DirectorTest, TransitionScenesRunTheExitsAndEntriesThemselves) {
  runScene(scene("A"));
  takeJournal();
  JournalScene* transition = scene("T");
  _director->setTransitionSceneTest([transition](Scene* s) { return s == transition; });

  // Switching to a transition: the outgoing scene is left to the transition.
  _director->replaceScene(transition);
  tick();
  EXPECT_EQ(takeJournal(), (Journal{"T enter", "T entered"}));

  // Switching away from it: the incoming scene was entered by the transition.
  _director->replaceScene(scene("B"));
  tick();
  EXPECT_EQ(takeJournal(), (Journal{"T exiting", "T exit", "T cleanup"}));
  EXPECT_FALSE(_director->getRunningScene()->isRunning());
}

// _2D loads an orthographic projection over 0..640 by 0..960 with depth -1024..1024 and sends one
// change event. CUSTOM loads nothing, so the identity the test loaded stays, but the event is
// still sent.
TEST_F(DirectorTest, TwoDimensionalProjectionIsAnOrthographicWindow) {
  _director->setWinSizeInPoints(kite::Size(640, 960));
  int changes = 0;
  _director->getEventDispatcher()->addCustomEventListener(Director::EVENT_PROJECTION_CHANGED,
                                                          [&](kite::EventCustom*) { ++changes; });

  _director->setProjection(Director::Projection::_2D);
  kmMat4 projection;
  kmGLGetMatrix(KM_GL_PROJECTION, &projection);
  kmMat4 expected;
  kmMat4OrthographicProjection(&expected, 0, 640, 0, 960, -1024, 1024);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(projection.mat[i], expected.mat[i]) << i;
  EXPECT_EQ(changes, 1);

  // A custom projection leaves the matrices to the listeners.
  kmGLMatrixMode(KM_GL_PROJECTION);
  kmGLLoadIdentity();
  kmGLMatrixMode(KM_GL_MODELVIEW);
  _director->setProjection(Director::Projection::CUSTOM);
  kmGLGetMatrix(KM_GL_PROJECTION, &projection);
  kmMat4 identity;
  kmMat4Identity(&identity);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(projection.mat[i], identity.mat[i]) << i;
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(_director->getProjection(), Director::Projection::CUSTOM);
}

// A touch must land on what is drawn under it. Both projections show the plane z = 0: the
// orthographic one maps it onto the view exactly; the perspective one, seen from z-eye =
// height / 1.1566 through 60 degrees, shows 2 * z-eye * tan(30 degrees) = 958.4 of its 960
// points, so a view corner lies 0.8 points inside the plane's corner.
TEST_F(DirectorTest, ViewAndGLCoordinatesConvertThroughEitherProjection) {
  // 960 / 1.1566 is about 830.0, and 830.0 × tan 30° is about 479.2, so the perspective scale
  // below is about 479.2 / 480 ≈ 0.9983.
  constexpr double kWidth = 640, kHeight = 960;
  _director->setWinSizeInPoints(kite::Size(kWidth, kHeight));
  const double zEye = kHeight / 1.1566f;
  EXPECT_NEAR(_director->getZEye(), zEye, 1e-3);
  const double visibleHalfHeight = zEye * std::tan(std::numbers::pi / 6);
  struct Projection {
    Director::Projection projection;
    double halfHeightShown;  // half the height of the plane z = 0 that the view shows
  };
  const Projection projections[] = {{Director::Projection::_2D, kHeight / 2},
                                    {Director::Projection::_3D, visibleHalfHeight}};
  const kite::Point viewPoints[] = {{0, 0}, {640, 960}, {100, 860}, {320, 480}, {639, 1}};
  for (const Projection& p : projections) {
    _director->setProjection(p.projection);
    // The scale maps view offsets from the centre onto the plane, and view y grows downward, hence
    // the flipped sign. Under _3D, view (0, 0) gives gl ≈ (320 − 319.5, 480 + 479.2) = (0.5,
    // 959.2).
    const double scale = p.halfHeightShown / (kHeight / 2);
    for (const kite::Point& view : viewPoints) {
      const double glX = kWidth / 2 + (view.x - kWidth / 2) * scale;
      const double glY = kHeight / 2 + (kHeight / 2 - view.y) * scale;
      SCOPED_TRACE(::testing::Message() << "projection " << static_cast<int>(p.projection)
                                        << ", view (" << view.x << ", " << view.y << ")");
      const kite::Point gl = _director->convertToGL(view);
      EXPECT_NEAR(gl.x, glX, 1e-3);
      EXPECT_NEAR(gl.y, glY, 1e-3);
      // convertToUI must invert convertToGL for every point under both projections.
      const kite::Point backToView =
          _director->convertToUI(kite::Point(static_cast<float>(glX), static_cast<float>(glY)));
      EXPECT_NEAR(backToView.x, view.x, 1e-3);
      EXPECT_NEAR(backToView.y, view.y, 1e-3);
    }
  }
}

// setScheduler retains the new scheduler and releases the old one: the new one goes from 1 to 2,
// and the old one drops from 2 to 1 after the test's own retain. Setting the old one back restores
// the director before the test releases its own references.
TEST_F(DirectorTest, ServiceSettersSwapReferences) {
  auto* scheduler = new kite::Scheduler();
  kite::Scheduler* old = _director->getScheduler();
  old->retain();
  _director->setScheduler(scheduler);
  EXPECT_EQ(scheduler->getReferenceCount(), 2u);
  EXPECT_EQ(old->getReferenceCount(), 1u);
  _director->setScheduler(old);
  old->release();
  scheduler->release();
}

}  // namespace
