/*
 * Converts values between the Lua stack and engine types in both directions, and keeps the stack
 * balanced: every helper pops what it pushes. Value conversions recurse through convertElement,
 * convertTable and convertVector or convertMap. They share one TablePath, which holds the tables
 * currently being converted and bounds both the depth and cycles. Indices are made absolute before
 * anything is pushed, so later pushes cannot shift them. Numbers become integers through saturate,
 * and tables are read through lookups that give 0 for absent keys.
 */
#include "kite/scripting/lua/LuaBasicConversions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// The depth cap. A table that would become the 65th on the path fails to convert and is skipped by
// its parent.
constexpr size_t kMaxTableDepth = 64;

// Truncates toward zero, saturating at the range of T; NaN gives 0.
template <class T>
T saturate(double value) {
  if (std::isnan(value)) return 0;
  constexpr T lowest = std::numeric_limits<T>::min();
  constexpr T highest = std::numeric_limits<T>::max();
  // For an unsigned T the lowest value is 0, so -1.5 gives 0.
  if (value <= double(lowest)) return lowest;
  // double(highest) may round up past the range (64 bits); every value at or above it
  // saturates.
  if (value >= double(highest)) return highest;
  // The cast truncates toward zero: 3.9 gives 3 and -3.9 gives -3.
  return T(value);
}

bool isIndexOnStack(lua_State* L, int lo) {
  int top = lua_gettop(L);
  // A negative index -n is on the stack when n is at most the top. With 3 values, -3 is on the
  // stack and -4 is not.
  return lo > 0 ? lo <= top : -lo <= top;
}

int absoluteIndex(lua_State* L, int lo) {
  // With 4 values, -1 becomes 4. Pseudo-indices such as the registry are kept as they are.
  return lo > 0 || lo <= LUA_REGISTRYINDEX ? lo : lua_gettop(L) + lo + 1;
}

bool isNumber(lua_State* L, int lo) {
  tolua_Error error;
  return tolua_isnumber(L, lo, 0, &error);
}

bool isTable(lua_State* L, int lo) {
  tolua_Error error;
  return tolua_istable(L, lo, 0, &error);
}

// table[key] through the usual lookup (metamethods honoured), as a number; 0 when missing
// or not numeric.
double numberField(lua_State* L, int table, const char* key) {
  lua_getfield(L, table, key);
  // Gives 0 for nil or non-numeric values; a numeric string converts to its number.
  double value = lua_tonumber(L, -1);
  lua_pop(L, 1);
  return value;
}

uint8_t byteField(lua_State* L, int table, const char* key) {
  // The low 8 bits of the truncated number.
  return static_cast<uint8_t>(saturate<int>(numberField(L, table, key)));
}

bool isFieldPresent(lua_State* L, int table, const char* key) {
  lua_getfield(L, table, key);
  // Only nil counts as absent, so a field set to false is present.
  bool present = !lua_isnil(L, -1);
  lua_pop(L, 1);
  return present;
}

// The text of a string or number at `lo`, converting a copy so that a number on the stack
// (a table key during traversal) stays a number.
std::string textOf(lua_State* L, int lo) {
  // lua_tolstring converts a number in place, which would corrupt a key that lua_next still needs;
  // converting a pushed copy avoids that.
  lua_pushvalue(L, lo);
  size_t length = 0;
  const char* text = lua_tolstring(L, -1, &length);
  // The pointer is null only for values that are neither strings nor numbers, and those give empty
  // text.
  std::string result = text ? std::string(text, length) : std::string();
  lua_pop(L, 1);
  return result;
}

// The tables being converted, outermost first: a table met again is a cycle.
struct TablePath {
  // Each table is pushed on entry and popped on exit, so only the ancestors of the current table
  // are listed. The same table can appear under two siblings without counting as a cycle.
  std::vector<const void*> tables;
};

