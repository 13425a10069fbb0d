// Cost of one frame of the director's main loop, headless: an empty scene, then the same
// scene with 10,000 per-frame update callbacks scheduled.
#include <benchmark/benchmark.h>

#include <vector>

#include "FrameStepClock.h"
#include "kite/2d/Scene.h"
#include "kite/base/Director.h"
#include "kite/base/Scheduler.h"
#include "kite/platform/GLView.h"
#include "kite/platform/linux/CCEAGLView.h"

namespace {

struct Updatable : kite::Ref {
  float total = 0;
  void update(float dt) { total += dt; }
};

// A headless director whose clock moves one 60 Hz frame per main loop.
class HeadlessDirector {
 public:
  HeadlessDirector() {
    kite::CCEAGLView::setHeadless(true);
    _view = kite::GLView::createWithRect("bench", kite::Rect(0, 0, 64, 96));
    if (!_view) return;
    _director = kite::Director::getInstance();
    _director->setOpenGLView(_view);
    _director->runWithScene(kite::Scene::create());
    _director->mainLoop();
  }
  ~HeadlessDirector() {
    if (!_director) return;
    _director->end();
    _director->mainLoop();
  }
  bool ok() const { return _director != nullptr; }
  kite::Director* director() { return _director; }

 private:
  kite::GLView* _view = nullptr;
  kite::Director* _director = nullptr;
  FrameStepClock _clock;
};

void BM_FrameEmptyScene(benchmark::State& state) {
  HeadlessDirector headless;
  if (!headless.ok()) {
    state.SkipWithError("no headless GL surface");
    return;
  }
  for (auto _ : state) headless.director()->mainLoop();
}
BENCHMARK(BM_FrameEmptyScene);

// "per_callback" is the frame's time divided by the callbacks; compare with the empty scene.
void BM_FrameWithScheduledUpdates(benchmark::State& state) {
  HeadlessDirector headless;
  if (!headless.ok()) {
    state.SkipWithError("no headless GL surface");
    return;
  }
  const int count = static_cast<int>(state.range(0));
  std::vector<Updatable> targets(static_cast<size_t>(count));
  kite::Scheduler* scheduler = headless.director()->getScheduler();
  for (auto& target : targets) scheduler->scheduleUpdate(&target, 0, false);
  for (auto _ : state) headless.director()->mainLoop();
  for (auto& target : targets) scheduler->unscheduleUpdate(&target);
  benchmark::DoNotOptimize(targets.front().total);
  state.counters["per_callback"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameWithScheduledUpdates)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
