// A text cut to the lines a box shows, as an alert's title and message are: any text, any
// font size, box and line count. The cut text fits: cutting it again changes nothing.
#include <cstring>
#include <string>

#include "kite/platform/linux/TextRasterizer.h"
#include "support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader input(data, size);
  kite::TextRasterRequest request;
  request.fontSize = 1 + input.byte() % 48;
  request.boxWidth = float(input.u16() % 1024);
  request.boxHeight = float(input.u16() % 1024);
  const int maxLines = int(input.byte() % 24) - 2;
  const std::string_view rest = input.rest();
  // Texts end at a zero byte.
  const std::string text(rest.data(), strnlen(rest.data(), rest.size()));
  // The font is found and read once for the process, outside any input's budget.
  static const bool fontRead = !kite::cutTextToLines("a", request, 1, "…").empty();
  FUZZ_CHECK(fontRead);
  // FreeType's face and glyphs for one call, then the text in code points and lines.
  fuzz::AllocationBudget budget(size, 2 * 1024 * 1024);
  const std::string cut = kite::cutTextToLines(text, request, maxLines, "…");
  FUZZ_CHECK(cut.size() <= text.size() * 3 + 4);
  FUZZ_CHECK(kite::cutTextToLines(cut, request, maxLines, "…") == cut);
  return 0;
}
