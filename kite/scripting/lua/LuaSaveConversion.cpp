#include "kite/scripting/lua/LuaSaveConversion.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kite/base/StringUtils.h"
#include "kite/math/NumberText.h"
#include "kite/platform/linux/PropertyList.h"
#include "kite/scripting/lua/tolua_fix.h"

namespace {

constexpr std::size_t kMaxSavedDepth = 64;

// What lua_type answers for a LuaJIT FFI value (cdata); its lua.h has no name for it.
constexpr int kLuaJitCdata = 10;

// The text of a string or number at `lo`, converting a copy so that a number on the stack (a
// key during traversal) stays a number.
std::string textAt(lua_State* L, int lo) {
  lua_pushvalue(L, lo);
  std::size_t length = 0;
  const char* text = lua_tolstring(L, -1, &length);
  std::string result(text, length);
  lua_pop(L, 1);
  return result;
}

bool readsBackAs(const std::string& text, double number) {
  return kite::readNumber(text.c_str()) == number;
}

// A key as a refusal names it: a string quoted, a number as saved, another value by its kind.
std::string describeKey(lua_State* L, int lo) {
  switch (lua_type(L, lo)) {
    case LUA_TSTRING:
      return '"' + kite::StringUtils::printableText(textAt(L, lo)) + '"';
    case LUA_TNUMBER:
      return luaval_saved_number_text(L, lo);
    case LUA_TBOOLEAN:
      return lua_toboolean(L, lo) ? "true" : "false";
    default:
      return std::string("a ") + lua_typename(L, lua_type(L, lo));
  }
}

// A key as a key path names it: a string or number by the text it is written as.
std::string keyInPath(lua_State* L, int lo) {
  const int type = lua_type(L, lo);
  if (type == LUA_TSTRING) return textAt(L, lo);
  return type == LUA_TNUMBER ? luaval_saved_number_text(L, lo) : describeKey(L, lo);
}

bool isSavedKind(int type) {
  return type == LUA_TSTRING || type == LUA_TNUMBER || type == LUA_TBOOLEAN || type == LUA_TTABLE;
}

// A positive whole number below 2^53: a place a list may have.
bool isListPlace(lua_State* L, int lo) {
  if (lua_type(L, lo) != LUA_TNUMBER) return false;
  const double place = lua_tonumber(L, lo);
  return place >= 1 && place <= 9007199254740992.0 && place == std::floor(place);
}

// One conversion: the tables from the root down to the one being converted (a table met again
// holds itself), the keys that lead there, the bytes the file takes at least so far and the
// entries looked at.
class SaveConversion {
 public:
  SaveConversion(lua_State* L, std::size_t budget)
      : L(L), _budget(budget), _entryBudget(budget / kBudgetBytesPerEntry) {}

  // String and number keys by their text, no two the same; values of other kinds left out.
  bool convertMap(int lo, kite::ValueMap* outValue);
  const std::string& refusal() const { return _refusal; }

 private:
  bool refuse(const std::string& rule) {
    _refusal = rule + ", at " + kite::keyPathText(_keys);
    return false;
  }

  // Every entry looked at counts, a left-out one included, at every place its table is held.
  bool visit() {
    if (++_visited <= _entryBudget) return true;
    return refuse("the save would look at more than " + std::to_string(_entryBudget) +
                  " entries, left-out ones included (a table held at several places is looked "
                  "at in each)");
  }

  // The depth in the document of an entry of the table being converted: the root's are at 2.
  std::size_t entryDepth() const { return _tables.size() + 1; }
  std::size_t leastObjectBytes() const { return kite::leastObjectBytes(entryDepth()); }

  bool spend(std::size_t bytes) {
    _spent += bytes;
    if (_spent <= _budget) return true;
    return refuse("the file would take more than the " + std::to_string(_budget) +
                  " bytes a save may take (a table held at several places is written at each)");
  }

  bool enterTable(int lo) {
    const void* table = lua_topointer(L, lo);
    if (std::find(_tables.begin(), _tables.end(), table) != _tables.end()) {
      return refuse("a table holds itself");
    }
    if (_tables.size() >= kMaxSavedDepth || !lua_checkstack(L, 8)) {
      return refuse("tables are nested deeper than " + std::to_string(kMaxSavedDepth) + " levels");
    }
    _tables.push_back(table);
    return true;
  }

  // A string, number, boolean or table at `lo`, the entry's key already spent.
  bool convertValue(int lo, kite::Value* outValue) {
    switch (lua_type(L, lo)) {
      case LUA_TTABLE: {
        if (!spend(leastObjectBytes())) return false;
        lua_rawgeti(L, lo, 1);
        const bool isList = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (isList) {
          kite::ValueVector list;
          if (!convertList(lo, &list)) return false;
          *outValue = kite::Value(std::move(list));
        } else {
          kite::ValueMap map;
          if (!convertMap(lo, &map)) return false;
          *outValue = kite::Value(std::move(map));
        }
        return true;
      }
      case LUA_TSTRING: {
        std::string text = textAt(L, lo);
        if (text.find('\0') != std::string::npos) {
          return refuse("a string holds a zero byte, where the reader would cut it");
        }
        if (!spend(text.size() + leastObjectBytes())) return false;
        *outValue = kite::Value(std::move(text));
        return true;
      }
      case LUA_TNUMBER: {
        std::string text = luaval_saved_number_text(L, lo);
        if (!spend(text.size() + leastObjectBytes())) return false;
        *outValue = kite::Value(std::move(text));
        return true;
      }
      default:
        if (!spend(leastObjectBytes())) return false;
        *outValue = kite::Value(bool(lua_toboolean(L, lo)));
        return true;
    }
  }

