/*
 * Implements the frame clock's state changes and its step. play starts a new phase; pause, resume
 * and stop flip the flags that update checks. update converts seconds into frames and then calls
 * updateHandler.
 */
#include "kite/editor-data/ProcessBase.h"

#include <cmath>

namespace studio {

void ProcessBase::play(int durationTo, int /*durationTween*/, int /*loop*/, int tweenEasing) {
  _isComplete = false;
  _isPause = false;
  _isPlaying = true;
  _currentFrame = 0.0f;
  _phaseLength = durationTo;
  _tweenEasing = tweenEasing;
}

void ProcessBase::pause() {
  _isPause = true;
  _isPlaying = false;
}

void ProcessBase::resume() {
  _isPause = false;
  _isPlaying = true;
}

void ProcessBase::stop() {
  _isComplete = true;
  _isPlaying = false;
}

void ProcessBase::update(float dt) {
  if (_isComplete || _isPause) return;
  if (_rawDuration <= 0 || dt > 1.0f) return;
  // A phase of zero frames completes on its first step, with the percent at 1.
  if (_phaseLength <= 0) {
    _currentPercent = 1.0f;
    _currentFrame = 0.0f;
  } else {
    // Example: scale 1, interval 1/60 and dt 1/30 add 2 frames. In a 10-frame phase, frame 9
    // becomes 11, the percent becomes 1.1 (phase done), and the frame wraps to 1.
    _currentFrame += _processScale * (dt / _frameInterval);
    _currentPercent = _currentFrame / static_cast<float>(_phaseLength);
    _currentFrame = fmodf(_currentFrame, static_cast<float>(_phaseLength));
  }
  updateHandler();
}

void ProcessBase::gotoFrame(int frameIndex) {
  if (_loopType == ONCE_LEAD_IN) {
    _loopType = ONCE_PLAYING;
  } else if (_loopType == LOOP_LEAD_IN) {
    _loopType = LOOPING;
  }
  _curFrameIndex = frameIndex;
  _phaseLength = _durationTween;
}

int ProcessBase::getCurrentFrameIndex() {
  // Example: a percent of 0.5 with a raw duration of 11 gives 0.5 × 10 = frame 5.
  _curFrameIndex = static_cast<int>(_currentPercent * static_cast<float>(_rawDuration - 1));
  return _curFrameIndex;
}

}  // namespace studio
