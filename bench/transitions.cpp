// Cost of scene transitions, headless: per kind, the time of a frame in the middle of the
// transition as a ratio to a frame drawing the same two scenes without one, measured just
// before ("vs_two_scenes"); for the snapshot kinds, the frame that captures the scenes, apart;
// and the CPU time per vertex of vertex-grid effect updates on a 64 × 48 grid. Frame times
// are wall-clock times up to glFinish (Mesa draws on threads of its own), the fastest of
// several short batches, so that other load on the machine counts less.
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "FrameStepClock.h"
#include "kite/2d/DrawNode.h"
#include "kite/2d/LayerColor.h"
#include "kite/2d/NodeGrid.h"
#include "kite/2d/Scene.h"
#include "kite/2d/actions/ActionGrid3D.h"
#include "kite/2d/actions/ActionTiledGrid.h"
#include "kite/2d/transitions/TransitionMoves.h"
#include "kite/2d/transitions/TransitionPageTurn.h"
#include "kite/2d/transitions/TransitionSnapshots.h"
#include "kite/2d/transitions/TransitionTiles.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/base/Director.h"
#include "kite/platform/GLView.h"
#include "kite/platform/linux/CCEAGLView.h"

namespace {

using kite::Scene;
using kite::TransitionScene;

constexpr int kWidth = 480;
constexpr int kHeight = 320;

// A headless director whose clock moves one 60 Hz frame per main loop, unless told to jump.
class TransitionBenchDirector {
 public:
  TransitionBenchDirector() {
    kite::CCEAGLView::setHeadless(true);
    _view = kite::GLView::createWithRect("bench", kite::Rect(0, 0, kWidth, kHeight));
    if (!_view) return;
    _director = kite::Director::getInstance();
    _director->setOpenGLView(_view);
  }
  ~TransitionBenchDirector() {
    if (!_director) return;
    _director->end();
    _director->mainLoop();
  }
  bool ok() const { return _director != nullptr; }
  kite::Director* director() { return _director; }
  void frame() {
    _director->mainLoop();
    kite::PoolManager::getInstance()->getCurrentPool()->clear();
  }
  // The next frame's time step, in seconds.
  void jump(double seconds) { _clock.jump(seconds); }

  // Makes `scene` the running scene.
  void run(Scene* scene) {
    if (_director->getRunningScene()) {
      _director->replaceScene(scene);
    } else {
      _director->runWithScene(scene);
      frame();
    }
    frame();
  }

