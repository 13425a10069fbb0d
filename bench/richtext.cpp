// Rich-text label costs on a headless GL surface, beside an engine Label showing the same
// plain text: the time to parse, lay out and build the atlases of a 2,000-character chat log
// (`per_char`), and the time to append one line to logs of 50, 200 and 1,000 lines
// (`per_line`; the Label lays its whole text out again). Aim: the rich label within 5 times
// the Label per character.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "game/dfont/FontUtils.h"
#include "game/richtext/CCHTMLLabel.h"
#include "kite/2d/labels/Label.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/base/Director.h"
#include "kite/math/GLMatrix.h"
#include "kite/platform/GLView.h"
#include "kite/platform/linux/CCEAGLView.h"

namespace {

using kite::extension::CCHTMLLabel;

const char* const kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kNames[] = {"Arin", "Bo", "Cadell", "Dunya", "Esk"};

bool startDirector() {
  static bool started = false;
  if (started) return true;
  kite::CCEAGLView::setHeadless(true);
  auto* view = kite::GLView::createWithRect("bench", kite::Rect(0, 0, 256, 256));
  if (!view) return false;
  kite::Director::getInstance()->setOpenGLView(view);
  FontUtils::createFont("bench-chat", kSans, 0xFFFFFFFF, 18);
  started = true;
  return true;
}

// One chat line as markup and as the plain text it shows.
struct ChatLine {
  std::string markup;
  std::string plain;
};

ChatLine chatLine(int index) {
  const std::string name = kNames[index % 5];
  const std::string message = "message " + std::to_string(index) + " about the raid at dusk";
  return {"<font color=\"#FFD700\">" + name + ":</font> " + message + "<br/>",
          name + ": " + message + "\n"};
}

// Lines until the plain text holds `characters` characters.
std::vector<ChatLine> chatLog(size_t characters) {
  std::vector<ChatLine> lines;
  size_t count = 0;
  while (count < characters) {
    lines.push_back(chatLine(int(lines.size())));
    count += lines.back().plain.size();
  }
  return lines;
}

size_t plainCharacters(const std::vector<ChatLine>& lines) {
  size_t count = 0;
  for (const ChatLine& line : lines) count += line.plain.size();
  return count;
}

// The draw that hands every laid-out element to its atlas, and the atlases' quads.
void buildAtlases(CCHTMLLabel* label) {
  kite::extension::CCHTMLNode* node = label->getRichNode();
  node->draw(nullptr, kmMat4(), false);
  for (kite::extension::CCRichAtlas* atlas : node->getAtlases()) atlas->updateAtlas();
}

void BM_RichChatLog(benchmark::State& state) {
  if (!startDirector()) {
    state.SkipWithError("no headless GL surface");
    return;
  }
  kite::AutoreleasePool pool("bench richtext");
  const std::vector<ChatLine> lines = chatLog(2000);
  std::string markup;
  for (const ChatLine& line : lines) markup += line.markup;
  CCHTMLLabel* label = CCHTMLLabel::createWithString("", kite::Size(300, 0), "bench-chat");
  label->retain();
  for (auto _ : state) {
    label->setString(markup);
    buildAtlases(label);
  }
  label->release();
  state.counters["per_char"] =
      benchmark::Counter(double(state.iterations()) * double(plainCharacters(lines)),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_LabelChatLog(benchmark::State& state) {
  if (!startDirector()) {
    state.SkipWithError("no headless GL surface");
    return;
  }
  kite::AutoreleasePool pool("bench richtext");
  const std::vector<ChatLine> lines = chatLog(2000);
  std::string plain;
  for (const ChatLine& line : lines) plain += line.plain;
  kite::Label* label = kite::Label::createWithTTF("", kSans, 18, kite::Size(300, 0));
  label->retain();
  // Two texts in turn, so that every set changes the text.
  const std::string texts[2] = {plain, plain + " "};
  int turn = 0;
  for (auto _ : state) {
    label->setString(texts[turn++ % 2]);
    label->updateContent();
  }
  label->release();
  state.counters["per_char"] =
      benchmark::Counter(double(state.iterations()) * double(plainCharacters(lines)),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Appends one line to a log of state.range(0) lines; every 16 appends the log is set back to
// its starting length (not timed).
void BM_RichAppendLine(benchmark::State& state) {
  if (!startDirector()) {
    state.SkipWithError("no headless GL surface");
    return;
  }
  kite::AutoreleasePool pool("bench richtext");
  const int lineCount = int(state.range(0));
  std::string start;
  for (int i = 0; i < lineCount; ++i) start += chatLine(i).markup;
  const std::string next = chatLine(lineCount).markup;
  CCHTMLLabel* label =
      CCHTMLLabel::createWithString(start.c_str(), kite::Size(300, 0), "bench-chat");
  label->retain();
  buildAtlases(label);
  int appended = 0;
  for (auto _ : state) {
    if (appended == 16) {
      state.PauseTiming();
      label->setString(start);
      buildAtlases(label);
      appended = 0;
      state.ResumeTiming();
    }
    label->appendString(next.c_str());
    buildAtlases(label);
    ++appended;
  }
  label->release();
  state.counters["per_line"] = benchmark::Counter(
      double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_LabelAppendLine(benchmark::State& state) {
  if (!startDirector()) {
    state.SkipWithError("no headless GL surface");
    return;
  }
  kite::AutoreleasePool pool("bench richtext");
  const int lineCount = int(state.range(0));
  std::string start;
  for (int i = 0; i < lineCount; ++i) start += chatLine(i).plain;
  const std::string texts[2] = {start + chatLine(lineCount).plain,
                                start + chatLine(lineCount + 1).plain};
  kite::Label* label = kite::Label::createWithTTF(start, kSans, 18, kite::Size(300, 0));
  label->retain();
  label->updateContent();
  int turn = 0;
  for (auto _ : state) {
    label->setString(texts[turn++ % 2]);
    label->updateContent();
  }
  label->release();
  state.counters["per_line"] = benchmark::Counter(
      double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_RichChatLog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabelChatLog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RichAppendLine)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabelAppendLine)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
