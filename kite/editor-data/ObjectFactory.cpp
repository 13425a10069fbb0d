/*
 * Implements the editor class registry as a hash map from class name to TypeEntry. The built-in
 * widget classes fill it when the singleton is first made; after that, TypeEntry constructors add
 * to it. Every lookup goes through createObject. createGUI and createComponent first map names
 * through fixed rename tables, and the typed getters narrow the result with dynamic_cast, so a
 * registered name of the wrong kind gives null.
 */
#include "kite/editor-data/ObjectFactory.h"

#include <string_view>
#include <utility>

#include "kite/2d/Component.h"
#include "kite/editor-data/WidgetReaderProtocol.h"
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
#include "kite/ui/Widget.h"

namespace studio {

namespace {
// Zero-initialised before any static registration runs, whichever file it comes from.
ObjectFactory* s_objectFactory = nullptr;

// One pair of names: the old name and the current one. string_view keeps the tables constexpr,
// with no allocation before main.
struct ClassRename {
  std::string_view from;
  std::string_view to;
};

// Widget names from older layout files. Names not listed here pass through unchanged.
constexpr ClassRename kWidgetRenames[] = {
    {"Panel", "Layout"}, {"TextArea", "Text"},        {"TextButton", "Button"},
    {"Label", "Text"},   {"LabelAtlas", "TextAtlas"}, {"LabelBMFont", "TextBMFont"},
};

// The widget classes that layout files name.
constexpr std::pair<std::string_view, ObjectFactory::Instance> kWidgetClasses[] = {
    {"Button", &kite::ui::Button::createInstance},
    {"CheckBox", &kite::ui::CheckBox::createInstance},
    {"ImageView", &kite::ui::ImageView::createInstance},
    {"Layout", &kite::ui::Layout::createInstance},
    {"ListView", &kite::ui::ListView::createInstance},
    {"LoadingBar", &kite::ui::LoadingBar::createInstance},
    {"PageView", &kite::ui::PageView::createInstance},
    {"ScrollView", &kite::ui::ScrollView::createInstance},
    {"Slider", &kite::ui::Slider::createInstance},
    {"Text", &kite::ui::Text::createInstance},
    {"TextAtlas", &kite::ui::TextAtlas::createInstance},
    {"TextBMFont", &kite::ui::TextBMFont::createInstance},
    {"TextField", &kite::ui::TextField::createInstance},
};

// Scene class names and the registered component each becomes; several render kinds share
// ComRender.
constexpr ClassRename kComponentRenames[] = {
    {"CCSprite", "ComRender"},
    {"CCTMXTiledMap", "ComRender"},
    {"CCParticleSystemQuad", "ComRender"},
    {"CCArmature", "ComRender"},
    {"GUIComponent", "ComRender"},
    {"CCComAudio", "ComAudio"},
    {"CCBackgroundAudio", "ComAudio"},
    {"CCComController", "ComController"},
    {"CCComAttribute", "ComAttribute"},
    {"CCScene", "Scene"},
};
}  // namespace

// Registering in the constructor lets a static TypeEntry in any file create the factory on demand.
// The map stores a copy, so this record may be destroyed afterwards.
ObjectFactory::TypeEntry::TypeEntry(const std::string& className, Instance function)
    : _class(className), _fun(function) {
  ObjectFactory::getInstance()->registerType(*this);
}

// Clears only this record; the copy held in the map is untouched.
ObjectFactory::TypeEntry::~TypeEntry() {
  _class.clear();
  _fun = nullptr;
}

// A maximum load factor of 1 makes the map rehash once it holds more entries than buckets.
ObjectFactory::ObjectFactory() {
  _typeMap.max_load_factor(1.0f);
  // Made here rather than through TypeEntry, which would ask for the instance being made.
  for (const auto& [name, instance] : kWidgetClasses) {
    // The temporary's destructor clears only itself, after registerType has copied it.
    TypeEntry entry;
    entry._class = std::string(name);
    entry._fun = instance;
    registerType(entry);
  }
}

// Created on the first call, which may come from a static TypeEntry during start-up.
ObjectFactory* ObjectFactory::getInstance() {
  if (!s_objectFactory) s_objectFactory = new ObjectFactory();
  return s_objectFactory;
}

void ObjectFactory::registerType(const TypeEntry& entry) {
  // try_emplace leaves an existing key alone. For example, registering "Button" again keeps the
  // built-in creator.
  _typeMap.try_emplace(entry._class, entry);
}

kite::Ref* ObjectFactory::createObject(const std::string& name) {
  auto found = _typeMap.find(name);
  // A record with a null function, such as a default TypeEntry, is treated like an unknown name.
  if (found == _typeMap.end() || !found->second._fun) return nullptr;
  return found->second._fun();
}

// Linear search over the six pairs: "Label" becomes "Text", and "Text" stays "Text".
std::string ObjectFactory::widgetClassName(const std::string& name) {
  for (const ClassRename& rename : kWidgetRenames) {
    if (rename.from == name) return std::string(rename.to);
  }
  return name;
}

kite::ui::Widget* ObjectFactory::createGUI(const std::string& name) {
  kite::Ref* object = createObject(widgetClassName(name));
  return dynamic_cast<kite::ui::Widget*>(object);
}

WidgetReaderProtocol* ObjectFactory::createWidgetReaderProtocol(const std::string& name) {
  return dynamic_cast<WidgetReaderProtocol*>(createObject(name));
}

kite::Component* ObjectFactory::createComponent(const std::string& name) {
  for (const ClassRename& rename : kComponentRenames) {
    if (rename.from == name) {
      // Only the renamed form is looked up. "CCSprite" gives a ComRender if one is registered,
      // while "ComRender" itself gives null.
      return dynamic_cast<kite::Component*>(createObject(std::string(rename.to)));
    }
  }
  return nullptr;
}

}  // namespace studio
