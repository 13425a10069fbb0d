#pragma once

#include <string>

#include "kite/editor-data/GUIReader.h"

namespace kite::ui {
class Button;
class CheckBox;
class ImageView;
class Layout;
class LoadingBar;
class ScrollView;
class Slider;
class Text;
class TextAtlas;
class TextBMFont;
class TextField;
}  // namespace kite::ui

namespace studio {

// The node reader of layout files of the old format (no version, or version 249 and below).
// It knows the format's widget classes itself ("Button" and "TextButton" are buttons,
// "Panel" a layout, "ScrollView" and "DragPanel" scroll views, ...), creates each widget
// with its class's `create` and applies the class's fixed property set; the editor class
// registry and the property readers take no part, though the steps both formats share are
// the readers' own. Images are plain names in the options: sprite frames of the file's
// sheets where "useMergedTexture" is true, else image files beside the layout file. The tree
// is built as in the current format: without recursion, capped in depth, unknown classes
// skipped with their subtrees. Lives for one file; main thread only.
class WidgetPropertiesReader0250 : public WidgetPropertiesReader {
 public:
  kite::ui::Widget* createWidget(const rapidjson::Value& document, const char* directory,
                                 const char* fileName) override;
  kite::ui::Widget* widgetFromJsonDictionary(const rapidjson::Value& node) override;
  // The old format has no property readers and no custom classes.
  void setPropertiesWithReader(WidgetReaderProtocol*, kite::ui::Widget*,
                               const rapidjson::Value&) override {}
  void setCustomWidgetProperties(const std::string&, kite::ui::Widget*,
                                 const rapidjson::Value&) override {}

  // Size, tag, name, position, transform and z order; no percentages or layout parameters.
  virtual void setPropertiesForWidget(kite::ui::Widget* widget, const rapidjson::Value& options);
  // Opacity, colour, anchor point (0.5, or 0 for containers) and flips.
  virtual void setColorPropertiesForWidget(kite::ui::Widget* widget,
                                           const rapidjson::Value& options);
  // Each class's properties, between the two steps above.
  virtual void setPropertiesForButton(kite::ui::Button* button, const rapidjson::Value& options);
  virtual void setPropertiesForCheckBox(kite::ui::CheckBox* box, const rapidjson::Value& options);
  virtual void setPropertiesForImageView(kite::ui::ImageView* image,
                                         const rapidjson::Value& options);
  virtual void setPropertiesForLabel(kite::ui::Text* text, const rapidjson::Value& options);
  // Set up only when all five atlas keys are there and the map file is named; item sizes
  // are divided by the content scale factor.
  virtual void setPropertiesForLabelAtlas(kite::ui::TextAtlas* atlas,
                                          const rapidjson::Value& options);
  virtual void setPropertiesForLabelBMFont(kite::ui::TextBMFont* text,
                                           const rapidjson::Value& options);
  virtual void setPropertiesForLoadingBar(kite::ui::LoadingBar* bar,
                                          const rapidjson::Value& options);
  virtual void setPropertiesForSlider(kite::ui::Slider* slider, const rapidjson::Value& options);
  virtual void setPropertiesForTextField(kite::ui::TextField* field,
                                         const rapidjson::Value& options);
  // Also the first part of a scroll view's; "clipAble" only reaches other layouts, so a
  // scroll view keeps clipping.
  virtual void setPropertiesForLayout(kite::ui::Layout* layout, const rapidjson::Value& options);
  virtual void setPropertiesForScrollView(kite::ui::ScrollView* view,
                                          const rapidjson::Value& options);

 protected:
  kite::ui::Widget* widgetOfNode(const rapidjson::Value& node) override;
  void attachChild(kite::ui::Widget* parent, kite::ui::Widget* child) override;

 private:
  // The image a plain name in the options stands for, and its texture type.
  std::string imagePath(const rapidjson::Value& options, const char* key, int* type) const;
};

}  // namespace studio
