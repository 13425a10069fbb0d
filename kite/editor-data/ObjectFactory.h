#pragma once

#include <string>
#include <unordered_map>

#include "kite/base/Ref.h"

namespace kite {
class Component;
namespace ui {
class Widget;
}
}  // namespace kite

namespace studio {

class WidgetReaderProtocol;

// The editor class registry: the class names that editor files carry ("Button",
// "LayoutReader", "ComRender", ...) mapped to functions that create an object of the class.
// The registry registers the widget classes itself when it is made; property readers and
// scene components register themselves with a static TypeEntry at program start; the first
// registration of a name wins. Unknown names give null, and nothing is logged. The
// singleton is created on first use and lives for the whole run. Main thread only (registration at
// start-up runs before other threads exist).
class ObjectFactory {
 public:
  // A new autoreleased object, or a shared one (a reader singleton); may be null.
  using Instance = kite::Ref* (*)();

  // A registration record. Constructing one registers it with the singleton.
  struct TypeEntry {
    TypeEntry() = default;
    TypeEntry(const std::string& className, Instance function);
    TypeEntry(const TypeEntry&) = default;
    TypeEntry& operator=(const TypeEntry&) = default;
    ~TypeEntry();

    std::string _class;
    Instance _fun = nullptr;
  };

  static ObjectFactory* getInstance();

  virtual ~ObjectFactory() = default;

  // Keeps a copy of the record; a name already registered keeps its first record.
  void registerType(const TypeEntry& entry);
  // The object of a registered name; null for an unknown or empty name.
  kite::Ref* createObject(const std::string& name);
  // The registered class of a widget name a layout file gives ("Panel" is "Layout", ...).
  static std::string widgetClassName(const std::string& name);
  // A widget by the name a layout file gives ("Panel" is a "Layout", "Label" a "Text", ...).
  kite::ui::Widget* createGUI(const std::string& name);
  // The registered object of that name when it is a widget property reader, else null.
  WidgetReaderProtocol* createWidgetReaderProtocol(const std::string& name);
  // A component by the name a scene file gives; names outside the component rename
  // table ("CCSprite" is a "ComRender", ...) give null.
  kite::Component* createComponent(const std::string& name);

 protected:
  ObjectFactory();

 private:
  std::unordered_map<std::string, TypeEntry> _typeMap;
};

}  // namespace studio
