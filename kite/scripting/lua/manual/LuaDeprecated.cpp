// The older script interface: "CCPoint", "CCRect" and "CCSize" constructors giving plain
// tables, "CCArray" and "CCString" over the engine's legacy containers, the kmGL matrix
// functions, the array-taking creators and the legacy "tolua.cast".
//
// Every function tests its arguments first and raises "#ferror in function '<name>'." on a
// failure; a nil or dead receiver raises "invalid 'self' in function '<name>'". Beyond the
// type tests, indices must lie inside the array, objects and arrays must not be nil,
// capacities stay under a cap, data must hold the length asked for and a matrix table must
// hold exactly 16 numbers: the containers themselves check none of this.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <typeinfo>

#include "kite/2d/Animation.h"
#include "kite/2d/LayerMultiplex.h"
#include "kite/2d/Menu.h"
#include "kite/2d/MenuItem.h"
#include "kite/2d/SpriteFrame.h"
#include "kite/2d/actions/ActionInterval.h"
#include "kite/base/LegacyArray.h"
#include "kite/base/LegacyBoxedValues.h"
#include "kite/base/LegacyString.h"
#include "kite/base/Log.h"
#include "kite/math/GLMatrix.h"
#include "kite/scripting/lua/LuaBasicConversions.h"
#include "kite/scripting/lua/LuaCFunction.h"
#include "kite/scripting/lua/LuaClassLookup.h"
#include "kite/scripting/lua/LuaModules.h"
#include "kite/scripting/lua/tolua_fix.h"

