#pragma once

#include <cstdint>
#include <string>

#include "kite/base/Ref.h"
#include "kite/editor-data/WidgetReaderProtocol.h"
#include "kite/math/Geometry.h"

namespace kite::ui {
class Button;
class Layout;
class Text;
class TextField;
}  // namespace kite::ui

namespace studio {

// The property readers of the current layout format, one stateless shared instance per
// class (created on first use, never freed), registered with the editor class registry
// under "<class>Reader". `WidgetReader` applies the properties every widget has; each class
// reader applies its base's properties, then its own, then the colour step. A reader
// applies nothing to a widget of another class. Main thread only: image paths are resolved
// against the directory of the layout file the GUI reader is reading.
class WidgetReader : public kite::Ref, public WidgetReaderProtocol {
 public:
  static WidgetReader* getInstance();
  static kite::Ref* createInstance();

  void setPropertiesFromJsonDictionary(kite::ui::Widget* widget,
                                       const rapidjson::Value& options) override;
  // Opacity, colour, anchor point and flips.
  virtual void setColorPropsFromJsonDictionary(kite::ui::Widget* widget,
                                               const rapidjson::Value& options);
  // The file named by a resource object ("path") for its type: a sprite frame name as
  // written; an image file beside the layout file when one exists there, else the name as
  // written; the empty string for a missing path or any other type.
  std::string resolveResourcePath(const rapidjson::Value& resource, const char* key, int type);

  // Steps of these readers that the old layout format applies the same way.
  // "tag", "actiontag", "touchAble", "name", "x"/"y", "scaleX", "scaleY", "rotation",
  // "visible" and "ZOrder".
  static void setTagAndTransformFromJsonDictionary(kite::ui::Widget* widget,
                                                   const rapidjson::Value& options);
  // An integer member cut to its low 8 bits; `def` when missing.
  static uint8_t colourComponentFromJsonDictionary(const rapidjson::Value& options, const char* key,
                                                   int def);
  // "capInsetsX", "capInsetsY", "capInsetsWidth", "capInsetsHeight".
  static kite::Rect capInsetsFromJsonDictionary(const rapidjson::Value& options);
  // A number truncated toward zero; 0 when outside int's range.
  static int truncatedIntFromJsonDictionary(const rapidjson::Value& options, const char* key);
};

class LayoutReader : public WidgetReader {
 public:
  static LayoutReader* getInstance();
  static kite::Ref* createInstance();
  void setPropertiesFromJsonDictionary(kite::ui::Widget* widget,
                                       const rapidjson::Value& options) override;
  // The background: nine-slice flag, colours, colour vector and type, opacity, then the
  // image `image` of type `type` with its cap insets.
  static void setBackGroundPropsFromJsonDictionary(kite::ui::Layout* layout,
                                                   const rapidjson::Value& options,
                                                   const std::string& image, int type);
};

class TextReader : public WidgetReader {
 public:
  static TextReader* getInstance();
  static kite::Ref* createInstance();
  void setPropertiesFromJsonDictionary(kite::ui::Widget* widget,
                                       const rapidjson::Value& options) override;
  // The text's own properties: touch scaling, text, font, area and alignments.
  static void setTextPropsFromJsonDictionary(kite::ui::Text* text, const rapidjson::Value& options);
};

// A character-map text, set only when the file gives all five of its values and an image
// file (not a sprite frame) for the map.
class TextAtlasReader : public WidgetReader {
 public:
  static TextAtlasReader* getInstance();
  static kite::Ref* createInstance();
  void setPropertiesFromJsonDictionary(kite::ui::Widget* widget,
                                       const rapidjson::Value& options) override;
};

class TextBMFontReader : public WidgetReader {
 public:
  static TextBMFontReader* getInstance();
  static kite::Ref* createInstance();
  void setPropertiesFromJsonDictionary(kite::ui::Widget* widget,
                                       const rapidjson::Value& options) override;
};

class TextFieldReader : public WidgetReader {
 public:
  static TextFieldReader* getInstance();
  static kite::Ref* createInstance();
  void setPropertiesFromJsonDictionary(kite::ui::Widget* widget,
                                       const rapidjson::Value& options) override;
  // The field's own properties: place holder, text, font, touch size, length limit and
  // password mask.
  static void setTextFieldPropsFromJsonDictionary(kite::ui::TextField* field,
                                                  const rapidjson::Value& options);
};

class ImageViewReader : public WidgetReader {
 public:
  static ImageViewReader* getInstance();
  static kite::Ref* createInstance();
  void setPropertiesFromJsonDictionary(kite::ui::Widget* widget,
                                       const rapidjson::Value& options) override;
};

class ButtonReader : public WidgetReader {
 public:
  static ButtonReader* getInstance();
  static kite::Ref* createInstance();
  void setPropertiesFromJsonDictionary(kite::ui::Widget* widget,
                                       const rapidjson::Value& options) override;
  // The title: text, colour, font size and name.
  static void setTitlePropsFromJsonDictionary(kite::ui::Button* button,
                                              const rapidjson::Value& options);
};

class CheckBoxReader : public WidgetReader {
 public:
  static CheckBoxReader* getInstance();
  static kite::Ref* createInstance();
  void setPropertiesFromJsonDictionary(kite::ui::Widget* widget,
                                       const rapidjson::Value& options) override;
};

class SliderReader : public WidgetReader {
 public:
  static SliderReader* getInstance();
  static kite::Ref* createInstance();
  void setPropertiesFromJsonDictionary(kite::ui::Widget* widget,
                                       const rapidjson::Value& options) override;
};

class LoadingBarReader : public WidgetReader {
 public:
  static LoadingBarReader* getInstance();
  static kite::Ref* createInstance();
  void setPropertiesFromJsonDictionary(kite::ui::Widget* widget,
                                       const rapidjson::Value& options) override;
};

// The layout's properties, then the inner container size, direction and bounce flag.
class ScrollViewReader : public LayoutReader {
 public:
  static ScrollViewReader* getInstance();
  static kite::Ref* createInstance();
  void setPropertiesFromJsonDictionary(kite::ui::Widget* widget,
                                       const rapidjson::Value& options) override;
};

// A page view has no properties beyond a layout's.
class PageViewReader : public LayoutReader {
 public:
  static PageViewReader* getInstance();
  static kite::Ref* createInstance();
  void setPropertiesFromJsonDictionary(kite::ui::Widget* widget,
                                       const rapidjson::Value& options) override;
};

// The scroll view's properties, then direction, gravity and items margin; no colour step
// after them.
class ListViewReader : public ScrollViewReader {
 public:
  static ListViewReader* getInstance();
  static kite::Ref* createInstance();
  void setPropertiesFromJsonDictionary(kite::ui::Widget* widget,
                                       const rapidjson::Value& options) override;
};

}  // namespace studio
