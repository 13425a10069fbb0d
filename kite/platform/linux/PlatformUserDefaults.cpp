#include "kite/platform/linux/PlatformUserDefaults.h"

#include <cstdlib>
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
  std::string prefix = target.filename().string() + ".tmp-";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(target.parent_path(), error)) {
    if (entry.path().filename().string().rfind(prefix, 0) == 0) {
      std::filesystem::remove(entry.path(), error);
    }
  }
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
  ssize_t size = 0;
  unsigned char* bytes = FileUtils::getInstance()->getFileData(_path, "rb", &size);
  if (!bytes) return;
  Value root;
  bool parsed = readPropertyList(reinterpret_cast<const char*>(bytes), std::size_t(size), &root);
  std::free(bytes);
  if (!parsed || root.getType() != Value::Type::MAP) {
    log("cannot read settings file %s: malformed; starting with no settings", _path.c_str());
    return;
  }
  _values = std::move(root.asValueMap());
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
  if (_values.erase(key) > 0) _dirty = true;
}

bool PlatformUserDefaults::synchronize() {
  if (!_dirty) return true;
  std::string text = writePropertyList(Value(_values));
  if (!writeFileAtomically(_path, text.data(), text.size(), 0600)) return false;
  _dirty = false;
  return true;
}

}  // namespace kite