bool convertTable(lua_State* L, int lo, kite::Value* outValue, TablePath& path);
bool convertVector(lua_State* L, int lo, kite::ValueVector* outValue, TablePath& path);
bool convertMap(lua_State* L, int lo, kite::ValueMap* outValue, TablePath& path);

// One element of a container by the element rule; false when it is to be skipped.
bool convertElement(lua_State* L, int lo, kite::Value* outValue, TablePath& path) {
  switch (lua_type(L, lo)) {
    case LUA_TTABLE:
      return convertTable(L, lo, outValue, path);
    case LUA_TSTRING:
    case LUA_TNUMBER:
      *outValue = kite::Value(textOf(L, lo));
      return true;
    case LUA_TBOOLEAN:
      *outValue = kite::Value(bool(lua_toboolean(L, lo)));
      return true;
    default:
      // nil, functions, userdata and threads are skipped.
      return false;
  }
}

bool convertTable(lua_State* L, int lo, kite::Value* outValue, TablePath& path) {
  const void* table = lua_topointer(L, lo);
  // There are three refusals: the path is already at the cap, there is no room for four more stack
  // slots, or the table is already an ancestor.
  if (path.tables.size() >= kMaxTableDepth || !lua_checkstack(L, 4) ||
      std::find(path.tables.begin(), path.tables.end(), table) != path.tables.end()) {
    return false;
  }
  // Entry 1 decides the kind. {10, 20} becomes a vector, {x = 1} a map, and {5, x = 2} a vector
  // that drops x.
  lua_rawgeti(L, lo, 1);
  bool isVector = !lua_isnil(L, -1);
  lua_pop(L, 1);
  if (isVector) {
    kite::ValueVector vector;
    if (!convertVector(L, lo, &vector, path)) return false;
    *outValue = kite::Value(std::move(vector));
  } else {
    kite::ValueMap map;
    if (!convertMap(L, lo, &map, path)) return false;
    *outValue = kite::Value(std::move(map));
  }
  return true;
}

bool convertVector(lua_State* L, int lo, kite::ValueVector* outValue, TablePath& path) {
  lo = absoluteIndex(L, lo);
  // The table is pushed before its children, so a child that refers back to it is seen as a cycle.
  path.tables.push_back(lua_topointer(L, lo));
  // lua_objlen gives a border of the sequence, so entries after a nil hole may not be visited.
  size_t length = lua_objlen(L, lo);
  for (size_t i = 1; i <= length; ++i) {
    lua_rawgeti(L, lo, int(i));
    kite::Value element;
    // Skipped elements close up the gap: {1, print, 3} gives "1", "3".
    if (convertElement(L, -1, &element, path)) outValue->push_back(std::move(element));
    lua_pop(L, 1);
  }
  // Popping here lets a sibling refer to the same table.
  path.tables.pop_back();
  return true;
}

// Calls `store`(key text, value index) for every entry whose key is a string or a number.
template <class Store>
void forEachTextKey(lua_State* L, int lo, Store store) {
  lo = absoluteIndex(L, lo);
  // Pushing nil starts the lua_next traversal.
  lua_pushnil(L);
  while (lua_next(L, lo) != 0) {
    int keyType = lua_type(L, -2);
    // The value sits at the top, so its absolute index is passed on. Keys that are booleans or
    // tables are skipped.
    if (keyType == LUA_TSTRING || keyType == LUA_TNUMBER) store(textOf(L, -2), lua_gettop(L));
    // Only the value is popped; the unchanged key stays on the stack for the next lua_next.
    lua_pop(L, 1);
  }
}

bool convertMap(lua_State* L, int lo, kite::ValueMap* outValue, TablePath& path) {
  path.tables.push_back(lua_topointer(L, lo));
  forEachTextKey(L, lo, [&](std::string key, int valueIndex) {
    kite::Value element;
    if (convertElement(L, valueIndex, &element, path)) {
      (*outValue)[std::move(key)] = std::move(element);
    }
  });
  path.tables.pop_back();
  return true;
}

}  // namespace

