/*
 * Plays the movements of an armature's animation data. play looks up a movement, sets the process
 * timing and starts the tween of every bone with a track in it. update advances the process and
 * every tween, then delivers the frame and movement events queued during that advance, so
 * listeners run after the pose is computed. updateHandler acts once the process percentage reaches
 * 1, moving from lead-in to playing or looping and, when a movement completes, on to the next
 * entry of a list set by playWithNames.
 */
#include "kite/editor-data/ArmatureAnimation.h"

#include <cmath>

#include "kite/base/LegacyDictionary.h"
#include "kite/base/Log.h"
#include "kite/base/ScriptSupport.h"
#include "kite/editor-data/Armature.h"
#include "kite/editor-data/Bone.h"
#include "kite/editor-data/DisplayManager.h"
#include "kite/editor-data/Tween.h"

namespace studio {

ArmatureAnimation* ArmatureAnimation::create(Armature* armature) {
  auto* animation = new ArmatureAnimation();
  return kite::autoreleasedOrNull(animation, animation->init(armature));
}

ArmatureAnimation::~ArmatureAnimation() {
  // The script bindings keep their listener wrappers in a dictionary; anything else stored
  // as user object is only released.
  if (auto* wrappers = dynamic_cast<kite::__Dictionary*>(_userObject)) {
    // The script handlers of every stored wrapper are removed before the user object is released.
    for (const kite::DictElement& element : *wrappers) {
      kite::ScriptEngineManager::removeObjectAllHandlers(element.getObject());
    }
  }
  if (_animationData != nullptr) _animationData->release();
  if (_userObject != nullptr) _userObject->release();
}

bool ArmatureAnimation::init(Armature* armature) {
  // The armature is only pointed to, not retained here.
  _armature = armature;
  _tweenList.clear();
  return true;
}

void ArmatureAnimation::setAnimationData(AnimationData* data) {
  // Retaining before releasing keeps data held only here alive when it is set again.
  if (data == _animationData) return;
  if (data != nullptr) data->retain();
  if (_animationData != nullptr) _animationData->release();
  _animationData = data;
}

void ArmatureAnimation::setUserObject(kite::Ref* userObject) {
  if (userObject != nullptr) userObject->retain();
  if (_userObject != nullptr) _userObject->release();
  _userObject = userObject;
}

void ArmatureAnimation::setSpeedScale(float speedScale) {
  if (speedScale == _speedScale) return;
  _speedScale = speedScale;
  // Example: speed 2 and movement scale 0.5 give a process scale of 1; without a movement the
  // speed alone is used.
  _processScale = _movementData != nullptr ? _speedScale * _movementData->scale : _speedScale;
  if (_armature == nullptr) return;
  // The new scale is pushed into every bone's tween and into any child armature's animation.
  for (const auto& [name, bone] : _armature->getBoneDic()) {
    bone->getTween()->setProcessScale(_processScale);
    if (Armature* child = bone->getChildArmature()) {
      child->getAnimation()->setProcessScale(_processScale);
    }
  }
}

void ArmatureAnimation::removeTween(Tween* tween) { _tweenList.eraseObject(tween); }

void ArmatureAnimation::pause() {
  for (Tween* tween : _tweenList) tween->pause();
  ProcessBase::pause();
}

void ArmatureAnimation::resume() {
  for (Tween* tween : _tweenList) tween->resume();
  ProcessBase::resume();
}

void ArmatureAnimation::stop() {
  for (Tween* tween : _tweenList) tween->stop();
  // Emptied so that update no longer advances the stopped tweens.
  _tweenList.clear();
  ProcessBase::stop();
}

void ArmatureAnimation::play(const std::string& animationName, int durationTo, int loop) {
  MovementData* movement =
      _animationData != nullptr ? _animationData->getMovement(animationName) : nullptr;
  if (movement == nullptr) {
    kite::log("armature: no movement \"%s\" to play in \"%s\"",
              kite::loggedText(animationName).c_str(),
              _animationData != nullptr ? kite::loggedText(_animationData->name).c_str() : "");
    return;
  }
  _movementData = movement;
  _rawDuration = movement->duration;
  _movementID = animationName;
  _processScale = _speedScale * movement->scale;

  // -1 takes the movement's own durationTo, a negative loop takes its loop flag, and a tween
  // duration of 0 falls back to the movement length; for example a 30-frame movement with
  // durationTween 0 tweens over 30 frames.
  durationTo = durationTo == -1 ? movement->durationTo : durationTo;
  loop = loop < 0 ? (movement->loop ? 1 : 0) : loop;
  const int durationTween = movement->durationTween == 0 ? _rawDuration : movement->durationTween;
  const int tweenEasing = movement->tweenEasing;

  // A direct play ends any running movement list; updateMovementList sets the flag again after its
  // own play.
  _onMovementList = false;
  ProcessBase::play(durationTo, durationTween, loop, tweenEasing);

  // A movement of length 0 is a single frame and never leads in or loops.
  if (_rawDuration == 0) {
    _loopType = SINGLE_FRAME;
  } else {
    _loopType = loop != 0 ? LOOP_LEAD_IN : ONCE_LEAD_IN;
    _durationTween = durationTween;
  }

  // The list is rebuilt, so only bones with a track in this movement are advanced by update.
  _tweenList.clear();
  if (_armature == nullptr) return;
  for (const auto& [name, bone] : _armature->getBoneDic()) {
    MovementBoneData* track = movement->getMovementBoneData(bone->getName());
    Tween* tween = bone->getTween();
    if (track != nullptr && !track->frameDatas.empty()) {
      _tweenList.pushBack(tween);
      // Each track takes the movement's length as its duration.
      track->duration = static_cast<float>(movement->duration);
      tween->play(track, durationTo, durationTween, loop, tweenEasing);
      tween->setProcessScale(_processScale);
      if (Armature* child = bone->getChildArmature()) {
        child->getAnimation()->setProcessScale(_processScale);
      }
    } else if (!bone->isIgnoreMovementBoneData()) {
      bone->getDisplayManager()->changeDisplayWithIndex(-1, false);
      tween->stop();
    }
  }
  // update(0) poses the armature at once instead of on the next frame.
  _armature->update(0);
}

void ArmatureAnimation::playWithIndex(int animationIndex, int durationTo, int loop) {
  if (_animationData == nullptr || animationIndex < 0 ||
      static_cast<size_t>(animationIndex) >= _animationData->movementNames.size()) {
    kite::log("armature: no movement at index %d", animationIndex);
    return;
  }
  const std::string name = _animationData->movementNames[static_cast<size_t>(animationIndex)];
  play(name, durationTo, loop);
}

void ArmatureAnimation::playWithNames(const std::vector<std::string>& movementNames, int durationTo,
                                      bool loop) {
  // An empty list that does not loop is accepted but plays nothing, since updateMovementList
  // returns on an empty list.
  if (movementNames.empty() && loop) {
    kite::log("armature: an empty movement list cannot loop");
    return;
  }
  _movementList = movementNames;
  _movementListLoop = loop;
  _movementListDurationTo = durationTo;
  _onMovementList = true;
  _movementIndex = 0;
  updateMovementList();
}

void ArmatureAnimation::playWithIndexes(const std::vector<int>& movementIndexes, int durationTo,
                                        bool loop) {
  std::vector<std::string> names;
  for (int index : movementIndexes) {
    // Any bad index abandons the whole list; for example [0, 5] with three movements logs 5 and
    // plays nothing.
    if (_animationData == nullptr || index < 0 ||
        static_cast<size_t>(index) >= _animationData->movementNames.size()) {
      kite::log("armature: no movement at index %d", index);
      return;
    }
    names.push_back(_animationData->movementNames[static_cast<size_t>(index)]);
  }
  playWithNames(names, durationTo, loop);
}

void ArmatureAnimation::gotoAndPlay(int frameIndex) {
  if (_movementData == nullptr || frameIndex < 0 || frameIndex >= _movementData->duration) {
    kite::log("armature: frame %d is outside the movement \"%s\"", frameIndex,
              kite::loggedText(_movementID).c_str());
    return;
  }
  // Frame events are suppressed during the jump, and the earlier setting comes back at the end.
  const bool ignoreFrameEvent = _ignoreFrameEvent;
  _ignoreFrameEvent = true;
  _isPlaying = true;
  _isComplete = _isPause = false;
  ProcessBase::gotoFrame(frameIndex);
  // A movement of one frame has nowhere to go: it stays at its start.
  _currentPercent =
      _movementData->duration > 1
          ? static_cast<float>(_curFrameIndex) / static_cast<float>(_movementData->duration - 1)
          : 0.0f;
  _currentFrame = static_cast<float>(_phaseLength) * _currentPercent;
  // Copied, because a tween's jump may change the list while it is being walked.
  const kite::Vector<Tween*> tweens = _tweenList;
  for (Tween* tween : tweens) tween->gotoAndPlay(frameIndex);
  if (_armature != nullptr) _armature->update(0);
  _ignoreFrameEvent = ignoreFrameEvent;
}

void ArmatureAnimation::gotoAndPause(int frameIndex) {
  gotoAndPlay(frameIndex);
  // pause also pauses every listed tween, so the pose stays at the chosen frame.
  pause();
}

std::string ArmatureAnimation::getCurrentMovementID() const {
  // A completed movement reports an empty ID.
  return _isComplete ? std::string() : _movementID;
}

ssize_t ArmatureAnimation::getMovementCount() const {
  return _animationData != nullptr ? _animationData->getMovementCount() : 0;
}

void ArmatureAnimation::update(float dt) {
  // A listener may remove the armature (and with it this animation) from the scene.
  kite::Ref* keeper = _armature;
  if (keeper != nullptr) keeper->retain();

  ProcessBase::update(dt);
  // Indexed, so that a list changed during the walk is never read past its end.
  for (ssize_t i = 0; i < _tweenList.size(); ++i) _tweenList.at(i)->update(dt);

  // Each event is popped before its listener runs, so events queued by the listener are delivered
  // in this same loop.
  while (!_frameEventQueue.empty()) {
    QueuedFrameEvent event = std::move(_frameEventQueue.front());
    _frameEventQueue.pop_front();
    _ignoreFrameEvent = true;
    if (_frameEventListener) {
      // The listener is copied, so a listener that replaces itself stays valid for the length of
      // its own call.
      const FrameEventListener listener = _frameEventListener;
      listener(event.bone, event.frameEventName, event.originFrameIndex, event.currentFrameIndex);
    }
    _ignoreFrameEvent = false;
  }
  while (!_movementEventQueue.empty()) {
    QueuedMovementEvent event = std::move(_movementEventQueue.front());
    _movementEventQueue.pop_front();
    if (_movementEventListener) {
      const MovementEventListener listener = _movementEventListener;
      listener(event.armature, event.movementType, event.movementID);
    }
  }

  if (keeper != nullptr) keeper->release();
}

void ArmatureAnimation::updateHandler() {
  // Until the percentage reaches 1, the current phase simply goes on.
  if (_currentPercent < 1.0f) return;
  switch (_loopType) {
    case ONCE_LEAD_IN:
      _loopType = ONCE_PLAYING;
      // The overshoot carries into the play phase. Example: phase 10 at 1.2 gives frame 2; with a
      // tween duration of 20 that is 0.1, so the phase becomes 20 and START is sent. An overshoot
      // of at least the tween duration sends no START, and the next call completes the movement.
      _currentFrame = (_currentPercent - 1.0f) * static_cast<float>(_phaseLength);
      _currentPercent = _currentFrame / static_cast<float>(_durationTween);
      if (_currentPercent < 1.0f) {
        _phaseLength = _durationTween;
        movementEvent(_armature, START, _movementID);
      }
      break;
    case ONCE_PLAYING:
      _currentPercent = 1.0f;
      _isComplete = true;
      _isPlaying = false;
      movementEvent(_armature, COMPLETE, _movementID);
      // A completed movement starts the next entry of any movement list.
      updateMovementList();
      break;
    case LOOP_LEAD_IN:
      _loopType = LOOPING;
      // Example: 1.25 wraps to 0.25; the looping phase is at least one frame long.
      _currentPercent = fmodf(_currentPercent, 1.0f);
      _currentFrame =
          _phaseLength == 0 ? 0.0f : fmodf(_currentFrame, static_cast<float>(_phaseLength));
      _phaseLength = _durationTween > 1 ? _durationTween : 1;
      movementEvent(_armature, START, _movementID);
      break;
    default:
      // Each later loop wraps the frame and reports a finished cycle.
      if (_phaseLength > 0) _currentFrame = fmodf(_currentFrame, static_cast<float>(_phaseLength));
      movementEvent(_armature, LOOP_COMPLETE, _movementID);
      break;
  }
}

void ArmatureAnimation::updateMovementList() {
  if (!_onMovementList || _movementList.empty()) return;
  // A looping list wraps its index, so three names play as 0, 1, 2, 0 and so on; a list that does
  // not loop stops after its last name.
  if (_movementListLoop) {
    const std::string name = _movementList[_movementIndex % _movementList.size()];
    play(name, _movementListDurationTo, 0);
    ++_movementIndex;
    if (_movementIndex >= _movementList.size()) _movementIndex = 0;
  } else if (_movementIndex < _movementList.size()) {
    const std::string name = _movementList[_movementIndex];
    play(name, _movementListDurationTo, 0);
    ++_movementIndex;
  }
  // Set again because play cleared it.
  _onMovementList = true;
}

void ArmatureAnimation::movementEvent(Armature* armature, MovementEventType movementType,
                                      const std::string& movementID) {
  // Events are queued only while a listener is set, and delivered later by update.
  if (_movementEventListener) _movementEventQueue.push_back({armature, movementType, movementID});
}

void ArmatureAnimation::frameEvent(Bone* bone, const std::string& frameEventName,
                                   int originFrameIndex, int currentFrameIndex) {
  if (_frameEventListener) {
    _frameEventQueue.push_back({bone, frameEventName, originFrameIndex, currentFrameIndex});
  }
}

}  // namespace studio
