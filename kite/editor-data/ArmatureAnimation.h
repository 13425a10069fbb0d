#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "kite/base/Vector.h"
#include "kite/editor-data/ArmatureDatas.h"
#include "kite/editor-data/ProcessBase.h"

namespace studio {

class Armature;
class Bone;
class Tween;

enum MovementEventType { START = 0, COMPLETE = 1, LOOP_COMPLETE = 2 };

using MovementEventListener = std::function<void(Armature*, MovementEventType, const std::string&)>;
using FrameEventListener = std::function<void(Bone*, const std::string&, int, int)>;

// The movement player of one armature: looks movements up in the armature's animation data,
// runs its own clock and the tween of every bone that takes part, plays lists of movements,
// and reports movement events (start, complete, loop complete) and frame events (named key
// frames). Events raised while the clocks advance are queued and delivered at the end of
// `update`, frame events first, after every tween has moved; an event is dropped while its
// listener is empty. Listeners may play, stop or remove the armature.
// Owned outright by its armature (never released by it); the armature is borrowed; the
// animation data and the user object are retained. Bad indices and unknown names are ignored
// with a log line. Main thread only.
class ArmatureAnimation : public ProcessBase {
 public:
  static ArmatureAnimation* create(Armature* armature);
  ArmatureAnimation() = default;
  // Removes the script handlers kept in a dictionary user object, then releases the data.
  ~ArmatureAnimation() override;

  virtual bool init(Armature* armature);

  virtual void setPlaybackScale(float scale) { setSpeedScale(scale); }
  virtual float getPlaybackScale() const { return getSpeedScale(); }
  virtual void setSpeedScale(float speedScale);
  virtual float getSpeedScale() const { return _speedScale; }
  virtual void setFrameStep(float) {}

  // durationTo −1: the movement's own; loop below 0: the movement's own flag.
  using ProcessBase::play;  // the tween form stays reachable beside the movement form
  virtual void play(const std::string& animationName, int durationTo = -1, int loop = -1);
  virtual void playAtIndex(int animationIndex, int durationTo = -1, int loop = -1) {
    playWithIndex(animationIndex, durationTo, loop);
  }
  virtual void playWithIndex(int animationIndex, int durationTo = -1, int loop = -1);
  // Plays each movement once, one after another; with `loop` the list starts over.
  virtual void playWithNames(const std::vector<std::string>& movementNames, int durationTo = -1,
                             bool loop = true);
  virtual void playWithIndexes(const std::vector<int>& movementIndexes, int durationTo = -1,
                               bool loop = true);
  // Frame events of the tweens are not raised during the jump.
  virtual void gotoAndPlay(int frameIndex);
  virtual void gotoAndPause(int frameIndex);

  void pause() override;
  void resume() override;
  void stop() override;
  void update(float dt) override;

  virtual void setAnimationData(AnimationData* data);
  virtual AnimationData* getAnimationData() const { return _animationData; }
  virtual kite::Ref* getUserObject() { return _userObject; }
  virtual const kite::Ref* getUserObject() const { return _userObject; }
  virtual void setUserObject(kite::Ref* userObject);

  // Empty while complete.
  std::string getCurrentMovementID() const;
  ssize_t getMovementCount() const;
  MovementData* getCurrentMovementData() const { return _movementData; }

  void setMovementEventCallFunc(MovementEventListener listener) {
    _movementEventListener = std::move(listener);
  }
  void setFrameEventCallFunc(FrameEventListener listener) {
    _frameEventListener = std::move(listener);
  }

  // Queue an event for the end of the update; dropped while the listener is empty.
  void movementEvent(Armature* armature, MovementEventType movementType,
                     const std::string& movementID);
  void frameEvent(Bone* bone, const std::string& frameEventName, int originFrameIndex,
                  int currentFrameIndex);
  bool isIgnoreFrameEvent() const { return _ignoreFrameEvent; }

  // A bone leaving its armature takes its tween out of the playing list.
  void removeTween(Tween* tween);

 protected:
  void updateHandler() override;
  void updateMovementList();

 private:
  struct QueuedFrameEvent {
    Bone* bone;
    std::string frameEventName;
    int originFrameIndex;
    int currentFrameIndex;
  };
  struct QueuedMovementEvent {
    Armature* armature;
    MovementEventType movementType;
    std::string movementID;
  };

  AnimationData* _animationData = nullptr;
  float _speedScale = 1.0f;
  MovementData* _movementData = nullptr;
  Armature* _armature = nullptr;
  std::string _movementID;
  kite::Vector<Tween*> _tweenList;
  bool _ignoreFrameEvent = false;
  std::deque<QueuedFrameEvent> _frameEventQueue;
  std::deque<QueuedMovementEvent> _movementEventQueue;
  std::vector<std::string> _movementList;
  bool _onMovementList = false;
  bool _movementListLoop = false;
  unsigned int _movementIndex = 0;
  int _movementListDurationTo = -1;
  kite::Ref* _userObject = nullptr;
  MovementEventListener _movementEventListener;
  FrameEventListener _frameEventListener;
};

}  // namespace studio
