#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>

#include "tolua++.h"

namespace kite {
class Ref;
}

// The host's reference layer between tolua++ and the engine's reference-counted objects.
//
// An engine object reaches Lua as one userdata per object address ("tolua_ubox"), rooted in
// the registry table "tolua_value_root" while the object lives, and recorded under its
// reference id (the object's `_ID`) in "toluafix_refid_ptr_mapping" and
// "toluafix_refid_type_mapping". Lua never owns the object: when it dies the engine calls
// `toluafix_remove_ccobject_by_refid`, which empties the userdata, so a script still holding
// it finds a null object (the bindings raise an error) instead of freed memory.
//
// Lua functions held by native code live in "toluafix_refid_function_mapping" under function
// ids from a process-wide counter (the first id is 1; ids are never reused).
//
// Objects travel as their `kite::Ref` address: every engine class has `kite::Ref` as its
// first base, so the object's address and its Ref address are the same.
// Main thread only.

// Maps from the run-time type name of a class ("N4kite3RefE") and from its class name
// ("Ref") to its Lua type name ("cc.Ref"). Every class registration fills both; the first
// is emptied by the Lua stack's initialisation, the second never. The first is looked up
// with the name `typeid` gives, without copying it; its generation changes with every
// entry written or the map emptied, so that what a Lua state caches from it can tell when
// it is out of date.
struct RuntimeTypeNameHash {
  using is_transparent = void;
  size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};
class RuntimeTypeNameMap {
 public:
  using Names = std::unordered_map<std::string, std::string, RuntimeTypeNameHash, std::equal_to<>>;

  std::string& operator[](std::string_view runtimeName) {
    ++_generation;
    auto found = _names.find(runtimeName);
    return found != _names.end() ? found->second : _names[std::string(runtimeName)];
  }
  Names::const_iterator find(std::string_view runtimeName) const {
    return _names.find(runtimeName);
  }
  Names::const_iterator end() const { return _names.end(); }
  const std::string& at(std::string_view runtimeName) const {
    auto found = find(runtimeName);
    if (found == end()) throw std::out_of_range("no Lua type for " + std::string(runtimeName));
    return found->second;
  }
  void clear() {
    ++_generation;
    _names.clear();
  }
  unsigned long generation() const { return _generation; }

 private:
  Names _names;
  unsigned long _generation = 0;
};
extern RuntimeTypeNameMap luaTypeByRuntimeType;
extern std::unordered_map<std::string, std::string> luaTypeByClassName;

// Creates the three registry tables and "tolua_value_root", and records the thread it runs
// on as the state's main thread. Runs after tolua_open, on the main thread.
void toluafix_open(lua_State* L);

// The main thread of the state that `L` belongs to: `L` itself when it is the main thread,
// the thread that toluafix_open ran on when `L` is a coroutine (`L` when there was none).
// The registry, and so every reference of this layer, is shared by all threads of a state;
// two threads belong to one state exactly when their main states are equal.
lua_State* toluafix_main_state(lua_State* L);

// Pushes the object's userdata under the Lua type of its dynamic class when that class is
// registered, else under `type`; records the object on its first push. Answers 0 after a
// push; -1 after pushing nil when the object or the slot is null or the type has no
// registered class.
int toluafix_pushusertype_ccobject(lua_State* L, int refid, int* p_refid, kite::Ref* ptr,
                                   const char* type);

// Forgets the object recorded under the id and empties its userdata. 0 removed; -1 id 0, no
// type recorded or an already empty userdata; -2 id not recorded; -3 Lua had collected the
// userdata already.
int toluafix_remove_ccobject_by_refid(lua_State* L, int refid);

// Objects outside the Ref family (plain userdata, such as singletons with destroyInstance):
// empties the object's userdata of `type` and forgets it, so that a script still holding it
// finds a null object and a later object at the same address gets a new userdata.
// 0 removed; -1 no userdata of the address.
int toluafix_remove_plain_object(lua_State* L, void* ptr, const char* type);

// Stores the function at index `lo` under a new function id; 0 when it is not a function.
int toluafix_ref_function(lua_State* L, int lo, int def);
// Pushes the function stored under the id, or nil.
void toluafix_get_function_by_refid(lua_State* L, int refid);
void toluafix_remove_function_by_refid(lua_State* L, int refid);
// Argument check for function parameters; fills `err` with "[not function]" on failure.
int toluafix_isfunction(lua_State* L, int lo, const char* type, int def, tolua_Error* err);

// The Lua type registered for the object's dynamic class, or `type` when there is none.
const char* getLuaTypeName(const kite::Ref* object, const char* type);
