// CPU cost of one ActionManager::update per running action: 100,000 actions on 10,000
// nodes (ten per node), each wrapped in a RepeatForever so the set never shrinks.
// "per_action" is the time of one frame divided by the number of running actions.
#include <benchmark/benchmark.h>

#include <vector>

#include "kite/2d/Node.h"
#include "kite/2d/actions/ActionAppearance.h"
#include "kite/2d/actions/ActionEase.h"
#include "kite/2d/actions/ActionInterval.h"
#include "kite/2d/actions/ActionManager.h"
#include "kite/2d/actions/ActionTransform.h"
#include "kite/base/AutoreleasePool.h"

namespace {

constexpr int kNodes = 10000;
constexpr int kActionsPerNode = 10;

// The i-th action of a node: plain moves only, or a mix of transform, appearance,
// composite and eased actions as a game scene runs them.
kite::ActionInterval* makeAction(int i, bool mixed) {
  using namespace kite;
  const float d = 0.5f + 0.1f * static_cast<float>(i);
  if (!mixed) return MoveBy::create(d, Point(10, 5));
  switch (i) {
    case 0:
      return MoveBy::create(d, Point(10, 5));
    case 1:
      return RotateBy::create(d, 90);
    case 2:
      return ScaleTo::create(d, 1.5f);
    case 3:
      return FadeTo::create(d, 40);
    case 4:
      return TintTo::create(d, 200, 100, 50);
    case 5:
      return JumpBy::create(d, Point(20, 0), 10, 2);
    case 6:
      return EaseSineInOut::create(MoveBy::create(d, Point(0, 10)));
    case 7:
      return Sequence::create(MoveBy::create(d, Point(5, 0)), MoveBy::create(d, Point(-5, 0)),
                              nullptr);
    case 8:
      return Spawn::create(SkewBy::create(d, 5, 5), DelayTime::create(d / 2), nullptr);
    default:
      return EaseBackOut::create(ScaleBy::create(d, 1.1f));
  }
}

void BM_ActionManagerFrame(benchmark::State& state) {
  const bool mixed = state.range(0) != 0;
  auto* manager = new kite::ActionManager();
  std::vector<kite::Node*> nodes;
  nodes.reserve(kNodes);
  for (int n = 0; n < kNodes; ++n) {
    kite::Node* node = kite::Node::create();
    node->retain();
    nodes.push_back(node);
    for (int i = 0; i < kActionsPerNode; ++i) {
      manager->addAction(kite::RepeatForever::create(makeAction(i, mixed)), node, false);
    }
  }
  kite::PoolManager::getInstance()->getCurrentPool()->clear();
  manager->update(1.0f / 60);  // every action's first step

  for (auto _ : state) {
    manager->update(1.0f / 60);
    benchmark::ClobberMemory();
  }
  state.counters["per_action"] = benchmark::Counter(
      static_cast<double>(kNodes * kActionsPerNode),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);

  manager->release();
  for (kite::Node* node : nodes) node->release();
}
BENCHMARK(BM_ActionManagerFrame)->ArgName("mixed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
