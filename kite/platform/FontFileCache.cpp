/*
 * Shares one read of each font file among all its users. A process-wide table maps each full path
 * to a weak pointer, so the bytes live only while some caller still holds them. Lookups and
 * inserts take the table's mutex, but the file read itself runs unlocked. A second check after the
 * read lets the first stored copy win.
 */
#include "kite/platform/FontFileCache.h"

#include <mutex>
#include <unordered_map>

#include "kite/base/Data.h"
#include "kite/platform/FileUtils.h"

namespace kite {

namespace {

std::mutex& tableMutex() {
  static std::mutex mutex;
  return mutex;
}

std::unordered_map<std::string, std::weak_ptr<const std::vector<unsigned char>>>& table() {
  static std::unordered_map<std::string, std::weak_ptr<const std::vector<unsigned char>>> files;
  return files;
}

}  // namespace

FontFileBytes loadFontFile(const std::string& fullPath) {
  // An empty path is never read or stored.
  if (fullPath.empty()) return nullptr;
  {
    std::lock_guard<std::mutex> lock(tableMutex());
    auto found = table().find(fullPath);
    if (found != table().end()) {
      if (FontFileBytes bytes = found->second.lock()) return bytes;
    }
  }
  FileUtils* files = FileUtils::getInstance();
  if (!files) return nullptr;
  Data data = files->getDataFromFile(fullPath);
  if (data.isNull()) return nullptr;
  auto bytes = std::make_shared<const std::vector<unsigned char>>(data.getBytes(),
                                                                  data.getBytes() + data.getSize());

  std::lock_guard<std::mutex> lock(tableMutex());
  auto& slot = table()[fullPath];
  // Another caller loaded the same file while this one was reading, so its copy is handed back and
  // both callers share one buffer.
  if (FontFileBytes other = slot.lock()) return other;
  slot = bytes;
  // Forget entries whose bytes are gone, so the table does not grow with dead names.
  for (auto it = table().begin(); it != table().end();) {
    it = it->second.expired() ? table().erase(it) : std::next(it);
  }
  return bytes;
}

bool isFontFileLoaded(const std::string& fullPath) {
  std::lock_guard<std::mutex> lock(tableMutex());
  auto found = table().find(fullPath);
  return found != table().end() && !found->second.expired();
}

}  // namespace kite
