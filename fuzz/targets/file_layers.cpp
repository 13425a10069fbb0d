// The file layers: the script cipher (a marker, then XXTEA) and the resource scrambling
// (a 7-byte header, then an XOR), undone by FileUtils on every file read.
//
// Input: one flag byte, then the body. The flags build the stored file from the body:
//   1  an arbitrary body under a valid scrambling header
//   2  the body scrambled properly (round trip)
//   4  the result behind the cipher's marker, as arbitrary ciphertext
//   8  the result enciphered properly (round trip)
// The stored bytes are read back through FileUtils::getDataFromFile and getStringFromFile,
// and through decryptIfSigned and decodeResourceData in memory.
#include <cstdlib>
#include <cstring>
#include <string>

#include "kite/base/Data.h"
#include "kite/platform/FileUtils.h"
#include "support/FuzzSupport.h"

namespace {

std::string scrambled(std::string_view body) {
  ssize_t length = 0;
  unsigned char* out = kite::FileUtils::encodeResourceData(
      reinterpret_cast<const unsigned char*>(body.data()), ssize_t(body.size()), &length);
  FUZZ_CHECK(out != nullptr && length == ssize_t(body.size()) + 7);
  std::string result(reinterpret_cast<const char*>(out), size_t(length));
  std::free(out);
  return result;
}

// What the engine reads from `stored` in memory: the cipher undone, then the scrambling.
bool undoInMemory(const std::string& stored, const std::string& path, std::string* plain) {
  kite::Data data;
  if (!stored.empty()) {
    data.copy(reinterpret_cast<const unsigned char*>(stored.data()), ssize_t(stored.size()));
  }
  if (!kite::FileUtils::getInstance()->decryptIfSigned(data, path)) {
    FUZZ_CHECK(data.isNull());
    return false;
  }
  if (data.isNull()) {
    plain->clear();
    return true;
  }
  const ssize_t size = data.getSize();
  auto* bytes = static_cast<unsigned char*>(std::malloc(size_t(size) + 1));
  std::memcpy(bytes, data.getBytes(), size_t(size));
  ssize_t outSize = 0;
  unsigned char* out = kite::FileUtils::decodeResourceData(bytes, size, &outSize);
  FUZZ_CHECK(out == bytes && outSize >= 0 && outSize <= size);
  plain->assign(reinterpret_cast<const char*>(out), size_t(outSize));
  std::free(out);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::initEngine();
  kite::FileUtils* files = kite::FileUtils::getInstance();
  fuzz::AllocationBudget budget(size, 64 * 1024);
  fuzz::InputReader in(data, size);
  const uint8_t flags = in.byte();
  const std::string_view body = in.rest();
  const std::string path = fuzz::scratchDir() + "layered.bin";

  std::string stored(body);
  if (flags & 2) {
    stored = scrambled(body);
  } else if (flags & 1) {
    stored = scrambled(body).substr(0, 7) + std::string(body);
  }
  if (flags & 8) {
    if (!stored.empty()) {
      kite::Data enciphered = files->encipherData(
          reinterpret_cast<const unsigned char*>(stored.data()), ssize_t(stored.size()), path);
      FUZZ_CHECK(!enciphered.isNull());
      stored.assign(reinterpret_cast<const char*>(enciphered.getBytes()),
                    size_t(enciphered.getSize()));
    }
  } else if (flags & 4) {
    kite::Data marker = files->encipherData(reinterpret_cast<const unsigned char*>("x"), 1, path);
    // The marker is what precedes the ciphertext of any file.
    const size_t markerLength = size_t(marker.getSize()) - 8;
    stored = std::string(reinterpret_cast<const char*>(marker.getBytes()), markerLength) + stored;
  }
  // Both layers made properly: the body must come back.
  const bool exact = (flags & 2) && !(flags & 4 && !(flags & 8));

  std::string plain;
  const bool undone = undoInMemory(stored, path, &plain);
  if (exact) FUZZ_CHECK(undone && plain == body);

  fuzz::writeScratchFile("layered.bin", stored);
  kite::Data read = files->getDataFromFile(path);
  if (undone && !plain.empty()) {
    FUZZ_CHECK(!read.isNull());
    FUZZ_CHECK(std::string_view(reinterpret_cast<const char*>(read.getBytes()),
                                size_t(read.getSize())) == plain);
    const std::string text = files->getStringFromFile(path);
    FUZZ_CHECK(text == plain.substr(0, plain.find('\0')));
  } else {
    FUZZ_CHECK(read.isNull());
  }
  return 0;
}
