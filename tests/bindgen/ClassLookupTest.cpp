// The binding rules hold under the cached method lookup and the receiver check's fast path:
// functions added to a base late (by scripts and by native code) reach derived classes, own
// functions win, script subclasses built on peer tables keep working, tolua's type and cast
// functions agree, and wrong receivers get nothing and a log line.
#include <gtest/gtest.h>

#include <string>

#include "BindgenFixture.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/base/ScriptSupport.h"
#include "kite/scripting/lua/LuaClassLookup.h"
#include "kite/scripting/lua/LuaEngine.h"
#include "kite/scripting/lua/ScriptHandlerMgr.h"

int register_all_tb(lua_State* L);

namespace {

// The engine's state with module "tb" registered after start-up and the fast lookup put on
// its classes too, as a module registered later would do.
class ClassLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = kite::LuaEngine::getInstance();
    kite::ScriptEngineManager::getInstance()->setScriptEngine(engine);
    L = engine->getLuaStack()->getLuaState();
    register_all_tb(L);
    lua_settop(L, 0);
    kite::lua::cacheClassLookups(L);
  }
  void TearDown() override {
    drainLookupPool();
    kite::ScriptEngineManager::getInstance()->removeScriptEngine();
    drainLookupPool();
    kite::ScriptHandlerMgr::destroyInstance();
  }
  static void drainLookupPool() { kite::PoolManager::getInstance()->getCurrentPool()->clear(); }

  std::string run(const std::string& code) {
    std::string error;
    if (luaL_loadbuffer(L, code.data(), code.size(), "=lookup") != 0 ||
        lua_pcall(L, 0, 0, 0) != 0) {
      error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
    }
    lua_settop(L, 0);
    return error;
  }

  // Sets a C function raw into the class table of `type`, as hand-written bindings do.
  void setNative(const char* type, const char* name, lua_CFunction function) {
    lua_getfield(L, LUA_REGISTRYINDEX, type);
    ASSERT_TRUE(lua_istable(L, -1)) << type;
    lua_pushstring(L, name);
    lua_pushcfunction(L, function);
    lua_rawset(L, -3);
    lua_pop(L, 1);
  }

  kite::LuaEngine* engine = nullptr;
  lua_State* L = nullptr;
};

int answerSeven(lua_State* L) {
  lua_pushinteger(L, 7);
  return 1;
}

int answerEight(lua_State* L) {
  lua_pushinteger(L, 8);
  return 1;
}

TEST_F(ClassLookupTest, OwnAndInheritedFunctionsAndLateAdditionsToABase) {
  EXPECT_EQ(run(R"(
    local w = tb.Widget:new()
    -- Inherited (tb.Base) and own functions, looked up many times over.
    for i = 1, 3 do
      w:setValue(i); assert(w:getValue() == i)
      w:move(i, 2); assert(w:getX() == i)
    end
    -- A script replaces a base function the cache already holds: seen at once.
    local getValue = tb.Base.getValue
    tb.Base.getValue = function() return 'replaced' end
    assert(w:getValue() == 'replaced')
    tb.Base.getValue = getValue
    assert(w:getValue() == 3)
    -- A script adds a function to a base after the derived class was used.
    function tb.Base:twice() return 2 * self:getValue() end
    assert(w:twice() == 6)
    -- An own function of the same name as a base's wins, even when the base's was cached.
    tb.Widget.getValue = function() return 'own' end
    assert(w:getValue() == 'own')
    assert(tb.Base.getValue(w) == 3)
    -- Several levels: a cc.Layer reaches cc.Node and cc.Ref functions, and a function
    -- put into cc.Node later (raw, or through the class table) shadows the cc.Ref one it
    -- had found.
    local layer = cc.Layer:create()
    assert(layer:getReferenceCount() == 1)
    layer:setPositionX(5); assert(layer:getPositionX() == 5)
    rawset(cc.Node, 'getReferenceCount', function() return 'raw' end)
    assert(layer:getReferenceCount() == 'raw')
    rawset(cc.Node, 'getReferenceCount', nil)
    assert(layer:getReferenceCount() == 1)
    function cc.Node:getReferenceCount() return 'node' end
    assert(layer:getReferenceCount() == 'node')
    assert(cc.Ref.getReferenceCount(layer) == 1)
    assert(cc.Node:create():getReferenceCount() == 'node')
    -- A function added to a derived class table by assignment.
    function tb.Widget:half() return self:getX() / 2 end
    assert(w:half() == 1.5)
    assert(w.missing == nil and layer.missing == nil)
  )"),
            "");
}

