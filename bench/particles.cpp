// One quad particle system of N particles (gravity mode, with radial and tangential
// acceleration) kept near its capacity: particles live 2 ± 0.5 s and are emitted at
// capacity / 2 per second, so a few die and are born every frame. Each iteration is one
// frame of 1/60 s.
// BM_ParticleUpdate: the system's update alone, that is the simulation plus the filling of
// one quad per live particle (the node is invisible, so the vertex-buffer copy is left
// out). `ns_per_particle` is the main thread's CPU time per live particle and frame.
// BM_ParticleFrame: the whole frame drawn headless: the update with the vertex-buffer
// copy, the visit and the renderer's work (copying and transforming the quads into its
// buffer, one draw call per 1024 quads). `update_ns_per_particle` as above with the copy,
// `cpu_ns_per_particle` the main thread's CPU for the whole frame (including the software
// GL driver's work on that thread). A one-pixel scissor keeps the rasteriser's fill time
// out of the figures.
// The second argument turns on spin, which takes the rotated-quad path.
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "BenchDirector.h"
#include "kite/2d/particles/ParticleSystemQuad.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/base/Director.h"
#include "kite/math/GLMatrix.h"
#include "kite/renderer/Renderer.h"
#include "kite/renderer/TextureCache.h"

namespace {

constexpr int kWindow = 256;
constexpr int kFrames = 120;
constexpr float kFrame = 1.0f / 60;

class ParticleScene {
 public:
  ParticleScene(int count, bool spin) : _bench(kWindow) {
    if (!_bench.ok()) return;

    std::srand(1);
    kite::AutoreleasePool pool("bench particles");
    _system = kite::ParticleSystemQuad::createWithTotalParticles(count);
    _system->retain();
    _system->setTexture(_bench.director()->getTextureCache()->getFireTexture());
    _system->setDuration(kite::ParticleSystem::DURATION_INFINITY);
    _system->setPosition(kite::Point(kWindow / 2, kWindow / 2));
    _system->setPosVar(kite::Point(20, 20));
    _system->setLife(2);
    _system->setLifeVar(0.5f);
    _system->setEmissionRate(float(count) / 2);
    _system->setAngle(90);
    _system->setAngleVar(180);
    _system->setSpeed(60);
    _system->setSpeedVar(20);
    _system->setGravity(kite::Point(0, -30));
    _system->setRadialAccel(-10);
    _system->setTangentialAccel(15);
    _system->setStartSize(6);
    _system->setStartSizeVar(2);
    _system->setEndSize(2);
    _system->setStartColor(kite::Color4F(1, 0.5f, 0.2f, 1));
    _system->setStartColorVar(kite::Color4F(0, 0.2f, 0.2f, 0));
    _system->setEndColor(kite::Color4F(0.2f, 0.2f, 1, 0));
    if (spin) {
      _system->setStartSpinVar(180);
      _system->setEndSpin(360);
    }
    // Into the steady state: the emitter has run for longer than any particle lives.
    for (int i = 0; i < 240; ++i) _system->update(kFrame);
    BenchDirector::clipToOnePixel();
  }

  ~ParticleScene() {
    if (!_bench.ok()) return;
    _system->release();
  }

  bool ok() const { return _bench.ok(); }
  kite::ParticleSystemQuad* system() { return _system; }
  kite::Renderer* renderer() { return _bench.renderer(); }

 private:
  BenchDirector _bench;
  kite::ParticleSystemQuad* _system = nullptr;
};

void BM_ParticleUpdate(benchmark::State& state) {
  ParticleScene scene(int(state.range(0)), state.range(1) != 0);
  if (!scene.ok()) {
    state.SkipWithError("no headless GL surface");
    return;
  }
  kite::ParticleSystemQuad* system = scene.system();
  system->setVisible(false);
  double seconds = 0;
  double live = 0;
  for (auto _ : state) {
    const double start = threadSeconds();
    system->update(kFrame);
    seconds += threadSeconds() - start;
    live += system->getParticleCount();
  }
  state.counters["live"] = live / double(state.iterations());
  state.counters["ns_per_particle"] = seconds / live * 1e9;
}
BENCHMARK(BM_ParticleUpdate)
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Iterations(kFrames)
    ->Unit(benchmark::kMillisecond);

void BM_ParticleFrame(benchmark::State& state) {
  ParticleScene scene(int(state.range(0)), state.range(1) != 0);
  if (!scene.ok()) {
    state.SkipWithError("no headless GL surface");
    return;
  }
  kite::ParticleSystemQuad* system = scene.system();
  kmMat4 identity;
  kmMat4Identity(&identity);
  double updateSeconds = 0;
  double frameSeconds = 0;
  double live = 0;
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT);
    const double start = threadSeconds();
    system->update(kFrame);
    const double updated = threadSeconds();
    system->visit(scene.renderer(), identity, true);
    scene.renderer()->render();
    glFinish();
    const double end = threadSeconds();
    updateSeconds += updated - start;
    frameSeconds += end - start;
    live += system->getParticleCount();
  }
  state.counters["live"] = live / double(state.iterations());
  state.counters["draw_calls"] = double(scene.renderer()->getDrawnBatches());
  state.counters["update_ns_per_particle"] = updateSeconds / live * 1e9;
  state.counters["cpu_ns_per_particle"] = frameSeconds / live * 1e9;
}
BENCHMARK(BM_ParticleFrame)
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Iterations(kFrames)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
