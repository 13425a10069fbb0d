#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kite/2d/Node.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/base/ScriptSupport.h"

namespace test {

// What the tree did, in order: hook calls of RecordingNode, script events of
// RecordingScriptEngine.
using CallLog = std::vector<std::string>;

// A node that logs its life-cycle hooks and draws as "<name> <hook>".
class RecordingNode : public kite::Node {
 public:
  static RecordingNode* create(const std::string& name, CallLog* log);

  void onEnter() override;
  void onEnterTransitionDidFinish() override;
  void onExit() override;
  void onExitTransitionDidStart() override;
  void cleanup() override;
  using kite::Node::draw;
  void draw(kite::Renderer* renderer, const kmMat4& transform, bool transformUpdated) override;
  void update(float delta) override;

  // Timer target for the selector tests.
  void tick(float elapsed);

  const std::string& name() const { return _name; }
  // The cache flags, for the tests that check when they are raised.
  bool transformUpdatedFlag() const { return _transformUpdated; }
  bool transformDirtyFlag() const { return _transformDirty; }
  // Logs "<name> update" on each update when set.
  bool logUpdates = false;
  int updates = 0;
  int ticks = 0;
  // Arguments of the last draw.
  kmMat4 drawnTransform{};
  bool drawnTransformUpdated = false;

 private:
  RecordingNode(const std::string& name, CallLog* log) : _name(name), _log(log) {}
  std::string _name;
  CallLog* _log;
};

// A Lua-type script engine that logs node events as "script <tag> <event>" and keeps the
// schedule events and freed handlers it is given.
class RecordingScriptEngine : public kite::ScriptEngineProtocol {
 public:
  explicit RecordingScriptEngine(CallLog* log) : _log(log) {}
  int getScriptType() override { return kite::kScriptTypeLua; }
  void removeScriptObjectByObject(kite::Ref*) override {}
  void removeScriptHandler(int handler) override { removedHandlers.push_back(handler); }
  int reallocateScriptHandler(int handler) override { return handler; }
  int executeString(const char*) override { return 0; }
  int executeScriptFile(const char*) override { return 0; }
  int executeGlobalFunction(const char*) override { return 0; }
  int sendEvent(kite::ScriptEvent* event) override;
  bool handleAssert(const char*) override { return false; }
  bool parseConfig(ConfigType, const char*) override { return false; }

  std::vector<int> removedHandlers;
  // (handler, elapsed) of each schedule event.
  std::vector<std::pair<int, float>> scheduleEvents;

 private:
  CallLog* _log;
};

// Nodes made in a test die with the fixture's pool; the director (and its scheduler,
// action manager and event dispatcher) is the process-wide one. TearDown removes any
// script engine a test installed.
class NodeTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Installs a RecordingScriptEngine that logs into `log`; nodes made afterwards send
  // script events.
  RecordingScriptEngine* installScriptEngine();
  // Runs one frame of the director's scheduler.
  void tick(float dt = 1.0f / 60);

  CallLog log;
  kite::AutoreleasePool pool{"node test"};
};

// Expects two matrices to agree within `tolerance` per element.
void expectMatrixNear(const kmMat4& actual, const kmMat4& expected, float tolerance = 1e-4f);

}  // namespace test
