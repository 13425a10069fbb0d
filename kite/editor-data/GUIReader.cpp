/*
 * Builds a UI widget tree from an editor layout JSON file. widgetFromJsonFile resolves and parses
 * the file, remembers its directory, and picks a properties reader from the version text: a
 * missing version, or one whose getVersionInteger is at most 249, selects
 * WidgetPropertiesReader0250, and anything later selects WidgetPropertiesReader0300. The 0300
 * reader loads the sprite-frame lists named under "textures". buildRootWidget then builds the tree
 * under "widgetTree" with an explicit stack and a depth cap, sizes an empty root layout to the
 * design size, and hands "animation" to ActionManagerEx. Each node is created by class name
 * through ObjectFactory, given its properties by a reader chosen from that name, and attached
 * according to its parent's kind.
 */
#include "kite/editor-data/GUIReader.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "kite/2d/SpriteFrameCache.h"
#include "kite/base/Log.h"
#include "kite/editor-data/ActionManagerEx.h"
#include "kite/editor-data/DictionaryHelper.h"
#include "kite/editor-data/ObjectFactory.h"
#include "kite/editor-data/WidgetPropertiesReader0250.h"
#include "kite/editor-data/WidgetReader.h"
#include "kite/platform/FileUtils.h"
#include "kite/ui/Button.h"
#include "kite/ui/CheckBox.h"
#include "kite/ui/ImageView.h"
#include "kite/ui/Layout.h"
#include "kite/ui/ListView.h"
#include "kite/ui/LoadingBar.h"
#include "kite/ui/PageView.h"
#include "kite/ui/ScrollView.h"
#include "kite/ui/Slider.h"
#include "kite/ui/Text.h"
#include "kite/ui/TextAtlas.h"
#include "kite/ui/TextBMFont.h"
#include "kite/ui/TextField.h"