namespace {

using kite::__Array;
using kite::__String;
using kite::Ref;

// The largest capacity a script may ask of "createWithCapacity".
constexpr double kMaxLegacyCapacity = 1048576;

// Binds the legacy script calls to the engine. Each binding first runs a chain of argument tests
// (checkLegacy, checkMatrixArguments or creatorArgumentsPass), then takes its receiver through
// arraySelf or stringSelf, range-checks its numbers, calls the engine and hands any object back
// through pushLegacyObject. Every failure ends in one of the three raise helpers, which never
// return. register_all_kite_deprecated builds the CCPoint, CCRect, CCSize, CCArray and CCString
// classes and the kmGL globals in the root module. register_all_kite_manual_deprecated then writes
// the array-taking creators into registry class tables that already exist, wraps tolua.cast, and
// skips any table it does not find.
[[noreturn]] void raiseLegacy(lua_State* L, const char* name, tolua_Error* error) {
  // 96 bytes hold the 23 fixed characters, the terminator and a name of up to 72 characters;
  // snprintf cuts a longer name short rather than overrunning the buffer.
  char message[96];
  std::snprintf(message, sizeof message, "#ferror in function '%s'.", name);
  tolua_error(L, message, error);
  std::abort();  // tolua_error does not come back
}

// Builds a tolua_Error by hand for rules the tolua tests cannot express, such as an index range:
// `index` names the failing argument and `expected` takes the place of the wanted type; the other
// fields stay zeroed.
[[noreturn]] void raiseLegacyArgument(lua_State* L, const char* name, int index,
                                      const char* expected) {
  tolua_Error error{};
  error.index = index;
  error.type = expected;
  raiseLegacy(L, name, &error);
}

// Passes a null error, so the raised message is this text alone.
[[noreturn]] void raiseInvalidSelf(lua_State* L, const char* name) {
  char message[96];
  std::snprintf(message, sizeof message, "invalid 'self' in function '%s'", name);
  tolua_error(L, message, nullptr);
  std::abort();
}

// The argument tests of one function: a list of kinds checked in order from argument 1,
// then the end of the arguments. Kinds: A a "CCArray" class table, S a "CCString" class
// table, a a "CCArray", s a "CCString", c a "const CCString", o a "cc.Ref" object, n a
// number, t a string, f an optional boolean (release flags), m a table.
void checkLegacy(lua_State* L, const char* kinds, const char* name) {
  tolua_Error error;
  // Argument numbers advance with the letters, so for "aof" self is tested at 1, the object at 2
  // and the optional flag at 3.
  int lo = 1;
  for (const char* kind = kinds; *kind; ++kind, ++lo) {
    bool ok = false;
    switch (*kind) {
      case 'A':
        ok = tolua_isusertable(L, lo, "CCArray", 0, &error);
        break;
      case 'S':
        ok = tolua_isusertable(L, lo, "CCString", 0, &error);
        break;
      case 'a':
        ok = tolua_isusertype(L, lo, "CCArray", 0, &error);
        break;
      case 's':
        ok = tolua_isusertype(L, lo, "CCString", 0, &error);
        break;
      case 'c':
        ok = tolua_isusertype(L, lo, "const CCString", 0, &error);
        break;
      case 'o':
        ok = tolua_isusertype(L, lo, "cc.Ref", 0, &error);
        break;
      case 'n':
        ok = tolua_isnumber(L, lo, 0, &error);
        break;
      case 't':
        ok = tolua_isstring(L, lo, 0, &error);
        break;
      case 'f':
        // Only this kind has default 1: a missing or nil argument passes, and releaseFlag later
        // reads it as true.
        ok = tolua_isboolean(L, lo, 1, &error);
        break;
      case 'm':
        ok = tolua_istable(L, lo, 0, &error);
        break;
    }
    // Stops at the first failing argument; tolua's test has already written that argument's index
    // and wanted type into `error`.
    if (!ok) raiseLegacy(L, name, &error);
  }
  // After the last letter nothing more may follow, so a surplus argument fails: "count" called as
  // (array, 5) fails at argument 2.
  if (!tolua_isnoobj(L, lo, &error)) raiseLegacy(L, name, &error);
}

// tolua_tousertype returns the default given here, nullptr, for a nil argument.
Ref* refAt(lua_State* L, int lo) { return static_cast<Ref*>(tolua_tousertype(L, lo, nullptr)); }

// The array receiver at argument 1: a live array, or the "invalid 'self'" error.
__Array* arraySelf(lua_State* L, const char* name) {
  // Beyond nil, dynamic_cast also rejects an object whose runtime class is not __Array after the
  // name-based type test has passed.
  auto* array = dynamic_cast<__Array*>(refAt(L, 1));
  if (!array) raiseInvalidSelf(L, name);
  return array;
}

__String* stringSelf(lua_State* L, const char* name) {
  auto* string = dynamic_cast<__String*>(refAt(L, 1));
  if (!string) raiseInvalidSelf(L, name);
  return string;
}

// An object or array argument: never nil, never a dead object.
Ref* objectArgument(lua_State* L, int lo, const char* name) {
  // Only null is rejected here, reported against argument `lo`; the class was already tested by
  // name in the argument tests.
  Ref* object = refAt(L, lo);
  if (!object) raiseLegacyArgument(L, name, lo, "cc.Ref");
  return object;
}

__Array* arrayArgument(lua_State* L, int lo, const char* name) {
  // Used for arrays after the receiver, so a failure names argument `lo` instead of raising
  // "invalid 'self'".
  auto* array = dynamic_cast<__Array*>(refAt(L, lo));
  if (!array) raiseLegacyArgument(L, name, lo, "CCArray");
  return array;
}

// An unsigned 32-bit index argument that must be below `limit`; a negative number is no
// such index.
ssize_t indexArgument(lua_State* L, int lo, const char* name, ssize_t limit) {
  const double value = lua_tonumber(L, lo);
  // Fractions are cut toward minus infinity: 2.7 indexes 2, and -0.5 becomes -1.
  const double index = std::floor(value);
  // Written as !(index >= 0) so NaN fails too. With limit 3 (three elements), 0, 1 and 2 pass and
  // 3 fails. The 4294967295 bound also keeps the result inside an unsigned 32-bit index when the
  // limit is larger.
  if (!(index >= 0) || index >= double(limit) || index > 4294967295.0) {
    raiseLegacyArgument(L, name, lo, "index inside the array");
  }
  return ssize_t(index);
}

// A missing or nil flag means true; otherwise Lua truth applies, so only an explicit false gives
// false, and 0 counts as true.
bool releaseFlag(lua_State* L, int lo) { return lua_isnoneornil(L, lo) || lua_toboolean(L, lo); }

const char* stringArgument(lua_State* L, int lo, const char* name) {
  // lua_tostring also accepts a number and converts it in place to its string form; it gives null
  // only for other types.
  const char* text = lua_tostring(L, lo);
  if (!text) raiseLegacyArgument(L, name, lo, "string");
  return text;
}

template <class T>
int pushLegacyObject(lua_State* L, T* object, const char* type) {
  // A null engine result becomes nil, so a failed create reaches the script as nil rather than as
  // an error.
  if (!object) {
    lua_pushnil(L);
    return 1;
  }
  // The object's _ID and the address of its _luaID field go to the reference layer's push,
  // together with the Lua class name the userdata is to carry.
  toluafix_pushusertype_ccobject(L, int(object->_ID), &object->_luaID, object, type);
  return 1;
}

int pushElement(lua_State* L, Ref* object) { return pushLegacyObject(L, object, "cc.Ref"); }

// ---- CCPoint, CCRect, CCSize -------------------------------------------------------------

// The full form of a constructor takes `count` numbers after the class table; the empty form
// none. Either gives a new plain table.
template <int Count>
bool constructorArgumentsPass(lua_State* L, const char* type, tolua_Error* error) {
  // The receiver is the class table itself, so CCPoint:new(1, 2) has the table at 1 and numbers at
  // 2 and 3. The no-object test at 2 + Count rejects extras, so CCPoint:new(1, 2, 3) fails the
  // full form.
  if (!tolua_isusertable(L, 1, type, 0, error)) return false;
  for (int lo = 2; lo < 2 + Count; ++lo) {
    if (!tolua_isnumber(L, lo, 0, error)) return false;
  }
  return tolua_isnoobj(L, 2 + Count, error);
}

// Narrows Lua's double to float for the geometry constructors and kmGLTranslatef; integers beyond
// 2^24 lose precision.
float numberArgument(lua_State* L, int lo) { return float(lua_tonumber(L, lo)); }

int pointNew(lua_State* L) {
  tolua_Error error;
  // The full form is tried before the empty one. When both fail, `error` holds the empty test's
  // report, so CCPoint:new(1) is reported at argument 2, where the empty form wanted nothing.
  if (constructorArgumentsPass<2>(L, "CCPoint", &error)) {
    point_to_luaval(L, kite::Point(numberArgument(L, 2), numberArgument(L, 3)));
  } else if (constructorArgumentsPass<0>(L, "CCPoint", &error)) {
    point_to_luaval(L, kite::Point(0, 0));
  } else {
    raiseLegacy(L, "new", &error);
  }
  return 1;
}

int rectNew(lua_State* L) {
  tolua_Error error;
  // Same two-step test as pointNew, with four numbers passed to Rect in argument order 2 to 5.
  if (constructorArgumentsPass<4>(L, "CCRect", &error)) {
    rect_to_luaval(L, kite::Rect(numberArgument(L, 2), numberArgument(L, 3), numberArgument(L, 4),
                                 numberArgument(L, 5)));
  } else if (constructorArgumentsPass<0>(L, "CCRect", &error)) {
    rect_to_luaval(L, kite::Rect(0, 0, 0, 0));
  } else {
    raiseLegacy(L, "new", &error);
  }
  return 1;
}

int sizeNew(lua_State* L) {
  tolua_Error error;
  if (constructorArgumentsPass<2>(L, "CCSize", &error)) {
    size_to_luaval(L, kite::Size(numberArgument(L, 2), numberArgument(L, 3)));
  } else if (constructorArgumentsPass<0>(L, "CCSize", &error)) {
    size_to_luaval(L, kite::Size(0, 0));
  } else {
    raiseLegacy(L, "new", &error);
  }
  return 1;
}

int collectPoint(lua_State* L) {
  // The collector registered for CCPoint frees the Point the userdata at 1 holds; deleting a null
  // pointer is a no-op.
  delete static_cast<kite::Point*>(tolua_tousertype(L, 1, nullptr));
  return 0;
}

// ---- CCArray -----------------------------------------------------------------------------

int arrayCreate(lua_State* L) {
  checkLegacy(L, "A", "create");
  return pushLegacyObject(L, __Array::create(), "CCArray");
}

int arrayCreateWithObject(lua_State* L) {
  checkLegacy(L, "Ao", "createWithObject");
  // objectArgument runs before createWithObject, so a nil object raises instead of making an array
  // around null.
  return pushLegacyObject(L, __Array::createWithObject(objectArgument(L, 2, "createWithObject")),
                          "CCArray");
}

int arrayCreateWithArray(lua_State* L) {
  checkLegacy(L, "Aa", "createWithArray");
  return pushLegacyObject(L, __Array::createWithArray(arrayArgument(L, 2, "createWithArray")),
                          "CCArray");
}

int arrayCreateWithCapacity(lua_State* L) {
  checkLegacy(L, "An", "createWithCapacity");
  const double capacity = lua_tonumber(L, 2);
  // Tested as a double before any conversion, so huge values never reach ssize_t: 1048576 passes
  // and 1048577 fails.
  if (capacity > kMaxLegacyCapacity) {
    raiseLegacyArgument(L, "createWithCapacity", 2, "number <= 1048576");
  }
  // Negative and NaN capacities pass the cap test, since the comparison is false, and become 0
  // through the > 0 choice.
  return pushLegacyObject(L, __Array::createWithCapacity(capacity > 0 ? ssize_t(capacity) : 0),
                          "CCArray");
}

int arrayCreateWithContentsOfFile(lua_State* L) {
  checkLegacy(L, "At", "createWithContentsOfFile");
  return pushLegacyObject(
      L, __Array::createWithContentsOfFile(stringArgument(L, 2, "createWithContentsOfFile")),
      "CCArray");
}

int arrayCount(lua_State* L) {
  checkLegacy(L, "a", "count");
  lua_pushnumber(L, lua_Number(arraySelf(L, "count")->count()));
  return 1;
}

int arrayCapacity(lua_State* L) {
  checkLegacy(L, "a", "capacity");
  lua_pushnumber(L, lua_Number(arraySelf(L, "capacity")->capacity()));
  return 1;
}

int arrayIndexOfObject(lua_State* L) {
  checkLegacy(L, "ao", "indexOfObject");
  __Array* self = arraySelf(L, "indexOfObject");
  const ssize_t index = self->indexOfObject(objectArgument(L, 2, "indexOfObject"));
  // The result passes through uint32_t before becoming a number, so a negative answer wraps: -1
  // comes back as 4294967295.
  lua_pushnumber(L, lua_Number(uint32_t(index)));
  return 1;
}

int arrayObjectAtIndex(lua_State* L) {
  checkLegacy(L, "an", "objectAtIndex");
  __Array* self = arraySelf(L, "objectAtIndex");
  // The limit is count(), so objectAtIndex only ever sees 0 to count-1; on an empty array every
  // index fails.
  return pushElement(L, self->objectAtIndex(indexArgument(L, 2, "objectAtIndex", self->count())));
}

int arrayLastObject(lua_State* L) {
  checkLegacy(L, "a", "lastObject");
  // A null lastObject result is pushed as nil by pushElement, not raised.
  return pushElement(L, arraySelf(L, "lastObject")->lastObject());
}

int arrayRandomObject(lua_State* L) {
  checkLegacy(L, "a", "randomObject");
  return pushElement(L, arraySelf(L, "randomObject")->randomObject());
}

int arrayIsEqualToArray(lua_State* L) {
  checkLegacy(L, "aa", "isEqualToArray");
  __Array* self = arraySelf(L, "isEqualToArray");
  // The receiver is tested as self and argument 2 as a non-nil array, each reported under its own
  // error.
  lua_pushboolean(L, self->isEqualToArray(arrayArgument(L, 2, "isEqualToArray")));
  return 1;
}

int arrayContainsObject(lua_State* L) {
  checkLegacy(L, "ao", "containsObject");
  __Array* self = arraySelf(L, "containsObject");
  lua_pushboolean(L, self->containsObject(objectArgument(L, 2, "containsObject")));
  return 1;
}

int arrayAddObject(lua_State* L) {
  checkLegacy(L, "ao", "addObject");
  __Array* self = arraySelf(L, "addObject");
  self->addObject(objectArgument(L, 2, "addObject"));
  return 0;
}

int arrayAddObjectsFromArray(lua_State* L) {
  checkLegacy(L, "aa", "addObjectsFromArray");
  __Array* self = arraySelf(L, "addObjectsFromArray");
  self->addObjectsFromArray(arrayArgument(L, 2, "addObjectsFromArray"));
  return 0;
}

int arrayInsertObject(lua_State* L) {
  checkLegacy(L, "aon", "insertObject");
  __Array* self = arraySelf(L, "insertObject");
  Ref* object = objectArgument(L, 2, "insertObject");
  // Limit count()+1 accepts the index equal to count: on three elements 0 to 3 pass and 4 fails.
  // The object is read first, so a nil object is reported before a bad index.
  self->insertObject(object, indexArgument(L, 3, "insertObject", self->count() + 1));
  return 0;
}

int arrayRemoveLastObject(lua_State* L) {
  checkLegacy(L, "af", "removeLastObject");
  __Array* self = arraySelf(L, "removeLastObject");
  // The count test turns removeLastObject on an empty array into a no-op that never calls the
  // container.
  if (self->count() > 0) self->removeLastObject(releaseFlag(L, 2));
  return 0;
}

int arrayRemoveObject(lua_State* L) {
  checkLegacy(L, "aof", "removeObject");
  __Array* self = arraySelf(L, "removeObject");
  // Leaving the flag out means releaseFlag answers true.
  self->removeObject(objectArgument(L, 2, "removeObject"), releaseFlag(L, 3));
  return 0;
}

int arrayRemoveObjectAtIndex(lua_State* L) {
  checkLegacy(L, "anf", "removeObjectAtIndex");
  __Array* self = arraySelf(L, "removeObjectAtIndex");
  // Unlike insertObject, the limit here is count() itself, so index count fails; the index is
  // checked before the flag is read.
  self->removeObjectAtIndex(indexArgument(L, 2, "removeObjectAtIndex", self->count()),
                            releaseFlag(L, 3));
  return 0;
}

int arrayRemoveObjectsInArray(lua_State* L) {
  checkLegacy(L, "aa", "removeObjectsInArray");
  __Array* self = arraySelf(L, "removeObjectsInArray");
  self->removeObjectsInArray(arrayArgument(L, 2, "removeObjectsInArray"));
  return 0;
}

int arrayRemoveAllObjects(lua_State* L) {
  checkLegacy(L, "a", "removeAllObjects");
  arraySelf(L, "removeAllObjects")->removeAllObjects();
  return 0;
}

int arrayFastRemoveObject(lua_State* L) {
  checkLegacy(L, "ao", "fastRemoveObject");
  __Array* self = arraySelf(L, "fastRemoveObject");
  self->fastRemoveObject(objectArgument(L, 2, "fastRemoveObject"));
  return 0;
}

int arrayFastRemoveObjectAtIndex(lua_State* L) {
  checkLegacy(L, "an", "fastRemoveObjectAtIndex");
  __Array* self = arraySelf(L, "fastRemoveObjectAtIndex");
  // Same 0 to count-1 range as removeObjectAtIndex; it takes no release flag, hence kinds "an".
  self->fastRemoveObjectAtIndex(indexArgument(L, 2, "fastRemoveObjectAtIndex", self->count()));
  return 0;
}

int arrayExchangeObject(lua_State* L) {
  checkLegacy(L, "aoo", "exchangeObject");
  __Array* self = arraySelf(L, "exchangeObject");
  // This code tests only that both objects are non-nil, the first before the second.
  self->exchangeObject(objectArgument(L, 2, "exchangeObject"),
                       objectArgument(L, 3, "exchangeObject"));
  return 0;
}

int arrayExchangeObjectAtIndex(lua_State* L) {
  checkLegacy(L, "ann", "exchangeObjectAtIndex");
  __Array* self = arraySelf(L, "exchangeObjectAtIndex");
  // Both indices are validated before the swap, so a bad second index leaves the array untouched.
  const ssize_t first = indexArgument(L, 2, "exchangeObjectAtIndex", self->count());
  const ssize_t second = indexArgument(L, 3, "exchangeObjectAtIndex", self->count());
  self->exchangeObjectAtIndex(first, second);
  return 0;
}

int arrayReverseObjects(lua_State* L) {
  checkLegacy(L, "a", "reverseObjects");
  arraySelf(L, "reverseObjects")->reverseObjects();
  return 0;
}

int arrayReduceMemoryFootprint(lua_State* L) {
  checkLegacy(L, "a", "reduceMemoryFootprint");
  arraySelf(L, "reduceMemoryFootprint")->reduceMemoryFootprint();
  return 0;
}

int arrayReplaceObjectAtIndex(lua_State* L) {
  checkLegacy(L, "anof", "replaceObjectAtIndex");
  __Array* self = arraySelf(L, "replaceObjectAtIndex");
  // Index at 2, object at 3, flag at 4, matching "anof"; a bad index raises before the object is
  // read.
  const ssize_t index = indexArgument(L, 2, "replaceObjectAtIndex", self->count());
  self->replaceObjectAtIndex(index, objectArgument(L, 3, "replaceObjectAtIndex"),
                             releaseFlag(L, 4));
  return 0;
}

// ---- CCString ----------------------------------------------------------------------------

template <class Result, Result (__String::*Read)() const>
int stringRead(lua_State* L, const char* name) {
  checkLegacy(L, "c", name);
  // Read is a const member pointer fixed at compile time, so one body serves all seven readers.
  const Result value = (stringSelf(L, name)->*Read)();
  // The if constexpr chain picks the push by Result: bool to a boolean, const char* to a string,
  // and int, unsigned, float or double to a number.
  if constexpr (std::is_same_v<Result, bool>) {
    lua_pushboolean(L, value);
  } else if constexpr (std::is_same_v<Result, const char*>) {
    // lua_pushstring copies the text into Lua, so the string's buffer need not outlive this call.
    lua_pushstring(L, value);
  } else {
    lua_pushnumber(L, lua_Number(value));
  }
  return 1;
}

int stringIntValue(lua_State* L) { return stringRead<int, &__String::intValue>(L, "intValue"); }
int stringUintValue(lua_State* L) {
  return stringRead<unsigned int, &__String::uintValue>(L, "uintValue");
}
int stringFloatValue(lua_State* L) {
  return stringRead<float, &__String::floatValue>(L, "floatValue");
}
int stringDoubleValue(lua_State* L) {
  return stringRead<double, &__String::doubleValue>(L, "doubleValue");
}
int stringBoolValue(lua_State* L) { return stringRead<bool, &__String::boolValue>(L, "boolValue"); }
int stringGetCString(lua_State* L) {
  return stringRead<const char*, &__String::getCString>(L, "getCString");
}
int stringLength(lua_State* L) { return stringRead<int, &__String::length>(L, "length"); }

int stringCompare(lua_State* L) {
  // The other side is a plain Lua string, kind "t", not a CCString; a number also passes and is
  // converted by lua_tostring.
  checkLegacy(L, "ct", "compare");
  __String* self = stringSelf(L, "compare");
  lua_pushnumber(L, self->compare(stringArgument(L, 2, "compare")));
  return 1;
}

int stringIsEqual(lua_State* L) {
  tolua_Error error;
  // Spelled out instead of using checkLegacy because argument 2 is tested under "const CCObject",
  // which no letter covers.
  if (!tolua_isusertype(L, 1, "CCString", 0, &error) ||
      !tolua_isusertype(L, 2, "const CCObject", 0, &error) || !tolua_isnoobj(L, 3, &error)) {
    raiseLegacy(L, "isEqual", &error);
  }
  __String* self = stringSelf(L, "isEqual");
  lua_pushboolean(L, self->isEqual(refAt(L, 2)));
  return 1;
}

int stringCreate(lua_State* L) {
  checkLegacy(L, "St", "create");
  return pushLegacyObject(L, __String::create(stringArgument(L, 2, "create")), "CCString");
}

int stringCreateWithData(lua_State* L) {
  checkLegacy(L, "Stn", "createWithData");
  size_t size = 0;
  // lua_tolstring reports the byte length, so embedded zero bytes count toward `size`.
  const char* data = lua_tolstring(L, 2, &size);
  if (!data) raiseLegacyArgument(L, "createWithData", 2, "string");
  const double length = lua_tonumber(L, 3);
  // A length of 3.9 becomes 3; zero, negative and NaN lengths become 0.
  const double wanted = length > 0 ? std::floor(length) : 0;
  // With 5 bytes of data a length of 3 passes and 7 fails, so createWithData is never asked for
  // more bytes than the Lua string holds.
  if (wanted > double(size)) {
    raiseLegacyArgument(L, "createWithData", 3, "length within the data");
  }
  return pushLegacyObject(
      L, __String::createWithData(reinterpret_cast<const unsigned char*>(data), size_t(wanted)),
      "CCString");
}

int stringCreateWithContentsOfFile(lua_State* L) {
  checkLegacy(L, "St", "createWithContentsOfFile");
  return pushLegacyObject(
      L, __String::createWithContentsOfFile(stringArgument(L, 2, "createWithContentsOfFile")),
      "CCString");
}

// ---- kmGL --------------------------------------------------------------------------------

void checkMatrixArguments(lua_State* L, const char* kinds, const char* name) {
  // A cut-down checkLegacy for globals with no receiver: argument 1 is the first value, "m" tests
  // a table, every other letter a number, and nothing may follow.
  tolua_Error error;
  int lo = 1;
  for (const char* kind = kinds; *kind; ++kind, ++lo) {
    const bool ok =
        *kind == 'm' ? tolua_istable(L, lo, 0, &error) : tolua_isnumber(L, lo, 0, &error);
    if (!ok) raiseLegacy(L, name, &error);
  }
  if (!tolua_isnoobj(L, lo, &error)) raiseLegacy(L, name, &error);
}

int luaPushMatrix(lua_State* L) {
  // An empty kind list means the call must pass no arguments at all.
  checkMatrixArguments(L, "", "kmGLPushMatrix");
  kmGLPushMatrix();
  return 0;
}

int luaTranslatef(lua_State* L) {
  checkMatrixArguments(L, "nnn", "kmGLTranslatef");
  // Arguments start at 1 because these plain globals take no class table or self.
  kmGLTranslatef(numberArgument(L, 1), numberArgument(L, 2), numberArgument(L, 3));
  return 0;
}

int luaPopMatrix(lua_State* L) {
  checkMatrixArguments(L, "", "kmGLPopMatrix");
  kmGLPopMatrix();
  return 0;
}

int luaLoadMatrix(lua_State* L) {
  constexpr const char* kName = "kmGLLoadMatrix";
  checkMatrixArguments(L, "m", kName);
  // lua_objlen gives the table's border, so keys 1 to 16 pass and a seventeenth fails; the per-key
  // test below catches non-numbers at any of the 16 keys.
  if (lua_objlen(L, 1) != 16) raiseLegacyArgument(L, kName, 1, "table of 16 numbers");
  kmMat4 matrix;
  for (int i = 1; i <= 16; ++i) {
    lua_pushnumber(L, i);
    // lua_gettable honours a __index metamethod, so such a table can supply the entries.
    lua_gettable(L, 1);
    // lua_isnumber also accepts a numeric string, which lua_tonumber then converts.
    if (!lua_isnumber(L, -1)) {
      lua_pop(L, 1);
      raiseLegacyArgument(L, kName, 1, "table of 16 numbers");
    }
    // Key i fills slot i-1, so t[1] lands in mat[0] and t[16] in mat[15].
    matrix.mat[i - 1] = float(lua_tonumber(L, -1));
    // Each value is popped after its read, keeping the stack depth the same across all 16 reads.
    lua_pop(L, 1);
  }
  kmGLLoadMatrix(&matrix);
  return 0;
}

// ---- the array-taking creators -----------------------------------------------------------

// The elements of the array of class T, in order, skipping null elements and elements of
// other classes. False for an empty array, which leaves the list empty.
template <class T>
bool arrayToVectorLegacy(const __Array& array, kite::Vector<T*>* list) {
  // Returns before clear(), so an empty array leaves the list untouched; the callers here pass a
  // fresh vector and ignore the result.
  if (array.count() == 0) return false;
  list->clear();
  for (Ref* element : array) {
    // dynamic_cast drops null elements and elements of other classes: [frame, string, frame]
    // yields the two frames in order.
    if (T* typed = dynamic_cast<T*>(element)) list->pushBack(typed);
  }
  return true;
}

// One value per string, double, float, integer or boolean element; others are skipped.
bool arrayToValueVectorLegacy(const __Array& array, kite::ValueVector* values) {
  if (array.count() == 0) return false;
  values->clear();
  for (Ref* element : array) {
    // The casts are tried in this order and the first match wins, so each element adds at most one
    // value; an __Integer 3 adds Value(3), and an unlisted class adds nothing.
    if (auto* text = dynamic_cast<__String*>(element)) {
      values->push_back(kite::Value(text->getCString()));
    } else if (auto* number = dynamic_cast<kite::__Double*>(element)) {
      values->push_back(kite::Value(number->getValue()));
    } else if (auto* single = dynamic_cast<kite::__Float*>(element)) {
      values->push_back(kite::Value(single->getValue()));
    } else if (auto* integer = dynamic_cast<kite::__Integer*>(element)) {
      values->push_back(kite::Value(integer->getValue()));
    } else if (auto* flag = dynamic_cast<kite::__Bool*>(element)) {
      values->push_back(kite::Value(flag->getValue()));
    }
  }
  return true;
}

// Calls the function `name` of the class table of `type` with this call's arguments and
// answers its results: the other form a creator falls back to.
int callClassFunction(lua_State* L, const char* type, const char* name) {
  // Remembers the argument count so results can be counted afterwards. With 2 arguments and a
  // function returning one value, the top ends at 3 and the answer is 1.
  const int arguments = lua_gettop(L);
  lua_pushstring(L, type);
  lua_rawget(L, LUA_REGISTRYINDEX);
  // Answering 0 gives the script no values, even though the looked-up value still sits above the
  // arguments.
  if (!lua_istable(L, -1)) return 0;
  lua_getfield(L, -1, name);
  // Removing the class table leaves the function directly above the original arguments.
  lua_remove(L, -2);
  if (!lua_isfunction(L, -1)) return 0;
  // Copies of every original argument, the class table at 1 included, go to the function
  // unchanged.
  for (int lo = 1; lo <= arguments; ++lo) lua_pushvalue(L, lo);
  // lua_call is unprotected, so an error raised by the fallback passes straight through this
  // binding.
  lua_call(L, arguments, LUA_MULTRET);
  return lua_gettop(L) - arguments;
}

// Argument tests of the creators: the class table under its plain name, then the rest.
bool creatorArgumentsPass(lua_State* L, const char* type, const char* kinds, tolua_Error* error) {
  // The class table is tested under its plain name, such as "Animation", while the results are
  // pushed under the "cc." names.
  if (!tolua_isusertable(L, 1, type, 0, error)) return false;
  int lo = 2;
  for (const char* kind = kinds; *kind; ++kind, ++lo) {
    bool ok = false;
    // Letters: "a" a CCArray, "n" a number, "x" a FiniteTimeAction userdata; any other letter
    // leaves ok false and fails.
    if (*kind == 'a') ok = tolua_isusertype(L, lo, "CCArray", 0, error);
    if (*kind == 'n') ok = tolua_isnumber(L, lo, 0, error);
    if (*kind == 'x') ok = tolua_isusertype(L, lo, "FiniteTimeAction", 0, error);
    if (!ok) return false;
  }
  return tolua_isnoobj(L, lo, error);
}

int animationWithFramesAndDelay(lua_State* L) {
  tolua_Error error;
  // A call not shaped (class, array, number) goes unchanged to cc.Animation's own
  // createWithSpriteFrames.
  if (!creatorArgumentsPass(L, "Animation", "an", &error)) {
    return callClassFunction(L, "cc.Animation", "createWithSpriteFrames");
  }
  kite::Vector<kite::SpriteFrame*> frames;
  // Elements that are not SpriteFrame objects are dropped before the animation is built.
  arrayToVectorLegacy(*arrayArgument(L, 2, "createWithSpriteFrames"), &frames);
  return pushLegacyObject(
      L, kite::Animation::createWithSpriteFrames(frames, numberArgument(L, 3), 1), "cc.Animation");
}

int animationWithFrames(lua_State* L) {
  tolua_Error error;
  // A (class, array) call builds here with delay 0; any other shape goes to the delay form, which
  // may in turn fall back to cc.Animation's function.
  if (!creatorArgumentsPass(L, "Animation", "a", &error)) return animationWithFramesAndDelay(L);
  kite::Vector<kite::SpriteFrame*> frames;
  arrayToVectorLegacy(*arrayArgument(L, 2, "createWithSpriteFrames"), &frames);
  return pushLegacyObject(L, kite::Animation::createWithSpriteFrames(frames, 0, 1), "cc.Animation");
}

int sequenceWithTwoActions(lua_State* L) {
  tolua_Error error;
  if (!creatorArgumentsPass(L, "Sequence", "xx", &error)) {
    // No fallback here: any shape other than (class, action, action) raises.
    raiseLegacy(L, "createWithTwoActions", &error);
  }
  auto* first = dynamic_cast<kite::FiniteTimeAction*>(objectArgument(L, 2, "createWithTwoActions"));
  auto* second =
      dynamic_cast<kite::FiniteTimeAction*>(objectArgument(L, 3, "createWithTwoActions"));
  // objectArgument has already rejected nil; these tests reject an object whose runtime class is
  // not a FiniteTimeAction, each reported against its own argument.
  if (!first) raiseLegacyArgument(L, "createWithTwoActions", 2, "FiniteTimeAction");
  if (!second) raiseLegacyArgument(L, "createWithTwoActions", 3, "FiniteTimeAction");
  return pushLegacyObject(L, kite::Sequence::createWithTwoActions(first, second), "cc.Sequence");
}

int sequenceFromArray(lua_State* L) {
  tolua_Error error;
  if (!creatorArgumentsPass(L, "Sequence", "a", &error)) {
    return callClassFunction(L, "cc.Sequence", "create");
  }
  kite::Vector<kite::FiniteTimeAction*> actions;
  arrayToVectorLegacy(*arrayArgument(L, 2, "create"), &actions);
  // An array holding no FiniteTimeAction elements gives nil without calling Sequence::create.
  return pushLegacyObject(L, actions.empty() ? nullptr : kite::Sequence::create(actions),
                          "cc.Sequence");
}

int menuWithArray(lua_State* L) {
  tolua_Error error;
  // Unlike the Animation and Sequence creators, a wrong shape raises here instead of falling back.
  if (!creatorArgumentsPass(L, "Menu", "a", &error)) raiseLegacy(L, "createWithArray", &error);
  kite::Vector<kite::MenuItem*> items;
  arrayToVectorLegacy(*arrayArgument(L, 2, "createWithArray"), &items);
  return pushLegacyObject(L, kite::Menu::createWithArray(items), "cc.Menu");
}

template <void (kite::Menu::*Align)(const kite::ValueVector&)>
int menuAlignWithArray(lua_State* L, const char* name) {
  tolua_Error error;
  // The receiver is a Menu object, not the class table, tested under the plain name "Menu".
  if (!tolua_isusertype(L, 1, "Menu", 0, &error) || !tolua_isusertype(L, 2, "CCArray", 0, &error) ||
      !tolua_isnoobj(L, 3, &error)) {
    raiseLegacy(L, name, &error);
  }
  auto* menu = dynamic_cast<kite::Menu*>(refAt(L, 1));
  if (!menu) raiseInvalidSelf(L, name);
  kite::ValueVector counts;
  // An array holding __Integer 2 and __Integer 3 becomes the ValueVector {2, 3} that goes to the
  // align member.
  arrayToValueVectorLegacy(*arrayArgument(L, 2, name), &counts);
  (menu->*Align)(counts);
  return 0;
}

int menuAlignColumns(lua_State* L) {
  return menuAlignWithArray<&kite::Menu::alignItemsInColumnsWithArray>(
      L, "alignItemsInColumnsWithArray");
}
int menuAlignRows(lua_State* L) {
  return menuAlignWithArray<&kite::Menu::alignItemsInRowsWithArray>(L, "alignItemsInRowsWithArray");
}

int layerMultiplexWithArray(lua_State* L) {
  tolua_Error error;
  if (!creatorArgumentsPass(L, "LayerMultiplex", "a", &error)) {
    raiseLegacy(L, "createWithArray", &error);
  }
  kite::Vector<kite::Layer*> layers;
  // Only Layer elements are kept, in array order.
  arrayToVectorLegacy(*arrayArgument(L, 2, "createWithArray"), &layers);
  return pushLegacyObject(L, kite::LayerMultiplex::createWithArray(layers), "cc.LayerMultiplex");
}

// ---- the legacy cast ---------------------------------------------------------------------

// Whether a "CC" name is one of those tolua++'s own cast keeps (anywhere in the name).
bool keptForToluaCast(std::string_view name) {
  for (const char* kept :
       {"CCBAnimationManager", "CCString", "CCPoint", "CCRect", "CCSize", "CCArray"}) {
    // A substring search, so "CCPointArray" matches "CCPoint" and is kept as well.
    if (name.find(kept) != std::string_view::npos) return true;
  }
  return false;
}

// The Lua type a cast names: "CCSprite" and "Sprite" both mean "cc.Sprite"; names the
// class-name map does not know stay as they are ("" when a "CC" name maps to nothing).
std::string castTarget(std::string_view name) {
  // "CCSprite" is legacy and looked up as "Sprite"; "CCArray" is kept and looked up whole;
  // "Sprite" has no prefix and is looked up as it stands.
  const bool legacy = name.substr(0, 2) == "CC" && !keptForToluaCast(name);
  const std::string shortName(legacy ? name.substr(2) : name);
  auto found = luaTypeByClassName.find(shortName);
  if (found != luaTypeByClassName.end()) return found->second;
  // When the map lacks the name, a legacy one gives an empty string and a plain one comes back as
  // typed: "CCFoo" gives "" and "Foo" gives "Foo".
  return legacy ? std::string() : shortName;
}

// tolua.cast(object, type name). An engine object comes back as itself (the one userdata the
// reference layer keeps for it) when its class is the named class or derives from it, else
// nil; light user data give nil, and names no class is registered under give nil and a log
// line; other userdata go to tolua++'s own cast (upvalue 1). A peer the object carries is
// noted for its class's lookup.
int legacyCast(lua_State* L) {
  // lua_isstring also accepts a number, so tolua.cast(object, 5) carries on with the name "5".
  if (!lua_isstring(L, 2)) raiseLegacyArgument(L, "cast", 2, "string");
  const std::string target = castTarget(lua_tostring(L, 2));
  // Light user data are turned away before the registration test, so they give nil without a log
  // line.
  if (lua_islightuserdata(L, 1)) {
    lua_pushnil(L);
    return 1;
  }
  if (!kite::lua::isRegisteredClass(L, target.c_str())) {
    // The log quotes the name as the script passed it, run through loggedText, not the mapped
    // target.
    kite::log("tolua.cast: no class is registered as '%s'",
              kite::loggedText(lua_tostring(L, 2)).c_str());
    lua_pushnil(L);
    return 1;
  }
  tolua_Error error;
  // lua_isuserdata is also true for light user data, which were already answered above.
  if (lua_isuserdata(L, 1) && tolua_isusertype(L, 1, "cc.Ref", 0, &error)) {
    Ref* object = refAt(L, 1);
    if (!object) {
      lua_pushnil(L);
      return 1;
    }
    // The object is pushed under the target type, and the test below checks the pushed value
    // against that type; on a mismatch it is popped and nil replaces it.
    pushLegacyObject(L, object, target.c_str());
    if (!tolua_isusertype(L, lua_gettop(L), target.c_str(), 0, &error)) {
      lua_pop(L, 1);
      lua_pushnil(L);
    }
    return 1;
  }
  // Trims the stack to (object, name) and swaps the name for the mapped target, so tolua++'s cast
  // receives the mapped name.
  lua_settop(L, 2);
  lua_pushstring(L, target.c_str());
  lua_replace(L, 2);
  lua_pushvalue(L, lua_upvalueindex(1));
  // The saved original cast is moved beneath both arguments, leaving (cast, object, target) for a
  // call with one result.
  lua_insert(L, 1);
  lua_call(L, 2, 1);
  // The cast's result sits at the top, which is also the single value this function returns.
  kite::lua::notePeer(L, -1);
  return 1;
}

template <size_t N>
void registerFunctions(lua_State* L, const luaL_Reg (&functions)[N]) {
  // tolua_function writes into the module opened last, so calls belong between tolua_beginmodule
  // and tolua_endmodule.
  for (const luaL_Reg& function : functions) tolua_function(L, function.name, function.func);
}

// "new", "new_local" and ".call" of a constructor class.
void registerConstructors(lua_State* L, lua_CFunction constructor) {
  // One constructor serves all three names, so each entry runs the same function.
  for (const char* name : {"new", "new_local", ".call"}) tolua_function(L, name, constructor);
}

// Sets the functions raw into the registry table `type` when there is one.
template <size_t N>
void setIntoRegistryTable(lua_State* L, const char* type, const luaL_Reg (&functions)[N]) {
  lua_pushstring(L, type);
  // rawget bypasses metamethods; a missing entry leaves a non-table, and nothing is written.
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_istable(L, -1)) {
    for (const luaL_Reg& function : functions) {
      lua_pushstring(L, function.name);
      lua_pushcfunction(L, function.func);
      // rawset replaces any function already stored under that name in the class table.
      lua_rawset(L, -3);
    }
  }
  // Pops the table or the non-table found, leaving the stack as it was on entry.
  lua_pop(L, 1);
}

}  // namespace

