#pragma once

namespace studio {

// The interface of the widget property readers of UI layout files; the editor class
// registry tells a reader from other registered objects by it.
class WidgetReaderProtocol {
 public:
  virtual ~WidgetReaderProtocol() = default;
};

}  // namespace studio
