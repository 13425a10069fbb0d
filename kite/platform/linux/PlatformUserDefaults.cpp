/*
 * Keeps the program's settings as one value map, read from a property-list file in the writable
 * folder and written back on request. The first getInstance builds the single instance, shared
 * through s_sharedDefaults, and loads it. Loading first deletes leftover temporary files, then
 * parses the file or moves a damaged one aside. setObject and removeObject only change the map and
 * mark it dirty, and synchronize writes the whole map atomically with mode 0600. destroyInstance
 * writes pending changes before deleting the instance.
 */
#include "kite/platform/linux/PlatformUserDefaults.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "kite/base/Log.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/linux/AtomicFile.h"
#include "kite/platform/linux/PropertyList.h"

namespace kite {

namespace {

PlatformUserDefaults* s_sharedDefaults = nullptr;

constexpr const char* kFileName = "UserDefaults.plist";

// Temporary files of writes that a crash cut short.
void removeStaleTemporaryFiles(const std::string& path) {
  std::filesystem::path target(path);
  // The prefix is the file's own name plus ".tmp-", and rfind at position 0 acts as a starts-with
  // test.
  std::string prefix = target.filename().string() + ".tmp-";
  std::error_code error;
  // With the error_code overloads, an unreadable folder gives an empty loop and a failed removal
  // is ignored, so nothing throws.
  for (const auto& entry : std::filesystem::directory_iterator(target.parent_path(), error)) {
    if (entry.path().filename().string().rfind(prefix, 0) == 0) {
      std::filesystem::remove(entry.path(), error);
    }
  }
}

// Moves the file at `path` to the first free "<path>.damaged-<n>" without ever replacing an
// existing file. Answers the new name, empty when the file could not be moved.
std::string keepAside(const std::string& path) {
  // Tries names in order: when ".damaged-1" and ".damaged-2" exist, the file becomes ".damaged-3".
  // After 1000 taken names, errno is set to EEXIST so that the caller's log can say why.
  for (int n = 1; n <= 1000; ++n) {
    const std::string aside = path + ".damaged-" + std::to_string(n);
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
      return aside;
    }
    if (errno == EEXIST) continue;
    // Only EINVAL or ENOSYS lead on to the link fallback; any other error ends the search.
    if (errno != EINVAL && errno != ENOSYS) return "";
    // A file system without the no-replace rename: a new link fails on an existing name.
    if (::link(path.c_str(), aside.c_str()) == 0) {
      // If the original cannot be unlinked, the new link is removed, so the file stays only at its
      // own path.
      if (::unlink(path.c_str()) == 0) return aside;
      ::unlink(aside.c_str());
      return "";
    }
    if (errno != EEXIST) return "";
  }
  errno = EEXIST;
  return "";
}

}  // namespace

PlatformUserDefaults* PlatformUserDefaults::getInstance() {
  if (!s_sharedDefaults) {
    s_sharedDefaults = new PlatformUserDefaults(getFilePath());
    s_sharedDefaults->load();
  }
  return s_sharedDefaults;
}

void PlatformUserDefaults::destroyInstance() {
  // The result of the write is ignored here.
  if (s_sharedDefaults) s_sharedDefaults->synchronize();
  delete s_sharedDefaults;
  s_sharedDefaults = nullptr;
}

std::string PlatformUserDefaults::getFilePath() {
  return FileUtils::getInstance()->getWritablePath() + kFileName;
}

PlatformUserDefaults::PlatformUserDefaults(std::string path) : _path(std::move(path)) {}

void PlatformUserDefaults::load() {
  removeStaleTemporaryFiles(_path);
  struct stat info {};
  std::string fault;
  if (::stat(_path.c_str(), &info) != 0) {
    // A missing file gives empty settings, and nothing is kept aside or blocked.
    if (errno == ENOENT) return;  // a first start
    fault = std::strerror(errno);
  } else if (S_ISDIR(info.st_mode)) {
    // A folder is neither moved aside nor marked with _keepFile.
    log("cannot read settings file %s: it is a folder; settings will not be stored", _path.c_str());
    return;
  } else if (!S_ISREG(info.st_mode)) {
    fault = "not a file";
  } else {
    ssize_t size = 0;
    unsigned char* bytes = FileUtils::getInstance()->getFileData(_path, "rb", &size);
    if (!bytes) {
      fault = "cannot be read";
    } else {
      Value root;
      bool parsed =
          readPropertyList(reinterpret_cast<const char*>(bytes), std::size_t(size), &root);
      // The buffer is freed before the parse result is checked, so both outcomes release it.
      std::free(bytes);
      // A well-formed list whose root is not a dictionary also counts as malformed.
      if (parsed && root.getType() == Value::Type::MAP) {
        _values = std::move(root.asValueMap());
        return;
      }
      fault = "malformed";
    }
  }
  // The damaged file is kept for whoever wants to look at it; it is never written over.
  const std::string aside = keepAside(_path);
  if (aside.empty()) {
    log("cannot read settings file %s: %s, and it cannot be kept aside (%s); starting with "
        "no settings, which will not be stored over it",
        _path.c_str(), fault.c_str(), std::strerror(errno));
    // This makes synchronize refuse to write, so the unread file is never replaced.
    _keepFile = true;
    return;
  }
  log("cannot read settings file %s: %s; kept it as %s and starting with no settings",
      _path.c_str(), fault.c_str(), aside.c_str());
}

const Value* PlatformUserDefaults::objectForKey(const std::string& key) const {
  auto it = _values.find(key);
  return it == _values.end() ? nullptr : &it->second;
}

void PlatformUserDefaults::setObject(const std::string& key, const Value& value) {
  _values[key] = value;
  _dirty = true;
}

void PlatformUserDefaults::removeObject(const std::string& key) {
  // Erasing a key that is not there leaves _dirty as it was, so no write follows.
  if (_values.erase(key) > 0) _dirty = true;
}

bool PlatformUserDefaults::synchronize() {
  if (!_dirty) return true;
  if (_keepFile) return false;
  std::string text = writePropertyList(Value(_values));
  // On failure _dirty stays set, so a later call tries again.
  if (!writeFileAtomically(_path, text.data(), text.size(), 0600)) return false;
  _dirty = false;
  return true;
}

}  // namespace kite
