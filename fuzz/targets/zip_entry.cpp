// One entry of a zip archive through FileUtils::getFileDataFromZip, from an arbitrary
// archive and from one written here with minizip (whose entry must read back unchanged).
//
// Input: one flag byte, then the data.
//   flag & 1: store the data as entry "entry.bin" of a new archive (flag & 2: deflated).
// The archive is read for "entry.bin" and for "other/name.txt".
#include <zip.h>

#include <cstdlib>
#include <cstring>

#include "kite/platform/FileUtils.h"
#include "support/FuzzSupport.h"

namespace {

void writeArchive(const std::string& path, std::string_view body, bool deflated) {
  zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  FUZZ_CHECK(zip != nullptr);
  zip_fileinfo info{};
  FUZZ_CHECK(zipOpenNewFileInZip(zip, "entry.bin", &info, nullptr, 0, nullptr, 0, nullptr,
                                 deflated ? Z_DEFLATED : 0, Z_DEFAULT_COMPRESSION) == ZIP_OK);
  if (!body.empty()) {
    FUZZ_CHECK(zipWriteInFileInZip(zip, body.data(), unsigned(body.size())) == ZIP_OK);
  }
  FUZZ_CHECK(zipCloseFileInZip(zip) == ZIP_OK);
  FUZZ_CHECK(zipClose(zip, nullptr) == ZIP_OK);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::initEngine();
  fuzz::AllocationBudget budget(size, 512 * 1024);
  fuzz::InputReader in(data, size);
  const uint8_t flags = in.byte();
  const std::string_view body = in.rest();

  std::string path = fuzz::scratchDir() + "archive.zip";
  if (flags & 1) {
    std::remove(path.c_str());
    writeArchive(path, body, flags & 2);
  } else {
    path = fuzz::writeScratchFile("archive.zip", body);
  }
  kite::FileUtils* files = kite::FileUtils::getInstance();
  for (const char* name : {"entry.bin", "other/name.txt"}) {
    ssize_t length = -1;
    unsigned char* entry = files->getFileDataFromZip(path, name, &length);
    FUZZ_CHECK(length >= 0 && (entry != nullptr || length == 0));
    if (entry != nullptr) {
      budget.backedBy(size_t(length));
      FUZZ_CHECK(entry[length] == 0);
    }
    if ((flags & 1) && std::strcmp(name, "entry.bin") == 0) {
      FUZZ_CHECK(entry != nullptr && length == ssize_t(body.size()) &&
                 std::memcmp(entry, body.data(), body.size()) == 0);
    }
    std::free(entry);
  }
  return 0;
}
