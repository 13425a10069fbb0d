/*
 * Checks the conversions between Lua values and native values against values evaluated from Lua
 * text. The fixture's push evaluates an expression onto an empty stack so that each converter
 * reads index 1, and check moves a converter's pushed value into the global pushed and asserts on
 * it in Lua. The tests cover numbers and strings, geometry and colour tables, matrices, point
 * arrays, font definitions, value containers including cyclic and deep ones, and native objects.
 * The last test covers the byte budget of saved maps.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>

#include "LuaTestSupport.h"
#include "kite/platform/linux/PropertyList.h"
#include "kite/scripting/lua/LuaBasicConversions.h"
#include "kite/scripting/lua/LuaSaveConversion.h"

namespace {

using test::LuaTest;
using test::Widget;

// The helpers work in pairs: push comes before a conversion from Lua, and a conversion to Lua
// comes before check.
class ConversionTest : public LuaTest {
 protected:
  // Evaluates a Lua expression and leaves its value on top of an otherwise empty stack.
  void push(const std::string& expression) {
    // Emptying the stack first puts the result at index 1, the index the conversions below read.
    lua_settop(L, 0);
    // The return prefix makes the chunk hand back the expression's value instead of running it as
    // a statement.
    std::string code = "return " + expression;
    ASSERT_EQ(luaL_loadstring(L, code.c_str()), 0) << expression;
    // Exactly one result is asked for; on failure the top of the stack holds the error message,
    // which is printed with the assertion.
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
  }

  // Leaves the pushed value in the global "pushed" and runs the check.
  void check(const std::string& assertion) {
    // lua_setglobal pops the value into pushed, and the settop drops anything else a converter
    // left, so the assertion starts on an empty stack.
    lua_setglobal(L, "pushed");
    lua_settop(L, 0);
    expectLua(assertion);
  }
};

TEST_F(ConversionTest, NumbersTruncateAndSaturate) {
  struct Case {
    const char* lua;
    bool ok;
    int int32;
    unsigned int uint32;
    uint16_t uint16;
    long int64;
  };
  // In these rows, doubles truncate toward zero (3.9 to 3, -3.9 to -3), numeric strings coerce,
  // unsigned outputs clamp negatives to 0, and out-of-range values saturate (1e30 to INT_MAX,
  // UINT_MAX and LONG_MAX). uint16 takes the low 16 bits of the saturated 32-bit value: 70000 -
  // 65536 = 4464, and UINT_MAX gives 65535. NaN, from 0/0 or the text 'nan', reads as 0, while
  // nil, non-numeric text, booleans and tables fail.
  const Case cases[] = {
      {"3.9", true, 3, 3, 3, 3},
      {"-3.9", true, -3, 0, 0, -3},
      {"-1", true, -1, 0, 0, -1},
      {"'12'", true, 12, 12, 12, 12},
      {"70000", true, 70000, 70000, 4464, 70000},
      {"4294967296", true, INT_MAX, UINT_MAX, 65535, 4294967296L},
      {"1e30", true, INT_MAX, UINT_MAX, 65535, LONG_MAX},
      {"-1e30", true, INT_MIN, 0, 0, LONG_MIN},
      {"0/0", true, 0, 0, 0, 0},
      {"'nan'", true, 0, 0, 0, 0},
      {"nil", false, 0, 0, 0, 0},
      {"'abc'", false, 0, 0, 0, 0},
      {"true", false, 0, 0, 0, 0},
      {"{}", false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    push(c.lua);
    // Starting every output at 99 lets a row tell a write of 0 apart from no write at all.
    int int32 = 99;
    unsigned int uint32 = 99;
    uint16_t uint16 = 99;
    long int64 = 99;
    ssize_t size = 99;
    EXPECT_EQ(luaval_to_int32(L, 1, &int32), c.ok) << c.lua;
    EXPECT_EQ(luaval_to_uint32(L, 1, &uint32), c.ok) << c.lua;
    EXPECT_EQ(luaval_to_uint16(L, 1, &uint16), c.ok) << c.lua;
    EXPECT_EQ(luaval_to_long(L, 1, &int64), c.ok) << c.lua;
    EXPECT_EQ(luaval_to_ssize(L, 1, &size), c.ok) << c.lua;
    if (c.ok) {
      EXPECT_EQ(int32, c.int32) << c.lua;
      EXPECT_EQ(uint32, c.uint32) << c.lua;
      EXPECT_EQ(uint16, c.uint16) << c.lua;
      EXPECT_EQ(int64, c.int64) << c.lua;
      // ssize_t is expected to convert exactly as long does, row for row.
      EXPECT_EQ(size, c.int64) << c.lua;
    } else {
      EXPECT_EQ(int32, 99) << "a failed conversion leaves its result";
    }
  }
  // luaval_to_number keeps the fraction that the integer conversions drop.
  push("2.5");
  double number = 0;
  EXPECT_TRUE(luaval_to_number(L, 1, &number));
  EXPECT_EQ(number, 2.5);
  // A null state, or a null output pointer on the next line, makes a conversion report false.
  EXPECT_FALSE(luaval_to_number(nullptr, 1, &number));
  EXPECT_FALSE(luaval_to_int32(L, 1, nullptr));
}

TEST_F(ConversionTest, BooleansAndStrings) {
  bool flag = true;
  // nil reads as false and counts as a success; only nil and booleans are accepted, so the number
  // 1 fails.
  push("nil");
  EXPECT_TRUE(luaval_to_boolean(L, 1, &flag));
  EXPECT_FALSE(flag);
  push("true");
  EXPECT_TRUE(luaval_to_boolean(L, 1, &flag));
  EXPECT_TRUE(flag);
  push("1");
  EXPECT_FALSE(luaval_to_boolean(L, 1, &flag));

  std::string text = "old";
  push("nil");
  // nil converts to the empty text with success and replaces the old contents.
  EXPECT_TRUE(luaval_to_std_string(L, 1, &text));
  EXPECT_EQ(text, "");
  push("12");
  EXPECT_TRUE(luaval_to_std_string(L, 1, &text));
  EXPECT_EQ(text, "12");
  EXPECT_EQ(lua_type(L, 1), LUA_TNUMBER) << "the number on the stack stays a number";
  // Embedded zero bytes are kept: the text holds all 3 bytes instead of stopping at the NUL.
  push("'a\\0b'");
  EXPECT_TRUE(luaval_to_std_string(L, 1, &text));
  EXPECT_EQ(text, std::string("a\0b", 3));
  push("{}");
  EXPECT_FALSE(luaval_to_std_string(L, 1, &text));
}

TEST_F(ConversionTest, GeometryAndColoursFromTables) {
  kite::Point point(9, 9);
  // Missing fields read as 0, so {x = 3} gives (3, 0).
  push("{x = 3}");
  EXPECT_TRUE(luaval_to_point(L, 1, &point));
  EXPECT_EQ(point, kite::Point(3, 0));
  // Field values go through number coercion, so '2.5' reads as 2.5 and 'abc' as 0, and the point
  // still converts.
  push("{x = 'abc', y = '2.5'}");
  EXPECT_TRUE(luaval_to_point(L, 1, &point));
  EXPECT_EQ(point, kite::Point(0, 2.5f));
  // Text is not split into coordinates; anything but a table fails.
  push("'1,2'");
  EXPECT_FALSE(luaval_to_point(L, 1, &point));
  // Lookups honour metamethods.
  push("setmetatable({}, {__index = function(_, key) return key == 'y' and 7 or 1 end})");
  // Index -1 names the same slot as 1 because push leaves one value; the __index answers 7 for y
  // and 1 for any other key.
  EXPECT_TRUE(luaval_to_point(L, -1, &point));
  EXPECT_EQ(point, kite::Point(1, 7));

  kite::Size size;
  push("{width = 4, height = 5}");
  EXPECT_TRUE(luaval_to_size(L, 1, &size));
  EXPECT_EQ(size, kite::Size(4, 5));

  kite::Rect rect;
  push("{x = 1, y = 2, width = 3}");
  EXPECT_TRUE(luaval_to_rect(L, 1, &rect));
  EXPECT_EQ(rect, kite::Rect(1, 2, 3, 0));

  kite::Color3B color3;
  // Out-of-range channels wrap modulo 256 instead of clamping: 300 gives 44 and -1 gives 255.
  push("{r = 300, g = -1, b = 7}");
  EXPECT_TRUE(luaval_to_color3b(L, 1, &color3));
  EXPECT_EQ(color3, kite::Color3B(44, 255, 7));

  kite::Color4B color4;
  // Fractions truncate and the alpha wraps the same way: 1.9 gives 1 and 256 gives 0.
  push("{r = 1.9, g = 2, b = 3, a = 256}");
  EXPECT_TRUE(luaval_to_color4b(L, 1, &color4));
  EXPECT_EQ(color4, kite::Color4B(1, 2, 3, 0));

  kite::Color4F color4f;
  // Missing float channels read as 0, the alpha included.
  push("{r = 0.5, a = 1}");
  EXPECT_TRUE(luaval_to_color4f(L, 1, &color4f));
  EXPECT_EQ(color4f, kite::Color4F(0.5f, 0, 0, 1));

  kite::AffineTransform transform{};
  push("{a = 1, b = 2, c = 3, d = 4, tx = 5, ty = 6}");
  EXPECT_TRUE(luaval_to_affinetransform(L, 1, &transform));
  EXPECT_EQ(transform, (kite::AffineTransform{1, 2, 3, 4, 5, 6}));
  push("nil");
  EXPECT_FALSE(luaval_to_affinetransform(L, 1, &transform));
}

TEST_F(ConversionTest, MatricesReadAtMostSixteenEntries) {
  kmMat4 matrix;
  // Filling with -1 first shows which of the 16 elements each conversion writes.
  for (float& element : matrix.mat) element = -1;
  // Twenty entries are given, but only the first 16 are read, so mat[15] is 16.
  push("{1, 2, 'x', 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}");
  EXPECT_TRUE(luaval_to_kmMat4(L, 1, &matrix));
  EXPECT_EQ(matrix.mat[0], 1);
  EXPECT_EQ(matrix.mat[2], 0) << "a non-number entry reads as 0";
  EXPECT_EQ(matrix.mat[15], 16);

  // Here mat[1] becomes 8, while mat[2] keeps the 0 from the 'x' above and mat[15] keeps 16.
  push("{7, 8}");
  EXPECT_TRUE(luaval_to_kmMat4(L, 1, &matrix));
  EXPECT_EQ(matrix.mat[1], 8);
  EXPECT_EQ(matrix.mat[2], 0) << "entries past the table's length are left as they were";
  // A string is refused whatever its length.
  push("string.rep('x', 40)");
  EXPECT_FALSE(luaval_to_kmMat4(L, 1, &matrix));

  // The 16 elements come back as a Lua list starting at 1, so pushed[2] is mat[1].
  kmMat4_to_luaval(L, matrix);
  check("assert(#pushed == 16 and pushed[2] == 8 and pushed[16] == 16)");
}

TEST_F(ConversionTest, ArraysOfPoints) {
  kite::Point* points = nullptr;
  int count = -1;
  // An empty table succeeds without touching either output: points stays null and count keeps -1.
  push("{}");
  EXPECT_TRUE(luaval_to_array_of_point(L, 1, &points, &count));
  EXPECT_EQ(points, nullptr);
  EXPECT_EQ(count, -1);

  // The second point has no y, which reads as 0.
  push("{{x = 1, y = 2}, {x = 3}}");
  ASSERT_TRUE(luaval_to_array_of_point(L, 1, &points, &count));
  ASSERT_EQ(count, 2);
  EXPECT_EQ(points[0], kite::Point(1, 2));
  EXPECT_EQ(points[1], kite::Point(3, 0));

  array_of_point_to_luaval(L, points, count);
  check("assert(#pushed == 2 and pushed[2].x == 3 and pushed[1].y == 2)");
  // The converted array belongs to the caller, which releases it with std::free.
  std::free(points);

  points = nullptr;
  count = -1;
  // A single entry that is not a table fails the whole array and leaves points null.
  push("{{x = 1}, 5}");
  EXPECT_FALSE(luaval_to_array_of_point(L, 1, &points, &count));
  EXPECT_EQ(points, nullptr);
  // A null array with a count of 0 pushes an empty table.
  array_of_point_to_luaval(L, nullptr, 0);
  check("assert(next(pushed) == nil)");
}

TEST_F(ConversionTest, FontDefinitions) {
  kite::FontDefinition font;
  // Each conversion starts from the defaults, not from the definition passed in. Fields the table
  // leaves out come back as size 32, a white fill, no shadow or stroke and, in the later tables,
  // an empty name.
  push("{fontName = 'Sans'}");
  ASSERT_TRUE(luaval_to_fontdefinition(L, 1, &font));
  EXPECT_EQ(font.fontName, "Sans");
  EXPECT_EQ(font.fontSize, 32);
  EXPECT_EQ(font.fontFillColor, kite::Color3B(255, 255, 255));
  EXPECT_FALSE(font.shadowEnabled);
  EXPECT_FALSE(font.strokeEnabled);

  // The numeric name is taken as text and 20.7 truncates to 20. Alignment 2 is RIGHT, and
  // switching the shadow on without its fields gives offset (5, 5), blur 1 and opacity 1.
  push("{fontName = 12, fontSize = 20.7, fontAlignmentH = 2, shadowEnabled = true}");
  ASSERT_TRUE(luaval_to_fontdefinition(L, 1, &font));
  EXPECT_EQ(font.fontName, "12");
  EXPECT_EQ(font.fontSize, 20);
  EXPECT_EQ(font.alignment, kite::TextHAlignment::RIGHT);
  EXPECT_TRUE(font.shadowEnabled);
  EXPECT_EQ(font.shadowOffset, kite::Size(5, 5));
  EXPECT_EQ(font.shadowBlur, 1);
  EXPECT_EQ(font.shadowOpacity, 1);

  // Switching the stroke on without its fields gives a blue stroke of size 1.
  push("{strokeEnabled = true, fontFillColor = {r = 1, g = 2, b = 3}}");
  ASSERT_TRUE(luaval_to_fontdefinition(L, 1, &font));
  EXPECT_TRUE(font.strokeEnabled);
  EXPECT_EQ(font.strokeColor, kite::Color3B(0, 0, 255));
  EXPECT_EQ(font.strokeSize, 1);
  EXPECT_EQ(font.fontFillColor, kite::Color3B(1, 2, 3));

  // Shadow fields are read even with the shadow off, and a partial stroke colour takes 0 for its
  // missing channels instead of the blue default.
  push(
      "{shadowEnabled = false, shadowBlur = 3, strokeEnabled = true, strokeSize = 4, "
      "strokeColor = {r = 9}, fontDimensions = {width = 100, height = 50}}");
  ASSERT_TRUE(luaval_to_fontdefinition(L, 1, &font));
  EXPECT_FALSE(font.shadowEnabled);
  EXPECT_EQ(font.shadowBlur, 3);
  EXPECT_EQ(font.strokeSize, 4);
  EXPECT_EQ(font.strokeColor, kite::Color3B(9, 0, 0));
  EXPECT_EQ(font.dimensions, kite::Size(100, 50));

  // The pushed table shows the reset fields: size 32 and an empty name although earlier tables set
  // them, and a shadow offset even with the shadow off.
  fontdefinition_to_luaval(L, font);
  check(R"(
    assert(pushed.fontSize == 32 and pushed.strokeEnabled == true and pushed.strokeSize == 4)
    assert(pushed.strokeColor.r == 9 and pushed.fontDimensions.width == 100)
    assert(pushed.shadowEnabled == false and pushed.shadowOffset.width ~= nil)
    assert(pushed.fontName == '' and pushed.fontFillColor.g == 255)
  )");
  push("'not a table'");
  EXPECT_FALSE(luaval_to_fontdefinition(L, 1, &font));
}

TEST_F(ConversionTest, TablesToValues) {
  kite::ValueVector vector;
  // Number entries become STRING values, a table with only list entries becomes a VECTOR, and a
  // table with keys becomes a MAP.
  push("{1, 'a', true, {2}, {k = 1}, print, nil, 'after the gap'}");
  ASSERT_TRUE(luaval_to_ccvaluevector(L, 1, &vector));
  // The constructor gives the table length 8; the function and the nil leave no gap.
  ASSERT_EQ(vector.size(), 6u);
  EXPECT_EQ(vector[5].asString(), "after the gap");
  EXPECT_EQ(vector[0].getType(), kite::Value::Type::STRING);
  EXPECT_EQ(vector[0].asString(), "1");
  EXPECT_EQ(vector[1].asString(), "a");
  EXPECT_EQ(vector[2].getType(), kite::Value::Type::BOOLEAN);
  EXPECT_TRUE(vector[2].asBool());
  ASSERT_EQ(vector[3].getType(), kite::Value::Type::VECTOR);
  EXPECT_EQ(vector[3].asValueVector().at(0).asString(), "2");
  ASSERT_EQ(vector[4].getType(), kite::Value::Type::MAP);
  EXPECT_EQ(vector[4].asValueMap().at("k").asString(), "1");

  // A number in Lua's own text (14 significant digits), as a script would show it.
  vector.clear();
  // 0.1 + 0.2 is not exactly 0.3, but at 14 significant digits its text is 0.3.
  push("{0.1 + 0.2, 123456789012345}");
  ASSERT_TRUE(luaval_to_ccvaluevector(L, 1, &vector));
  EXPECT_EQ(vector.at(0).asString(), "0.3");
  EXPECT_EQ(vector.at(1).asString(), "1.2345678901235e+14");

  // Number keys are taken by their text without disturbing the traversal.
  kite::ValueMap map;
  // The [true] entry is dropped, leaving 4 entries; number keys become their text, so 3 becomes
  // '3' and 2.5 becomes '2.5'.
  push("{name = 'x', [3] = 'three', [2.5] = 'half', [true] = 'skipped', n = 1.5}");
  ASSERT_TRUE(luaval_to_ccvaluemap(L, 1, &map));
  EXPECT_EQ(map.size(), 4u);
  EXPECT_EQ(map.at("3").asString(), "three");
  EXPECT_EQ(map.at("2.5").asString(), "half");
  EXPECT_EQ(map.at("n").asString(), "1.5");

  kite::ValueMapIntKey intKeys;
  // String keys are read by their leading digits: '7' gives 7, '12abc' gives 12, and 'abc', which
  // has none, gives 0.
  push("{['7'] = 'x', [5] = true, abc = 'zero', ['12abc'] = 'twelve'}");
  ASSERT_TRUE(luaval_to_ccvaluemapintkey(L, 1, &intKeys));
  EXPECT_EQ(intKeys.at(7).asString(), "x");
  EXPECT_TRUE(intKeys.at(5).asBool());
  EXPECT_EQ(intKeys.at(0).asString(), "zero");
  EXPECT_EQ(intKeys.at(12).asString(), "twelve");

  // A non-table fails every container conversion.
  push("'not a table'");
  EXPECT_FALSE(luaval_to_ccvaluevector(L, 1, &vector));
  EXPECT_FALSE(luaval_to_ccvaluemap(L, 1, &map));
  EXPECT_FALSE(luaval_to_ccvaluemapintkey(L, 1, &intKeys));
}

TEST_F(ConversionTest, CyclicTablesDoNotRecurseForever) {
  kite::ValueVector vector;
  // loop[1] is text, loop[2] is loop itself, and loop[3] is a map whose inner field leads back to
  // loop.
  expectLua("loop = {'first'} loop[2] = loop loop[3] = {inner = loop, text = 'kept'}");
  lua_getglobal(L, "loop");
  ASSERT_TRUE(luaval_to_ccvaluevector(L, 1, &vector));
  ASSERT_EQ(vector.size(), 2u) << "the entry that leads back is skipped";
  // The map's inner field also leads back to loop and is dropped, which leaves only text.
  EXPECT_EQ(vector[1].asValueMap().size(), 1u);
  EXPECT_EQ(vector[1].asValueMap().at("text").asString(), "kept");

  // Deep but acyclic nesting stops at a fixed depth instead of overflowing.
  expectLua("deep = {} local t = deep for i = 1, 5000 do t[1] = {} t = t[1] end");
  // The loop table from above still sits at index 1, so the stack is emptied to put deep there.
  lua_settop(L, 0);
  lua_getglobal(L, "deep");
  vector.clear();
  // Only success is checked; the 5000 levels are not expected to come back in full.
  EXPECT_TRUE(luaval_to_ccvaluevector(L, 1, &vector));
}

TEST_F(ConversionTest, VariadicArgumentsAndPlainVectors) {
  lua_settop(L, 0);
  lua_pushnil(L);  // the object
  lua_pushinteger(L, 4);
  lua_pushstring(L, "x");
  lua_pushboolean(L, 1);
  kite::ValueVector values;
  // With the object at index 1, a count of 3 takes the three values above it: 4, "x" and true,
  // with the number turned into the text "4".
  EXPECT_TRUE(luavals_variadic_to_ccvaluevector(L, 3, &values));
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[0].asString(), "4");
  // A count of 0 or a null state fails.
  EXPECT_FALSE(luavals_variadic_to_ccvaluevector(L, 0, &values));
  EXPECT_FALSE(luavals_variadic_to_ccvaluevector(nullptr, 2, &values));

  std::vector<std::string> strings;
  // Numbers become text and booleans are dropped, which gives a, 2, b.
  push("{'a', 2, true, 'b'}");
  EXPECT_TRUE(luaval_to_std_vector_string(L, 1, &strings));
  EXPECT_EQ(strings, (std::vector<std::string>{"a", "2", "b"}));
  std::vector<int> ints;
  // Entries truncate toward zero and non-numeric text is dropped: 1.9 gives 1, '3' gives 3, -2.5
  // gives -2, and 'x' is left out.
  push("{1.9, 'x', '3', -2.5}");
  EXPECT_TRUE(luaval_to_std_vector_int(L, 1, &ints));
  EXPECT_EQ(ints, (std::vector<int>{1, 3, -2}));
  // Index 5 is past the top of the stack, so the conversion fails.
  EXPECT_FALSE(luaval_to_std_vector_int(L, 5, &ints));
}

TEST_F(ConversionTest, ValuesToTables) {
  kite::ValueMap map{{"a", kite::Value(1)}, {"none", kite::Value()}};
  // A null Value becomes nil, so its key is absent from the table.
  ccvaluemap_to_luaval(L, map);
  check("assert(pushed.a == 1 and pushed.none == nil)");

  // Integer keys come back as text keys, so 5 is found only under '5'.
  kite::ValueMapIntKey intKeys{{5, kite::Value(true)}};
  ccvaluemapintkey_to_luaval(L, intKeys);
  check("assert(pushed['5'] == true and pushed[5] == nil)");

  // Six values give four entries: the null value and the byte value are dropped and the later
  // entries close up, so 2.5 becomes pushed[2].
  kite::ValueVector vector{
      kite::Value(1),   kite::Value(),    kite::Value((unsigned char)7),
      kite::Value(2.5), kite::Value("s"), kite::Value(kite::ValueVector{kite::Value(false)})};
  ccvaluevector_to_luaval(L, vector);
  check(R"(
    assert(#pushed == 4, #pushed)
    assert(pushed[1] == 1 and pushed[2] == 2.5 and pushed[3] == 's' and pushed[4][1] == false)
  )");

  lua_settop(L, 0);
  ccvalue_to_luaval(L, kite::Value());
  EXPECT_EQ(lua_gettop(L), 1) << "every push leaves exactly one value";
  EXPECT_TRUE(lua_isnil(L, 1));
  // Pushed on its own, a byte value comes back as the integer 200; the nil from above stays at
  // index 1.
  ccvalue_to_luaval(L, kite::Value((unsigned char)200));
  EXPECT_EQ(lua_tointeger(L, 2), 200);
  lua_settop(L, 0);

  point_to_luaval(L, kite::Point(1, 2));
  check("assert(pushed.x == 1 and pushed.y == 2)");
  size_to_luaval(L, kite::Size(3, 4));
  check("assert(pushed.width == 3 and pushed.height == 4)");
  rect_to_luaval(L, kite::Rect(1, 2, 3, 4));
  check("assert(pushed.x == 1 and pushed.y == 2 and pushed.width == 3 and pushed.height == 4)");
  color3b_to_luaval(L, kite::Color3B(1, 2, 3));
  // A Color3B table has no a field.
  check("assert(pushed.r == 1 and pushed.g == 2 and pushed.b == 3 and pushed.a == nil)");
  color4b_to_luaval(L, kite::Color4B(1, 2, 3, 4));
  check("assert(pushed.a == 4)");
  color4f_to_luaval(L, kite::Color4F(0.5f, 0, 0, 1));
  check("assert(pushed.r == 0.5 and pushed.a == 1)");
  affinetransform_to_luaval(L, kite::AffineTransform{1, 2, 3, 4, 5, 6});
  check(R"(assert(pushed.a == 1 and pushed.b == 2 and pushed.c == 3 and pushed.d == 4
               and pushed.tx == 5 and pushed.ty == 6))");
}

TEST_F(ConversionTest, NativeObjects) {
  Widget widget;
  widget.value = 4;
  object_to_luaval(L, "test.Widget", &widget);
  Widget* back = nullptr;
  // Reading the test.Widget object back under the name cc.Ref gives the same pointer, while both
  // the type check and the conversion refuse test.Gadget.
  EXPECT_TRUE(luaval_to_object(L, 1, "cc.Ref", &back));
  EXPECT_EQ(back, &widget);
  EXPECT_TRUE(luaval_is_usertype(L, 1, "test.Widget", 0));
  EXPECT_FALSE(luaval_is_usertype(L, 1, "test.Gadget", 0));
  EXPECT_FALSE(luaval_to_object(L, 1, "test.Gadget", &back));

  // nil converts with success to a null pointer, but it also prints an error to stdout naming the
  // function, which is captured here.
  lua_pushnil(L);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(luaval_to_object(L, 2, "test.Widget", &back));
  std::string log = testing::internal::GetCapturedStdout();
  EXPECT_EQ(back, nullptr);
  EXPECT_THAT(log, testing::HasSubstr("lua: ERROR: File "));
  EXPECT_THAT(log, testing::HasSubstr("Function: luaval_to_object"));
  EXPECT_THAT(log, testing::HasSubstr("Invalid Native Object"));

  // An integer is refused. Index 9 is past the top, where the conversion fails and the type check
  // passes only when its last argument is 1.
  lua_pushinteger(L, 3);
  EXPECT_FALSE(luaval_to_object(L, 3, "test.Widget", &back));
  EXPECT_FALSE(luaval_to_object(L, 9, "test.Widget", &back));
  EXPECT_TRUE(luaval_is_usertype(L, 9, "test.Widget", 1));
  EXPECT_FALSE(luaval_is_usertype(L, 9, "test.Widget", 0));

  Widget* none = nullptr;
  // A null pointer pushes nil instead of a userdata.
  object_to_luaval(L, "test.Widget", none);
  EXPECT_TRUE(lua_isnil(L, -1));
  // The class table registered for test.Widget also passes the type check.
  lua_getglobal(L, "test");
  lua_getfield(L, -1, "Widget");
  EXPECT_TRUE(luaval_is_usertype(L, -1, "test.Widget", 0)) << "the class table";
  lua_settop(L, 0);
}

// A save's count of the bytes its document takes at the least (with which the conversion stops
// before building a document past the budget) never passes the document's size, and, for
// tables of long texts or of entries nested deep, stays within a tenth of it: the conversion
// takes a table whose document fills its budget exactly, and refuses one whose document passes
// it by a tenth. At the real budget of 16 MiB, a save that fills it is written whole.
TEST_F(ConversionTest, TheSaveBudgetCountsDocumentsWithinATenthOfTheirSize) {
  // entries builds maps and listed builds lists; both nest the result under levels of single-key
  // maps named inner.
  expectLua(R"(
    -- `count` entries `k1` ... of `leaf` (a string of `width` bytes, or true) and one string of
    -- `pad` bytes, in a map under `levels` maps.
    function entries(levels, count, width, pad)
      local t = {pad = string.rep('p', pad)}
      for i = 1, count do t['k' .. i] = width and string.rep('x', width) or true end
      for _ = 1, levels do t = {inner = t} end
      return t
    end
    -- The same entries in a list.
    function listed(levels, count, width)
      local t = {}
      for i = 1, count do t[i] = string.rep('x', width) end
      for _ = 1, levels do t = {inner = t} end
      return t
    end
  )");
  // Returns 0 when the conversion refuses the table under budget, with refusal holding the reason.
  // Otherwise it returns the size of the property list written from the map.
  const auto documentSize = [this](const char* table, std::size_t budget, std::string* refusal) {
    push(table);
    kite::ValueMap map;
    refusal->clear();
    if (!luaval_to_saved_valuemap(L, 1, &map, refusal, budget)) return std::size_t(0);
    return kite::writePropertyList(kite::Value(map)).size();
  };
  // The four shapes are 2000 texts of 1000 bytes at the top, 2000 true leaves under 60 maps, a
  // list of 2000 texts of 200 bytes under 30 maps, and 500 texts of 20 bytes under 62 maps.
  for (const char* table : {"entries(0, 2000, 1000, 0)", "entries(60, 2000, nil, 0)",
                            "listed(30, 2000, 200)", "entries(62, 500, 20, 0)"}) {
    SCOPED_TRACE(table);
    std::string refusal;
    // A budget of SIZE_MAX refuses nothing, so this gives the document's true size.
    const std::size_t size = documentSize(table, SIZE_MAX, &refusal);
    ASSERT_GT(size, 0u) << refusal;
    EXPECT_EQ(documentSize(table, size, &refusal), size) << refusal;
    // Cutting the budget by a tenth must refuse the table; for example, a 1000-byte document under
    // a budget of 900.
    EXPECT_EQ(documentSize(table, size - size / 10, &refusal), 0u);
    EXPECT_THAT(refusal, testing::HasSubstr("bytes a save may take"));
  }

  const std::size_t limit = kite::FileUtils::kMaxWrittenPropertyList;
  // The tables by their call without its last argument, the length of the padding text.
  for (const std::string shape : {"entries(0, 0, nil, ", "entries(60, 30000, nil, "}) {
    SCOPED_TRACE(shape);
    std::string refusal;
    // The shape is measured with no padding under the real limit and must fit below it.
    const std::size_t unpadded = documentSize((shape + "0)").c_str(), limit, &refusal);
    ASSERT_GT(unpadded, 0u) << refusal;
    ASSERT_LT(unpadded, limit);
    // Padding with limit minus unpadded bytes must bring the document to the limit exactly, so
    // each 'p' has to add one byte to the written text. For example, an unpadded 200 bytes takes
    // limit - 200 of them.
    const std::string filled = shape + std::to_string(limit - unpadded) + ")";
    EXPECT_EQ(documentSize(filled.c_str(), limit, &refusal), limit) << refusal;
  }
}

}  // namespace
