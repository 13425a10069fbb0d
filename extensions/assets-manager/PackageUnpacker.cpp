#include "extensions/assets-manager/PackageUnpacker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

namespace kite::extension {

namespace {

constexpr size_t kNameBufferLength = 512;
// Deeper names are refused: every level costs a directory stream when the staging folder is
// removed, and no game folder nests this deep.
constexpr size_t kMaxNameDepth = 32;
constexpr size_t kBlockBytes = 8192;
constexpr const char* kPartName = ".kite-update-part";
constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// An owned file descriptor.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : _fd(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(Descriptor&& other) noexcept : _fd(other._fd) { other._fd = -1; }
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      reset(other._fd);
      other._fd = -1;
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return _fd; }
  bool valid() const { return _fd >= 0; }
  void reset(int fd = -1) {
    if (_fd >= 0) ::close(_fd);
    _fd = fd;
  }

 private:
  int _fd;
};

std::vector<std::string> splitPath(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t slash = path.find('/', start);
    const size_t end = slash == std::string_view::npos ? path.size() : slash;
    parts.emplace_back(path.substr(start, end - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return parts;
}

// The folders below one base folder, opened once each relative to their parent with
// O_NOFOLLOW (made first when asked), so that no link is followed on the way. Paths are
// relative, without a final "/"; "" is the base itself.
class FolderCache {
 public:
  explicit FolderCache(int base) : _base(base) {}

  // The folder's descriptor (owned by the cache), or -1.
  int get(const std::string& path, bool create) {
    // Bounded, so that a package of many folders cannot exhaust the descriptors.
    if (_open.size() >= kMaxOpenFolders) _open.clear();
    return open(path, create);
  }

  enum class Found { Missing, Folder, Other };

  // What lies at the path: nothing (nor at a folder on the way), a real folder, or
  // anything else (a file, a link, or a link or file on the way).
  Found lookUp(const std::string& path) {
    if (path.empty()) return Found::Folder;
    const auto known = _found.find(path);
    if (known != _found.end()) return known->second;
    const Found found = lookUpOnce(path);
    _found.emplace(path, found);
    return found;
  }

 private:
  static constexpr size_t kMaxOpenFolders = 256;

  Found lookUpOnce(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos) {
      const Found parent = lookUp(path.substr(0, slash));
      if (parent != Found::Folder) return parent;
    }
    const int parent = get(slash == std::string::npos ? "" : path.substr(0, slash), false);
    if (parent < 0) return Found::Other;
    struct stat status {};
    const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    if (::fstatat(parent, leaf.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      return errno == ENOENT ? Found::Missing : Found::Other;
    }
    return S_ISDIR(status.st_mode) ? Found::Folder : Found::Other;
  }

  int open(const std::string& path, bool create) {
    if (path.empty()) return _base;
    const auto known = _open.find(path);
    if (known != _open.end()) return known->second.get();
    const size_t slash = path.rfind('/');
    const int parent = open(slash == std::string::npos ? "" : path.substr(0, slash), create);
    if (parent < 0) return -1;
    const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    if (create && ::mkdirat(parent, leaf.c_str(), 0755) != 0 && errno != EEXIST) return -1;
    Descriptor folder(::openat(parent, leaf.c_str(), kFolderOpenFlags));
    if (!folder.valid()) return -1;
    return _open.emplace(path, std::move(folder)).first->second.get();
  }

  int _base;
  std::map<std::string, Descriptor> _open;
  std::map<std::string, Found> _found;  // lookUp answers; the folder must not change meanwhile
};

// The folder part of a relative path ("" for a name at the top).
std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::string leafOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= size_t(written);
  }
  return true;
}

struct Staged {
  std::string name;  // without a final "/"
  bool folder;
};

class Unpacker {
 public:
  explicit Unpacker(const UnpackSettings& settings) : _settings(settings) {}
  ~Unpacker() {
    if (_zip) unzClose(_zip);
    _stageFolders.reset();
    _stage.reset();
    if (!_stagePath.empty()) {
      std::error_code error;
      std::filesystem::remove_all(_stagePath, error);
    }
  }

