// Cost of one Scheduler::update, per scheduled client.
#include "kite/base/Scheduler.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

struct Updatable : kite::Ref {
  float total = 0;
  void update(float dt) { total += dt; }
  void tick(float elapsed) { total += elapsed; }
};

// 10,000 per-frame updates spread over the three priority lists, one update per iteration.
// "per_callback" is the time of one update divided by the number of callbacks.
void BM_UpdatePerFrameCallbacks(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::vector<Updatable> targets(static_cast<size_t>(count));
  auto* scheduler = new kite::Scheduler();
  for (int i = 0; i < count; ++i) {
    scheduler->scheduleUpdate(&targets[static_cast<size_t>(i)], i % 3 - 1, false);
  }
  for (auto _ : state) {
    scheduler->update(1.0f / 60);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(targets.front().total);
  state.counters["per_callback"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
  scheduler->release();
}
BENCHMARK(BM_UpdatePerFrameCallbacks)->Arg(10000);

// The same with every-frame selector timers, one per target.
void BM_UpdateSelectorTimers(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::vector<Updatable> targets(static_cast<size_t>(count));
  auto* scheduler = new kite::Scheduler();
  for (auto& target : targets) {
    scheduler->schedule(kite::scheduleSelector(&Updatable::tick), &target, 0, false);
  }
  for (auto _ : state) {
    scheduler->update(1.0f / 60);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(targets.front().total);
  state.counters["per_callback"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
  scheduler->release();
}
BENCHMARK(BM_UpdateSelectorTimers)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
