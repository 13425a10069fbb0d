/*
 * Implements __Dictionary as a std::list of DictElement in insertion order plus two hash maps from
 * key to list iterator, one per key kind. Only the map matching the dictionary's kind is ever
 * filled, because setElement and removeElement refuse keys of the other kind. std::list iterators
 * stay valid while other elements are added and erased, which lets the maps point straight into
 * the list.
 */
#include "kite/base/LegacyDictionary.h"

#include <cinttypes>
#include <type_traits>

#include "kite/base/DataVisitor.h"
#include "kite/base/Log.h"

namespace kite {

__Dictionary* __Dictionary::create() {
  auto* dictionary = new __Dictionary();
  dictionary->autorelease();
  return dictionary;
}

__Dictionary::~__Dictionary() { removeAllObjects(); }

template <typename Key, typename Index>
void __Dictionary::setElement(Ref* object, const Key& key, Index& index, DictType keyType) {
  if (!object) return;
  // The first accepted key fixes the kind for the dictionary's life; removals never reset it, even
  // down to zero elements.
  if (_dictType == DictType::UNKNOWN) _dictType = keyType;
  if (_dictType != keyType) {
    if constexpr (std::is_same_v<Key, std::string>) {
      log("__Dictionary: text key \"%s\" ignored in a dictionary of integer keys",
          loggedText(key).c_str());
    } else {
      log("__Dictionary: integer key %" PRIdPTR " ignored in a dictionary of text keys", key);
    }
    return;
  }
  Ref* replaced = nullptr;
  if (auto found = index.find(key); found != index.end()) {
    replaced = found->second->_object;
    // Storing the object that is already there returns before any retain or release.
    if (replaced == object) return;
    _elements.erase(found->second);
    index.erase(found);
  }
  object->retain();
  _elements.push_back(DictElement(key, object));
  index.emplace(key, std::prev(_elements.end()));
  // The old object is released only after the new entry is in place, so anything its release
  // triggers sees a consistent dictionary.
  if (replaced) replaced->release();
}

template <typename Key, typename Index>
void __Dictionary::removeElement(const Key& key, Index& index, DictType keyType) {
  if (_dictType != keyType) return;
  auto found = index.find(key);
  if (found == index.end()) return;
  // The entry leaves both the list and the index before the release, for the same reason.
  Ref* object = found->second->_object;
  _elements.erase(found->second);
  index.erase(found);
  object->release();
}

void __Dictionary::setObject(Ref* object, const std::string& key) {
  setElement(object, key, _stringKeys, DictType::STRING_KEY);
}

void __Dictionary::setObject(Ref* object, intptr_t key) {
  setElement(object, key, _intKeys, DictType::INT_KEY);
}

Ref* __Dictionary::objectForKey(const std::string& key) const {
  auto found = _stringKeys.find(key);
  return found == _stringKeys.end() ? nullptr : found->second->_object;
}

Ref* __Dictionary::objectForKey(intptr_t key) const {
  auto found = _intKeys.find(key);
  return found == _intKeys.end() ? nullptr : found->second->_object;
}

void __Dictionary::removeObjectForKey(const std::string& key) {
  removeElement(key, _stringKeys, DictType::STRING_KEY);
}

void __Dictionary::removeObjectForKey(intptr_t key) {
  removeElement(key, _intKeys, DictType::INT_KEY);
}

void __Dictionary::removeAllObjects() {
  // Detach everything first: a release may destroy an object that touches this dictionary.
  ElementList removed;
  removed.swap(_elements);
  _stringKeys.clear();
  _intKeys.clear();
  for (const DictElement& element : removed) element._object->release();
}

void __Dictionary::acceptVisitor(DataVisitor& visitor) { visitor.visit(this); }

__Dictionary* __Dictionary::clone() const {
  __Dictionary* copy = create();
  for (const DictElement& element : _elements) {
    auto* clonable = dynamic_cast<Clonable*>(element._object);
    if (!clonable) continue;
    auto* clone = dynamic_cast<Ref*>(clonable->clone());
    if (!clone) continue;
    // The copy takes the source's key kind, so each clone goes under the key field that this kind
    // fills.
    if (_dictType == DictType::STRING_KEY) {
      copy->setObject(clone, element._strKey);
    } else {
      copy->setObject(clone, element._intKey);
    }
  }
  return copy;
}

}  // namespace kite
