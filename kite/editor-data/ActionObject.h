#pragma once

#include <rapidjson/document.h>

#include <string>

#include "kite/base/Ref.h"
#include "kite/base/Vector.h"

namespace kite {
class CallFunc;
class Scheduler;
}  // namespace kite

namespace studio {

class ActionNode;

// One named UI animation of a layout file: its tracks (retained), played together from time
// 0 and watched every frame on the director's scheduler (taken at construction, retained).
// When every track has ended the callback runs once; a looping animation then starts again,
// any other stops. The callback is retained until replaced or the object goes. An object
// leaves the scheduler before it is destroyed. Main thread only.
class ActionObject : public kite::Ref {
 public:
  ActionObject();
  ~ActionObject() override;

  // Reads "name", "loop", "unittime" and the tracks of "actionnodelist", binding each track
  // to its widget in `root`'s tree.
  void initWithDictionary(const rapidjson::Value& dictionary, kite::Ref* root);

  void setName(const char* name) { _name = name ? name : ""; }
  const char* getName() const { return _name.c_str(); }
  void setLoop(bool loop) { _loop = loop; }
  bool getLoop() const { return _loop; }
  // Seconds per frame, handed to every track (which rebuilds its actions).
  void setUnitTime(float time);
  float getUnitTime() const { return _unitTime; }
  void setCurrentTime(float time) { _currTime = time; }
  float getCurrentTime() const { return _currTime; }
  // The longest track's length in seconds.
  float getTotalTime() const { return _totalTime; }
  // True from `play` until the animation ends without looping or is stopped.
  bool isPlaying() const { return _playing; }

  // Null is ignored; the track is retained and given the unit time.
  void addActionNode(ActionNode* node);
  // Null is ignored; the first occurrence is removed.
  void removeActionNode(ActionNode* node);

  // Puts every widget at its time-0 state and starts every track.
  void play();
  // The same, running `func` when the animation ends (replacing an earlier callback).
  void play(kite::CallFunc* func);
  // Only records the request.
  void pause() { _pause = true; }
  // Stops every track and the per-frame check.
  void stop();
  // Shows every widget at its state at `time` seconds without starting any action.
  void updateToFrameByTime(float time);
  // The per-frame check.
  void simulationActionUpdate(float dt);

 private:
  // Every widget at its time-0 state, then every track started.
  void startTracks();

  kite::Vector<ActionNode*> _actionNodeList;
  std::string _name;
  bool _loop = false;
  bool _pause = false;
  bool _playing = false;
  float _unitTime = 0.1f;
  float _currTime = 0.0f;
  kite::Scheduler* _scheduler = nullptr;
  kite::CallFunc* _callback = nullptr;
  float _totalTime = 0.0f;
  // The director frame of the last per-frame check.
  bool _checked = false;
  unsigned int _checkedFrame = 0;
};

}  // namespace studio
