/*
 * Drives one bone through one movement's key frames. `play` resets the phase state, picks the
 * first range (`_from` plus the difference `_between`) and writes the start pose. Each update,
 * `updateHandler` turns the process percent into a key-frame percent through
 * `computeFramePercent`. That method finds the pair of key frames around the played time, fires
 * their frame events and applies easing. `interpolateTo` then writes position, scale, skew and
 * colour into the bone's tween record. `_totalDuration` and `_betweenDuration` cache the current
 * key-frame interval, so the search runs only when the played time leaves it.
 */
#include "kite/editor-data/Tween.h"

#include <climits>
#include <cmath>
#include <memory>

#include "kite/2d/actions/TweenFunction.h"
#include "kite/base/Log.h"
#include "kite/editor-data/Armature.h"
#include "kite/editor-data/ArmatureAnimation.h"
#include "kite/editor-data/Bone.h"
#include "kite/editor-data/DisplayManager.h"
#include "kite/editor-data/TransformHelp.h"

namespace studio {

namespace {
constexpr double kTweenQuarterTurn = 3.141592653589793 / 2.0;
}

Tween* Tween::create(Bone* bone) {
  auto* tween = new Tween();
  return kite::autoreleasedOrNull(tween, tween->init(bone));
}

bool Tween::init(Bone* bone) {
  // A bone without a tween record fails, since every later step writes into that record.
  if (bone == nullptr || bone->getTweenData() == nullptr) {
    kite::log("armature: a tween needs a bone");
    return false;
  }
  if (_bone != nullptr) {
    // Initialised again: the records start over as for a new tween.
    std::destroy_at(&_from);
    std::construct_at(&_from);
    std::destroy_at(&_between);
    std::construct_at(&_between);
  }
  _bone = bone;
  _tweenData = _bone->getTweenData();
  // -1 means no display is chosen until `play` copies the first key frame's index.
  _tweenData->displayIndex = -1;
  // The animation is captured only here; a bone that joins an armature later gets no frame events.
  _animation = _bone->getArmature() != nullptr ? _bone->getArmature()->getAnimation() : nullptr;
  return true;
}

void Tween::play(MovementBoneData* movementBoneData, int durationTo, int durationTween, int loop,
                 int tweenEasing) {
  // A missing record or an empty track leaves the current playback untouched.
  if (_tweenData == nullptr || movementBoneData == nullptr ||
      movementBoneData->frameDatas.empty()) {
    kite::log("armature: a tween plays a track with frames, once it has a bone");
    return;
  }
  ProcessBase::play(durationTo, durationTween, loop, tweenEasing);
  // Any non-zero loop count loops, and both cases begin with a lead-in phase.
  _loopType = loop != 0 ? LOOP_LEAD_IN : ONCE_LEAD_IN;
  _totalDuration = 0;
  _betweenDuration = 0;
  _fromIndex = _toIndex = 0;

  // Compared before the track is stored, so replaying the same track jumps to its first frame
  // instead of blending from the current pose.
  const bool sameFrames = movementBoneData == _movementBoneData;
  setMovementBoneData(movementBoneData);
  _rawDuration = static_cast<int>(_movementBoneData->duration);
  FrameData* first = _movementBoneData->frameDatas.at(0);
  _tweenData->displayIndex = first->displayIndex;

  Armature* armature = _bone->getArmature();
  if (armature != nullptr && armature->getArmatureData() != nullptr &&
      armature->getArmatureData()->dataVersion >= 0.3f) {
    TransformHelp::nodeSub(*_tweenData, *_bone->getBoneData());
    _tweenData->scaleX += 1;
    _tweenData->scaleY += 1;
  }

  // A track of duration 0 is a single pose. It either jumps there or, with a blend time, tweens
  // from the current pose, and frame easing is switched off.
  if (_rawDuration == 0) {
    _loopType = SINGLE_FRAME;
    if (durationTo == 0) {
      setTweenRange(first, first);
    } else {
      setTweenRange(_tweenData, first);
    }
    _frameTweenEasing = 0;
  } else if (_movementBoneData->frameDatas.size() > 1) {
    // The tween duration is stretched by the track's scale with the fraction truncated: 30 at
    // scale 0.5 gives 15.
    _durationTween = static_cast<int>(static_cast<float>(durationTween) * _movementBoneData->scale);
    if (loop != 0 && _movementBoneData->delay != 0) {
      // For a looping track with a delay, the pose at 1 − delay of the track is computed into
      // `_between` and becomes the end of the lead-in range.
      setTweenRange(_tweenData,
                    interpolateTo(computeFramePercent(1 - _movementBoneData->delay), &_between));
    } else if (sameFrames || durationTo == 0) {
      setTweenRange(first, first);
    } else {
      setTweenRange(_tweenData, first);
    }
  }
  // The start of the range is written into the bone at once, so the first frame already shows it.
  interpolateTo(0);
}

void Tween::gotoAndPlay(int frameIndex) {
  ProcessBase::gotoFrame(frameIndex);
  _totalDuration = 0;
  _betweenDuration = 0;
  _fromIndex = _toIndex = 0;
  _isPlaying = true;
  _isComplete = _isPause = false;
  // Key frames of one frame have nowhere to go: the tween stays at its start.
  _currentPercent = _rawDuration > 1
                        ? static_cast<float>(_curFrameIndex) / static_cast<float>(_rawDuration - 1)
                        : 0.0f;
  // The frame position follows the percent across the phase. Frame index 5 of an 11-frame track
  // gives 0.5, and with a phase length of 20 the current frame is 10.
  _currentFrame = static_cast<float>(_phaseLength) * _currentPercent;
}

void Tween::gotoAndPause(int frameIndex) {
  gotoAndPlay(frameIndex);
  // Playing first resets the tween state; the pause then stops it from advancing.
  pause();
}

void Tween::updateHandler() {
  // A percent of 1 or more ends the current phase, and the loop type decides what follows.
  if (_currentPercent >= 1.0f) {
    switch (_loopType) {
      case ONCE_LEAD_IN:
        _loopType = ONCE_PLAYING;
        if (_durationTween <= 0) {
          _currentPercent = 1.0f;
        } else {
          // The overshoot carries into the tween phase, rescaled to its length. For example, 1.2
          // after a 10-frame lead-in into a 40-frame tween gives 0.05.
          _currentPercent = (_currentPercent - 1.0f) * static_cast<float>(_phaseLength) /
                            static_cast<float>(_durationTween);
        }
        if (_currentPercent < 1.0f) {
          _phaseLength = _durationTween;
          _currentFrame = _currentPercent * static_cast<float>(_durationTween);
          _totalDuration = 0;
          _betweenDuration = 0;
          _fromIndex = _toIndex = 0;
          break;
        }
        // An overshoot that already covers the whole tween ends playback as if the tween had run.
        [[fallthrough]];
      case ONCE_PLAYING:
        _currentPercent = 1.0f;
        _isComplete = true;
        _isPlaying = false;
        break;
      case LOOP_LEAD_IN: {
        _loopType = LOOPING;
        // The phase is at least one frame long, so the division by the phase length below stays
        // defined.
        _phaseLength = _durationTween > 1 ? _durationTween : 1;
        const float delay = _movementBoneData->delay;
        if (delay != 0) {
          // A delay starts each loop that fraction before the end: delay 0.25 over 40 frames
          // starts at frame 30.
          _currentFrame = (1 - delay) * static_cast<float>(_phaseLength);
          _currentPercent = _currentFrame / static_cast<float>(_phaseLength);
        } else {
          _currentPercent = 0.0f;
          _currentFrame = 0.0f;
        }
        _totalDuration = 0;
        _betweenDuration = 0;
        _fromIndex = _toIndex = 0;
        break;
      }
      default:
        if (_phaseLength > 0)
          _currentFrame = fmodf(_currentFrame, static_cast<float>(_phaseLength));
        break;
    }
  }

  float percent = _currentPercent;
  // While the loop type is negative, the percent is eased with a quarter sine and no key frame is
  // looked up.
  if (_currentPercent < 1.0f && _loopType < 0) {
    _currentPercent =
        static_cast<float>(std::sin(static_cast<double>(_currentPercent) * kTweenQuarterTurn));
    percent = _currentPercent;
  } else if (_loopType >= 0) {
    percent = computeFramePercent(percent);
  }
  // With `kNoTweenEasing` the pose is held, and no interpolation runs.
  if (_frameTweenEasing != kNoTweenEasing) interpolateTo(percent);
}

float Tween::computeFramePercent(float percent) {
  // With a delay, a percent past 1 wraps back into 0..1; 1.25 becomes 0.25.
  if (percent > 1 && _movementBoneData->delay != 0) percent = fmodf(percent, 1.0f);
  // Played time is counted in frames over rawDuration − 1 intervals: percent 0.5 of a 21-frame
  // track is frame 10.
  const float playedTime = static_cast<float>(_rawDuration - 1) * percent;
  const kite::Vector<FrameData*>& frames = _movementBoneData->frameDatas;
  const int length = static_cast<int>(frames.size());

  // The cached interval [_totalDuration, _totalDuration + _betweenDuration) is reused while the
  // played time stays inside it; leaving it starts a new search.
  if (playedTime < static_cast<float>(_totalDuration) ||
      playedTime >= static_cast<float>(_totalDuration + _betweenDuration)) {
    FrameData* first = frames.at(0);
    FrameData* last = frames.at(length - 1);
    // Before the first key frame the pose holds at that frame, and the current percent is returned
    // as it is.
    if (playedTime < static_cast<float>(first->frameIndex)) {
      setTweenRange(first, first);
      return _currentPercent;
    }
    if (playedTime >= static_cast<float>(last->frameIndex)) {
      // `_passLastFrame` lets the last key frame be reached once; later calls past it only hold
      // its pose.
      if (_passLastFrame) {
        setTweenRange(last, last);
        return _currentPercent;
      }
      _passLastFrame = true;
    } else {
      _passLastFrame = false;
    }

    FrameData* from = nullptr;
    FrameData* to = nullptr;
    // At most one lap of the list: key frames out of order in a file cannot hold the walk.
    for (int step = 0; step <= length; ++step) {
      // The search resumes from the last pair found and wraps to the first key frame after the
      // last one.
      _fromIndex = _toIndex < length ? _toIndex : 0;
      from = frames.at(_fromIndex);
      _totalDuration = from->frameIndex;
      _toIndex = _fromIndex + 1 < length ? _fromIndex + 1 : 0;
      to = frames.at(_toIndex);
      // Each key frame stepped over that has an event name raises that event with its own frame
      // and the played frame, unless the animation ignores frame events.
      if (!from->eventName.empty() && _animation != nullptr && !_animation->isIgnoreFrameEvent()) {
        _animation->frameEvent(_bone, from->eventName, from->frameIndex,
                               static_cast<int>(playedTime));
      }
      // The search stops on an exact key frame hit, on the last frame once it has been passed, or
      // when the time falls between the pair.
      if (playedTime == static_cast<float>(from->frameIndex) ||
          (_passLastFrame && _fromIndex == length - 1)) {
        break;
      }
      if (playedTime >= static_cast<float>(from->frameIndex) &&
          playedTime < static_cast<float>(to->frameIndex)) {
        break;
      }
    }
    _betweenDuration = to->frameIndex - from->frameIndex;
    _frameTweenEasing = from->tweenEasing;
    setTweenRange(from, to, false);
  }

  // This is the position inside the interval: played time 12 between key frames at 10 and 14 gives
  // 0.5, and an empty interval gives 0.
  percent = _betweenDuration == 0 ? 0.0f
                                  : (playedTime - static_cast<float>(_totalDuration)) /
                                        static_cast<float>(_betweenDuration);
  // The key frame's easing wins over the movement's easing, and no easing is applied past the last
  // frame.
  const int tweenType = _frameTweenEasing != 0 ? _frameTweenEasing : _tweenEasing;
  if (tweenType != 0 && tweenType != kNoTweenEasing && !_passLastFrame) {
    // A Bézier curve needs its four parameters; fewer read as none.
    const float* params = _from.easingParamCount >= 4 ? _from.easingParams : nullptr;
    percent = kite::easing::evaluate(percent, tweenType, params);
  }
  return percent;
}

void Tween::setTweenRange(FrameData* from, FrameData* to, bool limit) {
  // The start record carries its frame's tween flag too (the record copy leaves it), so that
  // a key frame that is not tweened holds its pose for its whole interval.
  if (from->displayIndex < 0 && to->displayIndex >= 0) {
    _from.copy(to);
    _from.isTween = to->isTween;
    _between.subtract(to, to, limit);
  } else if (to->displayIndex < 0 && from->displayIndex >= 0) {
    _from.copy(from);
    _from.isTween = from->isTween;
    _between.subtract(to, to, limit);
  } else {
    _from.copy(from);
    _from.isTween = from->isTween;
    _between.subtract(from, to, limit);
  }
  // A key frame that is not tweened is copied straight into the bone's record, which is then
  // marked as tweened.
  if (!from->isTween) {
    _tweenData->copy(from);
    _tweenData->isTween = true;
  }
  // Display, z order, blend and child movement change at the key frame itself, not gradually.
  applyKeyFrame(from);
}

FrameData* Tween::interpolateTo(float percent, FrameData* node) {
  if (node == nullptr) node = _tweenData;
  // A start that is not tweened holds its pose for the whole interval, because the percent is
  // forced to 0.
  if (!_from.isTween) percent = 0.0f;
  node->x = _from.x + percent * _between.x;
  node->y = _from.y + percent * _between.y;
  node->scaleX = _from.scaleX + percent * _between.scaleX;
  node->scaleY = _from.scaleY + percent * _between.scaleY;
  node->skewX = _from.skewX + percent * _between.skewX;
  node->skewY = _from.skewY + percent * _between.skewY;
  // The bone is marked so that its transform is rebuilt from the record.
  _bone->setTransformDirty(true);
  // Colour is interpolated only when the range's difference carries colour.
  if (_between.hasColor) interpolateColorTo(percent, node);
  return node;
}

FrameData* Tween::interpolateColorTo(float percent, FrameData* node) {
  if (node == nullptr) node = _tweenData;
  // Truncated toward zero; values past the int range (from files) stop at its ends.
  auto channel = [percent](int from, int between) {
    // Each channel is from plus percent times between; for example, from 200 and between -100 at
    // 0.5 gives 150.
    const double value =
        static_cast<double>(static_cast<float>(from) + percent * static_cast<float>(between));
    // NaN gives 0, and anything at or below the int minimum gives INT_MIN. The negated test
    // catches NaN because every comparison with NaN is false.
    if (!(value > -2147483648.0)) return value != value ? 0 : INT_MIN;
    if (value >= 2147483647.0) return INT_MAX;
    return static_cast<int>(value);
  };
  node->a = channel(_from.a, _between.a);
  node->r = channel(_from.r, _between.r);
  node->g = channel(_from.g, _between.g);
  node->b = channel(_from.b, _between.b);
  _bone->updateColor();
  return node;
}

void Tween::applyKeyFrame(FrameData* keyFrame) {
  if (keyFrame == nullptr) return;
  DisplayManager* displays = _bone->getDisplayManager();
  // A display forced elsewhere is not overridden by key frames.
  if (!displays->isForceChangeDisplay()) {
    displays->changeDisplayWithIndex(keyFrame->displayIndex, false);
  }
  _tweenData->zOrder = keyFrame->zOrder;
  _bone->updateZOrder();
  _bone->setBlendFunc(keyFrame->blendFunc);
  Armature* child = _bone->getChildArmature();
  // A child armature starts the movement named by the key frame; an empty name leaves it as it is.
  if (child != nullptr && !keyFrame->movementName.empty()) {
    child->getAnimation()->play(keyFrame->movementName, -1, -1);
  }
}

}  // namespace studio
