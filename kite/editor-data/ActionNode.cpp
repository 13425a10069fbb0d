/*
 * Reads one widget's track of a UI animation, binds the track to the widget with the same action
 * tag, and turns its key frames into actions. initWithDictionary fills five frame lists and binds
 * the target; setUnitTime or refreshAction then builds the retained spawn, with one sequence per
 * property, and playAction wraps that spawn in a fresh sequence and runs it on the target.
 * updateToTime moves the widget straight to a point of the time line by evaluating frame actions
 * once, without running them. The destructor drops the spawn, the played sequence and the widget,
 * which this class retains.
 */
#include "kite/editor-data/ActionNode.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "kite/2d/Node.h"
#include "kite/2d/actions/ActionInterval.h"
#include "kite/editor-data/ActionFrame.h"
#include "kite/editor-data/DictionaryHelper.h"
#include "kite/ui/Helper.h"

namespace studio {

namespace {

// The lists of a track, by property.
enum FrameList { kMoveList = 0, kScaleList, kRotationList, kFadeList, kTintList };

// Starting values of the minimum and maximum searches over the lists' first and last frames;
// neither is answered when every list is empty.
constexpr int kNoStartFrame = 99999;
constexpr int kNoEndFrame = -1;

template <class Frame>
Frame* newKeyFrame(int index, int easingType, const std::vector<float>& parameters) {
  // Each frame made from one file entry gets the same index, easing type and a copy of the
  // parameters.
  auto* frame = kite::autoreleased(new Frame());
  frame->setFrameIndex(index);
  frame->setEasingType(easingType);
  frame->setEasingParameter(parameters);
  return frame;
}

// Seconds between two frames; frames out of order give 0.
float stepDuration(const ActionFrame* from, const ActionFrame* to, float unitTime) {
  // Example: frames 10 and 25 at 0.1 seconds per frame last 1.5 seconds; frame 25 placed before
  // frame 10 gives 0 instead of -1.5.
  const float frames = static_cast<float>(to->getFrameIndex() - from->getFrameIndex());
  return std::max(0.0f, frames * unitTime);
}

}  // namespace

ActionNode::~ActionNode() {
  if (_action) _action->release();
  if (_actionSpawn) _actionSpawn->release();
  if (_object) _object->release();
}

void ActionNode::initWithDictionary(const rapidjson::Value& dictionary, kite::Ref* root) {
  DictionaryHelper& dict = *DictionaryHelper::getInstance();
  _actionTag = dict.getIntValue(dictionary, "ActionTag");
  const int frameCount = dict.getArrayCount(dictionary, "actionframelist");
  for (int i = 0; i < frameCount; ++i) {
    const rapidjson::Value& entry = dict.getSubDictionaryAt(dictionary, "actionframelist", i);
    // Entries that are not objects are skipped without a log.
    if (!entry.IsObject()) continue;
    const int index = dict.getIntValue(entry, "frameid");
    const int easingType = dict.getIntValue(entry, "tweenType");
    std::vector<float> parameters;
    // The parameters are read once per entry and copied into every frame the entry makes.
    const int parameterCount = dict.getArrayCount(entry, "tweenParameter");
    parameters.reserve(static_cast<size_t>(parameterCount));
    for (int p = 0; p < parameterCount; ++p) {
      parameters.push_back(dict.getFloatValueAt(entry, "tweenParameter", p));
    }
    // One entry can set several properties at once, each becoming a frame in its own list; frames
    // are appended in file order and never sorted, so the file's order is the order the steps run.
    if (dict.hasMember(entry, "positionx")) {
      auto* frame = newKeyFrame<ActionMoveFrame>(index, easingType, parameters);
      frame->setPosition(kite::Point(dict.getFloatValue(entry, "positionx"),
                                     dict.getFloatValue(entry, "positiony")));
      _frameArray[kMoveList].pushBack(frame);
    }
    if (dict.hasMember(entry, "scalex")) {
      // A scale component the file leaves out stays at 1.
      auto* frame = newKeyFrame<ActionScaleFrame>(index, easingType, parameters);
      frame->setScaleX(dict.getFloatValue(entry, "scalex", 1.0f));
      frame->setScaleY(dict.getFloatValue(entry, "scaley", 1.0f));
      _frameArray[kScaleList].pushBack(frame);
    }
    if (dict.hasMember(entry, "rotation")) {
      auto* frame = newKeyFrame<ActionRotationFrame>(index, easingType, parameters);
      frame->setRotation(dict.getFloatValue(entry, "rotation"));
      _frameArray[kRotationList].pushBack(frame);
    }
    if (dict.hasMember(entry, "opacity")) {
      auto* frame = newKeyFrame<ActionFadeFrame>(index, easingType, parameters);
      frame->setOpacity(dict.getIntValue(entry, "opacity"));
      _frameArray[kFadeList].pushBack(frame);
    }
    if (dict.hasMember(entry, "colorr")) {
      auto* frame = newKeyFrame<ActionTintFrame>(index, easingType, parameters);
      // Each channel is cast to a byte, so values outside 0 to 255 wrap modulo 256.
      frame->setColor(kite::Color3B(static_cast<uint8_t>(dict.getIntValue(entry, "colorr")),
                                    static_cast<uint8_t>(dict.getIntValue(entry, "colorg")),
                                    static_cast<uint8_t>(dict.getIntValue(entry, "colorb"))));
      _frameArray[kTintList].pushBack(frame);
    }
  }
  // The spawn is not built here; that waits for setUnitTime or refreshAction.
  bindToRoot(root);
}

void ActionNode::bindToRoot(kite::Ref* root) {
  auto* rootWidget = dynamic_cast<kite::ui::Widget*>(root);
  if (!rootWidget) return;
  kite::ui::Widget* widget = kite::ui::Helper::seekActionWidgetByActionTag(rootWidget, _actionTag);
  if (!widget || widget == _object) return;
  // The new widget is retained before the old one is released; binding the same widget again
  // changes nothing.
  widget->retain();
  if (_object) _object->release();
  _object = widget;
}

kite::Node* ActionNode::getTargetNode() { return dynamic_cast<kite::Node*>(_object); }

void ActionNode::setUnitTime(float unitTime) {
  _unitTime = unitTime;
  // A new unit time changes every step's duration, so the spawn is rebuilt at once.
  refreshAction();
}

int ActionNode::getStartFrameIndex() const {
  int start = kNoStartFrame;
  bool any = false;
  for (const auto& list : _frameArray) {
    if (list.empty()) continue;
    any = true;
    // Lists stay in file order, so their first and last entries stand for the start and end: lists
    // whose first frames are 5 and 2 give 2.
    start = std::min(start, list.front()->getFrameIndex());
  }
  return any ? start : 0;
}

int ActionNode::getEndFrameIndex() const {
  int end = kNoEndFrame;
  bool any = false;
  for (const auto& list : _frameArray) {
    if (list.empty()) continue;
    any = true;
    end = std::max(end, list.back()->getFrameIndex());
  }
  return any ? end : 0;
}

kite::Spawn* ActionNode::refreshAction() {
  if (!getTargetNode()) return nullptr;
  kite::Vector<kite::FiniteTimeAction*> tracks;
  for (const auto& list : _frameArray) {
    if (list.empty()) continue;
    kite::Vector<kite::FiniteTimeAction*> steps;
    // The loop starts at 1 because a list's first frame only marks where the property's moves
    // begin and makes no action of its own; a list with one frame gives no steps.
    for (ssize_t i = 1; i < list.size(); ++i) {
      ActionFrame* frame = list.at(i);
      // The one-argument getAction is used, so rotation steps here are RotateTo, unlike
      // updateToTime, which passes a source frame.
      kite::ActionInterval* step = frame->getAction(stepDuration(list.at(i - 1), frame, _unitTime));
      if (step) steps.pushBack(step);
    }
    // A property whose sequence cannot be made is left out of the spawn.
    if (kite::Sequence* sequence = kite::Sequence::create(steps)) tracks.pushBack(sequence);
  }
  // The previous spawn is dropped before the new one is stored; the new one is retained because
  // the class holds it until the next rebuild or the destructor.
  if (_actionSpawn) _actionSpawn->release();
  _actionSpawn = kite::Spawn::create(tracks);
  if (_actionSpawn) _actionSpawn->retain();
  return _actionSpawn;
}

void ActionNode::playAction() {
  if (!getTargetNode() || !_actionSpawn) return;
  if (_action) _action->release();
  // Each play wraps the shared spawn in a new sequence, and runAction, stopAction and isDone all
  // work on this latest one.
  _action = kite::Sequence::create(_actionSpawn, nullptr);
  _action->retain();
  runAction();
}

void ActionNode::runAction() {
  kite::Node* node = getTargetNode();
  if (node && _action) node->runAction(_action);
}

void ActionNode::stopAction() {
  kite::Node* node = getTargetNode();
  // Stops only the sequence from the latest play; before any play nothing happens.
  if (node && _action) node->stopAction(_action);
}

bool ActionNode::isDone() { return !_action || _action->isDone(); }

void ActionNode::updateToTime(float time) {
  // Each list is scanned in file order for the first frame at or after `time`; a time after a
  // list's last frame leaves that property as it is.
  for (const auto& list : _frameArray) {
    for (ssize_t i = 0; i < list.size(); ++i) {
      ActionFrame* frame = list.at(i);
      const float frameTime = static_cast<float>(frame->getFrameIndex()) * _unitTime;
      // This is exact float equality, so a time that misses a frame's time through rounding goes
      // to the branches below instead.
      if (frameTime == time) {
        applyFrame(1.0f, 1.0f, nullptr, frame);
        break;
      }
      if (frameTime > time) {
        // A time before a list's first frame shows that first frame's value.
        if (i == 0) {
          applyFrame(1.0f, 1.0f, nullptr, frame);
          break;
        }
        ActionFrame* source = list.at(i - 1);
        const float duration = stepDuration(source, frame, _unitTime);
        const float delay = time - static_cast<float>(source->getFrameIndex()) * _unitTime;
        // The source frame is applied in full first, so the destination's action starts from the
        // source's values. Example: frames 10 and 20, unit time 0.1 and time 1.5 give duration
        // 1.0, delay 0.5 and fraction 0.5.
        applyFrame(duration, 1.0f, nullptr, source);
        // A zero duration, from frames out of order or at the same index, shows the destination in
        // full; the clamp keeps the fraction between 0 and 1.
        applyFrame(duration, duration > 0 ? std::clamp(delay / duration, 0.0f, 1.0f) : 1.0f, source,
                   frame);
        break;
      }
    }
  }
}

void ActionNode::applyFrame(float duration, float fraction, ActionFrame* source,
                            ActionFrame* destination) {
  kite::ActionInterval* action = destination->getAction(duration, source);
  kite::Node* node = getTargetNode();
  if (!action || !node) return;
  // startWithTarget takes the node's current values as the start, and update sets the node to the
  // given fraction of the way toward the frame's value; the node never runs the action.
  action->startWithTarget(node);
  action->update(fraction);
}

}  // namespace studio
