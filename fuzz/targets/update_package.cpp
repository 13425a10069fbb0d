// An update package unpacked into a storage folder (PackageUnpacker), and the comparison of
// version texts. Whatever the archive holds, nothing may be written outside the storage
// folder, a failed unpack must leave the storage folder as it was, and no staging folder or
// link may be left behind.
//
// Input: one flag byte, then
//   flag & 1: up to four entries (a name piece of at most 600 bytes, then a data piece of at
//             most 4096 bytes) written into a new archive with minizip (flag & 2: deflated);
//   otherwise the rest is the archive file itself.
// flag & 4: the replacement of "a/" by "" is set. The first two pieces of at most 32 bytes
// taken from the front of the input are also compared as version texts.
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "extensions/assets-manager/PackageUnpacker.h"
#include "extensions/assets-manager/UpdateVersions.h"
#include "support/FuzzSupport.h"

namespace {

namespace fs = std::filesystem;

void writeUpdateArchive(const std::string& path, fuzz::InputReader& in, bool deflated) {
  zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  FUZZ_CHECK(zip != nullptr);
  for (int i = 0; i < 4 && !in.empty(); ++i) {
    const std::string name(in.piece(600));
    const std::string_view body = in.piece(4096);
    zip_fileinfo info{};
    if (zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                            deflated ? Z_DEFLATED : 0, Z_DEFAULT_COMPRESSION) != ZIP_OK) {
      continue;
    }
    if (!body.empty()) zipWriteInFileInZip(zip, body.data(), unsigned(body.size()));
    zipCloseFileInZip(zip);
  }
  FUZZ_CHECK(zipClose(zip, nullptr) == ZIP_OK);
}

// Every path below the folder with its kind.
std::string describeTree(const fs::path& folder) {
  std::string text;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const fs::file_status status = it->symlink_status();
    text += fs::relative(it->path(), folder).string();
    text += fs::is_symlink(status) ? " link\n" : fs::is_directory(status) ? " folder\n" : " file\n";
  }
  return text;
}

// Whether any path below the folder is a link, or a staging folder or partial file of the
// unpacker (names beginning ".kite-update-"). Names may hold any text, so this is not read
// from the description.
bool holdsLinkOrLeftover(const fs::path& folder) {
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (fs::is_symlink(it->symlink_status())) return true;
    if (it->path().filename().string().rfind(".kite-update-", 0) == 0) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::initEngine();
  fuzz::InputReader in(data, size);
  const uint8_t flags = in.byte();

  const std::string first(in.piece(32));
  const std::string second(in.piece(32));
  {
    fuzz::AllocationBudget budget(size, 1024 * 1024);
    FUZZ_CHECK(kite::extension::sameVersion(first, first));
    FUZZ_CHECK(kite::extension::sameVersion(first, second) ==
               kite::extension::sameVersion(second, first));
  }

  const fs::path root = fs::path(fuzz::scratchDir()) / "update";
  std::error_code error;
  fs::remove_all(root, error);
  fs::create_directories(root / "storage" / "old", error);
  { std::ofstream(root / "outside.txt") << "outside"; }
  { std::ofstream(root / "storage" / "old" / "kept.txt") << "kept"; }
  const std::string package = (root / "package.zip").string();
  if (flags & 1) {
    writeUpdateArchive(package, in, flags & 2);
  } else {
    const std::string_view body = in.rest();
    std::ofstream(package, std::ios::binary).write(body.data(), std::streamsize(body.size()));
  }
  const std::string before = describeTree(root / "storage");

  kite::extension::UnpackSettings settings;
  settings.packagePath = package;
  settings.storagePath = (root / "storage").string() + "/";
  settings.stagingParent = settings.storagePath;
  if (flags & 4) settings.replaceFrom = "a/";
  settings.maxEntries = 16;
  settings.maxUnpackedBytes = 256 * 1024;
  kite::extension::UnpackResult result;
  {
    // The unpacker's own allocations; the walks that check its work come after. Removing a
    // staging folder holds a 32 KB directory stream per level, up to the 32 levels a name
    // may nest: 1 MiB beside the usual allowance.
    fuzz::AllocationBudget budget(size, 2 * 1024 * 1024);
    result = kite::extension::unpackPackage(settings);
    budget.backedBy(result.fileNames.size());
  }

  // Only the package, the canary and the storage folder lie in the root.
  size_t rootEntries = 0;
  for (const auto& entry : fs::directory_iterator(root, error)) {
    (void)entry;
    ++rootEntries;
  }
  FUZZ_CHECK(rootEntries == 3);
  std::ifstream canary(root / "outside.txt");
  FUZZ_CHECK(std::string(std::istreambuf_iterator<char>(canary), {}) == "outside");
  const std::string after = describeTree(root / "storage");
  FUZZ_CHECK(!holdsLinkOrLeftover(root / "storage"));
  if (!result.ok) FUZZ_CHECK(after == before);
  return 0;
}
