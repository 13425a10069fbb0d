// Label costs on a headless GL surface: the CPU time to render one new glyph into a FreeType
// atlas (plain, outlined, distance field: `per_glyph`), and the CPU time to lay a 500-letter
// label out again after its text changed, per letter (`per_letter`), for a TrueType label
// whose glyphs are already in its atlas and for a system-font label, which renders its whole
// text again. The atlas label should be at least ten times cheaper.
#include <benchmark/benchmark.h>

#include <string>

#include "kite/2d/labels/FontAtlas.h"
#include "kite/2d/labels/FontAtlasCache.h"
#include "kite/2d/labels/FontFreeType.h"
#include "kite/2d/labels/Label.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/base/Director.h"
#include "kite/platform/GLView.h"
#include "kite/platform/linux/CCEAGLView.h"

namespace {

const char* const kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kLetters = 500;

bool startDirector() {
  static bool started = false;
  if (started) return true;
  kite::CCEAGLView::setHeadless(true);
  auto* view = kite::GLView::createWithRect("bench", kite::Rect(0, 0, 256, 256));
  if (!view) return false;
  kite::Director* director = kite::Director::getInstance();
  director->setOpenGLView(view);
  director->setProjection(kite::Director::Projection::_2D);
  started = true;
  return true;
}

// Glyphs of DejaVu Sans from U+0021 on, each new to a fresh atlas (a fresh atlas per 600).
void glyphBench(benchmark::State& state, bool distanceField, int outline) {
  if (!startDirector()) {
    state.SkipWithError("no headless GL surface");
    return;
  }
  kite::FontAtlas* atlas = nullptr;
  char16_t next = 0x21;
  int rendered = 0;
  for (auto _ : state) {
    if (!atlas || next > 0x21 + 600) {
      state.PauseTiming();
      if (atlas) atlas->release();
      kite::FontFreeType* font = kite::FontFreeType::create(
          kSans, 32, kite::GlyphCollection::DYNAMIC, nullptr, distanceField, outline);
      atlas = font->createFontAtlas();
      next = 0x21;
      state.ResumeTiming();
    }
    atlas->prepareLetterDefinitions(std::u16string(1, next++));
    ++rendered;
  }
  if (atlas) atlas->release();
  state.counters["per_glyph"] = benchmark::Counter(
      double(rendered), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_GlyphPlain(benchmark::State& state) { glyphBench(state, false, 0); }
void BM_GlyphOutline(benchmark::State& state) { glyphBench(state, false, 2); }
void BM_GlyphDistanceField(benchmark::State& state) { glyphBench(state, true, 0); }

std::string letters(int variant) {
  std::string text;
  for (int i = 0; i < kLetters; ++i) {
    text += char('a' + (i * 7 + variant) % 26);
    if (i % 50 == 49) text += '\n';
  }
  return text;
}

// Two texts of 500 letters, set in turn; each change lays the label out (or renders it) again.
void relayoutBench(benchmark::State& state, kite::Label* label) {
  label->retain();
  const std::string texts[2] = {letters(0), letters(1)};
  int turn = 0;
  label->setString(texts[0]);
  label->updateContent();
  for (auto _ : state) {
    label->setString(texts[++turn % 2]);
    label->updateContent();
  }
  label->release();
  state.counters["per_letter"] =
      benchmark::Counter(double(state.iterations()) * kLetters,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RelayoutTrueType(benchmark::State& state) {
  if (!startDirector()) {
    state.SkipWithError("no headless GL surface");
    return;
  }
  kite::AutoreleasePool pool("bench labels");
  relayoutBench(state, kite::Label::createWithTTF("", kSans, 18));
}

void BM_RelayoutSystemFont(benchmark::State& state) {
  if (!startDirector()) {
    state.SkipWithError("no headless GL surface");
    return;
  }
  kite::AutoreleasePool pool("bench labels");
  relayoutBench(state, kite::Label::createWithSystemFont("", "DejaVu Sans", 18));
}

}  // namespace

BENCHMARK(BM_GlyphPlain);
BENCHMARK(BM_GlyphOutline);
BENCHMARK(BM_GlyphDistanceField);
BENCHMARK(BM_RelayoutTrueType);
BENCHMARK(BM_RelayoutSystemFont);
BENCHMARK_MAIN();
