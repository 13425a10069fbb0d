#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>

#include "kite/base/Clonable.h"
#include "kite/base/Ref.h"

namespace kite {

class DataVisitor;

// One entry of a __Dictionary: its key (text or integer, by the dictionary's kind) and the
// object, which the dictionary retains.
class DictElement {
 public:
  // The text key; empty in a dictionary of integer keys.
  const char* getStrKey() const { return _strKey.c_str(); }
  // The integer key; 0 in a dictionary of text keys.
  intptr_t getIntKey() const { return _intKey; }
  Ref* getObject() const { return _object; }

 private:
  friend class __Dictionary;
  DictElement(std::string key, Ref* object) : _strKey(std::move(key)), _object(object) {}
  DictElement(intptr_t key, Ref* object) : _intKey(key), _object(object) {}

  std::string _strKey;
  intptr_t _intKey = 0;
  Ref* _object;
};

// A reference-counted dictionary of objects from the older engine interface, keyed either by
// text or by integer: the first key stored fixes the kind, and keys of the other kind are
// then ignored (lookups give null). Elements are kept in insertion order; each holds one
// reference to its object. Keys of any length are kept whole. Main thread only.
class __Dictionary : public Ref, public Clonable {
 public:
  enum class DictType { UNKNOWN = 0, STRING_KEY = 1, INT_KEY = 2 };
  using const_iterator = std::list<DictElement>::const_iterator;

  static __Dictionary* create();
  ~__Dictionary() override;

  unsigned int count() const { return static_cast<unsigned int>(_elements.size()); }
  DictType getType() const { return _dictType; }

  // Stores `object` under the key. Replacing another object releases it and moves the key
  // to the end of the insertion order; storing the object already there changes nothing.
  // A null object is ignored.
  void setObject(Ref* object, const std::string& key);
  void setObject(Ref* object, intptr_t key);
  // Null when the key is absent.
  Ref* objectForKey(const std::string& key) const;
  Ref* objectForKey(intptr_t key) const;
  // Releases the key's object; nothing when absent.
  void removeObjectForKey(const std::string& key);
  void removeObjectForKey(intptr_t key);
  // Releases every object, in insertion order.
  void removeAllObjects();

  // The elements in insertion order.
  const_iterator begin() const { return _elements.begin(); }
  const_iterator end() const { return _elements.end(); }

  virtual void acceptVisitor(DataVisitor& visitor);
  // Clones of the clonable objects under the same keys; other objects are left out.
  __Dictionary* clone() const override;

 protected:
  __Dictionary() = default;

 private:
  using ElementList = std::list<DictElement>;

  template <typename Key, typename Index>
  void setElement(Ref* object, const Key& key, Index& index, DictType keyType);
  template <typename Key, typename Index>
  void removeElement(const Key& key, Index& index, DictType keyType);

  ElementList _elements;
  std::unordered_map<std::string, ElementList::iterator> _stringKeys;
  std::unordered_map<intptr_t, ElementList::iterator> _intKeys;
  DictType _dictType = DictType::UNKNOWN;
};

}  // namespace kite
