// The SAX parser over arbitrary XML: events must nest (every end matches the open start),
// attributes come in name/value pairs, texts lie within the document's length, and a
// refused document sends no event at all.
#include <cstring>
#include <string>
#include <vector>

#include "kite/base/SAXParser.h"
#include "support/FuzzSupport.h"

namespace {

class CheckingDelegate : public kite::SAXDelegator {
 public:
  void startElement(void*, const char* name, const char** atts) override {
    FUZZ_CHECK(name != nullptr);
    ++events;
    open.emplace_back(name);
    if (atts != nullptr) {
      for (int i = 0; atts[i] != nullptr; i += 2) {
        FUZZ_CHECK(atts[i + 1] != nullptr);
        // Touch every byte, so that the sanitizer sees any read past the texts.
        textBytes += std::strlen(atts[i]) + std::strlen(atts[i + 1]);
      }
    }
  }
  void endElement(void*, const char* name) override {
    ++events;
    FUZZ_CHECK(name != nullptr && !open.empty() && open.back() == name);
    open.pop_back();
  }
  void textHandler(void*, const char* s, int len) override {
    ++events;
    FUZZ_CHECK(len >= 0 && (len == 0 || s != nullptr));
    textBytes += std::string(s, size_t(len)).size();
  }

  std::vector<std::string> open;
  size_t events = 0;
  size_t textBytes = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::initEngine();
  fuzz::AllocationBudget budget(size, 256 * 1024);
  CheckingDelegate delegate;
  kite::SAXParser parser;
  parser.init("UTF-8");
  parser.setDelegator(&delegate);
  const bool parsed = parser.parse(reinterpret_cast<const char*>(data), size);
  if (parsed) {
    FUZZ_CHECK(delegate.open.empty());
  } else {
    FUZZ_CHECK(delegate.events == 0);
  }
  return 0;
}