  // Keys 1 to n with no nil between; every value one that is saved.
  bool convertList(int lo, kite::ValueVector* outValue) {
    if (!enterTable(lo)) return false;
    std::size_t count = 0;
    lua_pushnil(L);
    while (lua_next(L, lo) != 0) {
      if (!visit()) {
        lua_pop(L, 2);
        return false;
      }
      if (!isListPlace(L, -2)) {
        const std::string key = describeKey(L, -2);
        lua_pop(L, 2);
        return refuse("a list (a table whose entry [1] is set) holds the key " + key +
                      ", which a list does not keep");
      }
      ++count;
      lua_pop(L, 1);
    }
    for (std::size_t place = 1; place <= count; ++place) {
      _keys.push_back(std::to_string(place));
      lua_rawgeti(L, lo, int(place));
      const int type = lua_type(L, -1);
      if (type == LUA_TNIL) {
        lua_pop(L, 1);
        return refuse("a list has a hole (a nil before a later entry)");
      }
      if (!isSavedKind(type)) {
        lua_pop(L, 1);
        return refuse(std::string("a list holds a ") + lua_typename(L, type) +
                      ", which cannot be written (the entries after it would move down)");
      }
      kite::Value element;
      const bool converted = convertValue(lua_gettop(L), &element);
      lua_pop(L, 1);
      if (!converted) return false;
      _keys.pop_back();
      outValue->push_back(std::move(element));
    }
    _tables.pop_back();
    return true;
  }

  // The entries a conversion may look at: one for each of these bytes of its budget.
  static constexpr std::size_t kBudgetBytesPerEntry = 4;

  lua_State* L;
  std::size_t _budget;
  std::size_t _entryBudget;
  std::size_t _spent = 0;
  std::size_t _visited = 0;
  std::vector<const void*> _tables;
  std::vector<std::string> _keys;
  std::string _refusal;
};

bool SaveConversion::convertMap(int lo, kite::ValueMap* outValue) {
  if (!enterTable(lo)) return false;
  lua_pushnil(L);
  while (lua_next(L, lo) != 0) {
    const int value = lua_gettop(L);
    const int keyType = lua_type(L, value - 1);
    if (!visit()) {
      lua_pop(L, 2);
      return false;
    }
    if (lua_type(L, value) == kLuaJitCdata) {
      _keys.push_back(keyInPath(L, value - 1));
      lua_pop(L, 2);
      return refuse(
          "a map holds a cdata (a LuaJIT FFI value, such as the 64-bit integer "
          "9007199254740993LL), which cannot be written: as text it would read back "
          "as another number");
    }
    if (!isSavedKind(lua_type(L, value))) {
      lua_pop(L, 1);
      continue;
    }
    if (keyType != LUA_TSTRING && keyType != LUA_TNUMBER) {
      const std::string key = describeKey(L, value - 1);
      lua_pop(L, 2);
      return refuse("the key " + key + " is neither a string nor a number");
    }
    std::string key =
        keyType == LUA_TNUMBER ? luaval_saved_number_text(L, value - 1) : textAt(L, value - 1);
    if (key.find('\0') != std::string::npos) {
      lua_pop(L, 2);
      return refuse("a key holds a zero byte, where the reader would cut it");
    }
    if (outValue->count(key) != 0) {
      // Two strings or two numbers never share a text: the other key is of the other kind.
      const std::string shown = kite::StringUtils::printableText(key);
      lua_pop(L, 2);
      return refuse("the keys \"" + shown + "\" and " + shown + " are both written as the text " +
                    shown);
    }
    _keys.push_back(key);
    kite::Value element;
    if (!spend(key.size() + kite::leastKeyBytes(entryDepth())) || !convertValue(value, &element)) {
      lua_pop(L, 2);
      return false;
    }
    _keys.pop_back();
    outValue->emplace(std::move(key), std::move(element));
    lua_pop(L, 1);
  }
  _tables.pop_back();
  return true;
}

}  // namespace

bool luaval_to_saved_valuemap(lua_State* L, int lo, kite::ValueMap* outValue, std::string* refusal,
                              std::size_t budget) {
  if (lo < 0 && lo > LUA_REGISTRYINDEX) lo = lua_gettop(L) + lo + 1;
  SaveConversion conversion(L, budget);
  kite::ValueMap map;
  if (!conversion.convertMap(lo, &map)) {
    *refusal = conversion.refusal();
    return false;
  }
  *outValue = std::move(map);
  return true;
}

std::string luaval_saved_number_text(lua_State* L, int lo) {
  const double number = lua_tonumber(L, lo);
  // Infinities and NaN have no decimal point: Lua's own text serves in any locale.
  if (!std::isfinite(number)) return textAt(L, lo);
  for (int digits = 14; digits < 17; ++digits) {
    std::string text = kite::numberText(number, digits);
    if (readsBackAs(text, number)) return text;
  }
  return kite::numberText(number, 17);
}