TEST_F(ClassLookupTest, NativeFunctionsRegisteredIntoABaseLater) {
  ASSERT_EQ(run("w = tb.Widget:new(); assert(w:getValue() == 0)"), "");
  // Never looked up before: found at once.
  setNative("tb.Base", "late", answerSeven);
  EXPECT_EQ(run("assert(w:late() == 7)"), "");
  // Native code putting a function between the receiver and the class the cache names says
  // so, as the host does after registering modules.
  setNative("tb.Widget", "late", answerEight);
  kite::lua::forgetClassLookups();
  EXPECT_EQ(run("assert(w:late() == 8); assert(tb.Base.late(w) == 7)"), "");
}

// The usual script-side class helper: a native object whose peer table's metatable is the
// script class; fields and overriding methods live in the peer.
constexpr const char* kScriptClasses = R"(
  function class(name, super)
    local cls = {__cname = name}
    cls.__index = cls
    if type(super) == 'table' and super.__cname then
      cls.super = super
      setmetatable(cls, {__index = super})
      cls.__create = super.__create
    else
      cls.__create = super
    end
    function cls.new(...)
      local object = cls.__create()
      local peer = tolua.getpeer(object)
      if not peer then
        peer = {}
        tolua.setpeer(object, peer)
      end
      setmetatable(peer, cls)
      object.class = cls
      if object.ctor then object:ctor(...) end
      return object
    end
    return cls
  end

  function iskindof(object, name)
    local cls = type(object) == 'userdata' and rawget(tolua.getpeer(object) or {}, 'class')
                or getmetatable(object)
    while cls do
      if cls.__cname == name then return true end
      cls = cls.super
    end
    return false
  end
)";

TEST_F(ClassLookupTest, ScriptSubclassesOnPeerTables) {
  ASSERT_EQ(run(kScriptClasses), "");
  EXPECT_EQ(run(R"(
    local Actor = class('Actor', function() return tb.Widget:new() end)
    function Actor:ctor(hp) self.hp = hp end
    function Actor:getValue() return 'actor ' .. tb.Base.getValue(self) end
    local Hero = class('Hero', Actor)
    function Hero:getX() return 1000 end

    local plain = tb.Widget:new()
    plain:setValue(1); plain:move(1, 1)
    assert(plain:getValue() == 1 and plain:getX() == 1)   -- cached for tb.Widget

    local hero = Hero.new(30)
    hero:setValue(4); hero:move(9, 9)
    assert(hero.hp == 30)
    assert(hero:getValue() == 'actor 4')   -- the script's override, from the peer's class
    assert(hero:getX() == 1000)
    assert(tb.Widget.getX(hero) == 9)      -- the native function is still there
    assert(plain:getValue() == 1 and plain:getX() == 1)   -- the others are not touched
    assert(plain.hp == nil)
    assert(iskindof(hero, 'Hero') and iskindof(hero, 'Actor') and not iskindof(plain, 'Hero'))
    assert(tolua.type(hero) == 'tb.Widget')
    -- A field set on an object after its first lookups.
    plain.getValue = function() return 'field' end
    assert(plain:getValue() == 'field')
    assert(tb.Widget:new():getValue() == 0)
  )"),
            "");
}

TEST_F(ClassLookupTest, TypeAndCastAgreeWithTheLookup) {
  EXPECT_EQ(run(R"(
    local layer = cc.Layer:create()
    assert(tolua.type(layer) == 'cc.Layer')
    -- Casting to a base keeps the more specialised class.
    local same = tolua.cast(layer, 'cc.Node')
    assert(rawequal(same, layer) and tolua.type(same) == 'cc.Layer')
    assert(same:getPositionX() == 0)
    -- A class the object is not: the cast gives nothing, the object keeps its type.
    local node = cc.Node:create()
    assert(tolua.cast(node, 'cc.LayerColor') == nil)
    assert(tolua.type(node) == 'cc.Node')
  )"),
            "");
}

TEST_F(ClassLookupTest, ACastToATypeNoClassIsRegisteredAsGivesNilAndALogLine) {
  ASSERT_EQ(run("node = cc.Node:create()"), "");
  // "_LOADED" names a registry table that is no class.
  for (const char* type : {"cc.NoSuchClass", "", "tb", "_LOADED"}) {
    testing::internal::CaptureStdout();
    const std::string error =
        run(std::string("assert(tolua.cast(node, '") + type +
            "') == nil and select('#', tolua.cast(node, '" + type + "')) == 1)");
    const std::string logged = testing::internal::GetCapturedStdout();
    EXPECT_EQ(error, "") << type;
    EXPECT_NE(logged.find(std::string("tolua.cast: no class is registered as '") + type + "'"),
              std::string::npos)
        << logged;
  }
  // The object is untouched and the cast still works for registered names.
  EXPECT_EQ(run(R"(
    assert(tolua.type(node) == 'cc.Node' and node:getPositionX() == 0)
    assert(rawequal(tolua.cast(node, 'cc.Ref'), node))
    assert(tolua.cast(nil, 'cc.Node') == nil)
  )"),
            "");
}

