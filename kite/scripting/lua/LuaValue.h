#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <variant>

namespace kite {

class Ref;
class LuaValue;

// String-keyed; pushed in byte-wise ascending key order.
using LuaValueDict = std::map<std::string, LuaValue>;
// Pushed at 1, 2, 3 ... in list order.
using LuaValueArray = std::list<LuaValue>;

enum class LuaValueType : int32_t {
  INTEGER = 0,
  FLOAT = 1,
  BOOLEAN = 2,
  STRING = 3,
  DICT = 4,
  ARRAY = 5,
  OBJECT = 6,
};

// A value that native code builds and LuaStack::pushLuaValue pushes in one call: numbers,
// booleans, strings, dictionaries, arrays and engine objects, nested at will.
// Owns its string, dictionary and array (copied deeply) and holds one reference on its
// object, released when the value dies. Main thread only (objects are retained).
class LuaValue {
 public:
  static LuaValue intValue(int value);
  static LuaValue floatValue(float value);
  static LuaValue booleanValue(bool value);
  // A null text gives the empty string.
  static LuaValue stringValue(const char* value);
  static LuaValue stringValue(const std::string& value);
  static LuaValue dictValue(const LuaValueDict& value);
  static LuaValue arrayValue(const LuaValueArray& value);
  // Retains the object; it is pushed under `objectTypename` (or its registered dynamic class).
  static LuaValue ccobjectValue(Ref* object, const char* objectTypename);

  // The integer 0.
  LuaValue() = default;
  LuaValue(const LuaValue& other);
  LuaValue(LuaValue&& other) noexcept;
  LuaValue& operator=(const LuaValue& other);
  LuaValue& operator=(LuaValue&& other) noexcept;
  ~LuaValue();

  LuaValueType getType() const { return _type; }
  const std::string& getObjectTypename() const { return _objectTypename; }

  // Each reads the payload of its own kind; other kinds answer 0, false, "", an empty
  // container or null.
  int intValue() const;
  float floatValue() const;
  bool booleanValue() const;
  const std::string& stringValue() const;
  const LuaValueDict& dictValue() const;
  const LuaValueArray& arrayValue() const;
  Ref* ccobjectValue() const;

 private:
  using Payload = std::variant<int, float, bool, std::string, std::unique_ptr<LuaValueDict>,
                               std::unique_ptr<LuaValueArray>, Ref*>;

  void copyFrom(const LuaValue& other);
  void releaseObject();

  Payload _field = 0;
  LuaValueType _type = LuaValueType::INTEGER;
  std::string _objectTypename;
};

}  // namespace kite
