#pragma once

#include "kite/editor-data/ArmatureDatas.h"
#include "kite/editor-data/ProcessBase.h"

namespace studio {

class ArmatureAnimation;
class Bone;

// Moves one bone through the key frames a movement holds for it: its own clock finds the
// pair of key frames around the current frame, eases the progress between them and writes
// the pose into the bone's tween data. Reaching a key frame switches the bone's display, z
// order and blend function, plays a movement on a nested armature and raises the frame's
// event. Before the movement body it blends from the current pose to the first key frame.
// Owned outright by its bone; the bone, the key frames and the animation are borrowed.
// Main thread only.
class Tween : public ProcessBase {
 public:
  static Tween* create(Bone* bone);
  Tween() = default;
  ~Tween() override = default;

  virtual bool init(Bone* bone);
  virtual void play(MovementBoneData* movementBoneData, int durationTo, int durationTween, int loop,
                    int tweenEasing);
  using ProcessBase::play;
  virtual void gotoAndPlay(int frameIndex);
  virtual void gotoAndPause(int frameIndex);

  virtual void setMovementBoneData(MovementBoneData* data) { _movementBoneData = data; }
  virtual MovementBoneData* getMovementBoneData() const { return _movementBoneData; }

  void setAnimation(ArmatureAnimation* animation) { _animation = animation; }
  ArmatureAnimation* getAnimation() const { return _animation; }

 protected:
  void updateHandler() override;
  // The eased progress within the current key-frame interval, moving the interval (and
  // raising the events of the key frames passed) when the played time left it.
  virtual float computeFramePercent(float percent);
  virtual void setTweenRange(FrameData* from, FrameData* to, bool limit = true);
  // Writes start + between × percent into `node` (the tween data when null).
  virtual FrameData* interpolateTo(float percent, FrameData* node = nullptr);
  virtual FrameData* interpolateColorTo(float percent, FrameData* node = nullptr);
  virtual void applyKeyFrame(FrameData* keyFrame);

 private:
  MovementBoneData* _movementBoneData = nullptr;
  FrameData* _tweenData = nullptr;
  Bone* _bone = nullptr;
  int _frameTweenEasing = 0;
  int _betweenDuration = 0;
  int _totalDuration = 0;
  int _fromIndex = 0;
  int _toIndex = 0;
  ArmatureAnimation* _animation = nullptr;
  bool _passLastFrame = false;
  // The interval's start pose and its change, read by every frame's interpolation; held in
  // the tween itself, next to the clock.
  FrameData _from;
  FrameData _between;
};

}  // namespace studio
