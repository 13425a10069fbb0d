// List views of 100, 1,000 and 10,000 image items: the cost per item of a refresh (item
// parameters, container size and the placement it brings), and the CPU cost of a frame
// (update, visit, draw) while an auto-scroll runs, as a ratio to the same list standing
// still. A one-pixel scissor keeps the software rasteriser's fill time out. Everything
// runs inside one headless GL context, as the items' texture needs one.
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "BenchGL.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/base/Director.h"
#include "kite/math/GLMatrix.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/linux/HeadlessGLContext.h"
#include "kite/renderer/GLStateCache.h"
#include "kite/renderer/Renderer.h"
#include "kite/renderer/ShaderCache.h"
#include "kite/ui/ImageView.h"
#include "kite/ui/ListView.h"

namespace {

constexpr int kScrollWindow = 256;
constexpr float kScrollFrame = 1.0f / 60;

// A 200 × 240 list of `count` 32 × 32 images with a margin of 4, refreshed and placed;
// returned retained.
kite::ui::ListView* buildList(int count) {
  kite::AutoreleasePool pool("bench list");
  kite::ui::ListView* list = kite::ui::ListView::create();
  list->retain();
  list->setSize(kite::Size(200, 240));
  list->setItemsMargin(4);
  for (int i = 0; i < count; ++i) list->pushBackCustomItem(kite::ui::ImageView::create("bunny.png"));
  list->refreshView();
  list->getInnerContainer()->doLayout();
  return list;
}

void refreshAndPlace(kite::ui::ListView* list) {
  list->refreshView();
  list->getInnerContainer()->requestDoLayout();
  list->getInnerContainer()->doLayout();
}

double secondsPerRefresh(kite::ui::ListView* list) {
  double best = 1e9;
  const int rounds = list->getItems().size() >= 10000 ? 5 : 50;
  for (int round = 0; round < 5; ++round) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) refreshAndPlace(list);
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    best = std::min(best, spent.count() / rounds);
  }
  return best;
}

void drawListFrame(kite::ui::ListView* list, kite::Renderer* renderer) {
  kmMat4 parent;
  kmMat4Identity(&parent);
  list->update(kScrollFrame);
  glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  list->visit(renderer, parent, false);
  renderer->render();
  glFinish();
}

// Seconds per frame, the best of a few rounds; with `scrolling` a constant-speed scroll
// toward the far end runs all the time.
double secondsPerFrame(kite::ui::ListView* list, kite::Renderer* renderer, bool scrolling) {
  const int frames = list->getItems().size() >= 10000 ? 20 : 100;
  double best = 1e9;
  for (int round = 0; round < 5; ++round) {
    list->jumpToTop();
    if (scrolling) list->scrollToBottom(1000.0f, false);
    drawListFrame(list, renderer);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) drawListFrame(list, renderer);
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    best = std::min(best, spent.count() / frames);
  }
  return best;
}

void printScrollFigures() {
  BenchGL gl(kScrollWindow);
  if (!gl.ok()) {
    std::printf("scroll: %s\n", gl.error().c_str());
    return;
  }
  for (int count : {100, 1000, 10000}) {
    kite::ui::ListView* list = buildList(count);
    const double refresh = secondsPerRefresh(list);
    double still = 0;
    double scrolling = 0;
    {
      kite::Renderer renderer;
      renderer.initGLView();
      glEnable(GL_SCISSOR_TEST);
      glScissor(0, 0, 1, 1);
      still = secondsPerFrame(list, &renderer, false);
      scrolling = secondsPerFrame(list, &renderer, true);
      glDisable(GL_SCISSOR_TEST);
    }
    std::printf(
        "list of %d: refresh %.1f ns per item; frame %.1f us still, %.1f us scrolling, "
        "ratio %.2f\n",
        count, refresh * 1e9 / count, still * 1e6, scrolling * 1e6, scrolling / still);
    list->release();
  }
}

}  // namespace

int main(int argc, char** argv) {
  kite::Director::getInstance();  // nodes take their services from it
  kite::FileUtils::getInstance()->setSearchPaths({std::string(TAVRIN_SOURCE_DIR) + "/bench/"});
  benchmark::Initialize(&argc, argv);
  printScrollFigures();
  benchmark::Shutdown();
  return 0;
}
