// The layout reader and UI animation tracks. Build cost per widget of generated layout files
// of 1,000 image views, buttons (nine-slice, from a sprite sheet, with and without a title)
// or texts, with parsing and building measured apart; and the per-frame cost of 1,000 tracks
// (move, scale, rotation, fade and tint, three eased key frames each), printed as a ratio to
// the same eased actions run directly on the same widgets.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "kite/2d/actions/ActionAppearance.h"
#include "kite/2d/actions/ActionEase.h"
#include "kite/2d/actions/ActionInterval.h"
#include "kite/2d/actions/ActionManager.h"
#include "kite/2d/actions/ActionTransform.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/base/Director.h"
#include "kite/editor-data/ActionManagerEx.h"
#include "kite/editor-data/ActionObject.h"
#include "kite/editor-data/DictionaryHelper.h"
#include "kite/editor-data/GUIReader.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/linux/HeadlessGLContext.h"
#include "kite/renderer/GLStateCache.h"
#include "kite/renderer/ShaderCache.h"
#include "kite/ui/Widget.h"

namespace {

// Each layout has this many children and, with tracks, as many tracks; the per_widget counters and
// the printed ns per track divide by it.
constexpr int kWidgets = 1000;
// secondsPerTrackFrame runs one extra untimed frame first, so 171 frames of 1/60 s cover 2.85 s
// and every timed frame lands before the tracks end.
constexpr int kTrackFrames = 170;  // the tracks last 3 s: 180 frames at 60 per second

// The values double as benchmark arguments 0 to 3 and as indices into kKindNames, so both lists
// must stay in this order.
enum LayoutKind { kImageViews = 0, kButtons, kUntitledButtons, kTexts };
const char* const kKindNames[] = {"image views", "buttons", "buttons without title", "texts"};

// Widgets sit on a grid of 40 per row, 6 units apart: i = 85 gives x = 30, y = 12. actiontag is i
// + 1, matching the ActionTag of trackNode(i).
std::string widgetNode(LayoutKind kind, int i) {
  const std::string common =
      "\"name\": \"w" + std::to_string(i) + "\", \"tag\": " + std::to_string(i) +
      ", \"actiontag\": " + std::to_string(i + 1) + ", \"x\": " + std::to_string(i % 40 * 6) +
      ", \"y\": " + std::to_string(i / 40 * 6);
  switch (kind) {
    case kImageViews:
      return "{\"classname\": \"ImageView\", \"options\": {" + common +
             ", \"fileNameData\": {\"resourceType\": 0, \"path\": \"ui_frame.png\"}}}";
    // Identical to kButtons apart from the missing text and fontSize.
    case kUntitledButtons:
      return "{\"classname\": \"Button\", \"options\": {" + common +
             ", \"scale9Enable\": true, \"normalData\": {\"resourceType\": 1, \"path\": "
             "\"ui_btn_solid.png\"}, \"capInsetsX\": 4, \"capInsetsY\": 4, \"capInsetsWidth\": "
             "24, \"capInsetsHeight\": 24, \"scale9Width\": 40, \"scale9Height\": 20}}";
    case kButtons:
      return "{\"classname\": \"Button\", \"options\": {" + common +
             ", \"scale9Enable\": true, \"normalData\": {\"resourceType\": 1, \"path\": "
             "\"ui_btn_solid.png\"}, \"capInsetsX\": 4, \"capInsetsY\": 4, \"capInsetsWidth\": "
             "24, \"capInsetsHeight\": 24, \"scale9Width\": 40, \"scale9Height\": 20, \"text\": "
             "\"Buy\", \"fontSize\": 12}}";
    case kTexts:
    // Any value outside the enum also builds a Label.
    default:
      return "{\"classname\": \"Label\", \"options\": {" + common +
             ", \"text\": \"Shop\", \"fontSize\": 10}}";
  }
}

// The track of widget i: frames 0, 10 and 30 with every property, as in the UI editor.
std::string trackNode(int i) {
  // i + 1 ties this track to widget i through its actiontag.
  const std::string tag = std::to_string(i + 1);
  return "{\"ActionTag\": " + tag +
         ", \"actionframelist\": ["
         "{\"frameid\": 0, \"tweenType\": 0, \"positionx\": 20, \"positiony\": 20, \"scalex\": "
         "1, \"scaley\": 1, \"rotation\": 0, \"opacity\": 255, \"colorr\": 255, \"colorg\": "
         "255, \"colorb\": 255}, "
         "{\"frameid\": 10, \"tweenType\": 11, \"positionx\": 40, \"positiony\": 40, "
         "\"scalex\": 2, \"scaley\": 2, \"rotation\": 90, \"opacity\": 128, \"colorr\": 255, "
         "\"colorg\": 0, \"colorb\": 0}, "
         "{\"frameid\": 30, \"tweenType\": -1, \"tweenParameter\": [0, 0.2, 0.8, 1], "
         "\"positionx\": 60, \"positiony\": 20, \"scalex\": 1, \"scaley\": 0.5, \"rotation\": "
         "300, \"opacity\": 0, \"colorr\": 0, \"colorg\": 0, \"colorb\": 255}]}";
}

// Closes widgetTree before the optional animation block; the final "}" closes the top object, so
// with tracks the text ends in "]}]}}".
std::string layoutText(LayoutKind kind, bool withTracks) {
  std::string text =
      "{\"version\": \"1.2.0.0\", \"textures\": [\"ui.plist\"], \"designWidth\": 240, "
      "\"designHeight\": 160, \"widgetTree\": {\"classname\": \"Panel\", \"options\": "
      "{\"name\": \"root\", \"width\": 240, \"height\": 160}, \"children\": [";
  // The separator is skipped only for i = 0, which keeps the JSON array valid.
  for (int i = 0; i < kWidgets; ++i) text += (i ? ", " : "") + widgetNode(kind, i);
  text += "]}";
  if (withTracks) {
    text +=
        ", \"animation\": {\"actionlist\": [{\"name\": \"show\", \"loop\": false, "
        "\"unittime\": 0.1, \"actionnodelist\": [";
    for (int i = 0; i < kWidgets; ++i) text += (i ? ", " : "") + trackNode(i);
    text += "]}]}";
  }
  return text + "}";
}

// A headless GL context, the fixture folder as search path and a scratch folder.
class UiReaderBench {
 public:
  UiReaderBench() {
    std::string error;
    _gl = kite::HeadlessGLContext::create(64, 64, &error);
    // On failure the constructor stops with _error set and _scratch left empty, which the
    // destructor checks before deleting.
    if (!_gl) {
      _error = "no headless GL context: " + error;
      return;
    }
    // Cached GL state and shaders are dropped so they are set up afresh against the new context.
    kite::GL::invalidateStateCache();
    kite::ShaderCache::destroyInstance();
    kite::FileUtils::getInstance()->setSearchPaths(
        {std::string(TAVRIN_SOURCE_DIR) + "/tests/fixtures/ui/"});
    // The process id in the folder name keeps runs that happen at the same time out of each
    // other's files.
    _scratch =
        std::filesystem::temp_directory_path() / ("bench_ui_reader_" + std::to_string(::getpid()));
    std::filesystem::create_directories(_scratch);
  }
  ~UiReaderBench() {
    // The reader singletons are destroyed here so that the next fixture starts from empty
    // managers.
    studio::ActionManagerEx::destroyInstance();
    studio::GUIReader::destroyInstance();
    kite::ShaderCache::destroyInstance();
    kite::GL::invalidateStateCache();
    if (!_scratch.empty()) std::filesystem::remove_all(_scratch);
  }
  bool ok() const { return _gl != nullptr; }
  const std::string& error() const { return _error; }
  std::string write(const std::string& name, const std::string& text) const {
    const std::filesystem::path path = _scratch / name;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its path is returned.
    std::ofstream(path) << text;
    return path.string();
  }

