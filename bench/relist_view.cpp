// The recycling list view scrolling one row per frame through Lua-fed items: the CPU cost of
// a frame (visible-range update, pooling, Lua data-source calls, visit and render) for 1,000,
// 10,000 and 100,000 items, printed as a ratio to the extension table view with a Lua data
// source over the same rows; then the time of one colour-filter change of a sprite. Aim: at
// most 1.3× the table view, flat in the item count. A one-pixel scissor keeps the software
// rasteriser's fill time out.
#include <GLES2/gl2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "BenchGL.h"
#include "LuaTableView.h"
#include "extensions/scripting/LuaExtensionModules.h"
#include "extensions/scroll/TableView.h"
#include "game/scripting/LuaGameCore.h"
#include "game/widgets/ColorSprite.h"
#include "game/widgets/ReListView.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/base/Director.h"
#include "kite/base/ScriptSupport.h"
#include "kite/renderer/Renderer.h"
#include "kite/renderer/Texture2D.h"
#include "kite/scripting/lua/LuaEngine.h"
#include "kite/scripting/lua/LuaStack.h"
#include "kite/scripting/lua/tolua_fix.h"

namespace {

constexpr int kWindow = 256;
constexpr float kRow = 44;
constexpr float kViewHeight = 200;

// The rows scrolled through: from the top, one row further every frame.
int rowForFrame(int rows, int frame) { return frame % std::max(rows - 6, 1); }

template <class T>
T* globalObject(lua_State* L, const char* name) {
  lua_getglobal(L, name);
  auto* object = static_cast<T*>(tolua_tousertype(L, -1, nullptr));
  lua_pop(L, 1);
  return object;
}

double tableViewSeconds(int rows) {
  kite::extension::TableView* table = newLuaTableView(installedLuaState(), rows);
  if (!table) return -1;
  const double seconds = bestSecondsPerFrame([&](int frame) {
    table->setContentOffset(
        kite::Point(0, table->minContainerOffset().y + float(rowForFrame(rows, frame)) * kRow));
    return static_cast<kite::Node*>(table);
  });
  table->release();
  return seconds;
}

double listViewSeconds(int rows) {
  lua_State* L = installedLuaState();
  const std::string code = "local rows = " + std::to_string(rows) + "\n" + R"(
    benchList = ReListView:create()
    benchList:registerScriptHandler(3, function(v, i) return 200, 44 end)
    benchList:registerScriptHandler(1, function(v, i)
      local item = v:dequeueItem()
      if not item then
        item = ReListItem:create()
        item:addChild(cc.LayerColor:create({r = 200, g = 120, b = 40, a = 255}, 200, 42))
      end
      return item
    end)
    benchList:registerScriptHandler(2, function(v) return rows end)
  )";
  if (luaL_dostring(L, code.c_str()) != 0) {
    std::printf("list view: %s\n", lua_tostring(L, -1));
    lua_settop(L, 0);
    return -1;
  }
  auto* list = globalObject<ReListView>(L, "benchList");
  list->retain();
  list->setSize(kite::Size(200, kViewHeight));
  list->reloadData();
  const float top = list->getInnerContainer()->getPositionY();
  const double seconds = bestSecondsPerFrame([&](int frame) {
    list->jumpToContainerPosition(kite::Point(0, top + float(rowForFrame(rows, frame)) * kRow));
    return static_cast<kite::Node*>(list);
  });
  list->release();
  return seconds;
}

double setSpriteColorSeconds() {
  const uint8_t texels[] = {255, 255, 255, 255, 255, 0, 0, 255, 128, 128, 128, 255, 0, 0, 0, 0};
  auto* texture = new kite::Texture2D();
  texture->initWithData(texels, sizeof texels, kite::Texture2D::PixelFormat::RGBA8888, 2, 2,
                        kite::Size(2, 2));
  auto* sprite = new ColorSprite();
  sprite->initWithTexture(texture, kite::Rect(0, 0, 2, 2));
  double best = 1e9;
  for (int round = 0; round < 5; ++round) {
    constexpr int kChanges = 100;
    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < kChanges; ++n) sprite->setSpriteColor(1 + n % 7);
    glFinish();
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    best = std::min(best, spent.count() / kChanges);
  }
  sprite->release();
  texture->release();
  return best;
}

}  // namespace

int main() {
  kite::Director::getInstance();  // nodes take their services from it
  installExtensionLuaModules();
  BenchGL gl(kWindow);
  if (!gl.ok()) {
    std::printf("relist view: %s\n", gl.error().c_str());
    return 0;
  }
  register_all_TavrinCoreLua(installedLuaState());
  for (int rows : {1000, 10000, 100000}) {
    const double table = tableViewSeconds(rows);
    const double list = listViewSeconds(rows);
    std::printf("%d Lua-fed rows: list view %.1f us per frame, table view %.1f us, ratio %.2f\n",
                rows, list * 1e6, table * 1e6, list / table);
  }
  std::printf("one setSpriteColor: %.1f us\n", setSpriteColorSeconds() * 1e6);
  kite::ScriptEngineManager::getInstance()->removeScriptEngine();
  return 0;
}
