/*
 * Test helpers shared by the node tests, all writing into one shared CallLog so a test can check
 * the exact order of events. RecordingNode overrides the lifecycle hooks, appending "<name>
 * <event>" and then calling the base Node version. It also counts update and selector ticks and
 * keeps the last transform passed to draw. RecordingScriptEngine turns node script events into
 * "script <tag> <event>" lines and collects schedule events as handler/elapsed pairs. NodeTest
 * requires a Director, installs the engine on request, advances only the director's scheduler
 * through tick, and removes the script engine after each test.
 */
#include "NodeTestSupport.h"

#include "kite/base/Director.h"
#include "kite/base/Scheduler.h"

namespace test {

// init runs before autorelease, so the node is fully set up by the time the current pool owns it.
RecordingNode* RecordingNode::create(const std::string& name, CallLog* log) {
  auto* node = new RecordingNode(name, log);
  node->init();
  node->autorelease();
  return node;
}

void RecordingNode::onEnter() {
  _log->push_back(_name + " onEnter");
  // The node logs its own entry before calling the base hook, so its line comes before any lines
  // that the base call causes.
  kite::Node::onEnter();
}

void RecordingNode::onEnterTransitionDidFinish() {
  _log->push_back(_name + " onEnterTransitionDidFinish");
  kite::Node::onEnterTransitionDidFinish();
}

void RecordingNode::onExit() {
  _log->push_back(_name + " onExit");
  kite::Node::onExit();
}

void RecordingNode::onExitTransitionDidStart() {
  _log->push_back(_name + " onExitTransitionDidStart");
  kite::Node::onExitTransitionDidStart();
}

void RecordingNode::cleanup() {
  _log->push_back(_name + " cleanup");
  kite::Node::cleanup();
}

// The base draw is not called; the override only logs the call and keeps the transform and flag
// for tests to inspect.
void RecordingNode::draw(kite::Renderer*, const kmMat4& transform, bool transformUpdated) {
  _log->push_back(_name + " draw");
  drawnTransform = transform;
  drawnTransformUpdated = transformUpdated;
}

void RecordingNode::update(float delta) {
  ++updates;
  if (logUpdates) _log->push_back(_name + " update");
  // The update is counted and optionally logged before the base update runs.
  kite::Node::update(delta);
}

void RecordingNode::tick(float) { ++ticks; }

int RecordingScriptEngine::sendEvent(kite::ScriptEvent* event) {
  if (event->type == kite::kNodeEvent) {
    // kNames is indexed by the event's action value, so that value must lie between 0 and 4.
    static const char* const kNames[] = {"enter", "exit", "enterTransitionFinish",
                                         "exitTransitionStart", "cleanup"};
    auto* data = static_cast<kite::BasicScriptData*>(event->data);
    auto* node = static_cast<kite::Node*>(data->nativeObject);
    const int action = *static_cast<int*>(data->value);
    _log->push_back("script " + std::to_string(node->getTag()) + " " + kNames[action]);
  } else if (event->type == kite::kScheduleEvent) {
    auto* data = static_cast<kite::SchedulerScriptData*>(event->data);
    // Schedule events reaching this engine are expected to carry no node, only the handler id and
    // the elapsed time.
    EXPECT_EQ(data->node, nullptr);
    scheduleEvents.emplace_back(data->handler, data->elapse);
  }
  return 0;
}

void NodeTest::SetUp() { ASSERT_NE(kite::Director::getInstance(), nullptr); }

// Removing the engine after every test stops a RecordingScriptEngine bound to this fixture's log
// from receiving events in later tests.
void NodeTest::TearDown() { kite::ScriptEngineManager::getInstance()->removeScriptEngine(); }

RecordingScriptEngine* NodeTest::installScriptEngine() {
  auto* engine = new RecordingScriptEngine(&log);
  kite::ScriptEngineManager::getInstance()->setScriptEngine(engine);
  return engine;
}

// Only the director's scheduler is advanced, so a node moved to another scheduler updates only
// when that scheduler is updated directly.
void NodeTest::tick(float dt) { kite::Director::getInstance()->getScheduler()->update(dt); }

// Each of the 16 elements is compared on its own, and a mismatch reports its index.
void expectMatrixNear(const kmMat4& actual, const kmMat4& expected, float tolerance) {
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(actual.mat[i], expected.mat[i], tolerance) << "element " << i;
  }
}

}  // namespace test
