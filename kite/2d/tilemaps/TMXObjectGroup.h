#pragma once

#include <string>

#include "kite/base/Ref.h"
#include "kite/base/Value.h"
#include "kite/math/Geometry.h"

namespace kite {

// A named group of a map's objects (shapes placed in the editor) with its properties. Each
// object is a ValueMap with "name", "type", "gid", "x", "y", "width", "height" (points, y
// measured upwards from the bottom edge of the map), optional "points" or "polylinePoints"
// (pixels, relative to the object, y downwards) and the object's own properties.
// Main thread only.
class TMXObjectGroup : public Ref {
 public:
  TMXObjectGroup() = default;
  ~TMXObjectGroup() override = default;

  const std::string& getGroupName() const { return _groupName; }
  void setGroupName(const std::string& groupName) { _groupName = groupName; }

  // A copy of the property, or a null Value.
  Value getProperty(const std::string& propertyName) const;
  // A copy of the first object whose "name" is `objectName`, or an empty map.
  ValueMap getObject(const std::string& objectName) const;

  // Pixels.
  const Point& getPositionOffset() const { return _positionOffset; }
  void setPositionOffset(const Point& offset) { _positionOffset = offset; }

  ValueMap& getProperties() { return _properties; }
  const ValueMap& getProperties() const { return _properties; }
  void setProperties(const ValueMap& properties) { _properties = properties; }

  ValueVector& getObjects() { return _objects; }
  const ValueVector& getObjects() const { return _objects; }
  void setObjects(const ValueVector& objects) { _objects = objects; }

 protected:
  std::string _groupName;
  Point _positionOffset;
  ValueMap _properties;
  ValueVector _objects;
};

}  // namespace kite
