// Binary property lists: readBinaryPropertyList over arbitrary bytes ("bplist00" put in front
// of an input that does not start with "bplist"), directly and through the file layer. A
// refused list leaves NONE and names its fault; a list read is one the XML writer can write
// whole, and written and read back it gives the same values (a 4-byte real comes back as a
// double); the file layer answers the same map or list. The allocation budget holds the
// reader to its expansion bound.
#include <string>
#include <string_view>

#include "kite/base/Value.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/linux/BinaryPropertyList.h"
#include "kite/platform/linux/PropertyList.h"
#include "support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::initEngine();
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.compare(0, 6, "bplist") != 0) bytes.insert(0, "bplist00");
  fuzz::AllocationBudget budget(bytes.size(), 256 * 1024);

  kite::Value root;
  std::string fault;
  const bool read = kite::readBinaryPropertyList(bytes.data(), bytes.size(), &root, &fault);
  if (!read) {
    FUZZ_CHECK(root.getType() == kite::Value::Type::NONE);
    FUZZ_CHECK(!fault.empty());
  } else {
    FUZZ_CHECK(fault.empty());
    FUZZ_CHECK(kite::propertyListFault(root) == nullptr);
    const std::string written = kite::writePropertyList(root);
    budget.backedBy(written.size());
    kite::Value again;
    FUZZ_CHECK(kite::readPropertyList(written.data(), written.size(), &again));
    FUZZ_CHECK(fuzz::sameValue(root, again, true));
  }

  const std::string path = fuzz::writeScratchFile("list.bplist", bytes);
  kite::FileUtils* files = kite::FileUtils::getInstance();
  const kite::Value map(files->getValueMapFromFile(path));
  const kite::Value vector(files->getValueVectorFromFile(path));
  const bool isMap = root.getType() == kite::Value::Type::MAP;
  const bool isVector = root.getType() == kite::Value::Type::VECTOR;
  FUZZ_CHECK(fuzz::sameValue(map, isMap ? root : kite::Value(kite::ValueMap())));
  FUZZ_CHECK(fuzz::sameValue(vector, isVector ? root : kite::Value(kite::ValueVector())));
  return 0;
}