// Registers everything in one pass of the root module and always answers 0, pushing nothing.
int register_all_kite_deprecated(lua_State* L) {
  using kite::luaCFunction;
  tolua_open(L);
  tolua_module(L, nullptr, 0);
  // A null module name opens the global table, so the classes and kmGL functions below land there.
  tolua_beginmodule(L, nullptr);

  tolua_usertype(L, "CCPoint");
  // Only CCPoint gets a collector; CCRect and CCSize pass nullptr.
  tolua_cclass(L, "CCPoint", "CCPoint", "", luaCFunction<collectPoint>);
  tolua_beginmodule(L, "CCPoint");
  registerConstructors(L, luaCFunction<pointNew>);
  tolua_endmodule(L);

  tolua_usertype(L, "CCRect");
  tolua_cclass(L, "CCRect", "CCRect", "", nullptr);
  tolua_beginmodule(L, "CCRect");
  registerConstructors(L, luaCFunction<rectNew>);
  tolua_endmodule(L);

  tolua_usertype(L, "CCSize");
  tolua_cclass(L, "CCSize", "CCSize", "", nullptr);
  tolua_beginmodule(L, "CCSize");
  registerConstructors(L, luaCFunction<sizeNew>);
  tolua_endmodule(L);

  static const luaL_Reg arrayFunctions[] = {
      {"create", luaCFunction<arrayCreate>},
      {"createWithObject", luaCFunction<arrayCreateWithObject>},
      {"createWithArray", luaCFunction<arrayCreateWithArray>},
      {"createWithCapacity", luaCFunction<arrayCreateWithCapacity>},
      {"createWithContentsOfFile", luaCFunction<arrayCreateWithContentsOfFile>},
      {"count", luaCFunction<arrayCount>},
      {"capacity", luaCFunction<arrayCapacity>},
      {"indexOfObject", luaCFunction<arrayIndexOfObject>},
      {"objectAtIndex", luaCFunction<arrayObjectAtIndex>},
      {"lastObject", luaCFunction<arrayLastObject>},
      {"randomObject", luaCFunction<arrayRandomObject>},
      {"isEqualToArray", luaCFunction<arrayIsEqualToArray>},
      {"containsObject", luaCFunction<arrayContainsObject>},
      {"addObject", luaCFunction<arrayAddObject>},
      {"addObjectsFromArray", luaCFunction<arrayAddObjectsFromArray>},
      {"insertObject", luaCFunction<arrayInsertObject>},
      {"removeLastObject", luaCFunction<arrayRemoveLastObject>},
      {"removeObject", luaCFunction<arrayRemoveObject>},
      {"removeObjectAtIndex", luaCFunction<arrayRemoveObjectAtIndex>},
      {"removeObjectsInArray", luaCFunction<arrayRemoveObjectsInArray>},
      {"removeAllObjects", luaCFunction<arrayRemoveAllObjects>},
      {"fastRemoveObject", luaCFunction<arrayFastRemoveObject>},
      {"fastRemoveObjectAtIndex", luaCFunction<arrayFastRemoveObjectAtIndex>},
      {"exchangeObject", luaCFunction<arrayExchangeObject>},
      {"exchangeObjectAtIndex", luaCFunction<arrayExchangeObjectAtIndex>},
      {"reverseObjects", luaCFunction<arrayReverseObjects>},
      {"reduceMemoryFootprint", luaCFunction<arrayReduceMemoryFootprint>},
      {"replaceObjectAtIndex", luaCFunction<arrayReplaceObjectAtIndex>},
  };
  // Ties the list to 28 entries, so adding or dropping one without updating the count fails to
  // compile.
  static_assert(std::size(arrayFunctions) == 28);
  // Elements taken out of arrays come back as their own class: arrays and strings too.
  luaTypeByRuntimeType[typeid(__Array).name()] = "CCArray";
  luaTypeByRuntimeType[typeid(__String).name()] = "CCString";
  tolua_usertype(L, "CCArray");
  tolua_cclass(L, "CCArray", "CCArray", "CCObject", nullptr);
  tolua_beginmodule(L, "CCArray");
  registerFunctions(L, arrayFunctions);
  tolua_endmodule(L);

  static const luaL_Reg stringFunctions[] = {
      {"intValue", luaCFunction<stringIntValue>},
      {"uintValue", luaCFunction<stringUintValue>},
      {"floatValue", luaCFunction<stringFloatValue>},
      {"doubleValue", luaCFunction<stringDoubleValue>},
      {"boolValue", luaCFunction<stringBoolValue>},
      {"getCString", luaCFunction<stringGetCString>},
      {"length", luaCFunction<stringLength>},
      {"compare", luaCFunction<stringCompare>},
      {"isEqual", luaCFunction<stringIsEqual>},
      {"create", luaCFunction<stringCreate>},
      {"createWithData", luaCFunction<stringCreateWithData>},
      {"createWithContentsOfFile", luaCFunction<stringCreateWithContentsOfFile>},
  };
  static_assert(std::size(stringFunctions) == 12);
  tolua_usertype(L, "CCString");
  tolua_cclass(L, "CCString", "CCString", "cc.Ref", nullptr);
  tolua_beginmodule(L, "CCString");
  registerFunctions(L, stringFunctions);
  tolua_endmodule(L);

  // These four are registered directly in the root module, outside any class.
  tolua_function(L, "kmGLPushMatrix", luaCFunction<luaPushMatrix>);
  tolua_function(L, "kmGLTranslatef", luaCFunction<luaTranslatef>);
  tolua_function(L, "kmGLPopMatrix", luaCFunction<luaPopMatrix>);
  tolua_function(L, "kmGLLoadMatrix", luaCFunction<luaLoadMatrix>);
  tolua_endmodule(L);
  return 0;
}

