// Hand-written "cc" extras: blend functions from two numbers, polygons from a Lua array,
// shader programs made from files and their float uniforms, texture parameters, the user
// defaults store, a text file's contents, a property list written from a whole table, and the
// properties of a tile GID.
#include <cmath>
#include <string>
#include <vector>

#include "kite/2d/DrawNode.h"
#include "kite/2d/LayerColor.h"
#include "kite/2d/MotionStreak.h"
#include "kite/2d/Sprite.h"
#include "kite/2d/particles/ParticleBatchNode.h"
#include "kite/2d/particles/ParticleSystem.h"
#include "kite/2d/tilemaps/TMXTiledMap.h"
#include "kite/base/LegacyString.h"
#include "kite/base/Log.h"
#include "kite/base/UserDefault.h"
#include "kite/platform/FileUtils.h"
#include "kite/renderer/GLProgram.h"
#include "kite/renderer/Texture2D.h"
#include "kite/scripting/lua/LuaBindingSupport.h"
#include "kite/scripting/lua/LuaSaveConversion.h"
#include "kite/scripting/lua/manual/LuaManual.h"

namespace {

//: cc.DrawNode obj:setBlendFunc(integer source, integer destination) -> nothing
//: cc.Sprite obj:setBlendFunc(integer source, integer destination) -> nothing
//: cc.LayerColor obj:setBlendFunc(integer source, integer destination) -> nothing
//: cc.ParticleSystem obj:setBlendFunc(integer source, integer destination) -> nothing
//: cc.ParticleBatchNode obj:setBlendFunc(integer source, integer destination) -> nothing
//: cc.MotionStreak obj:setBlendFunc(integer source, integer destination) -> nothing

constexpr char kExtrasDrawNode[] = "cc.DrawNode";
constexpr char kExtrasSprite[] = "cc.Sprite";
constexpr char kExtrasLayerColor[] = "cc.LayerColor";
constexpr char kExtrasParticleSystem[] = "cc.ParticleSystem";
constexpr char kExtrasMotionStreak[] = "cc.MotionStreak";
constexpr char kExtrasParticleBatchNode[] = "cc.ParticleBatchNode";

//: cc.DrawNode obj:drawPolygon({point...}, integer count, color4f fill, number borderWidth,
//: color4f border) -> nothing
// drawPolygon (points, count, fill colour, border width, border colour). The count is
// truncated and never read past: any entry up to it that is not a point, or a colour that
// does not convert, draws nothing.
int drawNodeDrawPolygon(lua_State* L) {
  kite::DrawNode* self = nullptr;
  if (!kite::lua::toSelf(L, kExtrasDrawNode, "drawPolygon", &self)) return 0;
  if (lua_gettop(L) != 6 || !lua_istable(L, 2)) return 0;
  const double wanted = lua_isnumber(L, 3) ? std::trunc(lua_tonumber(L, 3)) : 0;
  if (!(wanted >= 1)) return 0;
  // A count beyond the table's entries cannot be met; refuse it before reserving room.
  const size_t length = lua_objlen(L, 2);
  if (wanted > double(length)) return 0;
  const auto count = static_cast<size_t>(wanted);
  std::vector<kite::Point> points(count);
  for (size_t i = 0; i < count; ++i) {
    lua_rawgeti(L, 2, int(i + 1));
    const bool converted = lua_istable(L, -1) && luaval_to_point(L, lua_gettop(L), &points[i]);
    lua_pop(L, 1);
    if (!converted) return 0;
  }
  kite::Color4F fill;
  kite::Color4F border;
  double borderWidth = 0;
  if (!luaval_to_color4f(L, 4, &fill) || !luaval_to_number(L, 5, &borderWidth) ||
      !luaval_to_color4f(L, 6, &border)) {
    return 0;
  }
  self->drawPolygon(points.data(), int(count), fill, float(borderWidth), border);
  return 0;
}

//: cc.GLProgram cc.GLProgram:create(string vertexFile, string fragmentFile) -> cc.GLProgram |
//: initialised, not linked
// cc.GLProgram:create (vertex file, fragment file): initialised, not linked.
int glProgramCreate(lua_State* L) {
  if (lua_gettop(L) != 3) return 0;
  std::string vertex;
  std::string fragment;
  if (!luaval_to_std_string(L, 2, &vertex) || !luaval_to_std_string(L, 3, &fragment)) return 0;
  auto* program = new kite::GLProgram();
  program->autorelease();
  program->initWithFilenames(vertex, fragment);
  kite::lua::pushObject(L, "cc.GLProgram", program);
  return 1;
}

//: cc.GLProgram obj:getProgram() -> integer
int glProgramGetProgram(lua_State* L) {
  kite::GLProgram* self = nullptr;
  if (!kite::lua::toSelf(L, "cc.GLProgram", "getProgram", &self)) return 0;
  if (lua_gettop(L) != 1) return 0;
  tolua_pushnumber(L, lua_Number(self->getProgram()));
  return 1;
}

//: cc.GLProgram obj:setUniformLocationF32(integer location, number [, number [, number [,
//: number]]]) -> nothing
// setUniformLocationF32 (location, 1 to 4 floats).
int glProgramSetUniformLocationF32(lua_State* L) {
  kite::GLProgram* self = nullptr;
  if (!kite::lua::toSelf(L, "cc.GLProgram", "setUniformLocationF32", &self)) return 0;
  const int top = lua_gettop(L);
  if (top < 3 || top > 6) return 0;
  int location = 0;
  if (!luaval_to_int32(L, 2, &location)) return 0;
  float values[4] = {0, 0, 0, 0};
  for (int i = 3; i <= top; ++i) {
    if (!kite::lua::toFloat(L, i, &values[i - 3])) return 0;
  }
  switch (top - 2) {
    case 1:
      self->setUniformLocationWith1f(location, values[0]);
      break;
    case 2:
      self->setUniformLocationWith2f(location, values[0], values[1]);
      break;
    case 3:
      self->setUniformLocationWith3f(location, values[0], values[1], values[2]);
      break;
    default:
      self->setUniformLocationWith4f(location, values[0], values[1], values[2], values[3]);
      break;
  }
  return 0;
}

//: cc.Texture2D obj:setTexParameters(integer minFilter, integer magFilter, integer wrapS,
//: integer wrapT) -> nothing
int texture2DSetTexParameters(lua_State* L) {
  kite::Texture2D* self = nullptr;
  if (!kite::lua::toSelf(L, "cc.Texture2D", "setTexParameters", &self)) return 0;
  if (lua_gettop(L) != 5) return 0;
  unsigned int values[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    if (!luaval_to_uint32(L, i + 2, &values[i])) return 0;
  }
  self->setTexParameters(values[0], values[1], values[2], values[3]);
  return 0;
}

//: cc.UserDefault cc.UserDefault:getInstance() -> cc.UserDefault
// cc.UserDefault:getInstance: the store as plain user data.
int userDefaultGetInstance(lua_State* L) {
  if (lua_gettop(L) != 1) return 0;
  kite::lua::pushObject(L, "cc.UserDefault", kite::UserDefault::getInstance());
  return 1;
}

//: cc.FileUtils obj:getStringFromFile(string name) -> string | "" for a file not read. A
//: relative name is looked up in the search paths, not in the writable folder: a file written
//: there reads back by `getWritablePath() .. name`
// getStringFromFile (name): the text through the file layers; "" for a file not read.
int fileUtilsGetStringFromFile(lua_State* L) {
  kite::FileUtils* self = nullptr;
  if (!kite::lua::toSelf(L, "cc.FileUtils", "getStringFromFile", &self)) return 0;
  if (lua_gettop(L) != 2) return 0;
  std::string name;
  if (!luaval_to_std_string(L, 2, &name)) return 0;
  kite::__String* text = kite::__String::createWithContentsOfFile(self->fullPathForFilename(name));
  const std::string contents = text ? text->getCString() : "";
  lua_pushlstring(L, contents.data(), contents.size());
  return 1;
}

//: cc.FileUtils obj:writeToFile(table map, string path) -> boolean | true once the file is
//: written whole, and only for a table that reads back as it is: getValueMapFromFile then gives
//: back every entry at its place, with its value. A relative path is taken inside the writable
//: folder, so the file reads back by `getWritablePath() .. path`. A number, as a value or a key,
//: is written as text that `tonumber` turns back into the same number, with `.` as its decimal
//: point whatever the locale (`os.setlocale`); a function or user data in a map is left out.
//: false, with one log line naming the rule and the key path where it broke (`inventory.3`, a
//: key's control characters as Lua escapes and a key past 64 bytes cut) and the file left as
//: it was, for: a list (a table whose entry `[1]` is set) with a hole or with another key
//: (`name`, `[0]`, `[2.5]`), or holding a function or user data; a LuaJIT 64-bit integer
//: (`9007199254740993LL`) or other FFI value; a key that is neither a string nor a number, or two
//: keys written as the same text (`[2]` and `"2"`); a key or string holding a zero byte; tables
//: nested deeper than 64 levels or a table holding itself; a file that would pass 16 MiB
//: (16,777,216 bytes), a table held at several places being written at each; more than
//: 4,194,304 entries looked at, left-out ones included, at each place their table is held; a
//: path outside the writable folder; or a write that fails. Raw fields are read (`__index` and
//: `__pairs` are not followed). Every other character (tab, line ends, other control
//: characters, U+FFFE, U+FFFF) is written and reads back in this client; other XML readers may
//: refuse a file holding control characters
// writeToFile (map, path): a table is written whole or not at all.
int fileUtilsWriteToFile(lua_State* L) {
  kite::FileUtils* self = nullptr;
  if (!kite::lua::toSelf(L, "cc.FileUtils", "writeToFile", &self)) return 0;
  if (lua_gettop(L) != 3) return 0;
  std::string path;
  if (!lua_istable(L, 2) || !luaval_to_std_string(L, 3, &path)) return 0;
  kite::ValueMap map;
  std::string refusal;
  if (!luaval_to_saved_valuemap(L, 2, &map, &refusal)) {
    kite::log("cannot write property list %s: %s", kite::loggedText(path).c_str(), refusal.c_str());
    tolua_pushboolean(L, 0);
    return 1;
  }
  tolua_pushboolean(L, self->writeToFile(map, path) ? 1 : 0);
  return 1;
}

//: cc.TMXTiledMap obj:getPropertiesForGID(integer gid) -> value
int tmxTiledMapGetPropertiesForGID(lua_State* L) {
  kite::TMXTiledMap* self = nullptr;
  if (!kite::lua::toSelf(L, "cc.TMXTiledMap", "getPropertiesForGID", &self)) return 0;
  if (lua_gettop(L) != 2) return 0;
  int gid = 0;
  if (!luaval_to_int32(L, 2, &gid)) return 0;
  ccvalue_to_luaval(L, self->getPropertiesForGID(gid));
  return 1;
}

}  // namespace

