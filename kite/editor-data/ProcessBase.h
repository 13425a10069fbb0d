#pragma once

#include "kite/base/Ref.h"

namespace studio {

// Loop states of a frame clock. The negative ones are lead-ins (blending into a movement) and
// the frame of a movement without duration; the others play the movement body.
enum AnimationType {
  SINGLE_FRAME = -4,
  ONCE_LEAD_IN = -3,
  LOOP_LEAD_IN = -2,
  LOOPING = 0,
  NOT_STARTED = 1,
  ONCE_PLAYING = 2,
};

// Easing type of a key frame whose interval is not interpolated.
constexpr int kNoTweenEasing = 10000;

// The frame clock shared by an armature's movement player and its bones' tweens: time steps
// become frames through a fixed interval of 1/60 s scaled by the process scale; the phase
// (the lead-in, then one pass of the movement body) ends when the current percent reaches 1,
// and `updateHandler` decides what happens then. Main thread only.
class ProcessBase : public kite::Ref {
 public:
  ProcessBase() = default;
  ~ProcessBase() override = default;

  // Starts a phase of `durationTo` frames. The base ignores durationTween and loop.
  virtual void play(int durationTo, int durationTween, int loop, int tweenEasing);
  virtual void pause();
  virtual void resume();
  virtual void stop();
  // Nothing while complete or paused, while the raw duration is below 1, or for a step above
  // one second (dropped whole).
  virtual void update(float dt);
  // current percent × (raw duration − 1), truncated; stored and returned.
  virtual int getCurrentFrameIndex();

  virtual void setProcessScale(float processScale) { _processScale = processScale; }
  virtual float getProcessScale() const { return _processScale; }
  virtual void setIsPause(bool pause) { _isPause = pause; }
  virtual bool isPause() const { return _isPause; }
  virtual void setIsComplete(bool complete) { _isComplete = complete; }
  virtual bool isComplete() const { return _isComplete; }
  virtual void setIsPlaying(bool playing) { _isPlaying = playing; }
  virtual bool isPlaying() const { return _isPlaying; }
  virtual float getCurrentPercent() const { return _currentPercent; }
  virtual int getRawDuration() const { return _rawDuration; }

  int getLoopType() const { return _loopType; }
  float getCurrentFrame() const { return _currentFrame; }

 protected:
  // Leaves a lead-in and jumps to the frame; the phase becomes one pass of the body.
  virtual void gotoFrame(int frameIndex);
  // Runs after each clock step.
  virtual void updateHandler() {}

  float _processScale = 1.0f;
  bool _isPause = true;
  bool _isComplete = true;
  bool _isPlaying = false;
  float _currentPercent = 0.0f;
  int _rawDuration = 0;
  int _loopType = NOT_STARTED;
  int _tweenEasing = 0;
  float _frameInterval = 1.0f / 60.0f;
  int _durationTween = 0;
  float _currentFrame = 0.0f;
  int _curFrameIndex = 0;
  int _phaseLength = 0;
};

}  // namespace studio