// Patches class tables that must already be in the registry under "Animation", "Sequence", "Menu"
// and "LayerMultiplex"; a missing one is skipped without notice.
int register_all_kite_manual_deprecated(lua_State* L) {
  using kite::luaCFunction;
  // A null state registers nothing and still answers 0.
  if (!L) return 0;
  // The delay form first, then the array form, which stays.
  setIntoRegistryTable(L, "Animation",
                       {{"createWithSpriteFrames", luaCFunction<animationWithFramesAndDelay>}});
  // Same key as the write above, so this replaces the delay form in the table; animationWithFrames
  // reaches that form by calling it directly.
  setIntoRegistryTable(L, "Animation",
                       {{"createWithSpriteFrames", luaCFunction<animationWithFrames>}});
  setIntoRegistryTable(L, "Sequence",
                       {{"createWithTwoActions", luaCFunction<sequenceWithTwoActions>},
                        {"create", luaCFunction<sequenceFromArray>}});

  // tolua.cast is reached through _G; if either table is missing, the cast is left as it is.
  lua_getglobal(L, "_G");
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, "tolua");
    if (lua_istable(L, -1)) {
      // The current tolua.cast is pushed and captured by the closure as upvalue 1, which
      // legacyCast calls for non-engine userdata.
      lua_getfield(L, -1, "cast");
      lua_pushcclosure(L, luaCFunction<legacyCast>, 1);
      lua_setfield(L, -2, "cast");
    }
    // Pops the tolua value, table or not; the next pop removes _G.
    lua_pop(L, 1);
  }
  lua_pop(L, 1);

  setIntoRegistryTable(L, "Menu",
                       {{"createWithArray", luaCFunction<menuWithArray>},
                        {"alignItemsInColumnsWithArray", luaCFunction<menuAlignColumns>},
                        {"alignItemsInRowsWithArray", luaCFunction<menuAlignRows>}});
  setIntoRegistryTable(L, "LayerMultiplex",
                       {{"createWithArray", luaCFunction<layerMultiplexWithArray>}});
  return 0;
}
