// Character-map text costs on a headless GL surface. `per_char`: the CPU time per character
// of setting a new text on a LabelAtlas (quads written at once) beside a CHARMAP Label over
// the same 12 × 32 map (the label lays the text out and makes its letter quads), for the
// three statistics texts in turn and for a 1,000-byte text; the label atlas should be at
// least twice as cheap. `per_frame`: the wall time of a whole empty headless frame of the
// game's 640 × 960 design, finished on the GL (glFinish), without and with the director's
// statistics display. The display's own work (a text set when a figure changes, visiting the
// three labels, their quads, which the renderer batches as they share texture, shader and
// blending) stays under 1% of the empty frame. The frame with the display nevertheless takes
// about a third longer: Mesa's software rasteriser shades the labels' ~16,000 textured,
// blended pixels, while the empty frame is a clear alone. That fill is the figure's
// difference, and no change on the engine's side removes it.
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "kite/2d/Scene.h"
#include "kite/2d/labels/Label.h"
#include "kite/2d/labels/LabelAtlas.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/base/Clock.h"
#include "kite/base/Director.h"
#include "kite/platform/GLView.h"
#include "kite/platform/linux/CCEAGLView.h"
#include "kite/renderer/TextureCache.h"

namespace {

int64_t benchClockMicroseconds = 1000000000;

bool startDirector() {
  static bool started = false;
  if (started) return true;
  kite::CCEAGLView::setHeadless(true);
  auto* view = kite::GLView::createWithRect("bench", kite::Rect(0, 0, 640, 960));
  if (!view) return false;
  kite::Director* director = kite::Director::getInstance();
  director->setOpenGLView(view);
  director->setProjection(kite::Director::Projection::_2D);
  kite::Clock::setSource(
      [] { return kite::Clock::TimePoint(std::chrono::microseconds(benchClockMicroseconds)); });
  started = true;
  return true;
}

// Alternating variants of the texts, so that every set changes the text.
std::vector<std::string> statisticsTexts() {
  return {"59.9 / 0.017", "GL calls:     3", "GL verts:   126",
          "60.1 / 0.016", "GL calls:     4", "GL verts:   132"};
}

std::vector<std::string> longTexts() {
  std::string a;
  std::string b;
  for (int i = 0; i < 1000; ++i) {
    a += char('0' + i % 10);
    b += char('0' + (i + 3) % 10);
  }
  return {a, b};
}

template <class SetText>
void setTextBench(benchmark::State& state, const std::vector<std::string>& texts, SetText set) {
  size_t characters = 0;
  size_t turn = 0;
  for (auto _ : state) {
    const std::string& text = texts[turn++ % texts.size()];
    set(text);
    characters += text.size();
  }
  state.counters["per_char"] = benchmark::Counter(
      double(characters), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void labelAtlasBench(benchmark::State& state, const std::vector<std::string>& texts) {
  if (!startDirector()) {
    state.SkipWithError("no headless GL surface");
    return;
  }
  kite::AutoreleasePool pool("bench label atlas");
  kite::Texture2D* sheet = kite::Director::getInstance()->getTextureCache()->getFPSImagesTexture();
  auto* label = new kite::LabelAtlas();
  label->initWithString("", sheet, 12, 32, '.');
  setTextBench(state, texts, [label](const std::string& text) { label->setString(text); });
  label->release();
}

void charMapLabelBench(benchmark::State& state, const std::vector<std::string>& texts) {
  if (!startDirector()) {
    state.SkipWithError("no headless GL surface");
    return;
  }
  kite::AutoreleasePool pool("bench label atlas");
  kite::Texture2D* sheet = kite::Director::getInstance()->getTextureCache()->getFPSImagesTexture();
  kite::Label* label = kite::Label::createWithCharMap(sheet, 12, 32, '.');
  label->retain();
  setTextBench(state, texts, [label](const std::string& text) {
    label->setString(text);
    label->updateContent();
  });
  label->release();
}

void BM_LabelAtlasStatistics(benchmark::State& state) { labelAtlasBench(state, statisticsTexts()); }
void BM_CharMapLabelStatistics(benchmark::State& state) {
  charMapLabelBench(state, statisticsTexts());
}
void BM_LabelAtlas1000(benchmark::State& state) { labelAtlasBench(state, longTexts()); }
void BM_CharMapLabel1000(benchmark::State& state) { charMapLabelBench(state, longTexts()); }

void frameBench(benchmark::State& state, bool stats) {
  if (!startDirector()) {
    state.SkipWithError("no headless GL surface");
    return;
  }
  kite::Director* director = kite::Director::getInstance();
  if (!director->getRunningScene()) {
    director->runWithScene(kite::Scene::create());
    director->mainLoop();
  }
  director->setDisplayStats(stats);
  for (auto _ : state) {
    benchClockMicroseconds += 16667;
    director->mainLoop();
    glFinish();
  }
  director->setDisplayStats(false);
  state.counters["per_frame"] = benchmark::Counter(
      double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_EmptyFrame(benchmark::State& state) { frameBench(state, false); }
void BM_EmptyFrameWithStatistics(benchmark::State& state) { frameBench(state, true); }

}  // namespace

BENCHMARK(BM_LabelAtlasStatistics);
BENCHMARK(BM_CharMapLabelStatistics);
BENCHMARK(BM_LabelAtlas1000);
BENCHMARK(BM_CharMapLabel1000);
BENCHMARK(BM_EmptyFrame)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_EmptyFrameWithStatistics)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