void registerExtrasManual(lua_State* L) {
  using kite::luaCFunction;
  static const kite::lua::Method drawNode[] = {
      {"drawPolygon", luaCFunction<drawNodeDrawPolygon>},
      {"setBlendFunc", luaCFunction<kite::lua::setBlendFunc<kite::DrawNode, kExtrasDrawNode>>},
  };
  static const kite::lua::Method sprite[] = {
      {"setBlendFunc", luaCFunction<kite::lua::setBlendFunc<kite::Sprite, kExtrasSprite>>},
  };
  static const kite::lua::Method layerColor[] = {
      {"setBlendFunc", luaCFunction<kite::lua::setBlendFunc<kite::LayerColor, kExtrasLayerColor>>},
  };
  static const kite::lua::Method particleSystem[] = {
      {"setBlendFunc",
       luaCFunction<kite::lua::setBlendFunc<kite::ParticleSystem, kExtrasParticleSystem>>},
  };
  static const kite::lua::Method fileUtils[] = {
      {"getStringFromFile", luaCFunction<fileUtilsGetStringFromFile>},
      {"writeToFile", luaCFunction<fileUtilsWriteToFile>},
  };
  static const kite::lua::Method userDefault[] = {
      {"getInstance", luaCFunction<userDefaultGetInstance>},
  };
  static const kite::lua::Method glProgram[] = {
      {"create", luaCFunction<glProgramCreate>},
      {"getProgram", luaCFunction<glProgramGetProgram>},
      {"setUniformLocationF32", luaCFunction<glProgramSetUniformLocationF32>},
  };
  static const kite::lua::Method texture[] = {
      {"setTexParameters", luaCFunction<texture2DSetTexParameters>},
  };
  kite::lua::addMethods(L, "cc.DrawNode", drawNode);
  kite::lua::addMethods(L, "cc.Sprite", sprite);
  kite::lua::addMethods(L, "cc.LayerColor", layerColor);
  kite::lua::addMethods(L, "cc.ParticleSystem", particleSystem);
  kite::lua::addMethods(L, "cc.FileUtils", fileUtils);
  kite::lua::addMethods(L, "cc.UserDefault", userDefault);
  kite::lua::addMethods(L, "cc.GLProgram", glProgram);
  kite::lua::addMethods(L, "cc.Texture2D", texture);
}

// Registered after the listeners, as the other blend setters of the older nodes.
void registerExtrasBlendManual(lua_State* L) {
  using kite::luaCFunction;
  static const kite::lua::Method motionStreak[] = {
      {"setBlendFunc",
       luaCFunction<kite::lua::setBlendFunc<kite::MotionStreak, kExtrasMotionStreak>>},
  };
  static const kite::lua::Method particleBatch[] = {
      {"setBlendFunc",
       luaCFunction<kite::lua::setBlendFunc<kite::ParticleBatchNode, kExtrasParticleBatchNode>>},
  };
  static const kite::lua::Method tiledMap[] = {
      {"getPropertiesForGID", luaCFunction<tmxTiledMapGetPropertiesForGID>},
  };
  kite::lua::addMethods(L, "cc.MotionStreak", motionStreak);
  kite::lua::addMethods(L, "cc.ParticleBatchNode", particleBatch);
  kite::lua::addMethods(L, "cc.TMXTiledMap", tiledMap);
}
