/*
 * Implements a tagged value that holds, as chosen by _type, one scalar in a union, a string, or
 * one heap-allocated vector or map. Constructors and assignments set the payload and the tag, and
 * conversions read any type as another by fixed rules. Const container accessors fall back to
 * shared empty containers, while the non-const ones allocate on demand. Assignments order their
 * steps so that a value copied or moved from inside the target's own container is read before that
 * container is freed.
 */
#include "kite/base/Value.h"

#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>
#include <utility>

#include "kite/math/NumberText.h"

namespace kite {

const Value Value::Null;

namespace {

// Function-local statics returned by the const accessors when no container was ever allocated, so
// those accessors never allocate.
const ValueVector& emptyVector() {
  static const ValueVector empty;
  return empty;
}

const ValueMap& emptyMap() {
  static const ValueMap empty;
  return empty;
}

const ValueMapIntKey& emptyIntKeyMap() {
  static const ValueMapIntKey empty;
  return empty;
}

// Truncates toward zero; out-of-range numbers saturate and NaN gives 0.
int toInt(double number) {
  if (std::isnan(number)) return 0;
  if (number <= static_cast<double>(std::numeric_limits<int>::min())) {
    return std::numeric_limits<int>::min();
  }
  if (number >= static_cast<double>(std::numeric_limits<int>::max())) {
    return std::numeric_limits<int>::max();
  }
  return static_cast<int>(number);
}

template <typename Number>
std::string fixedText(Number number, int digits) {
  std::ostringstream stream;
  // The classic locale makes the decimal point a dot whatever the global locale is.
  stream.imbue(std::locale::classic());
  stream << std::fixed << std::setprecision(digits) << number;
  return stream.str();
}

}  // namespace

Value::Value(unsigned char v) : _type(Type::BYTE) { _field.byteVal = v; }
Value::Value(int v) : _type(Type::INTEGER) { _field.intVal = v; }
Value::Value(float v) : _type(Type::FLOAT) { _field.floatVal = v; }
Value::Value(double v) : _type(Type::DOUBLE) { _field.doubleVal = v; }
Value::Value(bool v) : _type(Type::BOOLEAN) { _field.boolVal = v; }
// A null pointer makes an empty string.
Value::Value(const char* v) : _strData(v ? v : ""), _type(Type::STRING) {}
Value::Value(const std::string& v) : _strData(v), _type(Type::STRING) {}
Value::Value(std::string&& v) : _strData(std::move(v)), _type(Type::STRING) {}
Value::Value(const ValueVector& v) : _vectorData(new ValueVector(v)), _type(Type::VECTOR) {}
Value::Value(ValueVector&& v) : _vectorData(new ValueVector(std::move(v))), _type(Type::VECTOR) {}

Value::Value(const ValueMap& v) : _mapData(new ValueMap), _type(Type::MAP) {
  _mapData->max_load_factor(v.max_load_factor());
  *_mapData = v;
}

// The moved-from map is cleared, so it is left empty rather than merely unspecified.
Value::Value(ValueMap&& v) : _mapData(new ValueMap(std::move(v))), _type(Type::MAP) { v.clear(); }

Value::Value(const ValueMapIntKey& v)
    : _intKeyMapData(new ValueMapIntKey), _type(Type::INT_KEY_MAP) {
  _intKeyMapData->max_load_factor(v.max_load_factor());
  *_intKeyMapData = v;
}

Value::Value(ValueMapIntKey&& v)
    : _intKeyMapData(new ValueMapIntKey(std::move(v))), _type(Type::INT_KEY_MAP) {
  v.clear();
}

// Both delegate to assignment, which allocates a container only when the pointer is null.
Value::Value(const Value& other) { *this = other; }

Value::Value(Value&& other) noexcept { *this = std::move(other); }

Value::~Value() { clear(); }

Value& Value::operator=(const Value& other) {
  if (this == &other) return *this;
  // Containers are copied aside before the old contents go: `other` may live inside them.
  const Type type = other._type;
  switch (type) {
    case Type::BYTE:
      _field.byteVal = other._field.byteVal;
      break;
    case Type::INTEGER:
      _field.intVal = other._field.intVal;
      break;
    case Type::FLOAT:
      _field.floatVal = other._field.floatVal;
      break;
    case Type::DOUBLE:
      _field.doubleVal = other._field.doubleVal;
      break;
    case Type::BOOLEAN:
      _field.boolVal = other._field.boolVal;
      break;
    case Type::STRING:
      _strData = other._strData;
      break;
    case Type::VECTOR: {
      // The copy is built before this value's container is touched. After the swap, the old
      // elements sit in `copy` and are destroyed at the end of the case.
      ValueVector copy(other.asValueVector());
      if (!_vectorData) _vectorData = new ValueVector;
      _vectorData->swap(copy);
      break;
    }
    case Type::MAP: {
      ValueMap copy(other.asValueMap());
      // Set explicitly so the stored map keeps the source's max load factor.
      copy.max_load_factor(other.asValueMap().max_load_factor());
      if (!_mapData) _mapData = new ValueMap;
      _mapData->swap(copy);
      break;
    }
    case Type::INT_KEY_MAP: {
      ValueMapIntKey copy(other.asIntKeyMap());
      copy.max_load_factor(other.asIntKeyMap().max_load_factor());
      if (!_intKeyMapData) _intKeyMapData = new ValueMapIntKey;
      _intKeyMapData->swap(copy);
      break;
    }
    case Type::NONE:
      break;
  }
  // The tag changes only after the payload is in place.
  _type = type;
  return *this;
}

Value& Value::operator=(Value&& other) noexcept {
  if (this == &other) return *this;
  // The replaced container is destroyed last: `other` may live inside it.
  ValueVector* oldVector = nullptr;
  ValueMap* oldMap = nullptr;
  ValueMapIntKey* oldIntKeyMap = nullptr;
  switch (other._type) {
    case Type::STRING:
      _strData = std::move(other._strData);
      break;
    case Type::VECTOR:
      // The source's pointer moves here and is nulled in the source; this value's former container
      // is kept for deletion at the end.
      oldVector = std::exchange(_vectorData, std::exchange(other._vectorData, nullptr));
      break;
    case Type::MAP:
      oldMap = std::exchange(_mapData, std::exchange(other._mapData, nullptr));
      break;
    case Type::INT_KEY_MAP:
      oldIntKeyMap = std::exchange(_intKeyMapData, std::exchange(other._intKeyMapData, nullptr));
      break;
    default:
      // Scalars, and NONE, copy the whole union.
      _field = other._field;
      break;
  }
  _type = other._type;
  // Containers of other kinds that the source still holds go with it.
  other.clear();
  delete oldVector;
  delete oldMap;
  delete oldIntKeyMap;
  return *this;
}

// Each scalar assignment clears first, which frees any container and empties the string.
Value& Value::operator=(unsigned char v) {
  clear();
  _type = Type::BYTE;
  _field.byteVal = v;
  return *this;
}

Value& Value::operator=(int v) {
  clear();
  _type = Type::INTEGER;
  _field.intVal = v;
  return *this;
}

Value& Value::operator=(float v) {
  clear();
  _type = Type::FLOAT;
  _field.floatVal = v;
  return *this;
}

Value& Value::operator=(double v) {
  clear();
  _type = Type::DOUBLE;
  _field.doubleVal = v;
  return *this;
}

Value& Value::operator=(bool v) {
  clear();
  _type = Type::BOOLEAN;
  _field.boolVal = v;
  return *this;
}

// Null becomes an empty string, which is then moved in.
Value& Value::operator=(const char* v) { return *this = std::string(v ? v : ""); }

Value& Value::operator=(const std::string& v) { return *this = std::string(v); }

Value& Value::operator=(std::string&& v) {
  clear();
  _type = Type::STRING;
  _strData = std::move(v);
  return *this;
}

// Built as a temporary and moved in, reusing the move assignment's ordering.
Value& Value::operator=(const ValueVector& v) { return *this = Value(v); }
Value& Value::operator=(ValueVector&& v) { return *this = Value(std::move(v)); }
Value& Value::operator=(const ValueMap& v) { return *this = Value(v); }
Value& Value::operator=(ValueMap&& v) { return *this = Value(std::move(v)); }
Value& Value::operator=(const ValueMapIntKey& v) { return *this = Value(v); }
Value& Value::operator=(ValueMapIntKey&& v) { return *this = Value(std::move(v)); }

// Types must match exactly, so INTEGER 1 and DOUBLE 1.0 differ; a NaN float compares unequal to
// anything but the same object.
bool Value::operator==(const Value& other) const {
  if (this == &other) return true;
  if (_type != other._type) return false;
  switch (_type) {
    case Type::NONE:
      return true;
    case Type::BYTE:
      return _field.byteVal == other._field.byteVal;
    case Type::INTEGER:
      return _field.intVal == other._field.intVal;
    case Type::FLOAT:
      return _field.floatVal == other._field.floatVal;
    case Type::DOUBLE:
      return _field.doubleVal == other._field.doubleVal;
    case Type::BOOLEAN:
      return _field.boolVal == other._field.boolVal;
    case Type::STRING:
      return _strData == other._strData;
    case Type::VECTOR:
      return asValueVector() == other.asValueVector();
    case Type::MAP:
      return asValueMap() == other.asValueMap();
    case Type::INT_KEY_MAP:
      return asIntKeyMap() == other.asIntKeyMap();
  }
  return false;
}

unsigned char Value::asByte() const {
  switch (_type) {
    case Type::BYTE:
      return _field.byteVal;
    case Type::INTEGER:
      // Narrowing wraps modulo 256: 300 gives 44, and -1 gives 255.
      return static_cast<unsigned char>(_field.intVal);
    case Type::FLOAT:
    case Type::DOUBLE:
    case Type::STRING:
      // Goes through asInt: 300.7 first truncates to 300, then wraps to 44.
      return static_cast<unsigned char>(asInt());
    case Type::BOOLEAN:
      return _field.boolVal ? 1 : 0;
    default:
      return 0;
  }
}

int Value::asInt() const {
  switch (_type) {
    case Type::BYTE:
      return _field.byteVal;
    case Type::INTEGER:
      return _field.intVal;
    case Type::FLOAT:
      return toInt(_field.floatVal);
    case Type::DOUBLE:
      return toInt(_field.doubleVal);
    case Type::BOOLEAN:
      return _field.boolVal ? 1 : 0;
    case Type::STRING:
      // std::atoi reads a leading integer: "42px" gives 42, and "abc" gives 0.
      return std::atoi(_strData.c_str());
    default:
      return 0;
  }
}

float Value::asFloat() const {
  switch (_type) {
    case Type::FLOAT:
      return _field.floatVal;
    case Type::STRING:
      return static_cast<float>(readNumber(_strData.c_str()));
    default:
      // Every other type goes through asDouble and is narrowed.
      return static_cast<float>(asDouble());
  }
}

double Value::asDouble() const {
  switch (_type) {
    case Type::BYTE:
      return _field.byteVal;
    case Type::INTEGER:
      return _field.intVal;
    case Type::FLOAT:
      return _field.floatVal;
    case Type::DOUBLE:
      return _field.doubleVal;
    case Type::BOOLEAN:
      return _field.boolVal ? 1.0 : 0.0;
    case Type::STRING:
      return readNumber(_strData.c_str());
    default:
      return 0.0;
  }
}

bool Value::asBool() const {
  switch (_type) {
    case Type::BYTE:
      return _field.byteVal != 0;
    case Type::INTEGER:
      return _field.intVal != 0;
    case Type::FLOAT:
      return _field.floatVal != 0.0f;
    case Type::DOUBLE:
      return _field.doubleVal != 0.0;
    case Type::BOOLEAN:
      return _field.boolVal;
    case Type::STRING:
      // Only exactly "0" and "false" are false, so "", "False" and "0.0" are true.
      return _strData != "0" && _strData != "false";
    default:
      // NONE and containers count as true, even empty ones.
      return true;
  }
}

std::string Value::asString() const {
  switch (_type) {
    case Type::BYTE:
      // One character with that code, not its decimal digits.
      return std::string(1, static_cast<char>(_field.byteVal));
    case Type::INTEGER:
      return std::to_string(_field.intVal);
    case Type::FLOAT:
      // Fixed notation: 1.5f gives "1.5000000", and 0.1 as a double gives "0.1000000000000000".
      return fixedText(_field.floatVal, 7);
    case Type::DOUBLE:
      return fixedText(_field.doubleVal, 16);
    case Type::BOOLEAN:
      return _field.boolVal ? "true" : "false";
    case Type::STRING:
      return _strData;
    default:
      return std::string();
  }
}

// Allocates an empty container on demand whatever the type, without changing _type.
ValueVector& Value::asValueVector() {
  if (!_vectorData) _vectorData = new ValueVector;
  return *_vectorData;
}

ValueMap& Value::asValueMap() {
  if (!_mapData) _mapData = new ValueMap;
  return *_mapData;
}

ValueMapIntKey& Value::asIntKeyMap() {
  if (!_intKeyMapData) _intKeyMapData = new ValueMapIntKey;
  return *_intKeyMapData;
}

// Never allocates: a missing container reads as the shared empty one.
const ValueVector& Value::asValueVector() const {
  return _vectorData ? *_vectorData : emptyVector();
}

const ValueMap& Value::asValueMap() const { return _mapData ? *_mapData : emptyMap(); }

const ValueMapIntKey& Value::asIntKeyMap() const {
  return _intKeyMapData ? *_intKeyMapData : emptyIntKeyMap();
}

// Starts with a line feed, followed by the rendered tree.
std::string Value::getDescription() const {
  std::string text("\n");
  render(text, 0);
  return text;
}

// Writes one node per line with tab indentation, and a container nested after "key: " starts on
// the next line. Example: a map holding a: 1 at depth 0 gives the lines "{", then a tab and "a:
// 1", then "}".
void Value::render(std::string& out, int depth) const {
  const auto tabs = [&out](int count) { out.append(static_cast<size_t>(count), '\t'); };
  const auto open = [&](const char* bracket) {
    if (depth > 0) out += '\n';
    tabs(depth);
    out += bracket;
  };
  switch (_type) {
    case Type::VECTOR: {
      open("[\n");
      int index = 0;
      // Indices count from 0, and entries come out in the container's iteration order.
      for (const Value& element : asValueVector()) {
        tabs(depth + 1);
        out += std::to_string(index++);
        out += ": ";
        element.render(out, depth + 1);
      }
      tabs(depth);
      out += "]\n";
      break;
    }
    case Type::MAP:
      open("{\n");
      for (const auto& [key, element] : asValueMap()) {
        tabs(depth + 1);
        out += key;
        out += ": ";
        element.render(out, depth + 1);
      }
      tabs(depth);
      out += "}\n";
      break;
    case Type::INT_KEY_MAP:
      open("{\n");
      for (const auto& [key, element] : asIntKeyMap()) {
        tabs(depth + 1);
        out += std::to_string(key);
        out += ": ";
        element.render(out, depth + 1);
      }
      tabs(depth);
      out += "}\n";
      break;
    default:
      out += asString();
      out += '\n';
      break;
  }
}

// Frees all three containers whatever the current type, resets the scalar union and the string,
// and leaves the type NONE.
void Value::clear() {
  _type = Type::NONE;
  _field.doubleVal = 0.0;
  _strData.clear();
  delete _vectorData;
  _vectorData = nullptr;
  delete _mapData;
  _mapData = nullptr;
  delete _intKeyMapData;
  _intKeyMapData = nullptr;
}

}  // namespace kite
