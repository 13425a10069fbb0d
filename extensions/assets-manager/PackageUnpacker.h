#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

// Unpacks an update package (a zip file) into a storage folder without letting any entry
// reach outside it. Every entry is first written into a staging folder of its own, each file
// under a temporary name that takes the entry's name only once the zip reader has checked
// its CRC and its length; the files are moved into the storage folder only when every entry
// succeeded, and the staging folder is removed in every case. Entry names (after the
// replacement of `replaceFrom` by `replaceTo`) that are empty, absolute, 512 bytes or longer,
// hold a NUL, a backslash or an empty, "." or ".." component are refused (a folder entry that
// the replacement empties names the storage folder itself and is skipped), and no symbolic
// link is followed on the way to a file, in the staging folder or in the storage folder
// (each folder is opened relative to the one before with O_NOFOLLOW). Folders are made with
// mode 0755, files with 0644; the umask is left alone. Any thread; one call per package.
namespace kite::extension {

struct UnpackSettings {
  std::string packagePath;
  // A canonical folder path ending with "/"; it must exist.
  std::string storagePath;
  // The folder (on the storage folder's file system) that receives the staging folder.
  std::string stagingParent;
  std::string replaceFrom;
  std::string replaceTo;
  uint64_t maxEntries = 0;
  // Bytes actually written, over all entries (not the sizes the archive declares).
  uint64_t maxUnpackedBytes = 0;
  // Called before each entry i of n with 1000 + i × 100 / n; may be empty.
  std::function<void(int)> progress;
  // Checked between blocks; when it becomes true the unpack fails.
  const std::atomic<bool>* abort = nullptr;
};

struct UnpackResult {
  bool ok = false;
  // ";" and the name of every file entry, in archive order (also when the unpack failed).
  std::string fileNames;
  // Why it failed, for the log.
  std::string failure;
};

UnpackResult unpackPackage(const UnpackSettings& settings);

// Why an entry name (after the replacement) is refused, or null when it is acceptable.
const char* refusedEntryName(const std::string& name);

}  // namespace kite::extension
