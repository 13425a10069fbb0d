// N moving sprites sharing one texture, drawn headless through the director's renderer for
// a fixed number of frames: each frame moves every sprite, visits the tree and renders it.
// Reported per frame: wall and main-thread CPU time and the draw calls; per sprite and
// frame: the main thread's CPU time for the whole frame (`cpu_ns_per_sprite`, which includes
// the software GL driver's work on that thread), for the engine's share before any GL call
// (`engine_ns_per_sprite`: moving, visiting, culling and queueing, and in batch nodes
// rewriting the atlas quads) and for the moving alone (`move_ns`).
// Two arrangements: sprites drawing themselves (the renderer batches neighbouring quads of
// one material, one call per 1024-quad buffer) and sprites in batch nodes (one call per
// node, up to 16384 sprites each). A one-pixel scissor keeps the software rasteriser's fill
// time out of the figures.
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <vector>

#include "BenchDirector.h"
#include "kite/2d/Node.h"
#include "kite/2d/Sprite.h"
#include "kite/2d/SpriteBatchNode.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/base/Director.h"
#include "kite/math/GLMatrix.h"
#include "kite/renderer/Renderer.h"
#include "kite/renderer/Texture2D.h"
#include "kite/renderer/TextureAtlas.h"

namespace {

constexpr int kWindow = 512;
constexpr int kFrames = 120;

struct Mover {
  kite::Sprite* sprite;
  float x, y, dx, dy;
};

class SpriteScene {
 public:
  SpriteScene(int count, bool batched) : _bench(kWindow) {
    if (!_bench.ok()) return;

    kite::AutoreleasePool pool("bench sprites");
    _texture = newGreyTexture(16, 200);
    _root = kite::Node::create();
    _root->retain();
    kite::Node* parent = _root;
    for (int i = 0; i < count; ++i) {
      if (batched && i % kite::TextureAtlas::MAX_CAPACITY == 0) {
        parent = kite::SpriteBatchNode::createWithTexture(
            _texture, std::min<ssize_t>(count - i, kite::TextureAtlas::MAX_CAPACITY));
        _root->addChild(parent);
      }
      kite::Sprite* sprite = kite::Sprite::createWithTexture(_texture, kite::Rect(0, 0, 8, 8));
      const Mover mover{sprite, float(i * 37 % kWindow), float(i * 53 % kWindow),
                        float(i % 7) - 3.0f, float(i % 5) - 2.0f};
      sprite->setPosition(mover.x, mover.y);
      parent->addChild(sprite);
      _movers.push_back(mover);
    }
    BenchDirector::clipToOnePixel();
  }

  ~SpriteScene() {
    if (!_bench.ok()) return;
    _root->release();
    _texture->release();
  }

  bool ok() const { return _bench.ok(); }

  void move() {
    for (Mover& m : _movers) {
      m.x += m.dx;
      m.y += m.dy;
      if (m.x < 0 || m.x > kWindow) m.dx = -m.dx;
      if (m.y < 0 || m.y > kWindow) m.dy = -m.dy;
      m.sprite->setPosition(m.x, m.y);
    }
  }

  // One frame; returns the CPU seconds of moving and visiting (no GL call happens there).
  double frame() {
    glClear(GL_COLOR_BUFFER_BIT);
    kmMat4 identity;
    kmMat4Identity(&identity);
    const double start = threadSeconds();
    move();
    const double moved = threadSeconds();
    _root->visit(_bench.renderer(), identity, true);
    const double visited = threadSeconds();
    moveSeconds += moved - start;
    _bench.renderer()->render();
    glFinish();
    return visited - start;
  }

  kite::Renderer* renderer() { return _bench.renderer(); }
  double moveSeconds = 0;

 private:
  BenchDirector _bench;
  kite::Texture2D* _texture = nullptr;
  kite::Node* _root = nullptr;
  std::vector<Mover> _movers;
};

void runFrames(benchmark::State& state, bool batched) {
  const int count = int(state.range(0));
  SpriteScene scene(count, batched);
  if (!scene.ok()) {
    state.SkipWithError("no headless GL surface");
    return;
  }
  scene.frame();  // first frame: atlas sorting, first uploads
  double engineSeconds = 0;
  for (auto _ : state) engineSeconds += scene.frame();

  const double frames = double(state.iterations());
  state.counters["move_ns"] = scene.moveSeconds / frames / count * 1e9;
  state.counters["draw_calls"] = double(scene.renderer()->getDrawnBatches());
  state.counters["engine_ns_per_sprite"] = engineSeconds / frames / count * 1e9;
  state.counters["cpu_ns_per_sprite"] = benchmark::Counter(
      double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_MovingSprites(benchmark::State& state) { runFrames(state, false); }
BENCHMARK(BM_MovingSprites)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(kFrames)
    ->Unit(benchmark::kMillisecond);

void BM_MovingBatchedSprites(benchmark::State& state) { runFrames(state, true); }
BENCHMARK(BM_MovingBatchedSprites)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(kFrames)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
