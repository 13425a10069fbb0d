// Engine values reach the reference Lua 5.1 at any depth a save may take. Unlike LuaJIT, the
// reference Lua does not grow its stack as values are pushed: a conversion that pushes more
// than it checked room for writes past the end of the stack's block.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kite/base/Log.h"
#include "kite/platform/linux/PropertyList.h"
#include "kite/scripting/lua/LuaValueConversions.h"
#include "lua.hpp"

namespace {

using kite::Value;

// Lua's allocations, each followed by a margin of zero bytes that is checked when the block is
// resized or freed: the Lua stack is one such block, and a push past its end writes into the
// margin.
class GuardedAllocator {
 public:
  static void* allocate(void* self, void* block, size_t oldSize, size_t newSize) {
    auto* allocator = static_cast<GuardedAllocator*>(self);
    if (block && !marginIntact(block, oldSize)) ++allocator->_overruns;
    if (newSize == 0) {
      std::free(block);
      return nullptr;
    }
    auto* resized = static_cast<unsigned char*>(std::realloc(block, newSize + kMargin));
    if (resized) std::memset(resized + newSize, 0, kMargin);
    return resized;
  }

  // Blocks found written past their end.
  int overruns() const { return _overruns; }

 private:
  static constexpr size_t kMargin = 4096;

  static bool marginIntact(const void* block, size_t size) {
    const auto* margin = static_cast<const unsigned char*>(block) + size;
    for (size_t i = 0; i < kMargin; ++i) {
      if (margin[i] != 0) return false;
    }
    return true;
  }

  int _overruns = 0;
};

// `levels` containers, each holding the next as its one entry, the last holding the text
// "leaf". `kinds` names each level's kind in turn: m a map, l a list, i an integer-keyed map.
Value nested(int levels, const std::string& kinds) {
  Value inner("leaf");
  for (int level = levels; level >= 1; --level) {
    switch (kinds[size_t(level - 1) % kinds.size()]) {
      case 'm': {
        kite::ValueMap map;
        map.emplace("inner", std::move(inner));
        inner = Value(std::move(map));
        break;
      }
      case 'l': {
        kite::ValueVector list;
        list.push_back(std::move(inner));
        inner = Value(std::move(list));
        break;
      }
      default: {
        kite::ValueMapIntKey map;
        map.emplace(7, std::move(inner));
        inner = Value(std::move(map));
      }
    }
  }
  return inner;
}

// Pushes the value at upvalue 1 from inside a function Lua calls, as a binding pushes its
// result.
int pushValue(lua_State* L) {
  ccvalue_to_luaval(L, *static_cast<const Value*>(lua_touserdata(L, lua_upvalueindex(1))));
  return 1;
}

// The tables on the way down from the table on top to the first value that is not a table,
// which is left on top.
int depthOf(lua_State* L) {
  int depth = 0;
  while (lua_istable(L, -1)) {
    ++depth;
    lua_pushnil(L);
    if (lua_next(L, -2) == 0) break;
    lua_remove(L, -2);
    lua_remove(L, -2);
  }
  return depth;
}

class ValueToReferenceLuaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L = lua_newstate(&GuardedAllocator::allocate, &_allocator);
    ASSERT_NE(L, nullptr);
  }
  void TearDown() override {
    if (L) lua_close(L);
    EXPECT_EQ(_allocator.overruns(), 0) << "the conversion wrote past the end of Lua's stack";
  }

  // Pushes `value` through a Lua call; the error text, empty when it ran.
  std::string push(const Value& value) {
    lua_pushlightuserdata(L, const_cast<Value*>(&value));
    lua_pushcclosure(L, pushValue, 1);
    if (lua_pcall(L, 0, 1, 0) == 0) return "";
    return lua_tostring(L, -1);
  }

  GuardedAllocator _allocator;
  lua_State* L = nullptr;
};

// A save nested 64 levels, the most writeToFile accepts, read from its document as
// getValueMapFromFile reads it, and values of every container kind nested as deep.
TEST_F(ValueToReferenceLuaTest, ValuesNested64LevelsArePushedWhole) {
  Value read;
  const std::string document = kite::writePropertyList(nested(64, "mmml"));
  ASSERT_TRUE(kite::readPropertyList(document.data(), document.size(), &read));
  const Value values[] = {read, nested(64, "m"), nested(64, "l"), nested(64, "i"),
                          nested(64, "mli")};
  for (const Value& value : values) {
    SCOPED_TRACE(value.getDescription().substr(0, 60));
    lua_settop(L, 0);
    ASSERT_EQ(push(value), "");
    EXPECT_EQ(depthOf(L), 64);
    ASSERT_EQ(lua_type(L, -1), LUA_TSTRING);
    EXPECT_STREQ(lua_tostring(L, -1), "leaf");
  }
}

// Past the depth Lua's stack holds (some 8,000 slots), the container that does not fit reads as
// nil, with one line: the table above it lacks that entry, and what is above is kept.
TEST_F(ValueToReferenceLuaTest, PastTheStackLimitAContainerReadsAsNil) {
  std::vector<std::string> lines;
  kite::setLogSink([&lines](const char* line) { lines.emplace_back(line); });
  const Value deep = nested(6000, "m");
  const std::string error = push(deep);
  kite::setLogSink(nullptr);
  ASSERT_EQ(error, "");
  const int depth = depthOf(L);
  EXPECT_GT(depth, 1000);
  EXPECT_LT(depth, 6000);
  ASSERT_TRUE(lua_istable(L, -1));
  lua_pushnil(L);
  EXPECT_EQ(lua_next(L, -2), 0) << "the deepest table pushed is empty";
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "a value nested deeper than the Lua stack can hold reads as nil\n");
}

}  // namespace