// Objects of classes none of whose objects has a peer are answered by the class tables
// themselves; the first object seen with a peer, however it got it, has its class go back
// to the peer-aware lookup, and the peer's functions win over the class's from then on.
TEST_F(ClassLookupTest, EveryWayAnObjectGetsAPeerMakesThePeerSeen) {
  EXPECT_EQ(run(R"(
    local function own() return 'peer' end
    local function answersBySelf(class) return rawequal(rawget(class, '__index'), class) end
    -- A class without peered objects answers by itself; inherited functions are found,
    -- through objects and through class tables.
    local scene = cc.Scene:create()
    assert(answersBySelf(cc.Scene) and answersBySelf(cc.Node))
    assert(rawequal(cc.Scene.setPosition, cc.Node.setPosition))
    assert(rawequal(scene.getReferenceCount, cc.Ref.getReferenceCount))

    -- tolua.setpeer. Objects of a class derived from the one that went back to the handler
    -- still find its functions and its bases', through objects and class tables.
    local node = cc.Node:create()
    tolua.setpeer(node, {getPositionX = own})
    assert(node:getPositionX() == 'peer' and not answersBySelf(cc.Node))
    local layer = cc.Layer:create()
    assert(answersBySelf(cc.Layer))
    assert(layer:getPositionX() == 0 and layer:getReferenceCount() == 1)
    assert(rawequal(cc.Layer.setPosition, cc.Node.setPosition))
    assert(rawequal(cc.Layer.getReferenceCount, cc.Ref.getReferenceCount))
    assert(cc.Layer.noSuchFunction == nil and layer.noSuchField == nil)

    -- debug.setfenv.
    debug.setfenv(scene, {getPositionX = own})
    assert(scene:getPositionX() == 'peer' and cc.Scene:create():getPositionX() == 0)

    -- A field stored into an object.
    local color = cc.LayerColor:create()
    assert(color:getPositionY() == 0)
    color.getPositionY = own
    assert(color:getPositionY() == 'peer' and cc.LayerColor:create():getPositionY() == 0)
  )"),
            "");
}

TEST_F(ClassLookupTest, AUserdataThatLiesIsRefusedAsAReceiver) {
  // Scripts' casts no longer make such a userdata; native code still can.
  ASSERT_EQ(run("node = cc.Node:create()"), "");
  lua_getglobal(L, "node");
  void* node = tolua_tousertype(L, -1, nullptr);
  lua_pop(L, 1);
  tolua_pushusertype(L, node, "cc.LayerColor");
  lua_setglobal(L, "lie");
  for (int round = 0; round < 2; ++round) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(run("lie:changeWidth(3); assert(lie:getPositionX() == 0)"), "");
    const std::string logged = testing::internal::GetCapturedStdout();
    EXPECT_NE(logged.find("invalid 'self' in function 'lua_kite_LayerColor_changeWidth'"),
              std::string::npos)
        << logged;
  }
}

TEST_F(ClassLookupTest, WrongReceiversGetNothingAndALogLine) {
  ASSERT_EQ(run("dead = tb.Widget:new(); dead:getValue()"), "");
  drainLookupPool();  // `dead` dies
  ASSERT_EQ(run("node = cc.Node:create(); widget = tb.Widget:new()"), "");
  struct Case {
    const char* call;
    const char* wrapper;
  };
  const Case cases[] = {
      {"tb.Base.getValue({})", "lua_tb_Base_getValue"},
      {"tb.Base.getValue(42)", "lua_tb_Base_getValue"},
      {"tb.Base.getValue(nil)", "lua_tb_Base_getValue"},
      {"tb.Base.getValue(node)", "lua_tb_Base_getValue"},
      {"tb.Widget.getX(tb.Base)", "lua_tb_Widget_getX"},
      {"dead:getValue()", "lua_tb_Base_getValue"},
      {"dead:getX()", "lua_tb_Widget_getX"},
      {"cc.LayerColor.changeWidth(node, 3)", "lua_kite_LayerColor_changeWidth"},
      {"cc.Node.getPositionX(widget)", "lua_kite_Node_getPositionX"},
  };
  for (const Case& c : cases) {
    // Each twice: the second call meets whatever the first one cached.
    for (int round = 0; round < 2; ++round) {
      testing::internal::CaptureStdout();
      const std::string error = run(std::string("assert(select('#', ") + c.call + ") == 0)");
      const std::string logged = testing::internal::GetCapturedStdout();
      EXPECT_EQ(error, "") << c.call;
      EXPECT_NE(logged.find(std::string("invalid 'self' in function '") + c.wrapper + "'"),
                std::string::npos)
          << c.call << "\n"
          << logged;
    }
  }
  EXPECT_EQ(run("assert(widget:getValue() == 0 and node:getPositionX() == 0)"), "");
}

}  // namespace