 private:
  kite::GLView* _view = nullptr;
  kite::Director* _director = nullptr;
  FrameStepClock _clock;
};

// A scene like a game screen's: a background, 24 stripes and a marker.
Scene* benchScene(kite::Color4B background, bool columns) {
  Scene* scene = Scene::create();
  scene->addChild(kite::LayerColor::create(background, kWidth, kHeight));
  auto* stripes = kite::DrawNode::create();
  for (int k = 0; k < 24; ++k) {
    const float at = 10.0f + 20.0f * k;
    const kite::Point corners[4] = {
        columns ? kite::Point(at, 0) : kite::Point(0, at),
        columns ? kite::Point(at + 8, 0) : kite::Point(kWidth, at),
        columns ? kite::Point(at + 8, kHeight) : kite::Point(kWidth, at + 8),
        columns ? kite::Point(at, kHeight) : kite::Point(0, at + 8)};
    stripes->drawPolygon(corners, 4, kite::Color4F(1, 1, 1, 1), 0, kite::Color4F(0, 0, 0, 0));
  }
  scene->addChild(stripes);
  return scene;
}
Scene* outScene() { return benchScene(kite::Color4B(40, 60, 160, 255), true); }
Scene* inScene() { return benchScene(kite::Color4B(30, 150, 60, 255), false); }

using Clock = std::chrono::steady_clock;

// Seconds from now until the frame is drawn.
double timedFrame(TransitionBenchDirector& bench) {
  const auto start = Clock::now();
  bench.frame();
  glFinish();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Seconds per frame of the running scene: the fastest of 15 batches of 6 frames.
double fastestFrameSeconds(TransitionBenchDirector& bench) {
  double fastest = 1e9;
  for (int batch = 0; batch < 15; ++batch) {
    double total = 0;
    for (int i = 0; i < 6; ++i) total += timedFrame(bench);
    fastest = std::min(fastest, total / 6);
  }
  return fastest;
}

// Seconds per frame of the two scenes drawn together, without a transition.
double twoScenesFrameSeconds(TransitionBenchDirector& bench) {
  Scene* both = Scene::create();
  both->addChild(outScene());
  both->addChild(inScene());
  bench.run(both);
  for (int i = 0; i < 5; ++i) bench.frame();
  return fastestFrameSeconds(bench);
}

struct BenchKind {
  const char* name;
  bool snapshot;
  std::function<TransitionScene*(float, Scene*)> create;
};

const std::vector<BenchKind>& benchKinds() {
  using namespace kite;
  static const std::vector<BenchKind> kinds = {
      {"Fade", false, [](float t, Scene* s) { return TransitionFade::create(t, s); }},
      {"MoveInL", false, [](float t, Scene* s) { return TransitionMoveInL::create(t, s); }},
      {"SlideInR", false, [](float t, Scene* s) { return TransitionSlideInR::create(t, s); }},
      {"RotoZoom", false, [](float t, Scene* s) { return TransitionRotoZoom::create(t, s); }},
      {"JumpZoom", false, [](float t, Scene* s) { return TransitionJumpZoom::create(t, s); }},
      {"ShrinkGrow", false, [](float t, Scene* s) { return TransitionShrinkGrow::create(t, s); }},
      {"FlipX", false, [](float t, Scene* s) { return TransitionFlipX::create(t, s); }},
      {"ZoomFlipAngular", false,
       [](float t, Scene* s) { return TransitionZoomFlipAngular::create(t, s); }},
      {"TurnOffTiles", false,
       [](float t, Scene* s) { return TransitionTurnOffTiles::create(t, s); }},
      {"FadeTR", false, [](float t, Scene* s) { return TransitionFadeTR::create(t, s); }},
      {"SplitCols", false, [](float t, Scene* s) { return TransitionSplitCols::create(t, s); }},
      {"PageTurn", false,
       [](float t, Scene* s) { return TransitionPageTurn::create(t, s, false); }},
      {"CrossFade", true, [](float t, Scene* s) { return TransitionCrossFade::create(t, s); }},
      {"ProgressRadialCW", true,
       [](float t, Scene* s) { return TransitionProgressRadialCW::create(t, s); }},
      {"ProgressInOut", true,
       [](float t, Scene* s) { return TransitionProgressInOut::create(t, s); }},
  };
  return kinds;
}

// Frames in the middle of a transition 1000 s long (it hardly moves while measured).
void BM_TransitionMidFrame(benchmark::State& state) {
  TransitionBenchDirector bench;
  if (!bench.ok()) {
    state.SkipWithError("no headless GL surface");
    return;
  }
  const BenchKind& kind = benchKinds()[static_cast<size_t>(state.range(0))];
  state.SetLabel(kind.name);
  const double baseline = twoScenesFrameSeconds(bench);
  bench.run(outScene());
  bench.director()->replaceScene(kind.create(1000, inScene()));
  bench.frame();
  bench.frame();
  bench.jump(500);
  bench.frame();
  for (auto _ : state) {
    bench.frame();
    glFinish();
  }
  state.counters["vs_two_scenes"] = fastestFrameSeconds(bench) / baseline;
}
BENCHMARK(BM_TransitionMidFrame)->DenseRange(0, 14)->Unit(benchmark::kMicrosecond);

// The frame in which a snapshot kind enters and draws the scenes into its render textures.
void BM_SnapshotCaptureFrame(benchmark::State& state) {
  TransitionBenchDirector bench;
  if (!bench.ok()) {
    state.SkipWithError("no headless GL surface");
    return;
  }
  const BenchKind& kind = benchKinds()[static_cast<size_t>(state.range(0))];
  state.SetLabel(kind.name);
  const double baseline = twoScenesFrameSeconds(bench);
  double fastest = 1e9;
  for (auto _ : state) {
    bench.run(outScene());
    glFinish();
    bench.director()->replaceScene(kind.create(1000, inScene()));
    const double seconds = timedFrame(bench);
    state.SetIterationTime(seconds);
    fastest = std::min(fastest, seconds);
  }
  state.counters["vs_two_scenes"] = fastest / baseline;
}
BENCHMARK(BM_SnapshotCaptureFrame)
    ->DenseRange(12, 14)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// One update of a vertex-grid effect on a 64 × 48 grid; "per_vertex" is its time per vertex.
template <class MakeEffect>
void benchGridUpdate(benchmark::State& state, MakeEffect make) {
  TransitionBenchDirector bench;
  if (!bench.ok()) {
    state.SkipWithError("no headless GL surface");
    return;
  }
  kite::NodeGrid* node = kite::NodeGrid::create();
  node->retain();
  kite::Grid3DAction* effect = make();
  effect->retain();
  effect->startWithTarget(node);
  float t = 0;
  for (auto _ : state) {
    effect->update(t);
    t = t > 0.99f ? 0.01f : t + 0.01f;
  }
  benchmark::DoNotOptimize(effect->getVertex(kite::Point(3, 3)));
  effect->release();
  node->release();
  state.counters["per_vertex"] = benchmark::Counter(
      65.0 * 49.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Waves3DUpdate(benchmark::State& state) {
  benchGridUpdate(state, [] { return kite::Waves3D::create(1, kite::Size(64, 48), 4, 20); });
}
BENCHMARK(BM_Waves3DUpdate);

void BM_Ripple3DUpdate(benchmark::State& state) {
  benchGridUpdate(state, [] {
    return kite::Ripple3D::create(1, kite::Size(64, 48), kite::Point(240, 160), 200, 4, 20);
  });
}
BENCHMARK(BM_Ripple3DUpdate);

void BM_TwirlUpdate(benchmark::State& state) {
  benchGridUpdate(state, [] {
    return kite::Twirl::create(1, kite::Size(64, 48), kite::Point(240, 160), 2, 1);
  });
}
BENCHMARK(BM_TwirlUpdate);

void BM_PageTurn3DUpdate(benchmark::State& state) {
  benchGridUpdate(state, [] { return kite::PageTurn3D::create(1, kite::Size(64, 48)); });
}
BENCHMARK(BM_PageTurn3DUpdate);

}  // namespace

BENCHMARK_MAIN();
