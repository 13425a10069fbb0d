// cc.DrawPrimitives: the engine's immediate-mode drawing for scripts, called from a GL node's
// draw handler. Arguments are tested with tolua++'s predicates first; a failed test raises
// "#ferror in function '<name>'.". Point tables that do not convert draw nothing.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kite/2d/DrawPrimitives.h"
#include "kite/2d/actions/ActionCatmullRom.h"
#include "kite/scripting/lua/LuaBasicConversions.h"
#include "kite/scripting/lua/LuaCFunction.h"
#include "tolua++.h"

namespace {

namespace draw = kite::DrawPrimitives;
using kite::Point;

// The kinds tested: p a point table (t a table), n a number, b a boolean or nil, o an
// optional number.
bool primitiveArgumentsPass(lua_State* L, const char* kinds, tolua_Error* error) {
  // lo is the Lua stack index of the argument being tested; it starts at 1 because these functions
  // take no self, and each kind letter consumes exactly one argument.
  int lo = 1;
  for (const char* kind = kinds; *kind; ++kind, ++lo) {
    bool ok = false;
    // A letter with no case here leaves ok false, so that argument always fails the test.
    switch (*kind) {
      case 't':
        ok = tolua_istable(L, lo, 0, error);
        break;
      case 'n':
        ok = tolua_isnumber(L, lo, 0, error);
        break;
      case 'b':
        ok = tolua_isboolean(L, lo, 0, error);
        break;
      case 'o':
        // The final 1 lets this slot be empty, so a call may stop before it; floatAt later
        // supplies the default.
        ok = tolua_isnumber(L, lo, 1, error);
        break;
    }
    if (!ok) return false;
  }
  // After the last letter lo points one past the expected arguments, and any value there fails:
  // drawLine given three tables fails at index 3.
  return tolua_isnoobj(L, lo, error);
}

[[noreturn]] void raisePrimitiveError(lua_State* L, const char* name, tolua_Error* error) {
  char message[64];
  std::snprintf(message, sizeof message, "#ferror in function '%s'.", name);
  tolua_error(L, message, error);
  std::abort();  // tolua_error does not come back
}

void checkPrimitiveArguments(lua_State* L, const char* kinds, const char* name) {
  tolua_Error error;
  if (!primitiveArgumentsPass(L, kinds, &error)) raisePrimitiveError(L, name, &error);
}

unsigned int segmentsAt(lua_State* L, int lo) {
  // Clamps a script number to an unsigned count: negatives, zero and NaN (every comparison is
  // false) give 0, 12.7 truncates to 12, and anything at or above 4294967295 gives 0xFFFFFFFF.
  const double value = lua_tonumber(L, lo);
  return value > 0 ? (value >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<unsigned int>(value)) : 0;
}

float floatAt(lua_State* L, int lo, float absent = 0) {
  // An absent or nil argument yields absent, which is how optional scale slots default to 1 when
  // callers pass it.
  return lua_isnoneornil(L, lo) ? absent : float(lua_tonumber(L, lo));
}

// Elements 1..n of the point list at argument 1. n is never more than the table holds, so a
// script cannot make this allocate more than its table; an element that is no table raises.
std::vector<Point> pointList(lua_State* L, const char* name) {
  // The count comes from argument 2 through segmentsAt, so a count of 0, a negative count or NaN
  // returns an empty list and the caller draws nothing.
  const unsigned int n = segmentsAt(L, 2);
  std::vector<Point> points;
  if (n == 0) return points;
  // The zeroed error gets index 1 and a type text so the raised message reports argument 1 as a
  // table of points.
  tolua_Error error{};
  error.index = 1;
  error.type = "table of points";
  // Checked before resize, so the allocation is bounded by the table's own length: n 5 with three
  // entries raises before reserving anything.
  if (n > lua_objlen(L, 1)) raisePrimitiveError(L, name, &error);
  points.resize(n);
  for (unsigned int i = 0; i < n; ++i) {
    lua_pushnumber(L, i + 1);
    // lua_gettable, unlike a raw get, may run the table's __index metamethod for each index.
    lua_gettable(L, 1);
    if (!lua_istable(L, -1)) raisePrimitiveError(L, name, &error);
    luaval_to_point(L, -1, &points[i]);
    // Popping each element keeps the stack at its starting height, so -1 and argument 1 refer to
    // the right values on every iteration.
    lua_pop(L, 1);
  }
  return points;
}

int drawPoint(lua_State* L) {
  checkPrimitiveArguments(L, "t", "drawPoint");
  Point point;
  if (luaval_to_point(L, 1, &point)) draw::drawPoint(point);
  return 0;
}

int drawPoints(lua_State* L) {
  checkPrimitiveArguments(L, "tn", "drawPoints");
  const std::vector<Point> points = pointList(L, "drawPoints");
  if (!points.empty()) draw::drawPoints(points.data(), unsigned(points.size()));
  return 0;
}

// "drawLine" and "drawRect": two points.
template <void (*Draw)(const Point&, const Point&)>
int twoPoints(lua_State* L, const char* name) {
  // Draw is a template argument, so drawLine and drawRect share this body while each calls its own
  // primitive directly.
  checkPrimitiveArguments(L, "tt", name);
  Point origin, destination;
  if (luaval_to_point(L, 1, &origin) && luaval_to_point(L, 2, &destination)) {
    Draw(origin, destination);
  }
  return 0;
}
int drawLine(lua_State* L) { return twoPoints<draw::drawLine>(L, "drawLine"); }
int drawRect(lua_State* L) { return twoPoints<draw::drawRect>(L, "drawRect"); }

int drawSolidRect(lua_State* L) {
  checkPrimitiveArguments(L, "ttt", "drawSolidRect");
  Point origin, destination;
  kite::Color4F color;
  if (luaval_to_point(L, 1, &origin) && luaval_to_point(L, 2, &destination) &&
      luaval_to_color4f(L, 3, &color)) {
    draw::drawSolidRect(origin, destination, color);
  }
  return 0;
}

int drawPoly(lua_State* L) {
  // Errors from this call name 'ccDrawPoly', not the registered name drawPoly.
  checkPrimitiveArguments(L, "tnb", "ccDrawPoly");
  const std::vector<Point> points = pointList(L, "ccDrawPoly");
  if (!points.empty()) {
    // Argument 3 is true only for a value other than nil and false; nil, which the 'b' test
    // admits, gives an open outline.
    draw::drawPoly(points.data(), unsigned(points.size()), lua_toboolean(L, 3) != 0);
  }
  return 0;
}

int drawSolidPoly(lua_State* L) {
  checkPrimitiveArguments(L, "tnt", "drawSolidPoly");
  const std::vector<Point> points = pointList(L, "drawSolidPoly");
  kite::Color4F color;
  // Both conditions must hold: an empty list or a colour table that fails conversion draws
  // nothing.
  if (!points.empty() && luaval_to_color4f(L, 3, &color)) {
    draw::drawSolidPoly(points.data(), unsigned(points.size()), color);
  }
  return 0;
}

int drawCircle(lua_State* L) {
  // Arguments 6 and 7 may be left off; floatAt then passes 1 for each.
  checkPrimitiveArguments(L, "tnnnboo", "drawCircle");
  Point center;
  if (luaval_to_point(L, 1, &center)) {
    draw::drawCircle(center, floatAt(L, 2), floatAt(L, 3), segmentsAt(L, 4),
                     lua_toboolean(L, 5) != 0, floatAt(L, 6, 1), floatAt(L, 7, 1));
  }
  return 0;
}

int drawSolidCircle(lua_State* L) {
  checkPrimitiveArguments(L, "tnnnoo", "drawSolidCircle");
  Point center;
  if (luaval_to_point(L, 1, &center)) {
    // As in drawCircle, arguments 5 and 6 default to 1 when absent or nil.
    draw::drawSolidCircle(center, floatAt(L, 2), floatAt(L, 3), segmentsAt(L, 4), floatAt(L, 5, 1),
                          floatAt(L, 6, 1));
  }
  return 0;
}

int drawQuadBezier(lua_State* L) {
  checkPrimitiveArguments(L, "tttn", "drawQuadBezier");
  Point origin, control, destination;
  if (luaval_to_point(L, 1, &origin) && luaval_to_point(L, 2, &control) &&
      luaval_to_point(L, 3, &destination)) {
    // The segment count is clamped by segmentsAt, so a negative count reaches the primitive as 0.
    draw::drawQuadBezier(origin, control, destination, segmentsAt(L, 4));
  }
  return 0;
}

int drawCubicBezier(lua_State* L) {
  checkPrimitiveArguments(L, "ttttn", "drawCubicBezier");
  Point origin, control1, control2, destination;
  if (luaval_to_point(L, 1, &origin) && luaval_to_point(L, 2, &control1) &&
      luaval_to_point(L, 3, &control2) && luaval_to_point(L, 4, &destination)) {
    draw::drawCubicBezier(origin, control1, control2, destination, segmentsAt(L, 5));
  }
  return 0;
}

// The control points of argument 1 as a point array; null when they do not convert or there
// are none (an empty spline draws nothing).
kite::PointArray* controlPoints(lua_State* L) {
  Point* points = nullptr;
  int count = 0;
  // A failed conversion or an empty list returns before any PointArray is created.
  if (!luaval_to_array_of_point(L, 1, &points, &count) || count == 0) return nullptr;
  kite::PointArray* array = kite::PointArray::create(count);
  if (array) {
    for (int i = 0; i < count; ++i) array->addControlPoint(points[i]);
  }
  // The converted buffer is released here whether or not create succeeded, after each point has
  // been copied into the array.
  std::free(points);
  return array;
}

int drawCatmullRom(lua_State* L) {
  checkPrimitiveArguments(L, "tn", "drawCatmullRom");
  if (kite::PointArray* array = controlPoints(L)) draw::drawCatmullRom(array, segmentsAt(L, 2));
  return 0;
}

int drawCardinalSpline(lua_State* L) {
  checkPrimitiveArguments(L, "tnn", "drawCardinalSpline");
  if (kite::PointArray* array = controlPoints(L)) {
    // Argument 2 is passed as a float and argument 3 as a clamped segment count.
    draw::drawCardinalSpline(array, floatAt(L, 2), segmentsAt(L, 3));
  }
  return 0;
}

int drawColor4B(lua_State* L) {
  checkPrimitiveArguments(L, "nnnn", "drawColor4B");
  // Truncates toward zero and keeps the low eight bits: 300 becomes 44, 256 becomes 0 and -1
  // becomes 255.
  auto byteAt = [L](int lo) { return GLubyte(static_cast<long long>(lua_tonumber(L, lo)) & 0xFF); };
  draw::drawColor4B(byteAt(1), byteAt(2), byteAt(3), byteAt(4));
  return 0;
}

int drawColor4F(lua_State* L) {
  checkPrimitiveArguments(L, "nnnn", "drawColor4F");
  draw::drawColor4F(floatAt(L, 1), floatAt(L, 2), floatAt(L, 3), floatAt(L, 4));
  return 0;
}

int setPointSize(lua_State* L) {
  checkPrimitiveArguments(L, "n", "setPointSize");
  draw::setPointSize(floatAt(L, 1));
  return 0;
}

}  // namespace

