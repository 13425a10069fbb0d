#pragma once

#include <rapidjson/document.h>

#include <string>

#include "kite/base/Ref.h"

namespace kite::ui {
class Widget;
}

namespace studio {

class WidgetReaderProtocol;

// Reads UI layout files made with the UI editor (JSON) into widget trees and hands each
// file's "animation" object, with the tree, to the UI animation manager. The directory of
// the file read last is kept (ending in "/") so that the property readers resolve images
// beside it. Files without a version, or of version 249 or less, are read in the old format
// (WidgetPropertiesReader0250), the others in the current one (WidgetPropertiesReader0300).
// A missing or unparsable file, or one without a root widget, gives null with one log line
// naming the file. Main thread only.
class GUIReader : public kite::Ref {
 public:
  static GUIReader* getInstance();
  static void destroyInstance();

  ~GUIReader() override = default;

  // The root widget (autoreleased), or null.
  kite::ui::Widget* widgetFromJsonFile(const char* fileName);
  // a·1000 + b·100 + c·10 + d of "a.b.c.d"; 0 for fewer than 7 characters.
  int getVersionInteger(const char* version);
  const std::string& getFilePath() const { return _filePath; }

 protected:
  GUIReader();

 private:
  std::string _filePath;
};

// The node reader of one layout file. The tree is built without recursion: nodes nested
// deeper than kMaxDepth, and nodes whose class makes no widget, are skipped with their
// subtrees (with a log line).
class WidgetPropertiesReader : public kite::Ref {
 public:
  static constexpr int kMaxDepth = 256;

  ~WidgetPropertiesReader() override = default;
  virtual kite::ui::Widget* createWidget(const rapidjson::Value& document, const char* directory,
                                         const char* fileName) = 0;
  virtual kite::ui::Widget* widgetFromJsonDictionary(const rapidjson::Value& node) = 0;
  virtual void setPropertiesWithReader(WidgetReaderProtocol* reader, kite::ui::Widget* widget,
                                       const rapidjson::Value& options) = 0;
  virtual void setCustomWidgetProperties(const std::string& className, kite::ui::Widget* widget,
                                         const rapidjson::Value& customOptions) = 0;

 protected:
  // The file-level steps after the sheets are loaded: the tree of "widgetTree", the design
  // size for a root layout that came out without a size, and the file's animations. Null
  // when the tree gives no root.
  kite::ui::Widget* buildRootWidget(const rapidjson::Value& document, const char* fileName);
  // The node with its subtree, each widget's properties complete before its children.
  kite::ui::Widget* buildWidgetTree(const rapidjson::Value& node);
  // One node without its children; null when its class makes no widget.
  virtual kite::ui::Widget* widgetOfNode(const rapidjson::Value& node) = 0;
  virtual void attachChild(kite::ui::Widget* parent, kite::ui::Widget* child) = 0;

  std::string _filePath;
};

// The current format (version 250 and up): every node's widget is made by the editor class
// registry from its "classname" and read by the property reader of its class.
class WidgetPropertiesReader0300 : public WidgetPropertiesReader {
 public:
  kite::ui::Widget* createWidget(const rapidjson::Value& document, const char* directory,
                                 const char* fileName) override;
  kite::ui::Widget* widgetFromJsonDictionary(const rapidjson::Value& node) override;
  void setPropertiesWithReader(WidgetReaderProtocol* reader, kite::ui::Widget* widget,
                               const rapidjson::Value& options) override;
  // Custom widget classes take no extra properties in this system.
  void setCustomWidgetProperties(const std::string&, kite::ui::Widget*,
                                 const rapidjson::Value&) override {}

 protected:
  kite::ui::Widget* widgetOfNode(const rapidjson::Value& node) override;
  // Pages of a page view, items of a list view, children of other containers; under a
  // plain widget, placed relative to its centre.
  void attachChild(kite::ui::Widget* parent, kite::ui::Widget* child) override;
};

}  // namespace studio
