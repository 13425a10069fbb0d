/*
 * Keeps keychain items in one property-list dictionary in the writable folder, mapping service to
 * account to text. Each read parses the whole file. Each write reads it, changes one entry and
 * rewrites the whole file with owner-only permissions.
 */
#include "kite/platform/linux/Keychain.h"

#include <sys/stat.h>

#include <cstdlib>

#include "kite/base/Log.h"
#include "kite/base/Value.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/linux/AtomicFile.h"
#include "kite/platform/linux/PropertyList.h"

namespace kite {

namespace {

constexpr mode_t kOwnerOnly = 0600;

// An unreadable file gives an empty dictionary quietly. A malformed file, or one whose root is not
// a dictionary, is logged and also treated as empty.
ValueMap loadItems(const std::string& path) {
  ssize_t size = 0;
  unsigned char* bytes = FileUtils::getInstance()->getFileData(path, "rb", &size);
  if (!bytes) return ValueMap();
  Value root;
  bool parsed = readPropertyList(reinterpret_cast<const char*>(bytes), std::size_t(size), &root);
  std::free(bytes);
  if (!parsed || root.getType() != Value::Type::MAP) {
    log("cannot read keychain file %s: malformed", path.c_str());
    return ValueMap();
  }
  return std::move(root.asValueMap());
}

}  // namespace

std::string Keychain::getFilePath() {
  return FileUtils::getInstance()->getWritablePath() + "keychain.plist";
}

std::string Keychain::read(const std::string& service, const std::string& account) {
  ValueMap items = loadItems(getFilePath());
  auto byService = items.find(service);
  // An absent service, or one stored as something other than a dictionary, reads as empty text, as
  // does an account whose value is not a string.
  if (byService == items.end() || byService->second.getType() != Value::Type::MAP) return "";
  const ValueMap& accounts = byService->second.asValueMap();
  auto item = accounts.find(account);
  if (item == accounts.end() || item->second.getType() != Value::Type::STRING) return "";
  return item->second.asString();
}

bool Keychain::write(const std::string& service, const std::string& account,
                     const std::string& text) {
  std::string path = getFilePath();
  // A malformed file loads as empty, so this write replaces its former contents with this one
  // item.
  ValueMap items = loadItems(path);
  Value& accounts = items[service];
  // operator[] inserts a missing service, and any value there that is not a dictionary is replaced
  // by an empty one.
  if (accounts.getType() != Value::Type::MAP) accounts = Value(ValueMap());
  accounts.asValueMap()[account] = Value(text);
  std::string document = writePropertyList(Value(std::move(items)));
  return writeFileAtomically(path, document.data(), document.size(), kOwnerOnly);
}

}  // namespace kite
