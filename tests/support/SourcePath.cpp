#include "support/SourcePath.h"

#include <filesystem>

namespace test {

std::string sourcePath(std::string_view relative) {
  return (std::filesystem::path(TAVRIN_SOURCE_DIR) / relative).string();
}

}  // namespace test
