// List views of 100, 1,000 and 10,000 image items: the cost per item of a refresh (item
// parameters, container size and the placement it brings), and the CPU cost of a frame
// (update, visit, draw) while an auto-scroll runs, as a ratio to the same list standing
// still. A one-pixel scissor keeps the software rasteriser's fill time out. Everything
// runs inside one headless GL context, as the items' texture needs one. Still and scrolling
// frames, and the refreshes of the three lists, are timed in alternate rounds, the best of
// each kept, so that a busy or throttled machine slows both sides of a ratio alike.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchGL.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/base/Director.h"
#include "kite/platform/FileUtils.h"
#include "kite/ui/ImageView.h"
#include "kite/ui/ListView.h"

namespace {

constexpr int kScrollWindow = 256;
constexpr float kScrollFrame = 1.0f / 60;
constexpr int kLargestList = 10000;

// A 200 × 240 list of `count` 32 × 32 images with a margin of 4, refreshed and placed;
// returned retained.
kite::ui::ListView* buildList(int count) {
  kite::AutoreleasePool pool("bench list");
  kite::ui::ListView* list = kite::ui::ListView::create();
  list->retain();
  list->setSize(kite::Size(200, 240));
  list->setItemsMargin(4);
  for (int i = 0; i < count; ++i)
    list->pushBackCustomItem(kite::ui::ImageView::create("bunny.png"));
  list->refreshView();
  list->getInnerContainer()->doLayout();
  return list;
}

void refreshAndPlace(kite::ui::ListView* list) {
  list->refreshView();
  list->getInnerContainer()->requestDoLayout();
  list->getInnerContainer()->doLayout();
}

// Seconds per refresh of each list, the best of rounds that refresh the lists in turn; the
// shorter lists are refreshed more often in a round, so that each takes about as long.
std::array<double, 3> secondsPerRefresh(const std::array<kite::ui::ListView*, 3>& lists) {
  std::array<int, 3> repeats{};
  for (size_t i = 0; i < lists.size(); ++i) {
    repeats[i] = std::max(1, kLargestList / int(lists[i]->getItems().size()));
  }
  auto refreshing = [&](size_t i) {
    return [list = lists[i], times = repeats[i]] {
      for (int n = 0; n < times; ++n) refreshAndPlace(list);
    };
  };
  std::array<double, 3> seconds =
      bestSecondsOfAlternateRounds(30, 4, refreshing(0), refreshing(1), refreshing(2));
  for (size_t i = 0; i < lists.size(); ++i) seconds[i] /= repeats[i];
  return seconds;
}

// Seconds per frame of the list standing still at its top and while a constant-speed scroll
// toward its far end runs, timed in alternate rounds.
std::array<double, 2> secondsPerFrame(kite::ui::ListView* list) {
  const int frames = list->getItems().size() >= kLargestList ? 20 : 100;
  auto still = [list](int) {
    // A timed scroll of no time stops a running one and jumps.
    if (list->isAutoScrolling()) list->scrollToTop(0, false);
    list->update(kScrollFrame);
    return static_cast<kite::Node*>(list);
  };
  auto scrolling = [list](int) {
    if (!list->isAutoScrolling()) {
      list->jumpToTop();
      list->scrollToBottom(1000.0f, false);
    }
    list->update(kScrollFrame);
    return static_cast<kite::Node*>(list);
  };
  return bestSecondsPerFrame(30, frames, still, scrolling);
}

void printScrollFigures() {
  BenchGL gl(kScrollWindow);
  if (!gl.ok()) {
    std::printf("scroll: %s\n", gl.error().c_str());
    return;
  }
  const std::array<kite::ui::ListView*, 3> lists = {buildList(100), buildList(1000),
                                                    buildList(kLargestList)};
  const std::array<double, 3> refresh = secondsPerRefresh(lists);
  for (size_t i = 0; i < lists.size(); ++i) {
    kite::ui::ListView* list = lists[i];
    const auto count = int(list->getItems().size());
    const auto [still, scrolling] = secondsPerFrame(list);
    std::printf(
        "list of %d: refresh %.1f ns per item; frame %.1f us still, %.1f us scrolling, "
        "ratio %.2f\n",
        count, refresh[i] * 1e9 / count, still * 1e6, scrolling * 1e6, scrolling / still);
  }
  for (kite::ui::ListView* list : lists) list->release();
}

}  // namespace

int main(int argc, char** argv) {
  // The software rasteriser draws on this thread: handing each frame to its worker threads
  // and waiting for them costs more than these frames' own work, and varies with the load.
  setenv("LP_NUM_THREADS", "0", 0);
  kite::Director::getInstance();  // nodes take their services from it
  kite::FileUtils::getInstance()->setSearchPaths({std::string(TAVRIN_SOURCE_DIR) + "/bench/"});
  benchmark::Initialize(&argc, argv);
  printScrollFigures();
  benchmark::Shutdown();
  return 0;
}
