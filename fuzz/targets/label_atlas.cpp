// Character-map property lists: LabelAtlas::create over an arbitrary list (in one headless
// GL context per process, for the textures), then a few texts set and drawn into quads. The
// list's folder holds the fonts fixtures' "digits.png", so that lists may name it. Whatever
// the list says, the label draws no more quads than its atlas holds.
#include <filesystem>
#include <string>
#include <system_error>

#include "kite/2d/labels/LabelAtlas.h"
#include "kite/renderer/TextureAtlas.h"
#include "support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz::initHeadlessDirector()) return 0;
  static const bool copied = [] {
    std::error_code error;
    std::filesystem::copy_file(fuzz::sourcePath("tests/fixtures/fonts/digits.png"),
                               fuzz::scratchDir() + "digits.png",
                               std::filesystem::copy_options::overwrite_existing, error);
    return !error;
  }();
  FUZZ_CHECK(copied);
  const std::string path = fuzz::writeScratchFile(
      "charmap.plist", std::string_view(reinterpret_cast<const char*>(data), size));
  {
    fuzz::AllocationBudget budget(size, 4 * 1024 * 1024);
    kite::LabelAtlas* label = kite::LabelAtlas::create("0123", path);
    if (label != nullptr) {
      FUZZ_CHECK(label->getItemWidth() > 0 && label->getItemHeight() > 0);
      for (const char* text : {"", "/09:\xff", "31415926535897932384626433832795"}) {
        label->setString(text);
        label->updateAtlasValues();
        kite::TextureAtlas* atlas = label->getTextureAtlas();
        FUZZ_CHECK(atlas != nullptr);
        FUZZ_CHECK(label->getQuadsToDraw() <= atlas->getCapacity());
        FUZZ_CHECK(atlas->getTotalQuads() <= atlas->getCapacity());
      }
    }
    fuzz::drainAutoreleasePool();
  }
  return 0;
}
