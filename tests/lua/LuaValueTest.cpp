/*
 * Checks that object LuaValues hold one reference per live copy, that containers copy deeply, and
 * that a nested value pushes to Lua as one table.
 */
#include <gtest/gtest.h>

#include <utility>

#include "LuaTestSupport.h"
#include "kite/scripting/lua/LuaValue.h"

namespace {

using kite::LuaValue;
using kite::LuaValueArray;
using kite::LuaValueDict;
using kite::LuaValueType;
using test::LuaTest;
using test::Widget;

// Trace: new gives 1, value adds 1 (2), copy adds 1 (3), the move keeps 3, assignment adds 1 (4),
// and overwriting with a string drops it to 3. Leaving the inner scope releases moved and the
// moved-from copy, which gives 2; leaving the outer scope gives 1, and the final release frees the
// widget.
TEST(LuaValue, ObjectValuesHoldOneReferenceEach) {
  auto* widget = new Widget();
  {
    LuaValue value = LuaValue::ccobjectValue(widget, "test.Widget");
    EXPECT_EQ(widget->getReferenceCount(), 2u);
    {
      LuaValue copy(value);
      EXPECT_EQ(widget->getReferenceCount(), 3u);
      EXPECT_EQ(copy.getObjectTypename(), "test.Widget");
      LuaValue moved(std::move(copy));
      EXPECT_EQ(widget->getReferenceCount(), 3u) << "a move takes the reference over";
      LuaValue assigned = LuaValue::intValue(1);
      assigned = moved;
      EXPECT_EQ(widget->getReferenceCount(), 4u);
      assigned = LuaValue::stringValue("replaced");
      EXPECT_EQ(widget->getReferenceCount(), 3u);
    }
    EXPECT_EQ(widget->getReferenceCount(), 2u);
  }
  EXPECT_EQ(widget->getReferenceCount(), 1u);
  widget->release();
}

// Clearing the source dict leaves both values intact, a null string reads back as "", and a
// default LuaValue has type INTEGER.
TEST(LuaValue, ContainersCopyDeeply) {
  LuaValueDict dict{{"b", LuaValue::intValue(2)}, {"a", LuaValue::stringValue(nullptr)}};
  EXPECT_EQ(dict.begin()->first, "a") << "keys in byte order";
  LuaValue original = LuaValue::dictValue(dict);
  LuaValue copy = original;
  dict.clear();
  EXPECT_EQ(original.dictValue().size(), 2u);
  EXPECT_EQ(copy.dictValue().at("b").intValue(), 2);
  EXPECT_EQ(copy.dictValue().at("a").stringValue(), "");
  EXPECT_EQ(copy.getType(), LuaValueType::DICT);
  EXPECT_TRUE(copy.arrayValue().empty()) << "other kinds read as empty";
  EXPECT_EQ(LuaValue::floatValue(1.5f).floatValue(), 1.5f);
  EXPECT_TRUE(LuaValue::booleanValue(true).booleanValue());
  EXPECT_EQ(LuaValue().getType(), LuaValueType::INTEGER);
}

class LuaValuePushTest : public LuaTest {};

TEST_F(LuaValuePushTest, NestedValuesPushInOneCall) {
  auto* widget = new Widget();
  widget->value = 5;
  LuaValueArray bytes{LuaValue::intValue(104), LuaValue::intValue(105)};
  LuaValueDict dict{{"bytes", LuaValue::arrayValue(bytes)},
                    {"flag", LuaValue::booleanValue(false)},
                    {"ratio", LuaValue::floatValue(0.25f)},
                    {"name", LuaValue::stringValue(std::string("n\0m", 3))},
                    {"object", LuaValue::ccobjectValue(widget, "cc.Ref")}};
  // The dict's value now owns the only reference that keeps the widget alive.
  widget->release();
  // The whole tree takes a single stack slot. The string with an embedded NUL keeps all 3 bytes,
  // and the object pushed as "cc.Ref" appears in Lua as its registered run-time class.
  _stack->pushLuaValue(LuaValue::dictValue(dict));
  EXPECT_EQ(lua_gettop(L), 1);
  lua_setglobal(L, "pushed");
  expectLua(R"(
    assert(#pushed.bytes == 2 and pushed.bytes[1] == 104 and pushed.bytes[2] == 105)
    assert(pushed.flag == false and pushed.ratio == 0.25 and pushed.name == 'n\0m')
    assert(tolua.type(pushed.object) == 'test.Widget' and pushed.object:getValue() == 5)
  )");
}

}  // namespace
