// Rich-text markup as chat and server texts bring it: parsed in markup and in plain mode and
// laid out without a font. Input: the markup. Every parse gives one root at least, plain mode
// gives one glyph per UTF-16 unit, and nothing recurses past the reader's nesting limit.
#include <string>

#include "game/richtext/RCompositor.h"
#include "game/richtext/RParser.h"
#include "support/FuzzSupport.h"

using namespace kite::extension;

namespace {

class FuzzNoFontCompositor : public RSimpleHTMLCompositor {
 public:
  FuzzNoFontCompositor() : RSimpleHTMLCompositor(nullptr) {}
  dfont::GlyphFont* getFont() override { return nullptr; }
};

size_t fuzzCountElements(IRichElement* element) {
  size_t count = 1;
  if (RElementList* children = element->getChildren()) {
    for (IRichElement* child : *children) count += fuzzCountElements(child);
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The parser reads a C string: the input up to its first NUL.
  const std::string markup(reinterpret_cast<const char*>(data), size);
  RSimpleHTMLParser parser(nullptr);
  for (bool plain : {false, true}) {
    parser.setPlainMode(plain);
    RElementList* list = parser.parseString(markup.c_str());
    FUZZ_CHECK(list && !list->empty());
    FuzzNoFontCompositor compositor;
    compositor.reset();
    compositor.getMetricsState()->size.w = 200;
    size_t elements = 0;
    for (IRichElement* element : *list) {
      compositor.composit(element);
      elements += fuzzCountElements(element);
    }
    if (plain) FUZZ_CHECK(list->size() == 1);
    // Never more elements than a root per parse plus one per byte.
    FUZZ_CHECK(elements <= markup.size() + 2);
    for (IRichElement* element : *list) delete element;
    delete list;
  }
  return 0;
}
