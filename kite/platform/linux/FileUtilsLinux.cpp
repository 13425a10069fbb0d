/*
 * Resolves resource and writable paths on Linux and reads and writes property-list files through
 * them. The bundle and writable folders live in two file-scope strings that every instance shares.
 * They are set by the static setters or filled from defaults: the bundle folder once on first
 * read, the writable one on every ask. Relative names are joined to the bundle folder and tested
 * with stat. Property lists are parsed from the bytes the base class loads and written to the path
 * writablePathFor returns.
 */
#include "kite/platform/linux/FileUtilsLinux.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "kite/base/Log.h"
#include "kite/platform/linux/AtomicFile.h"
#include "kite/platform/linux/PropertyList.h"

namespace kite {

namespace {

// Empty means unset; getBundlePath fills it on first read, and setBundlePath stores it with a
// folder slash appended.
std::string s_bundlePath;
std::string s_writablePath;

// The res folder beside the running program, found through /proc/self/exe, so /opt/game/kite gives
// /opt/game/res/. When the link cannot be read, res/ under the current directory is used instead.
std::string defaultBundlePath() {
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  std::filesystem::path folder =
      error ? std::filesystem::current_path(error) : program.parent_path();
  return (folder / "res").string() + "/";
}

// XDG_DATA_HOME counts only when it is an absolute path. Otherwise HOME is used, or /tmp when HOME
// is unset or empty, so HOME=/home/u gives /home/u/.local/share/tavrin/.
std::string defaultWritablePath() {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome && dataHome[0] == '/') return std::string(dataHome) + "/tavrin/";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/share/tavrin/";
}

bool exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

// Any root that is not a dictionary yields an empty map, so callers get the same result as for a
// missing file.
ValueMap mapFrom(Value&& root) {
  if (root.getType() != Value::Type::MAP) return ValueMap();
  return std::move(root.asValueMap());
}

// Reads the list at `path` from its bytes, with one log line when it is refused or when it
// holds what is read otherwise than written.
bool readPropertyListFile(const std::string& path, const unsigned char* bytes, std::size_t size,
                          Value* root) {
  std::string fault;
  std::string note;
  if (!readPropertyList(reinterpret_cast<const char*>(bytes), size, root, &fault, &note)) {
    log("cannot read property list %s: %s", loggedText(path).c_str(), fault.c_str());
    return false;
  }
  // A note is logged, but the list is still accepted.
  if (!note.empty()) log("property list %s: %s", loggedText(path).c_str(), note.c_str());
  return true;
}

}  // namespace

FileUtilsLinux::FileUtilsLinux() = default;

FileUtilsLinux::~FileUtilsLinux() = default;

void FileUtilsLinux::setBundlePath(const std::string& path) {
  s_bundlePath = path;
  appendFolderSlash(s_bundlePath);
  // Full paths resolved against the old folder would otherwise still be served from the instance's
  // cache.
  if (FileUtils* instance = FileUtils::getInstance()) instance->purgeCachedEntries();
}

std::string FileUtilsLinux::getBundlePath() {
  if (s_bundlePath.empty()) s_bundlePath = defaultBundlePath();
  return s_bundlePath;
}

void FileUtilsLinux::setWritablePath(const std::string& path) {
  s_writablePath = path;
  appendFolderSlash(s_writablePath);
}

std::string FileUtilsLinux::getWritablePath() const {
  std::string path = s_writablePath.empty() ? defaultWritablePath() : s_writablePath;
  std::error_code error;
  // The folder is checked, and made when missing, on every call. A failure is only logged and the
  // path is still returned, so a later write into it fails instead.
  if (!std::filesystem::is_directory(path, error)) {
    std::filesystem::create_directories(path, error);
    if (error)
      log("cannot create the writable folder %s: %s", path.c_str(), error.message().c_str());
  }
  return path;
}

bool FileUtilsLinux::isFileExistInternal(const std::string& path) const {
  if (path.empty()) return false;
  if (path[0] == '/') return exists(path);
  return exists(getBundlePath() + path);
}

std::string FileUtilsLinux::getFullPathForDirectoryAndFilename(const std::string& directory,
                                                               const std::string& filename) {
  std::string path;
  // An absolute directory is joined to the filename as it stands. A relative one goes under the
  // bundle folder with a folder slash before the filename, so "fonts" and "a.ttf" give
  // <bundle>fonts/a.ttf.
  if (!directory.empty() && directory[0] == '/') {
    path = directory + filename;
  } else {
    path = getBundlePath() + directory;
    appendFolderSlash(path);
    path += filename;
  }
  // An empty string tells the caller the file is not there.
  return exists(path) ? path : "";
}

ValueMap FileUtilsLinux::getValueMapFromFile(const std::string& filename) {
  std::string fullPath = fullPathForFilename(filename);
  Data data = getDataFromFile(fullPath);
  if (data.isNull()) return ValueMap();
  Value root;
  if (!readPropertyListFile(fullPath, data.getBytes(), std::size_t(data.getSize()), &root)) {
    return ValueMap();
  }
  return mapFrom(std::move(root));
}

ValueVector FileUtilsLinux::getValueVectorFromFile(const std::string& filename) {
  std::string fullPath = fullPathForFilename(filename);
  ssize_t size = 0;
  // The buffer is the caller's to release; it is freed with std::free whether or not it parses.
  unsigned char* bytes = getFileData(fullPath, "rb", &size);
  if (!bytes) return ValueVector();
  Value root;
  const bool parsed = readPropertyListFile(fullPath, bytes, std::size_t(size), &root);
  std::free(bytes);
  if (!parsed) return ValueVector();
  // A root that is not an array yields an empty vector, as a missing or unreadable file does.
  if (root.getType() != Value::Type::VECTOR) return ValueVector();
  return std::move(root.asValueVector());
}

bool FileUtilsLinux::writeToFile(const ValueMap& dict, const std::string& fullPath) {
  std::string target = writablePathFor(fullPath);
  // An empty path from writablePathFor means the target may not be written.
  if (target.empty()) return false;
  const Value root(dict);
  // Values a property list cannot hold are refused before any text is made, and the fault is named
  // in the log.
  if (const char* fault = propertyListFault(root)) {
    log("cannot write property list %s: %s", loggedText(target).c_str(), fault);
    return false;
  }
  std::string text;
  std::vector<std::string> where;
  // Output is capped at kMaxWrittenPropertyList bytes; `where` receives the key path at which the
  // cap was reached, for the log line.
  if (!writePropertyList(root, kMaxWrittenPropertyList, &text, &where)) {
    log("cannot write property list %s: the document would be larger than the %zu bytes a "
        "property list written may take, at %s",
        loggedText(target).c_str(), kMaxWrittenPropertyList, keyPathText(where).c_str());
    return false;
  }
  return writeFileAtomically(target, text.data(), text.size());
}

}  // namespace kite
