#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace kite {

class Value;

using ValueVector = std::vector<Value>;
using ValueMap = std::unordered_map<std::string, Value>;
using ValueMapIntKey = std::unordered_map<int, Value>;

// The engine's variant value: one scalar, one text or one container of further values,
// tagged with its kind. Property lists, configuration and script conversions travel as
// values. A plain value type: containers are owned by the value and copied deeply.
// Not synchronised; use a value from one thread at a time.
//
// The kind says which payload is current. A value may still hold a container of another
// kind after an assignment (assignments do not drop payloads of other kinds); the container
// accessors return whatever container is held.
class Value {
 public:
  enum class Type {
    NONE = 0,
    BYTE = 1,
    INTEGER = 2,
    FLOAT = 3,
    DOUBLE = 4,
    BOOLEAN = 5,
    STRING = 6,
    VECTOR = 7,
    MAP = 8,
    INT_KEY_MAP = 9,
  };

  // A value of kind NONE, alive for the whole process.
  static const Value Null;

  Value() = default;
  explicit Value(unsigned char v);
  Value(int v);
  Value(float v);
  Value(double v);
  Value(bool v);
  Value(const char* v);
  Value(const std::string& v);
  Value(std::string&& v);
  Value(const ValueVector& v);
  Value(ValueVector&& v);
  Value(const ValueMap& v);
  Value(ValueMap&& v);
  Value(const ValueMapIntKey& v);
  Value(ValueMapIntKey&& v);
  Value(const Value& other);
  Value(Value&& other) noexcept;
  ~Value();

  // Copies the payload of the source's kind and takes that kind; payloads of other kinds
  // that this value held stay until `clear`.
  Value& operator=(const Value& other);
  // Takes the source's payload; the source is left with kind NONE and no containers.
  Value& operator=(Value&& other) noexcept;

  // Assigning a scalar, a text or a container first clears the value.
  Value& operator=(unsigned char v);
  Value& operator=(int v);
  Value& operator=(float v);
  Value& operator=(double v);
  Value& operator=(bool v);
  Value& operator=(const char* v);
  Value& operator=(const std::string& v);
  Value& operator=(std::string&& v);
  Value& operator=(const ValueVector& v);
  Value& operator=(ValueVector&& v);
  Value& operator=(const ValueMap& v);
  Value& operator=(ValueMap&& v);
  Value& operator=(const ValueMapIntKey& v);
  Value& operator=(ValueMapIntKey&& v);

  // Same kind and equal payload of that kind (containers compared element by element).
  bool operator==(const Value& other) const;
  bool operator!=(const Value& other) const { return !(*this == other); }

  // Conversions; they never change the value. Kinds without a number give 0, texts are
  // read as atoi/atof read them in the "C" locale. `asBool` is false only for zero numbers, the
  // boolean false and the texts "0" and "false"; NONE and containers read as true.
  unsigned char asByte() const;
  int asInt() const;
  float asFloat() const;
  double asDouble() const;
  bool asBool() const;
  // Floats print with 7 digits after the point, doubles with 16; NONE and containers give "".
  std::string asString() const;

  // The held container, created empty (and kept) when there is none. The kind is unchanged.
  ValueVector& asValueVector();
  ValueMap& asValueMap();
  ValueMapIntKey& asIntKeyMap();
  // The held container, or a shared empty one when none is held, whatever the kind.
  const ValueVector& asValueVector() const;
  const ValueMap& asValueMap() const;
  const ValueMapIntKey& asIntKeyMap() const;

  bool isNull() const { return _type == Type::NONE; }
  Type getType() const { return _type; }

  // "\n" followed by a tab-indented rendering of the value and everything it holds.
  std::string getDescription() const;

  // Kind NONE, scalar zero, text emptied, every container destroyed.
  void clear();

 private:
  void render(std::string& out, int depth) const;

  union {
    unsigned char byteVal;
    int intVal;
    float floatVal;
    double doubleVal;
    bool boolVal;
  } _field{.doubleVal = 0.0};
  std::string _strData;
  ValueVector* _vectorData = nullptr;
  ValueMap* _mapData = nullptr;
  ValueMapIntKey* _intKeyMapData = nullptr;
  Type _type = Type::NONE;
};

// The value under a key of a map, or null when the key is absent.
inline const Value* findValue(const ValueMap& map, const std::string& key) {
  auto found = map.find(key);
  return found == map.end() ? nullptr : &found->second;
}

}  // namespace kite
