/*
 * Checks how C++ Ref objects become Lua userdata through toluafix_pushusertype_ccobject and the
 * registry tables that mapping keeps. `sizes` forces a full collection and counts five registry
 * tables (the id-to-pointer, id-to-type and id-to-function maps, the value roots and the ubox), so
 * a test can assert that pushes add entries and that releases or collections take them out again.
 * `push` uses the object's _ID as its reference id and lets the call fill _luaID; 0 means pushed,
 * -1 means nil was pushed instead. Further tests cover the class picked from the run-time type,
 * dead objects, function ids and a replaced engine.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "LuaTestSupport.h"
#include "kite/scripting/lua/LuaBasicConversions.h"
#include "kite/scripting/lua/tolua_fix.h"

namespace {

using test::Gadget;
using test::LuaTest;
using test::Plain;
using test::Widget;

class ObjectReferenceTest : public LuaTest {
 protected:
  // The defaulted == lets a test compare all five counts in one expectation.
  struct Sizes {
    int pointers, types, functions, roots, ubox;
    bool operator==(const Sizes&) const = default;
  };

  Sizes sizes() {
    // A full collection first, so any entry that a collection would drop is not counted.
    lua_gc(L, LUA_GCCOLLECT, 0);
    return {registryTableSize("toluafix_refid_ptr_mapping"),
            registryTableSize("toluafix_refid_type_mapping"),
            registryTableSize("toluafix_refid_function_mapping"),
            registryTableSize("tolua_value_root"), registryTableSize("tolua_ubox")};
  }

  std::string luaTypeOf(int index) {
    lua_getglobal(L, "tolua");
    lua_getfield(L, -1, "type");
    // Pushing `tolua` and its `type` field grew the stack by two, so a negative index is shifted
    // to keep naming the same value (-1 becomes -3); positive indices are absolute.
    lua_pushvalue(L, index < 0 ? index - 2 : index);
    lua_call(L, 1, 1);
    std::string type = lua_tostring(L, -1);
    // Pops the result string and the `tolua` table, leaving the stack as it was.
    lua_pop(L, 2);
    return type;
  }

  int push(kite::Ref* object, const char* type) {
    return toluafix_pushusertype_ccobject(L, int(object->_ID), &object->_luaID, object, type);
  }
};

TEST_F(ObjectReferenceTest, AnObjectIsAlwaysTheSameUserdata) {
  auto* widget = new Widget();
  Sizes before = sizes();
  // The first push fills _luaID with the object's _ID and adds one pointer, one type and one root
  // entry.
  EXPECT_EQ(push(widget, "test.Widget"), 0);
  EXPECT_EQ(widget->_luaID, int(widget->_ID));
  Sizes once = sizes();
  EXPECT_EQ(once.pointers, before.pointers + 1);
  EXPECT_EQ(once.types, before.types + 1);
  EXPECT_EQ(once.roots, before.roots + 1);

  // A second push, even under a base name, returns the very same userdata and adds nothing.
  EXPECT_EQ(push(widget, "cc.Ref"), 0);
  EXPECT_TRUE(lua_rawequal(L, -1, -2));
  EXPECT_EQ(sizes(), once);
  lua_settop(L, 0);

  // Rooted while the object lives: a collection does not take it.
  lua_gc(L, LUA_GCCOLLECT, 0);
  push(widget, "test.Widget");
  lua_setglobal(L, "w");
  widget->value = 17;
  // A value set in C++ after the push is read back through the binding, since the userdata points
  // at the live object.
  expectLua("assert(w:getValue() == 17)");
  widget->release();
}

TEST_F(ObjectReferenceTest, TheDynamicClassWinsOverTheNameGiven) {
  auto* gadget = new Gadget();
  push(gadget, "cc.Ref");
  // Pushed as cc.Ref, yet tolua.type and getLuaTypeName both report the run-time class.
  EXPECT_EQ(luaTypeOf(-1), "test.Gadget");
  EXPECT_STREQ(getLuaTypeName(gadget, "cc.Ref"), "test.Gadget");
  lua_settop(L, 0);
  gadget->release();

  // A class without a Lua class of its own: a more specialised name replaces a base one,
  // a base name does not undo it.
  auto* plain = new Plain();
  EXPECT_STREQ(getLuaTypeName(plain, "cc.Ref"), "cc.Ref");
  push(plain, "cc.Ref");
  EXPECT_EQ(luaTypeOf(-1), "cc.Ref");
  push(plain, "test.Widget");
  EXPECT_EQ(luaTypeOf(-1), "test.Widget");
  push(plain, "cc.Ref");
  EXPECT_EQ(luaTypeOf(-1), "test.Widget");
  // The first and third pushes of `plain` are one userdata, whatever name each push gave.
  EXPECT_TRUE(lua_rawequal(L, 1, 3));
  lua_settop(L, 0);
  plain->release();
}

// Pushing remembers each run-time type's class per state: a class mapped anew is used from
// the next push on, and pushes alternating between two states each find their own tables.
TEST_F(ObjectReferenceTest, PushesFollowTheTypeMapAndTheirState) {
  auto* first = new Gadget();
  push(first, "cc.Ref");
  EXPECT_EQ(luaTypeOf(-1), "test.Gadget");
  // The run-time type map is keyed by typeid's name; the remap only changes pushes made after it,
  // and it is put back at once.
  const std::string gadgetKey = typeid(Gadget).name();
  luaTypeByRuntimeType[gadgetKey] = "test.Widget";
  auto* second = new Gadget();
  push(second, "cc.Ref");
  EXPECT_EQ(luaTypeOf(-1), "test.Widget");
  luaTypeByRuntimeType[gadgetKey] = "test.Gadget";
  lua_settop(L, 0);

  // A second stack with its own state, given the same test classes.
  kite::LuaStack* other = kite::LuaStack::create();
  other->retain();
  lua_State* otherState = other->getLuaState();
  test::registerTestClasses(otherState);
  // Pushes alternate L, the other state, then L again: indices 1 and 2 of L must be the same
  // userdata, while the other state gets its own, also typed test.Gadget.
  EXPECT_EQ(push(first, "cc.Ref"), 0);
  EXPECT_EQ(
      toluafix_pushusertype_ccobject(otherState, int(first->_ID), &first->_luaID, first, "cc.Ref"),
      0);
  EXPECT_EQ(push(first, "cc.Ref"), 0);
  EXPECT_TRUE(lua_rawequal(L, 1, 2));
  EXPECT_EQ(luaTypeOf(-1), "test.Gadget");
  lua_getglobal(otherState, "tolua");
  lua_getfield(otherState, -1, "type");
  lua_pushvalue(otherState, 1);
  lua_call(otherState, 1, 1);
  EXPECT_STREQ(lua_tostring(otherState, -1), "test.Gadget");
  lua_settop(otherState, 0);
  other->release();
  lua_settop(L, 0);
  first->release();
  second->release();
}

TEST_F(ObjectReferenceTest, NullsAndUnregisteredTypesPushNil) {
  Sizes before = sizes();
  int slot = 0;
  // A null object answers -1 and still pushes nil, as does a null _luaID slot or an unregistered
  // type name.
  EXPECT_EQ(toluafix_pushusertype_ccobject(L, 1, &slot, nullptr, "cc.Ref"), -1);
  EXPECT_TRUE(lua_isnil(L, -1));
  auto* plain = new Plain();
  EXPECT_EQ(toluafix_pushusertype_ccobject(L, 5, nullptr, plain, "cc.Ref"), -1);
  EXPECT_TRUE(lua_isnil(L, -1));
  EXPECT_EQ(push(plain, "no.SuchClass"), -1);
  EXPECT_TRUE(lua_isnil(L, -1));
  // Each of the three failed pushes left one nil, and none wrote an id or added a table entry.
  EXPECT_EQ(lua_gettop(L), 3);
  EXPECT_EQ(plain->_luaID, 0);
  EXPECT_EQ(sizes(), before);
  lua_settop(L, 0);
  plain->release();
}

TEST_F(ObjectReferenceTest, ADeadObjectLeavesAnEmptyUserdataBehind) {
  auto* widget = new Widget();
  push(widget, "test.Widget");
  lua_setglobal(L, "w");
  // A peer table is attached to the userdata as its environment before the object dies.
  expectLua(R"(
    peer = {note = 'attached'}
    debug.setfenv(w, peer)
    assert(w:getValue() == 0)
  )");
  int id = widget->_luaID;
  widget->release();

  std::string error = run("w:getValue()");
  // The userdata outlives the object, and every call through it fails with the binding's
  // invalid-cobj error.
  EXPECT_THAT(error, testing::HasSubstr("invalid 'cobj' in function 'getValue'"));
  // After the death the environment is the registry again, so the peer is no longer reachable
  // through `w`.
  expectLua("assert(debug.getfenv(w) == debug.getregistry())");
  // An id whose object already died answers -2, and id 0 answers -1.
  EXPECT_EQ(toluafix_remove_ccobject_by_refid(L, id), -2);
  EXPECT_EQ(toluafix_remove_ccobject_by_refid(L, 0), -1);
  // The failed setValue also prints "Invalid Native Object", so stdout is captured around it.
  testing::internal::CaptureStdout();
  // Rejected as an error, not a write into freed memory.
  EXPECT_THAT(run("w:setValue(3)"), testing::HasSubstr("invalid 'cobj' in function 'setValue'"));
  EXPECT_THAT(testing::internal::GetCapturedStdout(), testing::HasSubstr("Invalid Native Object"));
}

TEST_F(ObjectReferenceTest, ObjectsCollectedByLuaAnswerMinusThree) {
  // Pushed under a name whose class has no ubox entry any more: Lua dropped it.
  auto* widget = new Widget();
  push(widget, "test.Widget");
  lua_settop(L, 0);
  // Removing the root keyed by the object's pointer lets the collection below take the userdata
  // while the C++ object still lives.
  lua_pushstring(L, "tolua_value_root");
  lua_rawget(L, LUA_REGISTRYINDEX);
  lua_pushlightuserdata(L, widget);
  lua_pushnil(L);
  lua_rawset(L, -3);
  lua_settop(L, 0);
  lua_gc(L, LUA_GCCOLLECT, 0);
  EXPECT_EQ(toluafix_remove_ccobject_by_refid(L, widget->_luaID), -3);
  widget->_luaID = 0;
  widget->release();
}

TEST_F(ObjectReferenceTest, FunctionIds) {
  lua_pushinteger(L, 3);
  // A value that is not a function gets id 0.
  EXPECT_EQ(toluafix_ref_function(L, -1, 0), 0);
  expectLua("function f() return 'f' end");
  lua_getglobal(L, "f");
  int first = toluafix_ref_function(L, -1, 0);
  int second = toluafix_ref_function(L, -1, 0);
  EXPECT_GT(first, 0);
  // Every call hands out the next id, even for a function already referenced.
  EXPECT_EQ(second, first + 1);
  lua_settop(L, 0);

  toluafix_get_function_by_refid(L, first);
  EXPECT_TRUE(lua_isfunction(L, -1));
  // A lookup always pushes exactly one value: the function, or nil once its id is removed, so
  // three lookups leave three values.
  EXPECT_EQ(lua_gettop(L), 1);
  toluafix_remove_function_by_refid(L, first);
  toluafix_get_function_by_refid(L, first);
  EXPECT_TRUE(lua_isnil(L, -1));
  toluafix_get_function_by_refid(L, second);
  EXPECT_TRUE(lua_isfunction(L, -1));
  EXPECT_EQ(lua_gettop(L), 3);
  lua_settop(L, 0);

  tolua_Error error{};
  lua_pushinteger(L, 1);
  EXPECT_FALSE(toluafix_isfunction(L, 1, "LUA_FUNCTION", 0, &error));
  // A failed check fills the error with "[not function]" and the checked index; an index past the
  // top is also rejected.
  EXPECT_STREQ(error.type, "[not function]");
  EXPECT_EQ(error.index, 1);
  EXPECT_FALSE(toluafix_isfunction(L, 5, "LUA_FUNCTION", 0, &error));
  lua_getglobal(L, "f");
  EXPECT_TRUE(toluafix_isfunction(L, 2, "LUA_FUNCTION", 0, &error));
  lua_settop(L, 0);
}

TEST_F(ObjectReferenceTest, TenThousandObjectsLeaveTheTablesAsTheyWere) {
  expectLua("held = {} function handler() end");
  Sizes before = sizes();
  size_t objectsBefore = kite::ScriptHandlerMgr::getInstance()->getObjectCount();

  std::vector<Widget*> widgets;
  for (int i = 0; i < 10000; ++i) {
    // Odd i makes a Gadget, so half the objects take the subclass path; held[10000] holds i =
    // 9999.
    Widget* widget = i % 2 ? new Gadget() : new Widget();
    widget->value = i;
    widgets.push_back(widget);
    object_to_luaval(L, "cc.Ref", widget);
    lua_getglobal(L, "held");
    lua_pushvalue(L, -2);
    lua_rawseti(L, -2, i + 1);
    lua_getglobal(L, "handler");
    int handler = toluafix_ref_function(L, -1, 0);
    kite::ScriptHandlerMgr::getInstance()->addObjectHandler(
        widget, handler, kite::ScriptHandlerMgr::HandlerType::NODE);
    lua_settop(L, 0);
  }
  expectLua("assert(held[10000]:getValue() == 9999)");
  EXPECT_EQ(sizes().pointers, before.pointers + 10000);

  for (Widget* widget : widgets) widget->release();
  // Releasing every object also drops every handler entry it registered.
  EXPECT_EQ(kite::ScriptHandlerMgr::getInstance()->getObjectCount(), objectsBefore);
  // The scripts' table still holds the empty userdata; once it lets go, nothing is left.
  expectLua("assert(not pcall(held[1].getValue, held[1]))");
  expectLua("held = nil");
  // Once the scripts drop `held`, the collection leaves all five tables at their starting sizes.
  EXPECT_EQ(sizes(), before);
}

TEST_F(ObjectReferenceTest, ObjectsPushedIntoAnEarlierStateAreRecordedAgain) {
  auto* widget = new Widget();
  // Two references, so the object survives the engine switch; the two releases below end it.
  widget->retain();
  push(widget, "test.Widget");
  lua_settop(L, 0);

  // A new engine with a new state.
  kite::ScriptEngineManager::getInstance()->removeScriptEngine();
  drainPool();
  _engine = kite::LuaEngine::getInstance();
  kite::ScriptEngineManager::getInstance()->setScriptEngine(_engine);
  _stack = _engine->getLuaStack();
  L = _stack->getLuaState();
  test::registerTestClasses(L);

  // The object already carries a _luaID from the old state, yet it is pushed and recorded in the
  // new state.
  push(widget, "test.Widget");
  lua_setglobal(L, "w");
  widget->release();
  widget->release();
  // Both releases have destroyed the object, so a call through `w` must produce an error message.
  EXPECT_NE(run("w:getValue()"), "");
}

}  // namespace
