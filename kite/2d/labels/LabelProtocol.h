#pragma once

#include <string>

namespace kite {

// Implemented by nodes that show a text: what menu items and other holders of a text node
// use to change it.
class LabelProtocol {
 public:
  virtual ~LabelProtocol() = default;

  virtual void setString(const std::string& label) = 0;
  virtual const std::string& getString() const = 0;
};

}  // namespace kite
