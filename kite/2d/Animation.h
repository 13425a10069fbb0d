#pragma once

#include <string>

#include "kite/base/Clonable.h"
#include "kite/base/Ref.h"
#include "kite/base/Value.h"
#include "kite/base/Vector.h"
#include "kite/math/Geometry.h"

namespace kite {

class SpriteFrame;
class Texture2D;

// One step of an animation: a sprite frame (retained) shown for a number of delay units,
// with optional data for listeners (the "notification" dictionary of animation files).
// `create` returns an autoreleased frame. Main thread only.
class AnimationFrame : public Ref, public Clonable {
 public:
  static AnimationFrame* create(SpriteFrame* spriteFrame, float delayUnits,
                                const ValueMap& userInfo);

  ~AnimationFrame() override;

  bool initWithSpriteFrame(SpriteFrame* spriteFrame, float delayUnits, const ValueMap& userInfo);

  SpriteFrame* getSpriteFrame() const { return _spriteFrame; }
  // Retains the new frame and releases the old one.
  void setSpriteFrame(SpriteFrame* frame);
  float getDelayUnits() const { return _delayUnits; }
  void setDelayUnits(float delayUnits) { _delayUnits = delayUnits; }
  const ValueMap& getUserInfo() const { return _userInfo; }
  ValueMap& getUserInfo() { return _userInfo; }
  void setUserInfo(const ValueMap& userInfo) { _userInfo = userInfo; }

  // A clone of the sprite frame with the same delay units and a copy of the user info.
  AnimationFrame* clone() const override;

 protected:
  AnimationFrame() = default;

  SpriteFrame* _spriteFrame = nullptr;
  float _delayUnits = 0;
  ValueMap _userInfo;
};

// An ordered list of animation frames (retained), each lasting its delay units times the
// common delay per unit, played `loops` times; the player puts the sprite's original
// frame back at the end when asked to. `create` functions return autoreleased
// animations. Main thread only.
class Animation : public Ref, public Clonable {
 public:
  // No frames, delay per unit 0, loops 1.
  static Animation* create();
  // Each sprite frame lasts one unit of `delay` seconds.
  static Animation* createWithSpriteFrames(const Vector<SpriteFrame*>& frames, float delay = 0.0f,
                                           unsigned int loops = 1);
  // The frames are shared with the caller, not copied.
  static Animation* create(const Vector<AnimationFrame*>& frames, float delayPerUnit,
                           unsigned int loops = 1);

  ~Animation() override;

  bool init();
  bool initWithSpriteFrames(const Vector<SpriteFrame*>& frames, float delay = 0.0f,
                            unsigned int loops = 1);
  bool initWithAnimationFrames(const Vector<AnimationFrame*>& frames, float delayPerUnit,
                               unsigned int loops);

  // Appends a frame of one unit; the total delay units grow by one.
  void addSpriteFrame(SpriteFrame* frame);
  // A frame covering the whole texture of the image file.
  void addSpriteFrameWithFile(const std::string& filename);
  // A frame of `rect` (points) of the texture.
  void addSpriteFrameWithTexture(Texture2D* texture, const Rect& rect);

  // Total delay units × delay per unit, in seconds.
  float getDuration() const;
  float getTotalDelayUnits() const { return _totalDelayUnits; }
  float getDelayPerUnit() const { return _delayPerUnit; }
  void setDelayPerUnit(float delayPerUnit) { _delayPerUnit = delayPerUnit; }
  const Vector<AnimationFrame*>& getFrames() const { return _frames; }
  // Replaces the list; the total delay units stay as they were.
  void setFrames(const Vector<AnimationFrame*>& frames) { _frames = frames; }
  bool getRestoreOriginalFrame() const { return _restoreOriginalFrame; }
  void setRestoreOriginalFrame(bool restore) { _restoreOriginalFrame = restore; }
  unsigned int getLoops() const { return _loops; }
  void setLoops(unsigned int loops) { _loops = loops; }

  // The same frame objects (not cloned), delay per unit, loops and restore flag.
  Animation* clone() const override;

 protected:
  Animation() = default;

  float _totalDelayUnits = 0;
  float _delayPerUnit = 0;
  Vector<AnimationFrame*> _frames;
  bool _restoreOriginalFrame = false;
  unsigned int _loops = 1;
};

}  // namespace kite
