#pragma once

#include <rapidjson/document.h>

namespace kite::ui {
class Widget;
}

namespace studio {

// The interface of the widget property readers of UI layout files; the editor class
// registry tells a reader from other registered objects by it.
class WidgetReaderProtocol {
 public:
  virtual ~WidgetReaderProtocol() = default;
  // Applies the options of one layout node to a widget of the reader's class.
  virtual void setPropertiesFromJsonDictionary(kite::ui::Widget* widget,
                                               const rapidjson::Value& options) = 0;
};

}  // namespace studio