namespace studio {

using kite::ui::Widget;

namespace {
// Created on the first getInstance and null again after destroyInstance.
GUIReader* sharedGUIReader = nullptr;

// Version integers up to this value select the older properties reader.
constexpr int kOldFormatLastVersion = 249;

DictionaryHelper& guiDictionary() { return *DictionaryHelper::getInstance(); }

// The class reader of a widget whose class registered none: the nearest known base.
const char* fallbackReaderName(Widget* widget) {
  // The first matching cast wins, so the order decides the reader for a widget that matches more
  // than one listed class. A widget matching none gets the generic WidgetReader.
  if (dynamic_cast<kite::ui::Button*>(widget)) return "ButtonReader";
  if (dynamic_cast<kite::ui::CheckBox*>(widget)) return "CheckBoxReader";
  if (dynamic_cast<kite::ui::ImageView*>(widget)) return "ImageViewReader";
  if (dynamic_cast<kite::ui::TextAtlas*>(widget)) return "TextAtlasReader";
  if (dynamic_cast<kite::ui::TextBMFont*>(widget)) return "TextBMFontReader";
  if (dynamic_cast<kite::ui::Text*>(widget)) return "TextReader";
  if (dynamic_cast<kite::ui::LoadingBar*>(widget)) return "LoadingBarReader";
  if (dynamic_cast<kite::ui::Slider*>(widget)) return "SliderReader";
  if (dynamic_cast<kite::ui::TextField*>(widget)) return "TextFieldReader";
  if (dynamic_cast<kite::ui::ListView*>(widget)) return "ListViewReader";
  if (dynamic_cast<kite::ui::ScrollView*>(widget)) return "ScrollViewReader";
  if (dynamic_cast<kite::ui::PageView*>(widget)) return "PageViewReader";
  if (dynamic_cast<kite::ui::Layout*>(widget)) return "LayoutReader";
  return "WidgetReader";
}
// One part of a version text: its leading integer, held within int's range.
int64_t versionPart(const char* text) {
  // strtoll reads the leading integer after optional spaces and a sign, giving 0 when there is
  // none. The clamp holds it to int's range, so "99999999999" becomes INT_MAX.
  return std::clamp<long long>(std::strtoll(text, nullptr, 10), INT_MIN, INT_MAX);
}
}  // namespace

GUIReader* GUIReader::getInstance() {
  if (!sharedGUIReader) sharedGUIReader = new GUIReader();
  return sharedGUIReader;
}

void GUIReader::destroyInstance() {
  if (sharedGUIReader) sharedGUIReader->release();
  sharedGUIReader = nullptr;
}

GUIReader::GUIReader() {
  // The classes and readers register themselves at start; touching the readers here keeps
  // their files linked into programs that only use the reader.
  WidgetReader::getInstance();
  LayoutReader::getInstance();
  TextReader::getInstance();
  TextAtlasReader::getInstance();
  TextBMFontReader::getInstance();
  TextFieldReader::getInstance();
  ImageViewReader::getInstance();
  ButtonReader::getInstance();
  CheckBoxReader::getInstance();
  SliderReader::getInstance();
  LoadingBarReader::getInstance();
  ScrollViewReader::getInstance();
  PageViewReader::getInstance();
  ListViewReader::getInstance();
}

int GUIReader::getVersionInteger(const char* version) {
  if (!version) return 0;
  const std::string text(version);
  // Texts shorter than seven characters, such as "1.0", answer 0 and so select the older reader.
  if (text.size() < 7) return 0;
  // Each part runs to the next "."; with no "." left, it and the later parts are the rest.
  int64_t parts[4] = {0, 0, 0, 0};
  size_t start = 0;
  bool rest = false;
  for (int i = 0; i < 4; ++i) {
    if (rest) {
      parts[i] = versionPart(text.c_str() + start);
      continue;
    }
    const size_t dot = text.find('.', start);
    if (dot == std::string::npos) {
      rest = true;
      parts[i] = versionPart(text.c_str() + start);
      continue;
    }
    parts[i] = versionPart(text.substr(start, dot - start).c_str());
    start = dot + 1;
  }
  // Parts too large for the weights saturate instead of overflowing.
  const int64_t value = parts[0] * 1000 + parts[1] * 100 + parts[2] * 10 + parts[3];
  return int(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

Widget* GUIReader::widgetFromJsonFile(const char* fileName) {
  // A null name reads as the empty name. The directory kept in _filePath includes its trailing
  // slash, and it is empty when the resolved path has no slash.
  const std::string name = fileName ? fileName : "";
  kite::FileUtils* files = kite::FileUtils::getInstance();
  const std::string fullPath = files->fullPathForFilename(name);
  const size_t slash = fullPath.rfind('/');
  _filePath = slash == std::string::npos ? std::string() : fullPath.substr(0, slash + 1);

  const std::string text = files->getStringFromFile(fullPath);
  rapidjson::Document document;
  // An empty or unparsable file logs and returns null before any reader is made.
  if (text.empty() || !parseJsonDocument(document, text.data(), text.size())) {
    kite::log("GUIReader: cannot read the layout file %s", kite::loggedText(name).c_str());
    return nullptr;
  }
  const char* version = guiDictionary().getStringValue(document, "version");
  WidgetPropertiesReader* reader = nullptr;
  if (!version || getVersionInteger(version) <= kOldFormatLastVersion) {
    reader = new WidgetPropertiesReader0250();
  } else {
    reader = new WidgetPropertiesReader0300();
  }
  Widget* root = reader->createWidget(document, _filePath.c_str(), name.c_str());
  // The reader is only needed for the build and is released straight after.
  reader->release();
  if (!root)
    kite::log("GUIReader: the layout file %s has no root widget", kite::loggedText(name).c_str());
  return root;
}

// --- WidgetPropertiesReader ---

Widget* WidgetPropertiesReader::buildRootWidget(const rapidjson::Value& document,
                                                const char* fileName) {
  DictionaryHelper& dict = guiDictionary();
  // Missing design sizes read as 0.
  const float designWidth = dict.getFloatValue(document, "designWidth");
  const float designHeight = dict.getFloatValue(document, "designHeight");
  Widget* root = widgetFromJsonDictionary(dict.getSubDictionary(document, "widgetTree"));
  if (!root) return nullptr;
  // Only a root layout whose content size is still zero after its properties are set takes the
  // design size. Other root kinds are left as built.
  if (root->getContentSize().equals(kite::Size(0, 0))) {
    if (auto* layout = dynamic_cast<kite::ui::Layout*>(root)) {
      layout->setSize(kite::Size(designWidth, designHeight));
    }
  }
  // A missing "animation" member passes the shared null value.
  ActionManagerEx::getInstance()->initWithDictionary(
      fileName, dict.getSubDictionary(document, "animation"), root);
  return root;
}

Widget* WidgetPropertiesReader::buildWidgetTree(const rapidjson::Value& node) {
  // A root node that cannot be built yields null, and no children are read.
  Widget* root = widgetOfNode(node);
  if (!root) return nullptr;
  struct PendingNode {
    const rapidjson::Value* node;
    Widget* parent;
    int depth;
  };
  DictionaryHelper& dict = guiDictionary();
  // An explicit stack replaces recursion, so deep files cannot exhaust the call stack. Each entry
  // holds its JSON node, the widget to attach to, and its depth, with the root's children at depth
  // 1.
  std::vector<PendingNode> pending;
  // Children go on the stack last first, so siblings are built and attached in file order,
  // each after its parent's properties are complete.
  auto pushChildren = [&](const rapidjson::Value& parentNode, Widget* parent, int depth) {
    const int count = dict.getArrayCount(parentNode, "children");
    for (int i = count - 1; i >= 0; --i) {
      pending.push_back({&dict.getDictionaryAt(parentNode, "children", i), parent, depth + 1});
    }
  };
  pushChildren(node, root, 0);
  bool depthLogged = false;
  while (!pending.empty()) {
    const PendingNode next = pending.back();
    pending.pop_back();
    // Nodes deeper than kMaxDepth are dropped with their whole subtree, since their children are
    // never pushed. The limit is logged once per tree.
    if (next.depth > kMaxDepth) {
      if (!depthLogged) {
        kite::log("GUIReader: skipping widgets nested deeper than %d levels", kMaxDepth);
        depthLogged = true;
      }
      continue;
    }
    // A null entry is skipped, and a node whose widget cannot be made drops its subtree as well.
    if (next.node->IsNull()) continue;
    Widget* child = widgetOfNode(*next.node);
    if (!child) continue;
    // The child is attached before its own children are pushed, so a parent is in the tree before
    // anything is attached to it.
    attachChild(next.parent, child);
    pushChildren(*next.node, child, next.depth);
  }
  return root;
}

// --- WidgetPropertiesReader0300 ---

Widget* WidgetPropertiesReader0300::createWidget(const rapidjson::Value& document,
                                                 const char* directory, const char* fileName) {
  DictionaryHelper& dict = guiDictionary();
  _filePath = directory ? directory : "";
  kite::FileUtils* files = kite::FileUtils::getInstance();
  // Sprite-frame lists are loaded before any widget is built.
  const int textures = dict.getArrayCount(document, "textures");
  for (int i = 0; i < textures; ++i) {
    const char* entry = dict.getStringValueAt(document, "textures", i);
    if (!entry) continue;
    std::string plist;
    // A directory that contains "data" anywhere in its text uses the entry as written. Otherwise
    // the entry is joined to the directory, and when that file does not exist, the entry alone is
    // resolved through FileUtils.
    if (_filePath.find("data") != std::string::npos) {
      plist = entry;
    } else {
      plist = _filePath + entry;
      if (!files->isFileExist(plist)) plist = files->fullPathForFilename(entry);
    }
    kite::SpriteFrameCache::getInstance()->addSpriteFrames(plist);
  }
  return buildRootWidget(document, fileName);
}

void WidgetPropertiesReader0300::setPropertiesWithReader(WidgetReaderProtocol* reader,
                                                         Widget* widget,
                                                         const rapidjson::Value& options) {
  reader->setPropertiesFromJsonDictionary(widget, options);
}

Widget* WidgetPropertiesReader0300::widgetOfNode(const rapidjson::Value& node) {
  DictionaryHelper& dict = guiDictionary();
  const char* className = dict.getStringValue(node, "classname");
  ObjectFactory* factory = ObjectFactory::getInstance();
  // An absent classname, or a class the factory cannot make, skips the node, and buildWidgetTree
  // then skips its children too.
  Widget* widget = className ? factory->createGUI(className) : nullptr;
  if (!widget) {
    kite::log("GUIReader: skipping a node of unknown class \"%s\" and its children",
              kite::loggedText(className ? className : "").c_str());
    return nullptr;
  }
  const rapidjson::Value& options = dict.getSubDictionary(node, "options");
  // A reader registered under the class name plus "Reader" wins. Only without one does the widget
  // get the reader of the nearest known base, along with its custom properties.
  WidgetReaderProtocol* reader =
      factory->createWidgetReaderProtocol(ObjectFactory::widgetClassName(className) + "Reader");
  if (reader) {
    setPropertiesWithReader(reader, widget, options);
  } else {
    reader = factory->createWidgetReaderProtocol(fallbackReaderName(widget));
    if (reader) setPropertiesWithReader(reader, widget, options);
    // Custom properties are stored as JSON text inside options, so they are parsed into their own
    // document before being handed to setCustomWidgetProperties. An absent member reads as the
    // empty text.
    rapidjson::Document custom;
    const char* customText = dict.getStringValue(options, "customProperty", "");
    parseJsonDocument(custom, customText, std::char_traits<char>::length(customText));
    setCustomWidgetProperties(className, widget, custom);
  }
  return widget;
}

void WidgetPropertiesReader0300::attachChild(Widget* parent, Widget* child) {
  // The parent's kind decides how the child is attached: page views take it as a page, list views
  // as an item, and layouts as a plain child.
  if (auto* pageView = dynamic_cast<kite::ui::PageView*>(parent)) {
    pageView->addPage(dynamic_cast<kite::ui::Layout*>(child));
    return;
  }
  if (auto* listView = dynamic_cast<kite::ui::ListView*>(parent)) {
    listView->pushBackCustomItem(child);
    return;
  }
  if (dynamic_cast<kite::ui::Layout*>(parent)) {
    parent->addChild(child);
    return;
  }
  // Under a plain widget, children are placed relative to its centre.
  if (child->getPositionType() == kite::ui::POSITION_PERCENT) {
    // Percent positions shift by one half, and point positions by half the parent's size. Example:
    // under a 200 by 100 widget, a child at (10, −5) moves to (110, 45), and a percent of (0.1, 0)
    // becomes (0.6, 0.5).
    const kite::Point percent = child->getPositionPercent();
    child->setPositionPercent(kite::Point(percent.x + 0.5f, percent.y + 0.5f));
  }
  const kite::Point position = child->getPosition();
  const kite::Size& size = parent->getSize();
  child->setPosition(kite::Point(position.x + size.width * 0.5f, position.y + size.height * 0.5f));
  parent->addChild(child);
}

Widget* WidgetPropertiesReader0300::widgetFromJsonDictionary(const rapidjson::Value& node) {
  return buildWidgetTree(node);
}

}  // namespace studio
