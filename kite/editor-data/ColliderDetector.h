#pragma once

#include <vector>

#include "kite/base/Ref.h"
#include "kite/base/Vector.h"
#include "kite/editor-data/ArmatureDatas.h"
#include "kite/math/Mat4.h"

namespace studio {

class Bone;

// One collision contour and its vertices as last transformed. Retains the contour.
class ColliderBody : public kite::Ref {
 public:
  explicit ColliderBody(ContourData* contourData);
  ~ColliderBody() override;

  virtual const std::vector<kite::Point>& getCalculatedVertexList() const {
    return _calculatedVertexList;
  }
  ContourData* getContourData() const { return _contourData; }

 private:
  friend class ColliderDetector;
  std::vector<kite::Point> _calculatedVertexList;
  ContourData* _contourData;
};

// The collision contours of one sprite display. While active (its display is shown) it keeps
// each body's vertices in the armature's parent space; inactive, they keep their last values.
// No physics is involved. The bone is borrowed. Main thread only.
class ColliderDetector : public kite::Ref {
 public:
  static ColliderDetector* create();
  static ColliderDetector* create(Bone* bone);
  ~ColliderDetector() override;

  virtual bool init();
  virtual bool init(Bone* bone);

  void addContourData(ContourData* contourData);
  void addContourDataList(const kite::Vector<ContourData*>& contourDataList);
  void setActive(bool active) { _active = active; }
  bool getActive() const { return _active; }
  const kite::Vector<ColliderBody*>& getColliderBodyList() const { return _colliderBodyList; }
  // Each contour vertex transformed by the matrix; nothing while inactive.
  void updateTransform(const kmMat4& transform);

  virtual void setBone(Bone* bone) { _bone = bone; }
  virtual Bone* getBone() const { return _bone; }

 private:
  kite::Vector<ColliderBody*> _colliderBodyList;
  Bone* _bone = nullptr;
  bool _active = false;
};

}  // namespace studio
