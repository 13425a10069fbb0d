#pragma once

#include <string>
#include <vector>

#include "kite/base/FontDefinition.h"
#include "kite/base/Log.h"
#include "kite/base/Ref.h"
#include "kite/base/Value.h"
#include "kite/math/AffineTransform.h"
#include "kite/math/Color.h"
#include "kite/math/Geometry.h"
#include "kite/math/Mat4.h"
#include "kite/scripting/lua/LuaValueConversions.h"
#include "kite/scripting/lua/tolua_fix.h"

// The one conversion layer between Lua values and engine values, used by every binding.
//
// Lua to engine: luaval_to_*(L, index, out) reads the value at a stack index (used as given)
// and answers whether it converted; a null state or output answers false and changes
// nothing. Engine to Lua: *_to_luaval(L, value) pushes exactly one new value.
//
// Table shapes: Point {x, y}, Size {width, height}, Rect {x, y, width, height}, colours
// {r, g, b[, a]} (bytes 0 to 255 or floats), AffineTransform {a, b, c, d, tx, ty}, kmMat4
// an array of 16 numbers in element order. A missing or non-numeric key reads as 0.
// Numbers become integers by truncation toward zero, saturated at the type's range (NaN
// gives 0). Main thread only; no conversion raises a Lua error of its own.

// True when `def` is set and the stack is shorter than the index, for nil, and for a
// userdata (or class table) of the type or a type derived from it.
bool luaval_is_usertype(lua_State* L, int lo, const char* type, int def);

// A number or a numeric string.
bool luaval_to_int32(lua_State* L, int lo, int* outValue);
bool luaval_to_uint32(lua_State* L, int lo, unsigned int* outValue);
// The low 16 bits of the unsigned 32-bit conversion.
bool luaval_to_uint16(lua_State* L, int lo, uint16_t* outValue);
bool luaval_to_long(lua_State* L, int lo, long* outValue);
bool luaval_to_ssize(lua_State* L, int lo, ssize_t* outValue);
bool luaval_to_number(lua_State* L, int lo, double* outValue);
// nil (false) or a boolean.
bool luaval_to_boolean(lua_State* L, int lo, bool* outValue);
// nil (""), a string, or a number in its Lua text form.
bool luaval_to_std_string(lua_State* L, int lo, std::string* outValue);

bool luaval_to_point(lua_State* L, int lo, kite::Point* outValue);
bool luaval_to_size(lua_State* L, int lo, kite::Size* outValue);
bool luaval_to_rect(lua_State* L, int lo, kite::Rect* outValue);
bool luaval_to_color3b(lua_State* L, int lo, kite::Color3B* outValue);
bool luaval_to_color4b(lua_State* L, int lo, kite::Color4B* outValue);
bool luaval_to_color4f(lua_State* L, int lo, kite::Color4F* outValue);
bool luaval_to_affinetransform(lua_State* L, int lo, kite::AffineTransform* outValue);
// Entries 1 to 16 of a table; non-numbers read as 0, missing entries leave their element.
bool luaval_to_kmMat4(lua_State* L, int lo, kmMat4* outValue);
// A table of point tables into a malloc'd array the caller frees. An empty table answers
// true and leaves both outputs untouched.
bool luaval_to_array_of_point(lua_State* L, int lo, kite::Point** points, int* numPoints);
bool luaval_to_fontdefinition(lua_State* L, int lo, kite::FontDefinition* outValue);

// Element rule of the Value conversions: a table becomes a vector when its entry 1 is set,
// else a map; strings and numbers become string values (a number in its Lua text form);
// booleans boolean values; other kinds are skipped. Tables nested deeper than 64 levels
// (or in a cycle) fail to convert and are skipped.
bool luaval_to_ccvalue(lua_State* L, int lo, kite::Value* outValue);
bool luaval_to_ccvaluevector(lua_State* L, int lo, kite::ValueVector* outValue);
// String and number keys, both taken by their text.
bool luaval_to_ccvaluemap(lua_State* L, int lo, kite::ValueMap* outValue);
// Keys by their text read as a decimal integer (text not starting with one gives 0).
bool luaval_to_ccvaluemapintkey(lua_State* L, int lo, kite::ValueMapIntKey* outValue);
// The arguments at 2 to argc + 1; false for argc 0.
bool luavals_variadic_to_ccvaluevector(lua_State* L, int argc, kite::ValueVector* ret);

// Entries 1 to n; strings and numbers as text, other entries skipped.
bool luaval_to_std_vector_string(lua_State* L, int lo, std::vector<std::string>* ret);
// Entries 1 to n; numbers truncated, other entries skipped.
bool luaval_to_std_vector_int(lua_State* L, int lo, std::vector<int>* ret);

void point_to_luaval(lua_State* L, const kite::Point& point);
void size_to_luaval(lua_State* L, const kite::Size& size);
void rect_to_luaval(lua_State* L, const kite::Rect& rect);
void color3b_to_luaval(lua_State* L, const kite::Color3B& color);
void color4b_to_luaval(lua_State* L, const kite::Color4B& color);
void color4f_to_luaval(lua_State* L, const kite::Color4F& color);
void affinetransform_to_luaval(lua_State* L, const kite::AffineTransform& transform);
void kmMat4_to_luaval(lua_State* L, const kmMat4& matrix);
// Point tables at 1 to count; a count of 0 or less gives an empty table.
void array_of_point_to_luaval(lua_State* L, const kite::Point* points, int count);
void fontdefinition_to_luaval(lua_State* L, const kite::FontDefinition& font);

// The engine object held by the userdata at `lo`: null for nil or for an object that has
// died (logged as "Invalid Native Object"), which still answers true. False when the value
// is not of the type (or a derived one).
template <class T>
bool luaval_to_object(lua_State* L, int lo, const char* type, T** ret) {
  if (!L || !ret || lua_gettop(L) < (lo < 0 ? -lo : lo)) return false;
  if (!luaval_is_usertype(L, lo, type, 0)) return false;
  // The userdata holds the object's Ref address; convert from there to the class.
  *ret = static_cast<T*>(static_cast<kite::Ref*>(tolua_tousertype(L, lo, nullptr)));
  if (!*ret) {
    kite::log("lua: ERROR: File %s: Line: %d, Function: %s", __FILE__, __LINE__,
              "luaval_to_object");
    kite::log("Invalid Native Object");
  }
  return true;
}

// nil for null; otherwise the object under its registered dynamic class, else `type`.
template <class T>
void object_to_luaval(lua_State* L, const char* type, T* ret) {
  if (!L) return;
  if (!ret) {
    lua_pushnil(L);
    return;
  }
  kite::Ref* object = ret;
  toluafix_pushusertype_ccobject(L, int(object->_ID), &object->_luaID, object, type);
}