void registerDrawPrimitives(lua_State* L) {
  const luaL_Reg functions[] = {
      {"drawPoint", kite::luaCFunction<drawPoint>},
      {"drawPoints", kite::luaCFunction<drawPoints>},
      {"drawLine", kite::luaCFunction<drawLine>},
      {"drawRect", kite::luaCFunction<drawRect>},
      {"drawSolidRect", kite::luaCFunction<drawSolidRect>},
      {"drawPoly", kite::luaCFunction<drawPoly>},
      {"drawSolidPoly", kite::luaCFunction<drawSolidPoly>},
      {"drawCircle", kite::luaCFunction<drawCircle>},
      {"drawSolidCircle", kite::luaCFunction<drawSolidCircle>},
      {"drawQuadBezier", kite::luaCFunction<drawQuadBezier>},
      {"drawCubicBezier", kite::luaCFunction<drawCubicBezier>},
      {"drawCatmullRom", kite::luaCFunction<drawCatmullRom>},
      {"drawCardinalSpline", kite::luaCFunction<drawCardinalSpline>},
      {"drawColor4B", kite::luaCFunction<drawColor4B>},
      {"drawColor4F", kite::luaCFunction<drawColor4F>},
      {"setPointSize", kite::luaCFunction<setPointSize>},
  };
  // tolua_function adds each entry to the module the caller currently has open in tolua++, so this
  // must run inside that module's registration.
  for (const luaL_Reg& function : functions) tolua_function(L, function.name, function.func);
}
