#pragma once

#include <string>

#include "kite/platform/FileUtils.h"

namespace kite {

// The Linux half of the file access object. Relative paths are looked up in the bundle
// folder (by default res/ beside the program); absolute paths in the file system. The
// writable folder is $XDG_DATA_HOME/tavrin/ (~/.local/share/tavrin/ when XDG_DATA_HOME is
// unset) unless the program sets another. Property lists are XML files.
// Thread: the main thread; existence tests of absolute paths from any thread.
class FileUtilsLinux : public FileUtils {
 public:
  FileUtilsLinux();
  ~FileUtilsLinux() override;

  // The folder that relative resource names are found in, ending in "/". Setting it (as the
  // program's --bundle option does) empties the instance's full-path cache.
  static void setBundlePath(const std::string& path);
  static std::string getBundlePath();
  // Replaces the default writable folder (the program's --writable option; tests). An empty
  // path restores the default. The folder is created when it is first asked for.
  static void setWritablePath(const std::string& path);

  std::string getWritablePath() const override;
  ValueMap getValueMapFromFile(const std::string& filename) override;
  bool writeToFile(const ValueMap& dict, const std::string& fullPath) override;
  ValueVector getValueVectorFromFile(const std::string& filename) override;

 protected:
  bool isFileExistInternal(const std::string& path) const override;
  std::string getFullPathForDirectoryAndFilename(const std::string& directory,
                                                 const std::string& filename) override;
};

}  // namespace kite
