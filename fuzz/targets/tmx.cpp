// TMX maps: the reader (TMXMapInfo, no GL) over arbitrary text, then the map node
// (TMXTiledMap, with its layers and textures, in one headless GL context per process).
// Image and tileset files named by a map are looked up in the TMX test fixtures.
// Every layer that has cells has exactly one per grid position, all readable, and every
// layer node holds exactly the cells of its grid.
#include <string>

#include "kite/2d/tilemaps/TMXLayer.h"
#include "kite/2d/tilemaps/TMXTiledMap.h"
#include "kite/2d/tilemaps/TMXXMLParser.h"
#include "support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const bool gl = fuzz::initHeadlessDirector();
  static const std::string resources = fuzz::sourcePath("tests/fixtures/tmx/");
  const std::string text(reinterpret_cast<const char*>(data), size);
  {
    fuzz::AllocationBudget budget(size, 1024 * 1024);
    kite::TMXMapInfo* info = kite::TMXMapInfo::createWithXML(text, resources);
    if (info != nullptr) {
      for (kite::TMXLayerInfo* layer : info->getLayers()) {
        const int64_t cells = layer->getCellCount();
        FUZZ_CHECK(cells >= 0 && cells <= kite::kTMXMaxLayerCells);
        if (layer->_tiles != nullptr) {
          FUZZ_CHECK(cells > 0);
          volatile uint32_t sum = 0;
          for (int64_t i = 0; i < cells; ++i) sum = sum + layer->_tiles[i];
          budget.backedBy(size_t(cells) * 4);
        }
      }
    }
    fuzz::drainAutoreleasePool();
  }
  if (!gl) return 0;
  {
    fuzz::AllocationBudget budget(size, 4 * 1024 * 1024);
    kite::TMXTiledMap* map = kite::TMXTiledMap::createWithXML(text, resources);
    if (map != nullptr) {
      for (kite::Node* child : map->getChildren()) {
        auto* layer = dynamic_cast<kite::TMXLayer*>(child);
        if (layer == nullptr) continue;
        const kite::Size& grid = layer->getLayerSize();
        const size_t cells = layer->getTiles().size();
        FUZZ_CHECK(cells == 0 || double(cells) == double(grid.width) * double(grid.height));
        budget.backedBy(cells * 4);
        if (cells > 0) {
          layer->getTileGIDAt(kite::Point(0, 0));
          layer->getTileGIDAt(kite::Point(grid.width - 1, grid.height - 1));
        }
      }
      map->getDescription();
    }
    fuzz::drainAutoreleasePool();
  }
  return 0;
}
