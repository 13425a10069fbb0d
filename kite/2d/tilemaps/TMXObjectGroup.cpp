/*
 * Name lookups with copies as results: a properties map find, and a linear scan of the objects
 * that returns the first match, or a null Value or empty map.
 */
#include "kite/2d/tilemaps/TMXObjectGroup.h"

namespace kite {

Value TMXObjectGroup::getProperty(const std::string& propertyName) const {
  auto found = _properties.find(propertyName);
  return found != _properties.end() ? found->second : Value();
}

ValueMap TMXObjectGroup::getObject(const std::string& objectName) const {
  for (const Value& object : _objects) {
    const ValueMap& map = object.asValueMap();
    auto name = map.find("name");
    if (name != map.end() && name->second.asString() == objectName) return map;
  }
  return ValueMap();
}

}  // namespace kite
