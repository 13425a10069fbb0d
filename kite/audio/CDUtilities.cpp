/*
 * Turns a relative resource name into a full path when the file layer finds that file.
 */
#include "kite/audio/CDUtilities.h"

#include "kite/platform/FileUtils.h"

namespace kite {

std::string CDUtilities::fullPathFromRelativePath(const std::string& relativePath) {
  if (relativePath.empty() || relativePath.front() == '/') return relativePath;
  if (FileUtils* files = FileUtils::getInstance()) {
    const std::string path = files->fullPathForFilename(relativePath);
    // A resolved path that does not exist falls back to the name as given.
    if (files->isFileExist(path)) return path;
  }
  return relativePath;
}

}  // namespace kite
