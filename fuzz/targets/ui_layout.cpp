// UI layout files: arbitrary text read by the layout reader into a widget tree (one
// headless GL context per process; images and sheets are looked up in the UI test
// fixtures). A tree that comes back holds only widgets, nested no deeper than the cap.
#include <string>
#include <utility>
#include <vector>

#include "kite/editor-data/GUIReader.h"
#include "kite/platform/FileUtils.h"
#include "kite/ui/Widget.h"
#include "support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz::initHeadlessDirector()) return 0;
  static const bool searchPath = [] {
    kite::FileUtils::getInstance()->addSearchPath(fuzz::sourcePath("tests/fixtures/ui/"));
    return true;
  }();
  (void)searchPath;
  const std::string path = fuzz::writeScratchFile(
      "layout.json", std::string_view(reinterpret_cast<const char*>(data), size));
  {
    fuzz::AllocationBudget budget(size, 4 * 1024 * 1024);
    kite::ui::Widget* root = studio::GUIReader::getInstance()->widgetFromJsonFile(path.c_str());
    if (root != nullptr) {
      std::vector<std::pair<kite::Node*, int>> pending{{root, 0}};
      size_t widgets = 0;
      while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        FUZZ_CHECK(depth <= studio::WidgetPropertiesReader0300::kMaxDepth);
        ++widgets;
        for (kite::Node* child : node->getChildren()) {
          FUZZ_CHECK(dynamic_cast<kite::ui::Widget*>(child) != nullptr);
          pending.emplace_back(child, depth + 1);
        }
      }
      // Each widget the file describes is backed by its node in the text.
      budget.backedBy(widgets * 8192);
    }
    fuzz::drainAutoreleasePool();
  }
  return 0;
}
