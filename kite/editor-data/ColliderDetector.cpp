/*
 * Keeps collision contours and their transformed vertices. Each ColliderBody retains one contour
 * and, when made, sizes its output vertex list to the contour's vertex count. While the detector
 * is active, updateTransform maps every contour vertex through the given matrix into that list.
 */
#include "kite/editor-data/ColliderDetector.h"

#include "kite/math/AffineTransform.h"

namespace studio {

ColliderBody::ColliderBody(ContourData* contourData) : _contourData(contourData) {
  if (_contourData != nullptr) {
    _contourData->retain();
    // A body made from null has no contour and no vertices, and updateTransform skips it.
    _calculatedVertexList.assign(_contourData->vertices.size(), kite::Point());
  }
}

ColliderBody::~ColliderBody() {
  if (_contourData != nullptr) _contourData->release();
}

ColliderDetector* ColliderDetector::create() {
  auto* detector = new ColliderDetector();
  return kite::autoreleasedOrNull(detector, detector->init());
}

ColliderDetector* ColliderDetector::create(Bone* bone) {
  auto* detector = new ColliderDetector();
  return kite::autoreleasedOrNull(detector, detector->init(bone));
}

ColliderDetector::~ColliderDetector() { _colliderBodyList.clear(); }

bool ColliderDetector::init() {
  _colliderBodyList.clear();
  return true;
}

bool ColliderDetector::init(Bone* bone) {
  // Bodies from any earlier use are cleared before the bone is set.
  init();
  setBone(bone);
  return true;
}

void ColliderDetector::addContourData(ContourData* contourData) {
  auto* body = new ColliderBody(contourData);
  // The creation reference is given up once the body is in the list.
  _colliderBodyList.pushBack(body);
  body->release();
}

void ColliderDetector::addContourDataList(const kite::Vector<ContourData*>& contourDataList) {
  for (ContourData* contour : contourDataList) addContourData(contour);
}

void ColliderDetector::updateTransform(const kmMat4& transform) {
  if (!_active) return;
  for (ColliderBody* body : _colliderBodyList) {
    ContourData* contour = body->getContourData();
    if (contour == nullptr) continue;
    // The vertex list was sized at construction, so if the contour has gained vertices since, only
    // that many are updated: 4 of 5, for example.
    const size_t count = std::min(contour->vertices.size(), body->_calculatedVertexList.size());
    for (size_t i = 0; i < count; ++i) {
      body->_calculatedVertexList[i] = kite::PointApplyTransform(contour->vertices[i], transform);
    }
  }
}

}  // namespace studio