bool luaval_is_usertype(lua_State* L, int lo, const char* type, int def) {
  if (!L) return false;
  // An optional argument beyond the end of the stack counts as a match.
  if (def && !isIndexOnStack(L, lo)) return true;
  tolua_Error error;
  // The second test accepts a class table registered for the type.
  return tolua_isusertype(L, lo, type, def, &error) || tolua_isusertable(L, lo, type, def, &error);
}

template <class T>
static bool toInteger(lua_State* L, int lo, T* outValue) {
  if (!L || !outValue || !isNumber(L, lo)) return false;
  *outValue = saturate<T>(lua_tonumber(L, lo));
  return true;
}

bool luaval_to_int32(lua_State* L, int lo, int* outValue) { return toInteger(L, lo, outValue); }

bool luaval_to_uint32(lua_State* L, int lo, unsigned int* outValue) {
  return toInteger(L, lo, outValue);
}

bool luaval_to_uint16(lua_State* L, int lo, uint16_t* outValue) {
  unsigned int value = 0;
  if (!outValue || !toInteger(L, lo, &value)) return false;
  *outValue = static_cast<uint16_t>(value & 0xFFFFu);
  return true;
}

bool luaval_to_long(lua_State* L, int lo, long* outValue) { return toInteger(L, lo, outValue); }

bool luaval_to_ssize(lua_State* L, int lo, ssize_t* outValue) { return toInteger(L, lo, outValue); }

bool luaval_to_number(lua_State* L, int lo, double* outValue) {
  if (!L || !outValue) return false;
  // lua_tonumber answers 0 for anything that is neither a number nor a numeric string, so
  // only a 0 needs a second look.
  const double value = lua_tonumber(L, lo);
  // "0" passes the second look, while "abc" also reads as 0 but fails it.
  if (value == 0 && !isNumber(L, lo)) return false;
  *outValue = value;
  return true;
}

bool luaval_to_boolean(lua_State* L, int lo, bool* outValue) {
  if (!L || !outValue) return false;
  tolua_Error error;
  if (!tolua_isboolean(L, lo, 0, &error)) return false;
  *outValue = lua_toboolean(L, lo);
  return true;
}

bool luaval_to_std_string(lua_State* L, int lo, std::string* outValue) {
  if (!L || !outValue) return false;
  tolua_Error error;
  if (!tolua_isstring(L, lo, 0, &error)) return false;
  *outValue = lua_isnil(L, lo) ? std::string() : textOf(L, lo);
  return true;
}

bool luaval_to_point(lua_State* L, int lo, kite::Point* outValue) {
  if (!L || !outValue || !isTable(L, lo)) return false;
  // The index is made absolute because numberField pushes a value, which would shift a negative
  // index.
  lo = absoluteIndex(L, lo);
  // {x = 3} gives (3, 0).
  outValue->x = float(numberField(L, lo, "x"));
  outValue->y = float(numberField(L, lo, "y"));
  return true;
}

bool luaval_to_size(lua_State* L, int lo, kite::Size* outValue) {
  if (!L || !outValue || !isTable(L, lo)) return false;
  lo = absoluteIndex(L, lo);
  outValue->width = float(numberField(L, lo, "width"));
  outValue->height = float(numberField(L, lo, "height"));
  return true;
}

bool luaval_to_rect(lua_State* L, int lo, kite::Rect* outValue) {
  if (!L || !outValue || !isTable(L, lo)) return false;
  lo = absoluteIndex(L, lo);
  outValue->origin.x = float(numberField(L, lo, "x"));
  outValue->origin.y = float(numberField(L, lo, "y"));
  outValue->size.width = float(numberField(L, lo, "width"));
  outValue->size.height = float(numberField(L, lo, "height"));
  return true;
}

