// Scene files: the cost per game object of reading a generated scene of 1,000 game objects
// (each a sprite and an attribute component, textures cached), printed as a ratio to
// making the same nodes, sprites and components directly.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "BenchGL.h"
#include "kite/2d/Node.h"
#include "kite/2d/Sprite.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/base/Director.h"
#include "kite/editor-data/ComAttribute.h"
#include "kite/editor-data/ComRender.h"
#include "kite/editor-data/SceneReader.h"
#include "kite/platform/FileUtils.h"

namespace {

// Objects sit on a 40-column grid with a 6-unit pitch, so 1,000 of them fill 25 rows.
constexpr int kObjects = 1000;

// Builds the scene JSON: a root tagged 1 whose game objects each have a position, a tag, a sprite
// and an attribute component. Object 41, for example, lands at (6, 6) with tag 43. A separator
// comes before every entry except the first.
std::string sceneText() {
  std::string text = R"({"classname": "CCNode", "objecttag": 1, "gameobjects": [)";
  for (int i = 0; i < kObjects; ++i) {
    text += std::string(i ? ", " : "") + R"({"classname": "CCNode", "x": )" +
            std::to_string(i % 40 * 6) + R"(, "y": )" + std::to_string(i / 40 * 6) +
            R"(, "objecttag": )" + std::to_string(i + 2) +
            R"(, "components": [{"classname": "CCSprite", "fileData": {"path": "ui_frame.png", )"
            R"("resourceType": 0}}, {"classname": "CCComAttribute", "fileData": {"path": )"
            R"("attr.json", "resourceType": 0}}]})";
  }
  return text + "]}";
}

// The same tree as the scene file, made by hand.
kite::Node* directScene(const std::string& attributes) {
  // Matches sceneText node for node: the root has tag 1 and the children have tags 2 to 1,001 at
  // the same grid points, each parsing the attribute path resolved in SceneBench.
  kite::Node* root = kite::Node::create();
  root->setTag(1);
  for (int i = 0; i < kObjects; ++i) {
    kite::Node* object = kite::Node::create();
    root->addChild(object);
    object->setPosition(float(i % 40 * 6), float(i / 40 * 6));
    object->setTag(i + 2);
    studio::ComAttribute* attribute = studio::ComAttribute::create();
    attribute->parse(attributes);
    object->addComponent(attribute);
    object->addComponent(
        studio::ComRender::create(kite::Sprite::create("ui_frame.png"), "CCSprite"));
  }
  return root;
}

class SceneBench {
 public:
  // Opens a 64-pixel GL surface, points file lookups at the fixtures, writes the scene to a
  // temporary file named per process and resolves the attribute file. If the surface fails, it
  // returns early and the scratch path stays empty.
  SceneBench() : _gl(64) {
    if (!_gl.ok()) return;
    const std::string fixtures = std::string(TAVRIN_SOURCE_DIR) + "/tests/fixtures/";
    kite::FileUtils::getInstance()->setSearchPaths({fixtures + "scene/", fixtures + "ui/"});
    _scratch = std::filesystem::temp_directory_path() /
               ("bench_scene_" + std::to_string(::getpid()) + ".json");
    // The temporary stream closes at the end of this statement, so the file is complete before any
    // read.
    std::ofstream(_scratch) << sceneText();
    _attributes = kite::FileUtils::getInstance()->fullPathForFilename("attr.json");
    // Textures are cached before timing.
    kite::AutoreleasePool pool("bench warm-up");
    kite::Sprite::create("ui_frame.png");
  }
  ~SceneBench() {
    // Destroying the reader singleton gives the next SceneBench a fresh reader; the scratch file
    // is removed only if construction got as far as writing it.
    studio::SceneReader::destroyInstance();
    if (!_scratch.empty()) std::filesystem::remove(_scratch);
  }
  bool ok() const { return _gl.ok(); }
  const std::string& error() const { return _gl.error(); }
  std::string scene() const { return _scratch.string(); }
  const std::string& attributes() const { return _attributes; }

 private:
  BenchGL _gl;
  std::filesystem::path _scratch;
  std::string _attributes;
};

// Each iteration opens its own pool, so the autoreleased objects from one read do not pile up
// across iterations.
void BM_ReadScene(benchmark::State& state) {
  SceneBench bench;
  if (!bench.ok()) {
    state.SkipWithError(bench.error().c_str());
    return;
  }
  for (auto _ : state) {
    kite::AutoreleasePool pool("bench scene");
    benchmark::DoNotOptimize(
        studio::SceneReader::getInstance()->createNodeWithSceneFile(bench.scene()));
  }
  // The count of 1,000 is multiplied by the iterations, divided by the time and then inverted,
  // which gives seconds per game object.
  state.counters["per_object"] = benchmark::Counter(
      kObjects, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadScene)->Unit(benchmark::kMicrosecond);

void BM_DirectScene(benchmark::State& state) {
  SceneBench bench;
  if (!bench.ok()) {
    state.SkipWithError(bench.error().c_str());
    return;
  }
  for (auto _ : state) {
    kite::AutoreleasePool pool("bench direct");
    benchmark::DoNotOptimize(directScene(bench.attributes()));
  }
  state.counters["per_object"] = benchmark::Counter(
      kObjects, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DirectScene)->Unit(benchmark::kMicrosecond);

// Seconds of the fastest of `rounds` runs of `make`, each with its own pool; the tree is
// freed after the clock stops (`drop` lets go of what the maker keeps).
template <class Make, class Drop>
double fastest(int rounds, const Make& make, const Drop& drop) {
  // Starts far above any real round, so the first round's time is always kept; only make runs
  // inside the clock.
  double best = 1e9;
  for (int round = 0; round < rounds; ++round) {
    kite::AutoreleasePool pool("bench round");
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(make());
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    best = std::min(best, spent.count());
    // The drop runs while this round's pool is still open.
    drop();
  }
  return best;
}

void printSceneToDirectRatio() {
  SceneBench bench;
  if (!bench.ok()) {
    std::printf("scene: %s\n", bench.error().c_str());
    return;
  }
  studio::SceneReader* reader = studio::SceneReader::getInstance();
  // Tag kObjects + 1 belongs to the last generated object (999 + 2), so finding it shows the last
  // object was created.
  if (!reader->createNodeWithSceneFile(bench.scene()) || !reader->getNodeByTag(kObjects + 1)) {
    std::printf("scene: the generated scene did not load\n");
    return;
  }
  // A file that is no scene makes the reader let go of the last one.
  auto dropScene = [&] { reader->createNodeWithSceneFile(""); };
  // Dropping once here means every timed round starts, like the ones after it, with no scene held.
  dropScene();
  const double scene = fastest(
      10, [&] { return reader->createNodeWithSceneFile(bench.scene()); }, dropScene);
  // Nothing but its pool holds the direct tree, so there is nothing to drop.
  const double direct = fastest(
      10, [&] { return directScene(bench.attributes()); }, [] {});
  std::printf(
      "scene of %d game objects: %.2f us per object read, %.2f us made directly, "
      "ratio %.2f (aim: at most 2)\n",
      kObjects, scene * 1e6 / kObjects, direct * 1e6 / kObjects, scene / direct);
}

}  // namespace

int main(int argc, char** argv) {
  kite::Director::getInstance();  // sprites take their texture cache from it
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // The ratio is printed from its own SceneBench after the registered benchmarks have run.
  printSceneToDirectRatio();
  benchmark::Shutdown();
  return 0;
}
