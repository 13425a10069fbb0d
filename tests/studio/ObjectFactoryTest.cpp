// The editor class registry: names to objects, the rename tables, first registration wins.
#include <gtest/gtest.h>

#include "director/DirectorFixture.h"
#include "kite/2d/Component.h"
#include "kite/editor-data/ObjectFactory.h"
#include "kite/editor-data/WidgetReaderProtocol.h"
#include "kite/ui/Layout.h"
#include "kite/ui/Widget.h"

namespace {

using studio::ObjectFactory;

// A property reader as the layout reader registers them: one shared instance.
class RegistryTestReader : public kite::Ref, public studio::WidgetReaderProtocol {
 public:
  // The static pointer is made once and never released, so every call returns the same reader.
  static kite::Ref* instance() {
    static RegistryTestReader* reader = new RegistryTestReader();
    return reader;
  }
  void setPropertiesFromJsonDictionary(kite::ui::Widget*, const rapidjson::Value&) override {}
};

kite::Ref* registryMakeWidget() { return kite::ui::Widget::create(); }
kite::Ref* registryMakeComponent() { return kite::Component::create(); }
kite::Ref* registryMakeLayout() { return kite::ui::Layout::create(); }
// Registered below to show that a creation function returning null yields null.
kite::Ref* registryMakeNothing() { return nullptr; }

class ObjectFactoryTest : public test::DirectorFixture {};

TEST_F(ObjectFactoryTest, LayoutFileNamesCreateWidgets) {
  ObjectFactory* factory = ObjectFactory::getInstance();
  EXPECT_EQ(factory, ObjectFactory::getInstance());
  // Classes the registry registers itself: its own registration wins.
  ObjectFactory::TypeEntry text("Text", &registryMakeWidget);
  ObjectFactory::TypeEntry bitmapText("TextBMFont", &registryMakeWidget);

  struct Case {
    const char* name;
    bool widget;
    bool layout;
  };
  // Layout and Panel make layouts, and Label, TextArea and LabelBMFont make plain widgets. Lookups
  // are case-sensitive, so "panel" finds nothing, and "Widget" and the empty name give no widget.
  const Case cases[] = {
      {"Layout", true, true},    {"Panel", true, true},        {"Label", true, false},
      {"TextArea", true, false}, {"LabelBMFont", true, false}, {"Widget", false, false},
      {"", false, false},        {"panel", false, false},      {"RegistryTestReader", false, false},
  };
  for (const Case& c : cases) {
    kite::ui::Widget* widget = factory->createGUI(c.name);
    EXPECT_EQ(widget != nullptr, c.widget) << c.name;
    EXPECT_EQ(dynamic_cast<kite::ui::Layout*>(widget) != nullptr, c.layout) << c.name;
  }
}

TEST_F(ObjectFactoryTest, ReadersAndComponentsAreTellApartAndRenamed) {
  ObjectFactory* factory = ObjectFactory::getInstance();
  ObjectFactory::TypeEntry reader("RegistryTestReader", &RegistryTestReader::instance);
  ObjectFactory::TypeEntry component("ComRender", &registryMakeComponent);

  studio::WidgetReaderProtocol* first = factory->createWidgetReaderProtocol("RegistryTestReader");
  ASSERT_NE(first, nullptr);
  // The same reader comes back each time; a registered name whose object is not a reader, such as
  // Layout, gives null.
  EXPECT_EQ(factory->createWidgetReaderProtocol("RegistryTestReader"), first);
  EXPECT_EQ(factory->createWidgetReaderProtocol("Layout"), nullptr);
  EXPECT_EQ(factory->createWidgetReaderProtocol("NoSuchReader"), nullptr);

  // Each component name from the rename table produces a component.
  for (const char* name : {"CCSprite", "CCTMXTiledMap", "CCParticleSystemQuad", "CCArmature",
                           "GUIComponent", "CCComAudio"}) {
    EXPECT_NE(factory->createComponent(name), nullptr) << name;
  }
  // Only names of the rename table: not the registered name itself, nor the scene's.
  for (const char* name : {"ComRender", "CCScene", ""}) {
    EXPECT_EQ(factory->createComponent(name), nullptr) << name;
  }
}

TEST_F(ObjectFactoryTest, TheFirstRegistrationOfANameWins) {
  ObjectFactory* factory = ObjectFactory::getInstance();
  ObjectFactory::TypeEntry first("RegistryFirst", &registryMakeLayout);
  ObjectFactory::TypeEntry second("RegistryFirst", &registryMakeWidget);
  // registerType with a name already taken keeps the first entry, so a Layout is still made.
  factory->registerType(second);
  EXPECT_NE(dynamic_cast<kite::ui::Layout*>(factory->createObject("RegistryFirst")), nullptr);
  // "Layout" is registered by the registry itself.
  ObjectFactory::TypeEntry again("Layout", &registryMakeWidget);
  EXPECT_NE(dynamic_cast<kite::ui::Layout*>(factory->createGUI("Layout")), nullptr);

  ObjectFactory::TypeEntry nothing("RegistryNothing", &registryMakeNothing);
  EXPECT_EQ(factory->createObject("RegistryNothing"), nullptr);
  // A null creation function also gives null instead of a call.
  ObjectFactory::TypeEntry empty("RegistryEmpty", nullptr);
  EXPECT_EQ(factory->createObject("RegistryEmpty"), nullptr);
  EXPECT_EQ(factory->createObject("NeverRegistered"), nullptr);
}

}  // namespace