bool luaval_to_color3b(lua_State* L, int lo, kite::Color3B* outValue) {
  if (!L || !outValue || !isTable(L, lo)) return false;
  lo = absoluteIndex(L, lo);
  outValue->r = byteField(L, lo, "r");
  outValue->g = byteField(L, lo, "g");
  outValue->b = byteField(L, lo, "b");
  return true;
}

bool luaval_to_color4b(lua_State* L, int lo, kite::Color4B* outValue) {
  if (!L || !outValue || !isTable(L, lo)) return false;
  lo = absoluteIndex(L, lo);
  outValue->r = byteField(L, lo, "r");
  outValue->g = byteField(L, lo, "g");
  outValue->b = byteField(L, lo, "b");
  outValue->a = byteField(L, lo, "a");
  return true;
}

bool luaval_to_color4f(lua_State* L, int lo, kite::Color4F* outValue) {
  if (!L || !outValue || !isTable(L, lo)) return false;
  lo = absoluteIndex(L, lo);
  outValue->r = float(numberField(L, lo, "r"));
  outValue->g = float(numberField(L, lo, "g"));
  outValue->b = float(numberField(L, lo, "b"));
  outValue->a = float(numberField(L, lo, "a"));
  return true;
}

bool luaval_to_affinetransform(lua_State* L, int lo, kite::AffineTransform* outValue) {
  if (!L || !outValue || !isTable(L, lo)) return false;
  lo = absoluteIndex(L, lo);
  outValue->a = float(numberField(L, lo, "a"));
  outValue->b = float(numberField(L, lo, "b"));
  outValue->c = float(numberField(L, lo, "c"));
  outValue->d = float(numberField(L, lo, "d"));
  outValue->tx = float(numberField(L, lo, "tx"));
  outValue->ty = float(numberField(L, lo, "ty"));
  return true;
}

bool luaval_to_kmMat4(lua_State* L, int lo, kmMat4* outValue) {
  if (!L || !outValue || !lua_istable(L, lo)) return false;
  lo = absoluteIndex(L, lo);
  // The count is capped at 16. {1, 2, 3} sets elements 0 to 2 and leaves 3 to 15 unchanged.
  size_t length = std::min<size_t>(lua_objlen(L, lo), 16);
  for (size_t i = 0; i < length; ++i) {
    lua_rawgeti(L, lo, int(i + 1));
    // A non-numeric entry such as "a" stores 0.
    outValue->mat[i] = lua_isnumber(L, -1) ? float(lua_tonumber(L, -1)) : 0.0f;
    lua_pop(L, 1);
  }
  return true;
}

bool luaval_to_array_of_point(lua_State* L, int lo, kite::Point** points, int* numPoints) {
  if (!L || !points || !numPoints || !isTable(L, lo)) return false;
  lo = absoluteIndex(L, lo);
  size_t length = lua_objlen(L, lo);
  if (length == 0) return true;
  // The count has to fit in the int output.
  if (length > size_t(std::numeric_limits<int>::max())) return false;
  auto* array = static_cast<kite::Point*>(std::malloc(sizeof(kite::Point) * length));
  if (!array) return false;
  for (size_t i = 0; i < length; ++i) {
    lua_rawgeti(L, lo, int(i + 1));
    kite::Point point;
    // One element that is not a table fails the whole conversion: the buffer is freed and both
    // outputs stay unchanged.
    bool converted = lua_istable(L, -1) && luaval_to_point(L, -1, &point);
    lua_pop(L, 1);
    if (!converted) {
      std::free(array);
      return false;
    }
    array[i] = point;
  }
  *numPoints = int(length);
  *points = array;
  return true;
}

