// N armatures of a generated 20-bone rig playing a looped movement, drawn headless through
// the director's renderer: each frame updates every armature (movement clock, tweens, bone
// transforms, skins), visits the tree and renders it. Reported per bone and frame: the main
// thread's CPU time for update and draw before any GL call (`engine_ns_per_bone`) and for the
// whole frame (`cpu_ns_per_bone`), and the same figures for one moving sprite measured the
// same way in this program (`sprite_engine_ns`, `sprite_cpu_ns`, as bench/sprites does with
// sprites drawing themselves), with their ratios (`engine_ratio`, `cpu_ratio`). Aim: a bone
// costs at most 3 moving sprites over the whole frame, `cpu_ratio` <= 3; `engine_ratio`
// shows how much of that the engine's own work takes. A one-pixel scissor keeps the software
// rasteriser's fill time out of the figures.
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "BenchDirector.h"
#include "kite/2d/Node.h"
#include "kite/2d/Sprite.h"
#include "kite/2d/SpriteFrame.h"
#include "kite/2d/SpriteFrameCache.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/base/Director.h"
#include "kite/editor-data/Armature.h"
#include "kite/editor-data/ArmatureAnimation.h"
#include "kite/editor-data/ArmatureDataManager.h"
#include "kite/math/GLMatrix.h"
#include "kite/renderer/Renderer.h"
#include "kite/renderer/Texture2D.h"

namespace {

constexpr int kWindow = 512;
constexpr int kFrames = 120;
constexpr int kBones = 20;

// A chain of 20 bones, each 6 units along its parent and turning back and forth over a
// 24-frame loop with four key frames.
void registerRig() {
  auto* armature = studio::ArmatureData::create();
  armature->name = "bench_rig";
  armature->dataVersion = 1.1f;
  auto* animation = studio::AnimationData::create();
  animation->name = "bench_rig";
  auto* walk = studio::MovementData::create();
  walk->name = "walk";
  walk->duration = 24;
  walk->durationTween = 24;
  walk->durationTo = 0;
  walk->loop = true;
  for (int i = 0; i < kBones; ++i) {
    auto* bone = studio::BoneData::create();
    bone->name = "b" + std::to_string(i);
    if (i > 0) bone->parentName = "b" + std::to_string(i - 1);
    bone->zOrder = i;
    auto* display = studio::SpriteDisplayData::create();
    display->displayName = "bench_bone.png";
    bone->addDisplayData(display);
    armature->addBoneData(bone);

    auto* track = studio::MovementBoneData::create();
    track->name = bone->name;
    for (int k = 0; k < 4; ++k) {
      auto* frame = studio::FrameData::create();
      frame->frameIndex = k * 8;
      frame->x = i == 0 ? 0.0f : 6.0f;
      frame->skewX = frame->skewY = (k % 2 == 0 ? 0.2f : -0.2f) * float(i % 3);
      frame->displayIndex = 0;
      track->addFrameData(frame);
    }
    walk->addMovementBoneData(track);
  }
  animation->addMovement(walk);
  studio::ArmatureDataManager::getInstance()->addArmatureData("bench_rig", armature);
  studio::ArmatureDataManager::getInstance()->addAnimationData("bench_rig", animation);
}

class BenchScene {
 public:
  // `count` armatures, or `count` × 20 moving sprites when `sprites` is set.
  BenchScene(int count, bool sprites) : _bench(kWindow) {
    if (!_bench.ok()) return;

    kite::AutoreleasePool pool("bench armatures");
    _texture = newGreyTexture(16, 200);
    kite::SpriteFrameCache::getInstance()->addSpriteFrame(
        kite::SpriteFrame::createWithTexture(_texture, kite::Rect(0, 0, 8, 4)), "bench_bone.png");
    registerRig();

    _root = kite::Node::create();
    _root->retain();
    for (int i = 0; i < count; ++i) {
      const float x = float(i * 37 % kWindow);
      const float y = float(i * 53 % kWindow);
      if (sprites) {
        for (int b = 0; b < kBones; ++b) {
          kite::Sprite* sprite = kite::Sprite::createWithTexture(_texture, kite::Rect(0, 0, 8, 4));
          sprite->setPosition(x + float(b), y);
          _root->addChild(sprite);
          _sprites.push_back(sprite);
        }
      } else {
        studio::Armature* armature = studio::Armature::create("bench_rig");
        armature->setPosition(x, y);
        armature->getAnimation()->play("walk");
        armature->getAnimation()->gotoAndPlay(i % 24);
        _root->addChild(armature);
        _armatures.push_back(armature);
      }
    }
    BenchDirector::clipToOnePixel();
  }

  ~BenchScene() {
    if (!_bench.ok()) return;
    _root->release();
    _texture->release();
    studio::ArmatureDataManager::destroyInstance();
  }

  bool ok() const { return _bench.ok(); }

  // One frame; returns the CPU seconds of updating and visiting (no GL call happens there).
  double frame() {
    glClear(GL_COLOR_BUFFER_BIT);
    kmMat4 identity;
    kmMat4Identity(&identity);
    const double start = threadSeconds();
    ++_tick;
    for (studio::Armature* armature : _armatures) armature->update(1.0f / 60);
    for (size_t i = 0; i < _sprites.size(); ++i) {
      _sprites[i]->setPosition(float(i * 37 % kWindow) + float(_tick % 16),
                               float(i * 53 % kWindow));
    }
    _root->visit(_bench.renderer(), identity, true);
    const double visited = threadSeconds();
    _bench.renderer()->render();
    glFinish();
    return visited - start;
  }

 private:
  BenchDirector _bench;
  kite::Texture2D* _texture = nullptr;
  kite::Node* _root = nullptr;
  std::vector<studio::Armature*> _armatures;
  std::vector<kite::Sprite*> _sprites;
  int _tick = 0;
};

struct Cost {
  double engine = 0;
  double cpu = 0;
};

// Nanoseconds per moved element (bone or sprite) and frame.
Cost measure(int count, bool sprites, int frames, benchmark::State* state) {
  BenchScene scene(count, sprites);
  if (!scene.ok()) return {};
  scene.frame();
  double engine = 0;
  const double start = threadSeconds();
  if (state != nullptr) {
    for (auto _ : *state) engine += scene.frame();
    frames = int(state->iterations());
  } else {
    for (int i = 0; i < frames; ++i) engine += scene.frame();
  }
  const double cpu = threadSeconds() - start;
  const double elements = double(count) * kBones * frames;
  return {engine / elements * 1e9, cpu / elements * 1e9};
}

void BM_ArmaturesWalking(benchmark::State& state) {
  const int count = int(state.range(0));
  const Cost sprite = measure(count, true, kFrames, nullptr);
  if (sprite.cpu == 0) {
    state.SkipWithError("no headless GL surface");
    return;
  }
  const Cost bone = measure(count, false, 0, &state);
  state.counters["engine_ns_per_bone"] = bone.engine;
  state.counters["cpu_ns_per_bone"] = bone.cpu;
  state.counters["sprite_engine_ns"] = sprite.engine;
  state.counters["sprite_cpu_ns"] = sprite.cpu;
  state.counters["engine_ratio"] = bone.engine / sprite.engine;
  state.counters["cpu_ratio"] = bone.cpu / sprite.cpu;
}
BENCHMARK(BM_ArmaturesWalking)
    ->Arg(100)
    ->Arg(1000)
    ->Iterations(kFrames)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
