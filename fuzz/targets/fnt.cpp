// Bitmap-font descriptions (.fnt, text or binary): BMFontConfiguration::createWithData over
// arbitrary bytes. Every glyph and kerning record comes from a line or a whole record of
// the data (never more records than the file holds), every glyph's character is in the
// character set and every character of the set finds the newest record of it. The line
// height lies in 0..65535. Then (in one headless GL context per process) a label of the file
// is laid out and drawn: the file sits beside a copy of the fixtures' "glyphs.png", so that a
// file naming that page draws its letters.
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

#include "kite/2d/labels/FontFNT.h"
#include "kite/2d/labels/Label.h"
#include "kite/base/Director.h"
#include "kite/math/Mat4.h"
#include "kite/renderer/Renderer.h"
#include "support/FuzzSupport.h"

namespace {

// The records a file can give: one per line (text) or per whole record of the data (binary,
// glyphs 20 bytes, kerning pairs 10).
struct FntRecordLimits {
  size_t glyphs = 0;
  size_t kernings = 0;
  bool exact = false;
};

bool fntLineStarts(std::string_view line, std::string_view prefix) {
  return line.substr(0, prefix.size()) == prefix;
}

FntRecordLimits fntRecordLimits(const uint8_t* data, size_t size) {
  FntRecordLimits limits;
  if (size >= 3 && std::memcmp(data, "BMF", 3) == 0) {
    limits.glyphs = size / 20;
    limits.kernings = size / 10;
    return limits;
  }
  std::string_view text(reinterpret_cast<const char*>(data), size);
  text = text.substr(0, text.find('\0'));
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (fntLineStarts(line, "char") && !fntLineStarts(line, "chars c")) ++limits.glyphs;
    if (fntLineStarts(line, "kerning first")) ++limits.kernings;
  }
  limits.exact = true;
  return limits;
}

// Lays out and draws lines of letters (the undefined ones too) in a label of the file.
void drawLabel(const uint8_t* data, size_t size) {
  static const bool copied = [] {
    std::error_code error;
    std::filesystem::copy_file(fuzz::sourcePath("tests/fixtures/fonts/glyphs.png"),
                               fuzz::scratchDir() + "glyphs.png",
                               std::filesystem::copy_options::overwrite_existing, error);
    return !error;
  }();
  FUZZ_CHECK(copied);
  const std::string path = fuzz::writeScratchFile(
      "drawn.fnt", std::string_view(reinterpret_cast<const char*>(data), size));
  kite::FontFNT::purgeCachedData();
  if (kite::Label* label = kite::Label::createWithBMFont(path, "AVe\nHA\n\n?Ve AV")) {
    const kite::Size& content = label->getContentSize();
    FUZZ_CHECK(content.height >= 0);
    kmMat4 identity;
    kmMat4Identity(&identity);
    kite::Renderer* renderer = kite::Director::getInstance()->getRenderer();
    label->visit(renderer, identity, true);
    renderer->render();
  }
  kite::FontFNT::purgeCachedData();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::initEngine();
  {
    fuzz::AllocationBudget budget(size, 256 * 1024);
    kite::BMFontConfiguration* config =
        kite::BMFontConfiguration::createWithData(data, size, "fonts/fuzz.fnt");
    if (config != nullptr) {
      const auto& glyphs = config->getFontDefDictionary();
      const auto& kernings = config->getKerningDictionary();
      budget.backedBy(glyphs.size() * sizeof(glyphs.records()[0]) +
                      kernings.size() * sizeof(kernings.records()[0]));
      const FntRecordLimits limits = fntRecordLimits(data, size);
      if (limits.exact) {
        FUZZ_CHECK(glyphs.size() == limits.glyphs);
        FUZZ_CHECK(kernings.size() == limits.kernings);
      } else {
        FUZZ_CHECK(glyphs.size() * 20 + kernings.size() * 10 <= size);
      }
      const std::set<uint32_t>* characters = config->getCharacterSet();
      FUZZ_CHECK(characters != nullptr);
      std::set<uint32_t> seen;
      for (const auto& record : glyphs.records()) {
        FUZZ_CHECK(record.first == record.second.charID);
        FUZZ_CHECK(characters->count(record.first) == 1);
        seen.insert(record.first);
      }
      FUZZ_CHECK(seen == *characters);
      for (auto it = glyphs.records().rbegin(); it != glyphs.records().rend(); ++it) {
        if (seen.erase(it->first) == 0) continue;
        FUZZ_CHECK(glyphs.find(it->first) == &it->second);
      }
      for (const auto& record : kernings.records()) {
        FUZZ_CHECK(kernings.find(record.first) != nullptr);
      }
      FUZZ_CHECK(config->getFileName() == "fonts/fuzz.fnt");
      FUZZ_CHECK(config->getCommonHeight() >= 0 &&
                 config->getCommonHeight() <= kite::BMFontConfiguration::kMaxLineHeight);
    }
    fuzz::drainAutoreleasePool();
  }
  if (fuzz::initHeadlessDirector()) {
    fuzz::AllocationBudget budget(size, 8 * 1024 * 1024);
    drawLabel(data, size);
    fuzz::drainAutoreleasePool();
  }
  return 0;
}