bool luaval_to_fontdefinition(lua_State* L, int lo, kite::FontDefinition* outValue) {
  if (!L || !outValue || !lua_istable(L, lo)) return false;
  lo = absoluteIndex(L, lo);
  kite::FontDefinition& font = *outValue;
  font.shadowEnabled = false;
  font.strokeEnabled = false;
  // The defaults come first: no shadow, no stroke and a white fill.
  font.fontFillColor = kite::Color3B(255, 255, 255);

  lua_getfield(L, lo, "fontName");
  // Non-strings give an empty name, and a number is taken as its text.
  font.fontName = lua_isstring(L, -1) ? textOf(L, -1) : std::string();
  lua_pop(L, 1);

  font.fontSize =
      isFieldPresent(L, lo, "fontSize") ? saturate<int>(numberField(L, lo, "fontSize")) : 32;
  // A missing alignment reads as the enum value 0.
  font.alignment = kite::TextHAlignment(saturate<int>(numberField(L, lo, "fontAlignmentH")));
  font.vertAlignment = kite::TextVAlignment(saturate<int>(numberField(L, lo, "fontAlignmentV")));

  lua_getfield(L, lo, "fontFillColor");
  // A fill colour that is not a table fails to convert and leaves the white default.
  if (!lua_isnil(L, -1)) luaval_to_color3b(L, -1, &font.fontFillColor);
  lua_pop(L, 1);
  lua_getfield(L, lo, "fontDimensions");
  if (!lua_isnil(L, -1)) luaval_to_size(L, -1, &font.dimensions);
  lua_pop(L, 1);

  lua_getfield(L, lo, "shadowEnabled");
  // This block runs for any non-nil value, even false, so the offset, blur and opacity are read
  // even when the shadow is disabled.
  if (!lua_isnil(L, -1)) {
    // A value that is not a boolean fails to convert and leaves the flag false.
    luaval_to_boolean(L, -1, &font.shadowEnabled);
    if (font.shadowEnabled) {
      // These defaults apply only when the shadow is enabled; the keys below can still override
      // them.
      font.shadowOffset = kite::Size(5, 5);
      font.shadowBlur = 1;
      font.shadowOpacity = 1;
    }
    lua_getfield(L, lo, "shadowOffset");
    if (!lua_isnil(L, -1)) luaval_to_size(L, -1, &font.shadowOffset);
    lua_pop(L, 1);
    if (isFieldPresent(L, lo, "shadowBlur"))
      font.shadowBlur = float(numberField(L, lo, "shadowBlur"));
    if (isFieldPresent(L, lo, "shadowOpacity")) {
      font.shadowOpacity = float(numberField(L, lo, "shadowOpacity"));
    }
  }
  // This pops the shadowEnabled value whether or not the block ran.
  lua_pop(L, 1);

  lua_getfield(L, lo, "strokeEnabled");
  if (!lua_isnil(L, -1)) {
    luaval_to_boolean(L, -1, &font.strokeEnabled);
    // Unlike the shadow settings, the stroke settings are read only when the stroke is enabled.
    if (font.strokeEnabled) {
      font.strokeSize = 1;
      font.strokeColor = kite::Color3B(0, 0, 255);
      lua_getfield(L, lo, "strokeColor");
      if (!lua_isnil(L, -1)) luaval_to_color3b(L, -1, &font.strokeColor);
      lua_pop(L, 1);
      if (isFieldPresent(L, lo, "strokeSize"))
        font.strokeSize = float(numberField(L, lo, "strokeSize"));
    }
  }
  // This pops the strokeEnabled value.
  lua_pop(L, 1);
  return true;
}

bool luaval_to_ccvalue(lua_State* L, int lo, kite::Value* outValue) {
  if (!L || !outValue) return false;
  TablePath path;
  // The index is made absolute first because convertTable pushes values.
  return convertElement(L, absoluteIndex(L, lo), outValue, path);
}

bool luaval_to_ccvaluevector(lua_State* L, int lo, kite::ValueVector* outValue) {
  if (!L || !outValue || !isTable(L, lo)) return false;
  TablePath path;
  // This skips the entry 1 test, so a table with only named keys gives an empty vector.
  return convertVector(L, lo, outValue, path);
}

