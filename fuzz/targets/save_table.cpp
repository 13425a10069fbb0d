// Saving a script's table (cc.FileUtils:writeToFile): the input builds tables in a Lua state
// (keys and strings of any bytes but the zero byte, numbers of every size, booleans, nested
// lists and maps, holes, functions, user data, tables held at several places and tables that
// hold themselves), which go through the save conversion and the file layer as the binding
// sends them. A table saved reads back with every entry at its place and with its value, a
// number as text that Lua's tonumber turns into the same number; a table refused leaves the
// file written before byte for byte; one refused for its size would be larger than the budget.
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

#include "kite/base/Value.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/linux/PropertyList.h"
#include "kite/scripting/lua/LuaSaveConversion.h"
#include "kite/scripting/lua/tolua_fix.h"
#include "support/FuzzSupport.h"

namespace {

// Small enough that a graph of shared tables reaches it at once.
constexpr std::size_t kBudget = 64 * 1024;
constexpr int kMaxTables = 12;

int doNothing(lua_State*) { return 0; }

double numberFrom(fuzz::InputReader& input) {
  switch (input.byte() % 6) {
    case 0: {
      double number = 0;
      const std::string_view bytes = input.take(sizeof number);
      std::memcpy(&number, bytes.data(), bytes.size());
      return number;
    }
    case 1:
      return double(int8_t(input.byte()));
    case 2:
      return 9007199254740992.0 - double(input.byte());
    case 3:
      return double(input.u32()) / double(input.byte() | 1);
    case 4:
      return std::ldexp(double(input.u32()) + 0.5, int(int8_t(input.byte())) * 8);
    default:
      return double(input.u16()) * 1e-5;
  }
}

// Pushes a value of the kind the input picks. The tables made so far are at 1..tables.
void pushValue(lua_State* L, fuzz::InputReader& input, int tables) {
  switch (input.byte() % 8) {
    case 0:
    case 1: {
      std::string text(input.piece(24));
      for (char& c : text) c = c == '\0' ? '\1' : c;
      lua_pushlstring(L, text.data(), text.size());
      break;
    }
    case 2:
    case 3:
      lua_pushnumber(L, numberFrom(input));
      break;
    case 4:
      lua_pushboolean(L, input.byte() & 1);
      break;
    case 5:
      lua_pushvalue(L, 1 + input.byte() % tables);
      break;
    case 6:
      lua_pushcfunction(L, doNothing);
      break;
    default:
      lua_newuserdata(L, 1);
      break;
  }
}

void buildTables(lua_State* L, fuzz::InputReader& input) {
  lua_newtable(L);
  int tables = 1;
  while (!input.empty()) {
    const uint8_t op = input.byte();
    if (op % 4 == 0 && tables < kMaxTables) {
      lua_newtable(L);
      ++tables;
      continue;
    }
    const int table = 1 + input.byte() % tables;
    if (op % 4 == 1) {
      // The next entry of a list, or one past it: a hole.
      const int place = int(lua_objlen(L, table)) + 1 + (input.byte() % 8 == 0);
      pushValue(L, input, tables);
      lua_rawseti(L, table, place);
      continue;
    }
    pushValue(L, input, tables);
    if (lua_isnumber(L, -1) && std::isnan(lua_tonumber(L, -1))) {
      lua_pop(L, 1);
      continue;
    }
    pushValue(L, input, tables);
    lua_rawset(L, table);
  }
}

bool sameNumber(lua_State* L, double number, const kite::Value& read) {
  if (read.getType() != kite::Value::Type::STRING) return false;
  const std::string& text = read.asString();
  lua_pushlstring(L, text.data(), text.size());
  const bool isNumber = lua_isnumber(L, -1);
  const double back = lua_tonumber(L, -1);
  lua_pop(L, 1);
  return isNumber && (back == number || (std::isnan(back) && std::isnan(number)));
}

bool isSaved(int type) {
  return type == LUA_TSTRING || type == LUA_TNUMBER || type == LUA_TBOOLEAN || type == LUA_TTABLE;
}

bool sameAs(lua_State* L, int lo, const kite::Value& read, bool isRoot);

// The map entry read back for the key at `key`: a number key comes back as its saved text, which
// tonumber turns into the key again (another key may read as the same number: "1." beside 1).
const kite::Value* entryFor(lua_State* L, int key, const kite::ValueMap& map) {
  std::string text;
  if (lua_type(L, key) == LUA_TSTRING) {
    std::size_t length = 0;
    const char* bytes = lua_tolstring(L, key, &length);
    text.assign(bytes, length);
  } else {
    text = luaval_saved_number_text(L, key);
    if (!sameNumber(L, lua_tonumber(L, key), kite::Value(text))) return nullptr;
  }
  auto found = map.find(text);
  return found == map.end() ? nullptr : &found->second;
}

bool sameTable(lua_State* L, int lo, const kite::Value& read, bool isRoot) {
  lua_rawgeti(L, lo, 1);
  const bool isList = !isRoot && !lua_isnil(L, -1);
  lua_pop(L, 1);
  if (isList) {
    if (read.getType() != kite::Value::Type::VECTOR) return false;
    const kite::ValueVector& list = read.asValueVector();
    std::size_t count = 0;
    lua_pushnil(L);
    while (lua_next(L, lo) != 0) {
      ++count;
      lua_pop(L, 1);
    }
    if (count != list.size()) return false;
    for (std::size_t place = 1; place <= count; ++place) {
      lua_rawgeti(L, lo, int(place));
      const bool same = sameAs(L, lua_gettop(L), list[place - 1], false);
      lua_pop(L, 1);
      if (!same) return false;
    }
    return true;
  }
  if (read.getType() != kite::Value::Type::MAP) return false;
  const kite::ValueMap& map = read.asValueMap();
  std::size_t count = 0;
  lua_pushnil(L);
  while (lua_next(L, lo) != 0) {
    const int value = lua_gettop(L);
    if (isSaved(lua_type(L, value))) {
      ++count;
      const kite::Value* entry = entryFor(L, value - 1, map);
      if (!entry || !sameAs(L, value, *entry, false)) {
        lua_pop(L, 2);
        return false;
      }
    }
    lua_pop(L, 1);
  }
  return count == map.size();
}

bool sameAs(lua_State* L, int lo, const kite::Value& read, bool isRoot) {
  switch (lua_type(L, lo)) {
    case LUA_TSTRING: {
      std::size_t length = 0;
      const char* text = lua_tolstring(L, lo, &length);
      return read.getType() == kite::Value::Type::STRING &&
             read.asString() == std::string(text, length);
    }
    case LUA_TNUMBER:
      return sameNumber(L, lua_tonumber(L, lo), read);
    case LUA_TBOOLEAN:
      return read.getType() == kite::Value::Type::BOOLEAN &&
             read.asBool() == bool(lua_toboolean(L, lo));
    case LUA_TTABLE:
      return sameTable(L, lo, read, isRoot);
    default:
      return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::initEngine();
  fuzz::AllocationBudget budget(size, 16 * 1024 * 1024);
  fuzz::InputReader input(data, size);
  lua_State* L = luaL_newstate();
  if (!L) return 0;
  lua_checkstack(L, kMaxTables + 8);
  buildTables(L, input);

  kite::FileUtils* files = kite::FileUtils::getInstance();
  const std::string target = files->getWritablePath() + "save.plist";
  const std::string kept = "<plist><dict><key>kept</key><true/></dict></plist>";
  std::ofstream(target, std::ios::binary | std::ios::trunc) << kept;

  kite::ValueMap map;
  std::string refusal;
  const bool converted = luaval_to_saved_valuemap(L, 1, &map, &refusal, kBudget);
  FUZZ_CHECK(converted == refusal.empty());
  if (refusal.find("bytes a save may take") != std::string::npos) {
    // Refused for its size: the document, where a larger budget lets it be built, is larger.
    kite::ValueMap whole;
    std::string again;
    if (luaval_to_saved_valuemap(L, 1, &whole, &again, 64 * kBudget)) {
      FUZZ_CHECK(kite::writePropertyList(kite::Value(whole)).size() > kBudget);
    }
  }
  if (converted && files->writeToFile(map, target)) {
    FUZZ_CHECK(sameAs(L, 1, kite::Value(files->getValueMapFromFile(target)), true));
  } else {
    FUZZ_CHECK(fuzz::readFile(target) == kept);
  }
  lua_close(L);
  return 0;
}
