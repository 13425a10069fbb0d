// Rich-text glyph costs on a headless GL surface: the CPU time to render one new character
// through a glyph font and upload it to its page (`per_glyph`), in each style at 18 and 30
// px, beside the label fonts' plain FreeType atlas glyph at the same sizes; and the time to
// take a cached glyph and give it back (`per_lookup`). Aims: a plain glyph within twice the
// atlas glyph, a cached lookup under 100 ns.
#include <benchmark/benchmark.h>

#include <string>

#include "game/dfont/FontCatalog.h"
#include "kite/2d/labels/FontAtlas.h"
#include "kite/2d/labels/FontFreeType.h"
#include "kite/base/Director.h"
#include "kite/platform/GLView.h"
#include "kite/platform/linux/CCEAGLView.h"

namespace {

const char* const kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Characters of DejaVu Sans cycled through: each is new to its slot when asked for.
constexpr char32_t kFirst = 0x21;
constexpr char32_t kCount = 600;

bool startDirector() {
  static bool started = false;
  if (started) return true;
  kite::CCEAGLView::setHeadless(true);
  auto* view = kite::GLView::createWithRect("bench", kite::Rect(0, 0, 256, 256));
  if (!view) return false;
  kite::Director::getInstance()->setOpenGLView(view);
  started = true;
  return true;
}

dfont::GlyphFont* benchFont(int style, int size) {
  const std::string alias = "bench-" + std::to_string(style) + "-" + std::to_string(size);
  return dfont::FontCatalog::getInstance()->addFont(alias.c_str(), kSans, 0xFFFFFFFF, size, style,
                                                    1.0f, 0xFF000000, 0, 0);
}

// Every character renders: the one slot it takes is given back at once, so the next
// character reuses that slot and drops the previous mapping.
void BM_DfontGlyph(benchmark::State& state) {
  if (!startDirector()) {
    state.SkipWithError("no headless GL surface");
    return;
  }
  dfont::GlyphFont* font = benchFont(int(state.range(0)), int(state.range(1)));
  char32_t next = 0;
  for (auto _ : state) {
    dfont::GlyphSlot* slot = font->getGlyph(kFirst + next);
    next = (next + 1) % kCount;
    if (slot) slot->release();
    font->flush();
  }
  state.counters["per_glyph"] = benchmark::Counter(
      double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_AtlasGlyphPlain(benchmark::State& state) {
  if (!startDirector()) {
    state.SkipWithError("no headless GL surface");
    return;
  }
  kite::FontAtlas* atlas = nullptr;
  char16_t next = 0;
  for (auto _ : state) {
    if (!atlas || next >= kCount) {
      state.PauseTiming();
      if (atlas) atlas->release();
      kite::FontFreeType* font = kite::FontFreeType::create(
          kSans, int(state.range(0)), kite::GlyphCollection::DYNAMIC, nullptr, false, 0);
      atlas = font->createFontAtlas();
      next = 0;
      state.ResumeTiming();
    }
    atlas->prepareLetterDefinitions(std::u16string(1, char16_t(kFirst + next++)));
  }
  if (atlas) atlas->release();
  state.counters["per_glyph"] = benchmark::Counter(
      double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_DfontCachedLookup(benchmark::State& state) {
  if (!startDirector()) {
    state.SkipWithError("no headless GL surface");
    return;
  }
  dfont::GlyphFont* font = benchFont(0, 18);
  // Sixty characters stay referenced, so their slots are never reused.
  for (char32_t c = 0; c < 60; ++c) font->getGlyph(U'A' + c);
  font->flush();
  char32_t next = 0;
  for (auto _ : state) {
    dfont::GlyphSlot* slot = font->getGlyph(U'A' + next);
    benchmark::DoNotOptimize(slot);
    slot->release();
    next = next == 59 ? 0 : next + 1;
  }
  state.counters["per_lookup"] = benchmark::Counter(
      double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_DfontGlyph)
    ->ArgNames({"style", "px"})
    ->ArgsProduct({{0, 1, 2, 3}, {18, 30}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AtlasGlyphPlain)->ArgName("px")->Arg(18)->Arg(30)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DfontCachedLookup)->Unit(benchmark::kNanosecond);
BENCHMARK_MAIN();
