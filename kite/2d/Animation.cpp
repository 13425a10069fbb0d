/*
 * Builds and copies sprite animations. An Animation is a list of AnimationFrames, each holding a
 * sprite frame, a number of delay units and user data. Its duration is the total of the frames'
 * delay units times the delay per unit. Each create function allocates, initialises and
 * autoreleases; the init functions recompute the unit total from the frames they receive, and each
 * added sprite frame adds one unit.
 */
#include "kite/2d/Animation.h"

#include "kite/2d/SpriteFrame.h"
#include "kite/base/Director.h"
#include "kite/renderer/Texture2D.h"
#include "kite/renderer/TextureCache.h"

namespace kite {

AnimationFrame* AnimationFrame::create(SpriteFrame* spriteFrame, float delayUnits,
                                       const ValueMap& userInfo) {
  auto* frame = new AnimationFrame();
  // initWithSpriteFrame always returns true, so the new frame is always returned.
  frame->initWithSpriteFrame(spriteFrame, delayUnits, userInfo);
  frame->autorelease();
  return frame;
}

AnimationFrame::~AnimationFrame() {
  if (_spriteFrame) _spriteFrame->release();
}

bool AnimationFrame::initWithSpriteFrame(SpriteFrame* spriteFrame, float delayUnits,
                                         const ValueMap& userInfo) {
  setSpriteFrame(spriteFrame);
  _delayUnits = delayUnits;
  _userInfo = userInfo;
  return true;
}

void AnimationFrame::setSpriteFrame(SpriteFrame* frame) {
  if (frame == _spriteFrame) return;
  // The new frame is retained before the old one is released; the equality check above keeps a
  // frame that is set twice from being released.
  if (frame) frame->retain();
  if (_spriteFrame) _spriteFrame->release();
  _spriteFrame = frame;
}

AnimationFrame* AnimationFrame::clone() const {
  // The sprite frame is cloned, so the copy does not share it with this frame.
  SpriteFrame* spriteFrame = _spriteFrame ? _spriteFrame->clone() : nullptr;
  return AnimationFrame::create(spriteFrame, _delayUnits, _userInfo);
}

Animation* Animation::create() {
  auto* animation = new Animation();
  animation->init();
  animation->autorelease();
  return animation;
}

Animation* Animation::createWithSpriteFrames(const Vector<SpriteFrame*>& frames, float delay,
                                             unsigned int loops) {
  auto* animation = new Animation();
  animation->initWithSpriteFrames(frames, delay, loops);
  animation->autorelease();
  return animation;
}

Animation* Animation::create(const Vector<AnimationFrame*>& frames, float delayPerUnit,
                             unsigned int loops) {
  auto* animation = new Animation();
  animation->initWithAnimationFrames(frames, delayPerUnit, loops);
  animation->autorelease();
  return animation;
}

Animation::~Animation() = default;

// Makes an empty animation: no frames, delay 0 and one loop.
bool Animation::init() { return initWithSpriteFrames({}, 0.0f, 1); }

bool Animation::initWithSpriteFrames(const Vector<SpriteFrame*>& frames, float delay,
                                     unsigned int loops) {
  _delayPerUnit = delay;
  _loops = loops;
  // Frames already in the animation are dropped, and each sprite frame becomes one unit. Example:
  // 4 frames with delay 0.1 give 4 units and a duration of 0.4.
  _frames.clear();
  _totalDelayUnits = 0;
  for (SpriteFrame* spriteFrame : frames) {
    _frames.pushBack(AnimationFrame::create(spriteFrame, 1, ValueMap()));
    _totalDelayUnits += 1;
  }
  return true;
}

bool Animation::initWithAnimationFrames(const Vector<AnimationFrame*>& frames, float delayPerUnit,
                                        unsigned int loops) {
  _delayPerUnit = delayPerUnit;
  _loops = loops;
  _frames = frames;
  _totalDelayUnits = 0;
  // Example: units of 1, 2 and 1 with a delay per unit of 0.05 give 4 units and a duration of 0.2.
  for (const AnimationFrame* frame : _frames) _totalDelayUnits += frame->getDelayUnits();
  return true;
}

void Animation::addSpriteFrame(SpriteFrame* frame) {
  _frames.pushBack(AnimationFrame::create(frame, 1, ValueMap()));
  // Keeps _totalDelayUnits in step with the frames, as the init functions do.
  _totalDelayUnits += 1;
}

void Animation::addSpriteFrameWithFile(const std::string& filename) {
  Director* director = Director::getInstance();
  TextureCache* cache = director ? director->getTextureCache() : nullptr;
  Texture2D* texture = cache ? cache->addImage(filename) : nullptr;
  // Without a director, a texture cache or a loaded texture, nothing is added.
  if (!texture) return;
  const Size size = texture->getContentSize();
  // The frame covers the whole texture, from (0, 0) to its content size.
  addSpriteFrame(SpriteFrame::createWithTexture(texture, Rect(0, 0, size.width, size.height)));
}

void Animation::addSpriteFrameWithTexture(Texture2D* texture, const Rect& rect) {
  addSpriteFrame(SpriteFrame::createWithTexture(texture, rect));
}

float Animation::getDuration() const { return _totalDelayUnits * _delayPerUnit; }

Animation* Animation::clone() const {
  // The copy holds the same AnimationFrame objects, not clones of them, with the same delay per
  // unit and loops. The restore flag is copied separately.
  Animation* copy = Animation::create(_frames, _delayPerUnit, _loops);
  copy->setRestoreOriginalFrame(_restoreOriginalFrame);
  return copy;
}

}  // namespace kite