  UnpackResult run() {
    UnpackResult result;
    result.ok = unpackEntries(result.fileNames, result.failure) && moveIntoStorage(result.failure);
    return result;
  }

 private:
  bool fail(std::string& failure, const std::string& why) {
    failure = why;
    return false;
  }

  bool aborted() const { return _settings.abort && _settings.abort->load(); }

  bool unpackEntries(std::string& fileNames, std::string& failure) {
    _zip = unzOpen64(_settings.packagePath.c_str());
    if (!_zip) return fail(failure, "not a zip archive");
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(_zip, &global) != UNZ_OK) return fail(failure, "unreadable archive");
    const uint64_t count = global.number_entry;
    if (count > _settings.maxEntries) {
      return fail(failure, std::to_string(count) + " entries, more than the limit of " +
                               std::to_string(_settings.maxEntries));
    }
    if (count == 0) return true;
    if (!makeStage()) return fail(failure, "cannot make the staging folder");
    if (unzGoToFirstFile(_zip) != UNZ_OK) return fail(failure, "unreadable first entry");
    for (uint64_t i = 0; i < count; ++i) {
      if (aborted()) return fail(failure, "aborted");
      if (_settings.progress) _settings.progress(int(1000 + i * 100 / count));
      if (!unpackEntry(fileNames, failure)) return false;
      if (i + 1 < count && unzGoToNextFile(_zip) != UNZ_OK) {
        return fail(failure, "unreadable entry " + std::to_string(i + 1));
      }
    }
    return true;
  }

  bool makeStage() {
    std::string pattern = _settings.stagingParent;
    if (!pattern.empty() && pattern.back() != '/') pattern += '/';
    pattern += ".kite-update-staging-XXXXXX";
    if (!::mkdtemp(pattern.data())) return false;
    _stagePath = pattern;
    _stage = Descriptor(::open(_stagePath.c_str(), kFolderOpenFlags));
    if (!_stage.valid()) return false;
    _stageFolders = std::make_unique<FolderCache>(_stage.get());
    return true;
  }

  bool unpackEntry(std::string& fileNames, std::string& failure) {
    char buffer[kNameBufferLength + 1] = {};
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(_zip, &info, buffer, kNameBufferLength, nullptr, 0, nullptr, 0) !=
        UNZ_OK) {
      return fail(failure, "unreadable entry information");
    }
    if (info.size_filename >= kNameBufferLength) return fail(failure, "entry name too long");
    std::string name(buffer, info.size_filename);
    if (std::strlen(buffer) != info.size_filename) return fail(failure, "NUL in an entry name");
    if (!_settings.replaceFrom.empty()) {
      const size_t at = name.find(_settings.replaceFrom);
      if (at != std::string::npos) name.replace(at, _settings.replaceFrom.size(), _settings.replaceTo);
    }
    // A folder entry that the replacement empties names the storage folder itself.
    if (name.empty() && info.size_filename > 0 && buffer[info.size_filename - 1] == '/') {
      return true;
    }
    if (const char* why = refusedEntryName(name)) return fail(failure, "entry \"" + name + "\": " + why);

    const bool folder = name.back() == '/';
    if (folder) name.pop_back();
    if (folder) {
      if (_stageFolders->get(name, true) < 0) return fail(failure, "cannot make the folder " + name);
      _staged.push_back({name, true});
      return true;
    }
    fileNames += ";" + name;
    const int dir = _stageFolders->get(folderOf(name), true);
    if (dir < 0) return fail(failure, "cannot make the folders of " + name);
    if (!copyEntry(dir, name, info.uncompressed_size, failure)) return false;
    if (::renameat(dir, kPartName, dir, leafOf(name).c_str()) != 0) {
      return fail(failure, "cannot write " + name);
    }
    _staged.push_back({name, false});
    return true;
  }

  bool copyEntry(int dir, const std::string& name, uint64_t declared, std::string& failure) {
    if (unzOpenCurrentFile(_zip) != UNZ_OK) return fail(failure, "cannot open the entry " + name);
    Descriptor file(::openat(dir, kPartName, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                             0644));
    if (!file.valid()) {
      unzCloseCurrentFile(_zip);
      return fail(failure, "cannot create " + name);
    }
    char block[kBlockBytes];
    uint64_t entryBytes = 0;
    const char* why = nullptr;
    while (!why) {
      if (aborted()) {
        why = "aborted";
        break;
      }
      const int read = unzReadCurrentFile(_zip, block, sizeof block);
      if (read == 0) break;
      if (read < 0) {
        why = "corrupt data";
      } else if ((_written += uint64_t(read)) > _settings.maxUnpackedBytes) {
        why = "more unpacked bytes than the limit";
      } else if (!writeAll(file.get(), block, size_t(read))) {
        why = "cannot write the file";
      } else {
        entryBytes += uint64_t(read);
      }
    }
    const int closed = unzCloseCurrentFile(_zip);  // checks the CRC once everything was read
    if (!why && closed == UNZ_CRCERROR) why = "CRC mismatch";
    if (!why && closed != UNZ_OK) why = "corrupt data";
    if (!why && entryBytes != declared) why = "its data is not as long as its header says";
    if (why) return fail(failure, "entry \"" + name + "\": " + why);
    return true;
  }

  bool moveIntoStorage(std::string& failure) {
    if (_staged.empty()) return true;
    Descriptor storage(::open(_settings.storagePath.c_str(), kFolderOpenFlags));
    if (!storage.valid()) return fail(failure, "cannot open the storage folder");
    // Everything is checked before the first file moves, so that a refusal leaves the
    // storage folder as it was.
    FolderCache storageFolders(storage.get());
    for (const Staged& entry : _staged) {
      const FolderCache::Found folder =
          storageFolders.lookUp(entry.folder ? entry.name : folderOf(entry.name));
      const bool fits = folder == FolderCache::Found::Missing ||
                        (folder == FolderCache::Found::Folder &&
                         (entry.folder ||
                          storageFolders.lookUp(entry.name) != FolderCache::Found::Folder));
      if (!fits) {
        return fail(failure, "a file or link in the storage folder is in the way of " + entry.name);
      }
    }
    std::set<std::string> moved;
    for (const Staged& entry : _staged) {
      const std::string folder = entry.folder ? entry.name : folderOf(entry.name);
      const int target = storageFolders.get(folder, true);
      if (target < 0) return fail(failure, "cannot make the folders of " + entry.name);
      if (entry.folder || !moved.insert(entry.name).second) continue;
      const int source = _stageFolders->get(folder, false);
      const std::string leaf = leafOf(entry.name);
      if (source < 0 || ::renameat(source, leaf.c_str(), target, leaf.c_str()) != 0) {
        return fail(failure, "cannot move " + entry.name + " into the storage folder");
      }
    }
    return true;
  }

  const UnpackSettings& _settings;
  unzFile _zip = nullptr;
  std::string _stagePath;
  Descriptor _stage;
  std::unique_ptr<FolderCache> _stageFolders;
  std::vector<Staged> _staged;
  uint64_t _written = 0;
};

}  // namespace

const char* refusedEntryName(const std::string& name) {
  if (name.empty()) return "empty name";
  if (name.size() >= kNameBufferLength) return "name too long";
  if (name.find('\0') != std::string::npos) return "NUL in the name";
  if (name.front() == '/') return "absolute name";
  if (name.find('\\') != std::string::npos) return "backslash in the name";
  std::string_view path(name);
  if (path.back() == '/') path.remove_suffix(1);
  const auto parts = splitPath(path);
  if (parts.size() > kMaxNameDepth) return "more than 32 nested folders";
  for (const std::string& part : parts) {
    if (part.empty() || part == "." || part == "..") return "empty, \".\" or \"..\" component";
    // The unpacker's own working names: an entry of that name would be overwritten by the
    // next entry's partial file.
    if (part.rfind(".kite-update-", 0) == 0) return "a name the unpacker keeps for itself";
  }
  return nullptr;
}

UnpackResult unpackPackage(const UnpackSettings& settings) {
  Unpacker unpacker(settings);
  return unpacker.run();
}

}  // namespace kite::extension
