#pragma once

#include <set>
#include <string>

#include "kite/2d/Node.h"
#include "kite/base/Vector.h"
#include "kite/editor-data/ArmatureDatas.h"
#include "kite/editor-data/ColliderDetector.h"

namespace studio {

class Bone;

// One display a bone can show: the node, its description and an optional collider
// detector, each retained.
class DecorativeDisplay : public kite::Ref {
 public:
  static DecorativeDisplay* create();
  ~DecorativeDisplay() override;

  virtual bool init() { return true; }
  virtual void setDisplay(kite::Node* display);
  virtual kite::Node* getDisplay() const { return _display; }
  virtual void setDisplayData(DisplayData* data);
  virtual DisplayData* getDisplayData() const { return _displayData; }
  virtual void setColliderDetector(ColliderDetector* detector);
  virtual ColliderDetector* getColliderDetector() const { return _colliderDetector; }

 private:
  kite::Node* _display = nullptr;
  DisplayData* _displayData = nullptr;
  ColliderDetector* _colliderDetector = nullptr;
};

// A bone's list of displays (sprite skins, nested armatures, particle systems) and the one it
// shows. The shown node is retained and handed to the armature for drawing; it is never a
// scene-graph child. An index outside the list hides the display, with a log line.
// Owned outright by its bone; the bone is borrowed. Main thread only.
class DisplayManager : public kite::Ref {
 public:
  static DisplayManager* create(Bone* bone);
  DisplayManager() = default;
  ~DisplayManager() override;

  // False for a null bone. Until a bone is set, displays are neither added nor changed.
  virtual bool init(Bone* bone);
  // Rebuilds the list from the description's displays; the shown index is kept.
  virtual void initDisplayList(BoneData* boneData);

  // Fills the entry at `index`, or a new one appended when the index is outside the list;
  // shows it again when `index` is the shown index.
  void addDisplay(DisplayData* displayData, int index);
  void addDisplay(kite::Node* display, int index);
  void removeDisplay(int index);

  // −1 hides; `force` keeps key frames from switching the display.
  void changeDisplayWithIndex(int index, bool force);
  void changeDisplayWithName(const std::string& name, bool force);

  kite::Node* getDisplayRenderNode() const { return _displayRenderNode; }
  int getDisplayRenderNodeType() const { return _displayType; }
  int getCurrentDisplayIndex() const { return _displayIndex; }

  virtual void setCurrentDecorativeDisplay(DecorativeDisplay* decoDisplay);
  virtual DecorativeDisplay* getCurrentDecorativeDisplay() const { return _currentDecoDisplay; }
  // Null outside the list.
  virtual DecorativeDisplay* getDecorativeDisplayByIndex(int index) const;
  const kite::Vector<DecorativeDisplay*>& getDecorativeDisplayList() const {
    return _decoDisplayList;
  }

  // Of the shown node; zero when nothing is shown.
  kite::Size getContentSize() const;
  kite::Rect getBoundingBox() const;
  kite::Point getAnchorPoint() const;
  kite::Point getAnchorPointInPoints() const;

  // Nothing while nothing is shown.
  virtual void setVisible(bool visible);
  virtual bool isVisible() const { return _visible; }

  // Whether the world point lies on the shown sprite display.
  virtual bool containPoint(const kite::Point& point) const;
  virtual bool containPoint(float x, float y) const { return containPoint(kite::Point(x, y)); }

  virtual void setForceChangeDisplay(bool force) { _forceChangeDisplay = force; }
  virtual bool isForceChangeDisplay() const { return _forceChangeDisplay; }

 private:
  friend class Bone;
  // Logs when there is none.
  bool hasBone() const;
  // What every frame reads first.
  kite::Node* _displayRenderNode = nullptr;
  int _displayType = CS_DISPLAY_MAX;
  DecorativeDisplay* _currentDecoDisplay = nullptr;
  kite::Vector<DecorativeDisplay*> _decoDisplayList;
  // The display indices asked for that the list lacks, each reported once.
  std::set<int> _missingDisplaysReported;
  int _displayIndex = -1;
  bool _forceChangeDisplay = false;
  bool _visible = true;
  Bone* _bone = nullptr;
  // The bone that owns this manager, told about each change of the shown skin; null for a
  // manager made on its own.
  Bone* _owner = nullptr;
};

}  // namespace studio