bool luaval_to_ccvaluemap(lua_State* L, int lo, kite::ValueMap* outValue) {
  if (!L || !outValue || !isTable(L, lo)) return false;
  TablePath path;
  // This skips the entry 1 test, so sequence entries become keys "1", "2" and so on.
  return convertMap(L, lo, outValue, path);
}

bool luaval_to_ccvaluemapintkey(lua_State* L, int lo, kite::ValueMapIntKey* outValue) {
  if (!L || !outValue || !isTable(L, lo)) return false;
  // The path is seeded with the outer table, so a value that refers back to it is treated as a
  // cycle and skipped.
  TablePath path{{lua_topointer(L, lo)}};
  forEachTextKey(L, lo, [&](const std::string& key, int valueIndex) {
    kite::Value element;
    if (convertElement(L, valueIndex, &element, path)) {
      // strtol, saturated to int (atoi's overflow is undefined).
      long number = std::strtol(key.c_str(), nullptr, 10);
      (*outValue)[saturate<int>(double(number))] = std::move(element);
    }
  });
  return true;
}

bool luavals_variadic_to_ccvaluevector(lua_State* L, int argc, kite::ValueVector* ret) {
  // argc 0 fails before anything is read.
  if (!L || !ret || argc == 0) return false;
  TablePath path;
  for (int i = 0; i < argc; ++i) {
    kite::Value element;
    // Values that cannot be converted are skipped, so ret can end up shorter than argc.
    if (convertElement(L, i + 2, &element, path)) ret->push_back(std::move(element));
  }
  return true;
}

bool luaval_to_std_vector_string(lua_State* L, int lo, std::vector<std::string>* ret) {
  if (!L || !ret || !isIndexOnStack(L, lo) || !isTable(L, lo)) return false;
  lo = absoluteIndex(L, lo);
  size_t length = lua_objlen(L, lo);
  for (size_t i = 1; i <= length; ++i) {
    lua_rawgeti(L, lo, int(i));
    // lua_isstring is also true for numbers, so 5 becomes "5".
    if (lua_isstring(L, -1)) ret->push_back(textOf(L, -1));
    lua_pop(L, 1);
  }
  return true;
}

bool luaval_to_std_vector_int(lua_State* L, int lo, std::vector<int>* ret) {
  if (!L || !ret || !isIndexOnStack(L, lo) || !isTable(L, lo)) return false;
  lo = absoluteIndex(L, lo);
  size_t length = lua_objlen(L, lo);
  for (size_t i = 1; i <= length; ++i) {
    lua_rawgeti(L, lo, int(i));
    // Numeric strings pass too: "7" gives 7, and 2.9 gives 2.
    if (lua_isnumber(L, -1)) ret->push_back(saturate<int>(lua_tonumber(L, -1)));
    lua_pop(L, 1);
  }
  return true;
}

namespace {

void setNumber(lua_State* L, const char* key, double value) {
  lua_pushstring(L, key);
  lua_pushnumber(L, value);
  // The table must be on top before the call; after the two pushes it sits at -3.
  lua_rawset(L, -3);
}

void setBoolean(lua_State* L, const char* key, bool value) {
  lua_pushstring(L, key);
  lua_pushboolean(L, value);
  lua_rawset(L, -3);
}

// {r, g, b, a} of a colour with any channel type.
template <class Color>
void rgbaToLuaval(lua_State* L, const Color& color) {
  if (!L) return;
  lua_createtable(L, 0, 4);
  setNumber(L, "r", color.r);
  setNumber(L, "g", color.g);
  setNumber(L, "b", color.b);
  setNumber(L, "a", color.a);
}

// t[key] = the value on top, which is popped.
void setTop(lua_State* L, const char* key) {
  lua_pushstring(L, key);
  // The key is moved under the value, so the stack reads table, key, value for rawset.
  lua_insert(L, -2);
  lua_rawset(L, -3);
}

}  // namespace

