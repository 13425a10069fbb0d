/*
 * Joins a relative path onto the kSourceDir or kBuildDir constants from support/BuildPaths.h, and
 * returns that header's kProgram and kPython3 as strings.
 */
#include "support/SourcePath.h"

#include <filesystem>

#include "support/BuildPaths.h"

namespace test {

std::string sourcePath(std::string_view relative) {
  return (std::filesystem::path(kSourceDir) / relative).string();
}

std::string buildPath(std::string_view relative) {
  return (std::filesystem::path(kBuildDir) / relative).string();
}

std::string programPath() { return kProgram; }

std::string python3Path() { return kPython3; }

}  // namespace test