 private:
  std::unique_ptr<kite::HeadlessGLContext> _gl;
  std::string _error;
  std::filesystem::path _scratch;
};

// Parsing needs no GL context. A fresh document each iteration means each parse starts empty;
// per_widget is the iteration time divided by 1000.
void BM_ParseLayout(benchmark::State& state) {
  const std::string text = layoutText(LayoutKind(state.range(0)), false);
  for (auto _ : state) {
    rapidjson::Document document;
    benchmark::DoNotOptimize(studio::parseJsonDocument(document, text.data(), text.size()));
  }
  state.counters["per_widget"] = benchmark::Counter(
      kWidgets, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetLabel(kKindNames[state.range(0)]);
}
BENCHMARK(BM_ParseLayout)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// The tree built from a parsed document (textures, widgets, readers), without parsing.
void BM_BuildLayout(benchmark::State& state) {
  UiReaderBench bench;
  if (!bench.ok()) {
    state.SkipWithError(bench.error().c_str());
    return;
  }
  const std::string text = layoutText(LayoutKind(state.range(0)), false);
  rapidjson::Document document;
  // Parsed once, outside the loop, so the timed part is building alone.
  studio::parseJsonDocument(document, text.data(), text.size());
  const std::string directory = std::string(TAVRIN_SOURCE_DIR) + "/tests/fixtures/ui/";
  for (auto _ : state) {
    // A pool per iteration keeps objects autoreleased during one build from piling up across
    // iterations.
    kite::AutoreleasePool pool("bench layout");
    auto* reader = new studio::WidgetPropertiesReader0300();
    benchmark::DoNotOptimize(reader->createWidget(document, directory.c_str(), "bench.json"));
    reader->release();
  }
  state.counters["per_widget"] = benchmark::Counter(
      kWidgets, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetLabel(kKindNames[state.range(0)]);
}
BENCHMARK(BM_BuildLayout)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// The same steps of the five properties as the tracks, built by hand.
kite::ActionInterval* directActions() {
  using namespace kite;
  // The control points 0, 0.2, 0.8, 1 are the ones in frame 30's tweenParameter.
  auto bezier = [](ActionInterval* action) {
    EaseBezierAction* eased = EaseBezierAction::create(action);
    eased->setBezierParamer(0, 0.2f, 0.8f, 1);
    return eased;
  };
  auto steps = [&](ActionInterval* first, ActionInterval* second) {
    return Sequence::create(EaseQuarticActionOut::create(first), bezier(second), nullptr);
  };
  // The durations follow the tracks: with unittime 0.1, frame 10 is at 1 s and frame 30 at 3 s, so
  // the steps last 1 s and 2 s.
  return Spawn::create(steps(MoveTo::create(1, Point(40, 40)), MoveTo::create(2, Point(60, 20))),
                       steps(ScaleTo::create(1, 2, 2), ScaleTo::create(2, 1, 0.5f)),
                       steps(RotateTo::create(1, 90), RotateTo::create(2, 300)),
                       steps(FadeTo::create(1, 128), FadeTo::create(2, 0)),
                       steps(TintTo::create(1, 255, 0, 0), TintTo::create(2, 0, 0, 255)), nullptr);
}

// Seconds per frame over kTrackFrames frames after the first, of `frame`.
template <class Frame>
double secondsPerTrackFrame(const Frame& frame) {
  frame();  // every action's first step
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kTrackFrames; ++i) frame();
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / kTrackFrames;
}

void printTrackToActionRatio() {
  UiReaderBench bench;
  if (!bench.ok()) {
    std::printf("ui_reader: %s\n", bench.error().c_str());
    return;
  }
  // The tracks are loaded from a file, and the action is looked up later under the file name
  // "tracks.json".
  const std::string path = bench.write("tracks.json", layoutText(kImageViews, true));
  kite::ui::Widget* root = nullptr;
  {
    kite::AutoreleasePool pool("bench tracks");
    root = studio::GUIReader::getInstance()->widgetFromJsonFile(path.c_str());
    // The retain keeps root alive once the pool below ends; every later exit path releases it.
    if (root) root->retain();
    // Actions of nodes outside a running scene stay paused.
    if (root) root->onEnter();
  }
  studio::ActionObject* show =
      studio::ActionManagerEx::getInstance()->getActionByName("tracks.json", "show");
  if (!root || !show) {
    std::printf("ui_reader: the track layout did not load\n");
    if (root) root->release();
    return;
  }
  // Both ways run on the director's action manager; the track frame also calls
  // simulationActionUpdate.
  kite::ActionManager* actions = kite::Director::getInstance()->getActionManager();
  const float dt = 1.0f / 60;
  double tracks = 1e9;
  double direct = 1e9;
  // Five alternating rounds, keeping the fastest frame time of each way, so other load on the
  // machine counts less.
  for (int round = 0; round < 5; ++round) {
    {
      kite::AutoreleasePool pool("bench round");
      // Objects autoreleased by play are drained before timing starts.
      show->play();
    }
    tracks = std::min(tracks, secondsPerTrackFrame([&] {
                        actions->update(dt);
                        show->simulationActionUpdate(dt);
                      }));
    // Stopping the tracks first keeps them from driving the same widgets as the direct actions.
    show->stop();
    {
      kite::AutoreleasePool pool("bench round");
      for (kite::Node* child : root->getChildren()) child->runAction(directActions());
    }
    direct = std::min(direct, secondsPerTrackFrame([&] { actions->update(dt); }));
    // Clears the direct actions before the next round's play.
    actions->removeAllActions();
  }
  std::printf(
      "tracks of %d widgets: %.1f ns per track and frame, eased actions %.1f ns, "
      "ratio %.2f\n",
      kWidgets, tracks * 1e9 / kWidgets, direct * 1e9 / kWidgets, tracks / direct);
  // onExit and release balance the onEnter and retain made at load.
  studio::ActionManagerEx::getInstance()->releaseActions();
  root->onExit();
  root->release();
}

}  // namespace

// The track ratio is printed after every registered benchmark has run and before Shutdown.
int main(int argc, char** argv) {
  kite::Director::getInstance();  // widgets take their services from it
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  printTrackToActionRatio();
  benchmark::Shutdown();
  return 0;
}
