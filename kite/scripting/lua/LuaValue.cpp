/*
 * Implements LuaValue as a type tag beside a variant payload; each static factory sets the tag,
 * and the default value is the integer 0. Dictionaries and arrays are held on the heap by
 * unique_ptr and copied deeply by copyFrom. An object payload carries one retain, taken by
 * ccobjectValue or copyFrom and given back by releaseObject, which the destructor and move
 * assignment call. Moves hand over the payload and leave the source as the integer 0. Each typed
 * accessor checks the variant's alternative and falls back to a zero value or a shared empty
 * constant for any other kind.
 */
#include "kite/scripting/lua/LuaValue.h"

#include "kite/base/Ref.h"

namespace kite {

namespace {
// These are shared returns for accessors asked for the wrong kind, so they can answer a reference
// without allocating.
const std::string kEmptyString;
const LuaValueDict kEmptyDict;
const LuaValueArray kEmptyArray;
}  // namespace

LuaValue LuaValue::intValue(int value) {
  LuaValue result;
  // The default tag is already INTEGER, so only the payload is set.
  result._field = value;
  return result;
}

LuaValue LuaValue::floatValue(float value) {
  LuaValue result;
  result._type = LuaValueType::FLOAT;
  result._field = value;
  return result;
}

LuaValue LuaValue::booleanValue(bool value) {
  LuaValue result;
  result._type = LuaValueType::BOOLEAN;
  result._field = value;
  return result;
}

LuaValue LuaValue::stringValue(const char* value) {
  return stringValue(std::string(value ? value : ""));
}

LuaValue LuaValue::stringValue(const std::string& value) {
  LuaValue result;
  result._type = LuaValueType::STRING;
  result._field = value;
  return result;
}

LuaValue LuaValue::dictValue(const LuaValueDict& value) {
  LuaValue result;
  result._type = LuaValueType::DICT;
  // The map is copied into a new heap map, so later changes to the caller's map do not reach this
  // value.
  result._field = std::make_unique<LuaValueDict>(value);
  return result;
}

LuaValue LuaValue::arrayValue(const LuaValueArray& value) {
  LuaValue result;
  result._type = LuaValueType::ARRAY;
  result._field = std::make_unique<LuaValueArray>(value);
  return result;
}

LuaValue LuaValue::ccobjectValue(Ref* object, const char* objectTypename) {
  LuaValue result;
  result._type = LuaValueType::OBJECT;
  // This retain is the one releaseObject gives back when the value dies or is overwritten.
  if (object) object->retain();
  result._field = object;
  result._objectTypename = objectTypename ? objectTypename : "";
  return result;
}

LuaValue::LuaValue(const LuaValue& other) { copyFrom(other); }

LuaValue::LuaValue(LuaValue&& other) noexcept
    : _field(std::move(other._field)),
      _type(other._type),
      _objectTypename(std::move(other._objectTypename)) {
  // The moved-from value must not release the object it no longer holds.
  other._field = 0;
  other._type = LuaValueType::INTEGER;
}

LuaValue& LuaValue::operator=(const LuaValue& other) {
  if (this != &other) {
    // The copy retains the new object before the move releases the old one, so assigning a value
    // that holds the same object never drops it in between.
    LuaValue copy(other);
    *this = std::move(copy);
  }
  return *this;
}

LuaValue& LuaValue::operator=(LuaValue&& other) noexcept {
  if (this != &other) {
    releaseObject();
    _field = std::move(other._field);
    _type = other._type;
    _objectTypename = std::move(other._objectTypename);
    other._field = 0;
    other._type = LuaValueType::INTEGER;
  }
  return *this;
}

LuaValue::~LuaValue() { releaseObject(); }

void LuaValue::copyFrom(const LuaValue& other) {
  _type = other._type;
  _objectTypename = other._objectTypename;
  switch (other._type) {
    case LuaValueType::DICT:
      // Copying the container copies every nested LuaValue through this same copy constructor,
      // however deep.
      _field = std::make_unique<LuaValueDict>(other.dictValue());
      break;
    case LuaValueType::ARRAY:
      _field = std::make_unique<LuaValueArray>(other.arrayValue());
      break;
    case LuaValueType::OBJECT: {
      Ref* object = other.ccobjectValue();
      if (object) object->retain();
      _field = object;
      break;
    }
    case LuaValueType::INTEGER:
      _field = std::get<int>(other._field);
      break;
    case LuaValueType::FLOAT:
      _field = std::get<float>(other._field);
      break;
    case LuaValueType::BOOLEAN:
      _field = std::get<bool>(other._field);
      break;
    case LuaValueType::STRING:
      _field = std::get<std::string>(other._field);
      break;
  }
}

void LuaValue::releaseObject() {
  if (_type == LuaValueType::OBJECT) {
    if (Ref* object = std::get<Ref*>(_field)) object->release();
    // Resetting to the integer 0 means a later destructor or assignment finds no object and
    // releases nothing twice.
    _field = 0;
    _type = LuaValueType::INTEGER;
  }
}

int LuaValue::intValue() const {
  // There is no conversion between kinds: a FLOAT of 2.5 or a BOOLEAN true answers 0 here.
  const int* value = std::get_if<int>(&_field);
  return value ? *value : 0;
}

float LuaValue::floatValue() const {
  const float* value = std::get_if<float>(&_field);
  return value ? *value : 0.0f;
}

bool LuaValue::booleanValue() const {
  const bool* value = std::get_if<bool>(&_field);
  return value ? *value : false;
}

const std::string& LuaValue::stringValue() const {
  const std::string* value = std::get_if<std::string>(&_field);
  return value ? *value : kEmptyString;
}

const LuaValueDict& LuaValue::dictValue() const {
  const auto* value = std::get_if<std::unique_ptr<LuaValueDict>>(&_field);
  // A null pointer answers the empty constant as well.
  return value && *value ? **value : kEmptyDict;
}

const LuaValueArray& LuaValue::arrayValue() const {
  const auto* value = std::get_if<std::unique_ptr<LuaValueArray>>(&_field);
  return value && *value ? **value : kEmptyArray;
}

Ref* LuaValue::ccobjectValue() const {
  Ref* const* value = std::get_if<Ref*>(&_field);
  return value ? *value : nullptr;
}

}  // namespace kite