void point_to_luaval(lua_State* L, const kite::Point& point) {
  if (!L) return;
  lua_createtable(L, 0, 2);
  setNumber(L, "x", point.x);
  setNumber(L, "y", point.y);
}

void size_to_luaval(lua_State* L, const kite::Size& size) {
  if (!L) return;
  lua_createtable(L, 0, 2);
  setNumber(L, "width", size.width);
  setNumber(L, "height", size.height);
}

void rect_to_luaval(lua_State* L, const kite::Rect& rect) {
  if (!L) return;
  lua_createtable(L, 0, 4);
  setNumber(L, "x", rect.origin.x);
  setNumber(L, "y", rect.origin.y);
  setNumber(L, "width", rect.size.width);
  setNumber(L, "height", rect.size.height);
}

void color3b_to_luaval(lua_State* L, const kite::Color3B& color) {
  if (!L) return;
  lua_createtable(L, 0, 3);
  setNumber(L, "r", color.r);
  setNumber(L, "g", color.g);
  setNumber(L, "b", color.b);
}

void color4b_to_luaval(lua_State* L, const kite::Color4B& color) { rgbaToLuaval(L, color); }

void color4f_to_luaval(lua_State* L, const kite::Color4F& color) { rgbaToLuaval(L, color); }

void affinetransform_to_luaval(lua_State* L, const kite::AffineTransform& transform) {
  if (!L) return;
  lua_createtable(L, 0, 6);
  setNumber(L, "a", transform.a);
  setNumber(L, "b", transform.b);
  setNumber(L, "c", transform.c);
  setNumber(L, "d", transform.d);
  setNumber(L, "tx", transform.tx);
  setNumber(L, "ty", transform.ty);
}

void kmMat4_to_luaval(lua_State* L, const kmMat4& matrix) {
  if (!L) return;
  lua_createtable(L, 16, 0);
  for (int i = 0; i < 16; ++i) {
    lua_pushnumber(L, matrix.mat[i]);
    lua_rawseti(L, -2, i + 1);
  }
}

void array_of_point_to_luaval(lua_State* L, const kite::Point* points, int count) {
  if (!L) return;
  // A negative count only sets the preallocation to 0.
  lua_createtable(L, count > 0 ? count : 0, 0);
  // Null points give an empty table whatever the count.
  for (int i = 0; points && i < count; ++i) {
    point_to_luaval(L, points[i]);
    // Each point table pushed above is stored at entry i + 1, which pops it.
    lua_rawseti(L, -2, i + 1);
  }
}

void fontdefinition_to_luaval(lua_State* L, const kite::FontDefinition& font) {
  if (!L) return;
  lua_createtable(L, 0, 13);
  // pushlstring keeps the full length, including any embedded zero bytes.
  lua_pushlstring(L, font.fontName.data(), font.fontName.size());
  setTop(L, "fontName");
  setNumber(L, "fontSize", font.fontSize);
  setNumber(L, "fontAlignmentH", int(font.alignment));
  setNumber(L, "fontAlignmentV", int(font.vertAlignment));
  // Nested tables are pushed and then attached by setTop, which pops them.
  color3b_to_luaval(L, font.fontFillColor);
  setTop(L, "fontFillColor");
  size_to_luaval(L, font.dimensions);
  setTop(L, "fontDimensions");
  setBoolean(L, "shadowEnabled", font.shadowEnabled);
  size_to_luaval(L, font.shadowOffset);
  setTop(L, "shadowOffset");
  setNumber(L, "shadowBlur", font.shadowBlur);
  setNumber(L, "shadowOpacity", font.shadowOpacity);
  setBoolean(L, "strokeEnabled", font.strokeEnabled);
  color3b_to_luaval(L, font.strokeColor);
  setTop(L, "strokeColor");
  setNumber(L, "strokeSize", font.strokeSize);
}
