// UI layout files of both formats (without "version" or below 0.2.5.0 the old one):
// arbitrary text read by the layout reader into a widget tree (one headless GL context per
// process; images and sheets are looked up in the UI test fixtures). A tree that comes back holds
// only widgets, nested no deeper than the cap. The file's animations are each scrubbed, played and
// stopped, then forgotten.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "kite/2d/labels/Label.h"
#include "kite/editor-data/ActionManagerEx.h"
#include "kite/editor-data/ActionObject.h"
#include "kite/editor-data/DictionaryHelper.h"
#include "kite/editor-data/GUIReader.h"
#include "kite/platform/FileUtils.h"
#include "kite/ui/Button.h"
#include "kite/ui/Text.h"
#include "kite/ui/TextField.h"
#include "kite/ui/Widget.h"
#include "support/FuzzSupport.h"

namespace {

// The bytes of the text bitmap a widget's label holds: its size follows the file's text and
// font size, up to the largest texture.
size_t textBitmapBytes(kite::Node* node) {
  const kite::Node* label = nullptr;
  if (auto* text = dynamic_cast<kite::ui::Text*>(node)) label = text->getVirtualRenderer();
  if (auto* button = dynamic_cast<kite::ui::Button*>(node)) label = button->getButtonLabel();
  if (auto* field = dynamic_cast<kite::ui::TextField*>(node)) label = field->getVirtualRenderer();
  if (label == nullptr) return 0;
  const kite::Size size = label->getContentSize();
  return static_cast<size_t>(std::max(0.0f, size.width) * std::max(0.0f, size.height)) * 4;
}

// The names come from the file itself, read apart from the reader.
void playFuzzedAnimations(const uint8_t* data, size_t size) {
  rapidjson::Document document;
  if (!studio::parseJsonDocument(document, reinterpret_cast<const char*>(data), size)) return;
  studio::DictionaryHelper& dict = *studio::DictionaryHelper::getInstance();
  const rapidjson::Value& animation = dict.getSubDictionary(document, "animation");
  const int count = dict.getArrayCount(animation, "actionlist");
  for (int i = 0; i < count; ++i) {
    const rapidjson::Value& entry = dict.getSubDictionaryAt(animation, "actionlist", i);
    const char* name = dict.getStringValue(entry, "name", "");
    studio::ActionObject* action =
        studio::ActionManagerEx::getInstance()->getActionByName("layout.json", name);
    if (!action) continue;
    action->updateToFrameByTime(action->getTotalTime() * 0.5f);
    action->play();
    action->simulationActionUpdate(0.0f);
    action->stop();
  }
}

}  // namespace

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
      size_t textBitmaps = 0;
      while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        FUZZ_CHECK(depth <= studio::WidgetPropertiesReader0300::kMaxDepth);
        ++widgets;
        textBitmaps += textBitmapBytes(node);
        for (kite::Node* child : node->getChildren()) {
          FUZZ_CHECK(dynamic_cast<kite::ui::Widget*>(child) != nullptr);
          pending.emplace_back(child, depth + 1);
        }
      }
      // Each widget the file describes is backed by its node in the text, and text bitmaps
      // by the pixels they hold.
      budget.backedBy(widgets * 8192 + textBitmaps);
      playFuzzedAnimations(data, size);
    }
    studio::ActionManagerEx::destroyInstance();
    fuzz::drainAutoreleasePool();
  }
  return 0;
}
