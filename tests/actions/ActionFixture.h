#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kite/2d/Node.h"
#include "kite/2d/actions/Action.h"
#include "kite/2d/actions/ActionManager.h"
#include "kite/base/AutoreleasePool.h"

namespace actiontest {

// A fixed frame time that is exact in binary, so elapsed sums carry no rounding.
constexpr float kStep = 0.25f;

// A timed action that writes what it receives into a shared journal ("a.start",
// "a.update 0.5", "a.stop"). Its reverse and clone write into the same journal with the
// name suffixed "'" (reverse) or kept (clone).
class Recorder : public kite::ActionInterval {
 public:
  static Recorder* create(float duration, std::vector<std::string>* journal,
                          const std::string& name) {
    auto* action = new Recorder();
    action->initWithDuration(duration);
    action->_journal = journal;
    action->_name = name;
    action->autorelease();
    return action;
  }

  Recorder* clone() const override { return create(_duration, _journal, _name); }
  Recorder* reverse() const override { return create(_duration, _journal, _name + "'"); }
  void startWithTarget(kite::Node* target) override {
    ActionInterval::startWithTarget(target);
    _journal->push_back(_name + ".start");
  }
  void stop() override {
    _journal->push_back(_name + ".stop");
    ActionInterval::stop();
  }
  void update(float t) override {
    char text[32];
    snprintf(text, sizeof text, "%g", static_cast<double>(t));
    _journal->push_back(_name + ".update " + text);
    updates.push_back(t);
  }

  std::vector<float> updates;

 private:
  std::vector<std::string>* _journal = nullptr;
  std::string _name;
};

// An instant action that counts the updates it receives.
class Counter : public kite::ActionInstant {
 public:
  static Counter* create(int* count) {
    auto* action = new Counter();
    action->_count = count;
    action->autorelease();
    return action;
  }
  Counter* clone() const override { return create(_count); }
  Counter* reverse() const override { return create(_count); }
  void update(float) override { ++*_count; }

 private:
  int* _count = nullptr;
};

// An action manager of its own and a node to run actions on; frames are stepped by hand.
class ActionFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    _manager = new kite::ActionManager();
    _node = kite::Node::create();
    _node->retain();
  }

  void TearDown() override {
    _manager->release();
    _node->release();
    kite::PoolManager::getInstance()->getCurrentPool()->clear();
  }

  // Starts the action on the node (or on target).
  template <class T>
  T* run(T* action, kite::Node* target = nullptr) {
    _manager->addAction(action, target ? target : _node, false);
    return action;
  }

  void frame(float dt = kStep) { _manager->update(dt); }

  bool running(kite::Node* target = nullptr) const {
    return _manager->getNumberOfRunningActionsInTarget(target ? target : _node) > 0;
  }

  kite::ActionManager* _manager = nullptr;
  kite::Node* _node = nullptr;
};

}  // namespace actiontest
