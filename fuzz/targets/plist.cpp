// Property lists: the XML reader over arbitrary text, directly and through the file layer
// (FileUtils::getValueMapFromFile, getValueVectorFromFile). What it reads must survive a
// write and a second read unchanged, control characters included, unless it could not
// (propertyListFault: a nesting the reader reads only without <plist> around it); a map
// FileUtils::writeToFile refuses leaves the file it would have replaced as it was.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "kite/base/Data.h"
#include "kite/base/Value.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/linux/PropertyList.h"
#include "support/FuzzSupport.h"

namespace {

// Value equality in which a NaN equals a NaN.
bool sameValue(const kite::Value& a, const kite::Value& b) {
  using Type = kite::Value::Type;
  if (a.getType() != b.getType()) return false;
  switch (a.getType()) {
    case Type::DOUBLE:
    case Type::FLOAT: {
      const double x = a.asDouble();
      const double y = b.asDouble();
      return x == y || (std::isnan(x) && std::isnan(y));
    }
    case Type::VECTOR: {
      const auto& u = a.asValueVector();
      const auto& v = b.asValueVector();
      if (u.size() != v.size()) return false;
      for (size_t i = 0; i < u.size(); ++i) {
        if (!sameValue(u[i], v[i])) return false;
      }
      return true;
    }
    case Type::MAP: {
      const auto& u = a.asValueMap();
      const auto& v = b.asValueMap();
      if (u.size() != v.size()) return false;
      for (const auto& [key, value] : u) {
        auto it = v.find(key);
        if (it == v.end() || !sameValue(value, it->second)) return false;
      }
      return true;
    }
    default:
      return a == b;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::initEngine();
  fuzz::AllocationBudget budget(size, 256 * 1024);
  const char* text = reinterpret_cast<const char*>(data);

  kite::Value root;
  const bool parsed = kite::readPropertyList(text, size, &root);
  if (!parsed) FUZZ_CHECK(root.getType() == kite::Value::Type::NONE);
  const char* fault = parsed ? kite::propertyListFault(root) : nullptr;
  if (parsed && !fault) {
    const std::string written = kite::writePropertyList(root);
    budget.backedBy(written.size());
    kite::Value again;
    FUZZ_CHECK(kite::readPropertyList(written.data(), written.size(), &again));
    FUZZ_CHECK(sameValue(root, again));
  }

  kite::FileUtils* files = kite::FileUtils::getInstance();
  if (parsed && root.getType() == kite::Value::Type::MAP) {
    const std::string target = files->getWritablePath() + "kept.plist";
    const std::string kept = "<plist><dict><key>kept</key><true/></dict></plist>";
    std::ofstream(target, std::ios::binary | std::ios::trunc) << kept;
    const bool written = files->writeToFile(root.asValueMap(), target);
    FUZZ_CHECK(written == !fault);
    if (written) {
      FUZZ_CHECK(sameValue(kite::Value(files->getValueMapFromFile(target)), root));
    } else {
      std::ifstream in(target, std::ios::binary);
      FUZZ_CHECK(std::string(std::istreambuf_iterator<char>(in), {}) == kept);
    }
  }

  const std::string path = fuzz::writeScratchFile("list.plist", std::string_view(text, size));
  // Dictionaries are read through the file layers (the input may carry a cipher marker or a
  // scrambling header); arrays as stored.
  kite::Value layered;
  bool layeredParsed = false;
  {
    kite::Data stored;
    stored.copy(reinterpret_cast<const unsigned char*>(text), ssize_t(size));
    if (!stored.isNull() && files->decryptIfSigned(stored, path) && !stored.isNull()) {
      const ssize_t storedSize = stored.getSize();
      auto* bytes = static_cast<unsigned char*>(std::malloc(size_t(storedSize) + 1));
      std::memcpy(bytes, stored.getBytes(), size_t(storedSize));
      ssize_t plainSize = 0;
      bytes = kite::FileUtils::decodeResourceData(bytes, storedSize, &plainSize);
      layeredParsed =
          kite::readPropertyList(reinterpret_cast<const char*>(bytes), size_t(plainSize), &layered);
      std::free(bytes);
    }
  }
  const kite::ValueMap map = files->getValueMapFromFile(path);
  const kite::ValueVector vector = files->getValueVectorFromFile(path);
  if (layeredParsed && layered.getType() == kite::Value::Type::MAP) {
    FUZZ_CHECK(sameValue(kite::Value(map), layered));
  } else {
    FUZZ_CHECK(map.empty());
  }
  if (parsed && root.getType() == kite::Value::Type::VECTOR) {
    FUZZ_CHECK(sameValue(kite::Value(vector), root));
  } else {
    FUZZ_CHECK(vector.empty());
  }
  return 0;
}
