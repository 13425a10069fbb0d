#pragma once

#include <string>

namespace kite {

class CDUtilities {
 public:
  // A path starting with "/" as it is; otherwise the path of the bundle resource it names
  // (through the file layer), or the path itself when there is none.
  static std::string fullPathFromRelativePath(const std::string& relativePath);
};

}  // namespace kite
