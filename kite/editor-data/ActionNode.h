#pragma once

#include <rapidjson/document.h>

#include <array>

#include "kite/base/Ref.h"
#include "kite/base/Vector.h"
#include "kite/editor-data/ActionFrame.h"

namespace kite {
class Node;
class Sequence;
class Spawn;
}  // namespace kite

namespace studio {

// The track of one widget in a UI animation: its key frames, grouped by property (lists in
// the order move, scale, rotation, fade, tint) and kept in file order, turned into one
// spawn of eased To-actions that the widget runs. The widget is found in the layout's tree
// by its action tag and is retained, so a track never plays on a freed widget; without a
// widget the track plays nothing and counts as done. Main thread only.
class ActionNode : public kite::Ref {
 public:
  static constexpr int kFrameListCount = 5;

  ActionNode() = default;
  ~ActionNode() override;

  // Reads one track object of the file, then binds it to `root`'s tree.
  virtual void initWithDictionary(const rapidjson::Value& dictionary, kite::Ref* root);
  // The widget of root's tree (depth first, root first) with the track's action tag; a
  // root that is no widget, or a tree without that tag, leaves the target as it was.
  virtual void bindToRoot(kite::Ref* root);

  // Stores the unit time (seconds per frame) and rebuilds the spawn action.
  void setUnitTime(float unitTime);
  float getUnitTime() const { return _unitTime; }
  // "ActionTag" of the file.
  int getActionTag() const { return _actionTag; }
  // The target as a node, or null.
  virtual kite::Node* getTargetNode();

  // The smallest index among the first frames of the non-empty lists and the greatest
  // among their last frames; 0 when every list is empty.
  int getStartFrameIndex() const;
  int getEndFrameIndex() const;

  // Rebuilds the spawn action from the frames: the step between two frames lasts their
  // index difference times the unit time (0 when the frames are out of order). Returns it,
  // or null without a target or without any step.
  virtual kite::Spawn* refreshAction();
  virtual void playAction();
  virtual void stopAction();
  virtual void runAction();
  // True when nothing was played or the played sequence has ended.
  virtual bool isDone();
  // Shows the target as the time line has it at `time` seconds, without running actions.
  virtual void updateToTime(float time);
  // Evaluates the destination frame's action once at `fraction`, from the target's state.
  virtual void applyFrame(float duration, float fraction, ActionFrame* source,
                          ActionFrame* destination);

 private:
  float _unitTime = 0.1f;
  int _actionTag = 0;
  kite::Spawn* _actionSpawn = nullptr;
  kite::Sequence* _action = nullptr;
  kite::Ref* _object = nullptr;
  std::array<kite::Vector<ActionFrame*>, kFrameListCount> _frameArray;
};

}  // namespace studio
