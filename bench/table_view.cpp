// Table views scrolling one row per frame: the CPU cost of a frame (scroll pass, recycling,
// data-source calls, visit and render) through tables of 1,000 and 100,000 rows with a
// native and a Lua data source, printed as a ratio to a plain node holding the same visible
// cells. Aim: flat in the row count, Lua within 3× native. A one-pixel scissor keeps the
// software rasteriser's fill time out.
#include <GLES2/gl2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "BenchGL.h"
#include "LuaTableView.h"
#include "extensions/scripting/LuaExtensionModules.h"
#include "extensions/scroll/TableView.h"
#include "kite/2d/LayerColor.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/base/Director.h"
#include "kite/base/ScriptSupport.h"
#include "kite/math/GLMatrix.h"
#include "kite/platform/linux/HeadlessGLContext.h"
#include "kite/renderer/GLStateCache.h"
#include "kite/renderer/Renderer.h"
#include "kite/renderer/ShaderCache.h"
#include "kite/scripting/lua/LuaEngine.h"
#include "kite/scripting/lua/LuaStack.h"
#include "kite/scripting/lua/tolua_fix.h"

namespace {

using kite::Size;
using kite::extension::TableView;
using kite::extension::TableViewCell;

constexpr int kWindow = 256;
constexpr float kRow = 44;
constexpr float kViewHeight = 200;

TableViewCell* newRowCell() {
  TableViewCell* cell = TableViewCell::create();
  cell->addChild(kite::LayerColor::create(kite::Color4B(200, 120, 40, 255), 200, kRow - 2));
  return cell;
}

class NativeRows : public kite::extension::TableViewDataSource {
 public:
  explicit NativeRows(ssize_t count) : _count(count) {}
  Size tableCellSizeForIndex(TableView*, ssize_t) override { return Size(200, kRow); }
  TableViewCell* tableCellAtIndex(TableView* table, ssize_t) override {
    TableViewCell* cell = table->dequeueCell();
    return cell ? cell : newRowCell();
  }
  ssize_t numberOfCellsInTableView(TableView*) override { return _count; }

 private:
  ssize_t _count;
};

// One row further down every frame, from the top back to the top at the end.
float offsetForFrame(TableView* table, ssize_t rows, int frame) {
  const ssize_t span = std::max<ssize_t>(rows - 6, 1);
  return table->minContainerOffset().y + float(frame % span) * kRow;
}

double tableSeconds(TableView* table, ssize_t rows) {
  return bestSecondsPerFrame([&](int frame) {
    table->setContentOffset(kite::Point(0, offsetForFrame(table, rows, frame)));
    return static_cast<kite::Node*>(table);
  });
}

// The same visible cells under a plain node, moved a row each frame.
double plainSeconds() {
  kite::Node* root = kite::Node::create();
  root->retain();
  for (int i = 0; i < 6; ++i) root->addChild(newRowCell());
  const double seconds = bestSecondsPerFrame([&](int frame) {
    int i = 0;
    for (kite::Node* cell : root->getChildren()) {
      cell->setPosition(0, float((i++ + frame) % 6) * kRow - 22);
    }
    return root;
  });
  root->release();
  return seconds;
}

double nativeSeconds(ssize_t rows) {
  NativeRows source(rows);
  TableView* table = TableView::create(&source, Size(200, kViewHeight));
  table->retain();
  table->reloadData();
  const double seconds = tableSeconds(table, rows);
  table->release();
  return seconds;
}

double luaSeconds(ssize_t rows) {
  double seconds = -1;
  if (TableView* table = newLuaTableView(installedLuaState(), rows)) {
    seconds = tableSeconds(table, rows);
    table->release();
  }
  kite::ScriptEngineManager::getInstance()->removeScriptEngine();
  return seconds;
}

}  // namespace

int main() {
  kite::Director::getInstance();  // nodes take their services from it
  installExtensionLuaModules();
  BenchGL gl(kWindow);
  if (!gl.ok()) {
    std::printf("table view: %s\n", gl.error().c_str());
    return 0;
  }
  const double plain = plainSeconds();
  std::printf("plain node with 6 cells: %.1f us per frame\n", plain * 1e6);
  for (ssize_t rows : {ssize_t(1000), ssize_t(100000)}) {
    const double native = nativeSeconds(rows);
    std::printf("table of %zd rows, native source: %.1f us per frame, ratio %.2f\n", rows,
                native * 1e6, native / plain);
    const double lua = luaSeconds(rows);
    std::printf("table of %zd rows, Lua source:    %.1f us per frame, ratio %.2f (%.2f x native)\n",
                rows, lua * 1e6, lua / plain, lua / native);
  }
  return 0;
}
