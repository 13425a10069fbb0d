/*
 * Plays one editor animation, made of tracks read from a dictionary and started together, then
 * polled once per director frame by simulationActionUpdate, which runs the end callback once every
 * track is done. initWithDictionary fills the track list and the total time; play always stops
 * first, so repeated calls restart from time 0 instead of stacking schedules. The retained
 * scheduler and callback are the state shared across calls, and stop is what takes the poll off
 * the scheduler.
 */
#include "kite/editor-data/ActionObject.h"

#include <algorithm>

#include "kite/2d/actions/ActionInstant.h"
#include "kite/base/Director.h"
#include "kite/base/Log.h"
#include "kite/base/Scheduler.h"
#include "kite/editor-data/ActionNode.h"
#include "kite/editor-data/DictionaryHelper.h"

namespace studio {

ActionObject::ActionObject() {
  // The scheduler is captured once and retained, so the destructor can still unschedule through
  // it.
  _scheduler = kite::Director::getInstance()->getScheduler();
  if (_scheduler) _scheduler->retain();
}

ActionObject::~ActionObject() {
  // stop runs before the scheduler is released because it unschedules through it; otherwise the
  // scheduler could go on calling this object after it is gone.
  stop();
  if (_callback) _callback->release();
  if (_scheduler) _scheduler->release();
}

void ActionObject::initWithDictionary(const rapidjson::Value& dictionary, kite::Ref* root) {
  DictionaryHelper& dict = *DictionaryHelper::getInstance();
  setName(dict.getStringValue(dictionary, "name", ""));
  setLoop(dict.getBooleanValue(dictionary, "loop"));
  // The unit time is set before any track is added, because addActionNode hands it to each new
  // track.
  setUnitTime(dict.getFloatValue(dictionary, "unittime"));
  int longest = 0;
  const int count = dict.getArrayCount(dictionary, "actionnodelist");
  for (int i = 0; i < count; ++i) {
    const rapidjson::Value& track = dict.getSubDictionaryAt(dictionary, "actionnodelist", i);
    auto* node = kite::autoreleased(new ActionNode());
    node->initWithDictionary(track, root);
    // A track without a target widget is still added; it is only logged.
    if (!node->getTargetNode()) {
      kite::log(
          "ActionObject: no widget of the animation \"%s\" has the action tag %d; "
          "that track plays nothing",
          kite::loggedText(_name).c_str(), node->getActionTag());
    }
    addActionNode(node);
    longest = std::max(longest, node->getEndFrameIndex() - node->getStartFrameIndex());
  }
  // Example: tracks spanning frames 0 to 30 and 10 to 25 give 30 frames, so a unit time of 0.1
  // gives 3 seconds.
  _totalTime = static_cast<float>(longest) * _unitTime;
}

void ActionObject::setUnitTime(float time) {
  _unitTime = time;
  for (ActionNode* node : _actionNodeList) node->setUnitTime(_unitTime);
}

void ActionObject::addActionNode(ActionNode* node) {
  if (!node) return;
  _actionNodeList.pushBack(node);
  node->setUnitTime(_unitTime);
}

void ActionObject::removeActionNode(ActionNode* node) {
  if (!node) return;
  _actionNodeList.eraseObject(node);
}

void ActionObject::startTracks() {
  _currTime = 0.0f;
  // Every widget is put at time 0 before any track starts, so no track begins from a pose left by
  // an earlier run.
  for (ActionNode* node : _actionNodeList) node->updateToTime(0.0f);
  for (ActionNode* node : _actionNodeList) node->playAction();
}

void ActionObject::play() {
  // stop clears the scheduled check and the pause flag, so two plays in a row never schedule the
  // check twice.
  stop();
  startTracks();
  _playing = true;
  if (_scheduler) {
    _scheduler->schedule(kite::scheduleSelector(&ActionObject::simulationActionUpdate), this, 0.0f,
                         kite::kRepeatForever, 0.0f, false);
  }
}

void ActionObject::play(kite::CallFunc* func) {
  play();
  // The callback is swapped after play, which is enough because it only runs from the later
  // per-frame check.
  if (func == _callback) return;
  if (func) func->retain();
  if (_callback) _callback->release();
  _callback = func;
}

void ActionObject::stop() {
  for (ActionNode* node : _actionNodeList) node->stopAction();
  if (_scheduler) {
    _scheduler->unschedule(kite::scheduleSelector(&ActionObject::simulationActionUpdate), this);
  }
  _pause = false;
  _playing = false;
}

void ActionObject::updateToFrameByTime(float time) {
  _currTime = time;
  for (ActionNode* node : _actionNodeList) node->updateToTime(time);
}

void ActionObject::simulationActionUpdate(float) {
  // A play from the end callback schedules the check again within the same scheduler pass;
  // it waits for the next frame.
  const unsigned int frame = kite::Director::getInstance()->getTotalFrames();
  if (_checked && frame == _checkedFrame) return;
  _checked = true;
  _checkedFrame = frame;
  for (ActionNode* node : _actionNodeList) {
    // Any unfinished track ends the check; with no tracks at all the end path runs on the first
    // check.
    if (!node->isDone()) return;
  }
  // The callback may stop, replay or release this animation.
  retain();
  if (_loop) {
    if (_callback) _callback->execute();
    // Restarted in place: the check stays scheduled, and runs again next frame.
    if (_playing) startTracks();
  } else {
    // stop comes before the callback, so a play called from the callback is not undone by it.
    stop();
    if (_callback) _callback->execute();
  }
  release();
}

}  // namespace studio
