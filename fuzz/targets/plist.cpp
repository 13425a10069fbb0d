// Property lists: the reader over arbitrary text (XML, or a binary list, which the
// binary_plist target works on), directly and through the file layer
// (FileUtils::getValueMapFromFile, getValueVectorFromFile). What it reads must survive a
// write and a second read unchanged, control characters included, unless it could not
// (propertyListFault: a nesting the reader reads only without <plist> around it); a map
// FileUtils::writeToFile refuses leaves the file it would have replaced as it was.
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
    FUZZ_CHECK(fuzz::sameValue(root, again, true));
  }

  kite::FileUtils* files = kite::FileUtils::getInstance();
  if (parsed && root.getType() == kite::Value::Type::MAP) {
    const std::string target = files->getWritablePath() + "kept.plist";
    const std::string kept = "<plist><dict><key>kept</key><true/></dict></plist>";
    std::ofstream(target, std::ios::binary | std::ios::trunc) << kept;
    const bool written = files->writeToFile(root.asValueMap(), target);
    FUZZ_CHECK(written == !fault);
    if (written) {
      FUZZ_CHECK(fuzz::sameValue(root, kite::Value(files->getValueMapFromFile(target)), true));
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
    FUZZ_CHECK(fuzz::sameValue(kite::Value(map), layered));
  } else {
    FUZZ_CHECK(map.empty());
  }
  if (parsed && root.getType() == kite::Value::Type::VECTOR) {
    FUZZ_CHECK(fuzz::sameValue(kite::Value(vector), root));
  } else {
    FUZZ_CHECK(vector.empty());
  }
  return 0;
}
