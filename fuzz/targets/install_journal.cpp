// The journal of an interrupted install, as finishing the installs below a folder reads it
// (PackageUnpacker). Whatever the journal holds, nothing may be written outside the storage
// folder or through a link, every file in it must be the old or the new version of itself,
// and no journal or staging folder may be left behind (only the mark of a switch dropped
// unfinished, a file in the storage folder).
//
// Input: the journal's bytes. The storage folder holds "d/a.txt" and "d/b.txt" ("old") and a
// staging folder ".kite-update-staging-fuzz" with the same names ("new").
#include <filesystem>
#include <fstream>

#include "extensions/assets-manager/PackageUnpacker.h"
#include "support/FuzzSupport.h"

namespace {

namespace fs = std::filesystem;

void writeText(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary).write(text.data(), std::streamsize(text.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::initEngine();
  const fs::path root = fs::path(fuzz::scratchDir()) / "journal";
  const fs::path storage = root / "storage";
  const fs::path stage = storage / ".kite-update-staging-fuzz";
  std::error_code error;
  fs::remove_all(root, error);
  fs::create_directories(storage / "d", error);
  fs::create_directories(stage / "d", error);
  writeText(root / "outside.txt", "outside");
  for (const char* name : {"d/a.txt", "d/b.txt"}) {
    writeText(storage / name, "old");
    writeText(stage / name, "new");
  }
  writeText(storage / ".kite-update-journal",
            std::string_view(reinterpret_cast<const char*>(data), size));

  {
    fuzz::AllocationBudget budget(size, 256 * 1024);
    kite::extension::finishInterruptedInstalls(storage.string() + "/", true, {});
  }

  size_t rootEntries = 0;
  for (const auto& entry : fs::directory_iterator(root, error)) {
    (void)entry;
    ++rootEntries;
  }
  FUZZ_CHECK(rootEntries == 2);
  FUZZ_CHECK(fuzz::readFile((root / "outside.txt").string()) == "outside");
  for (auto it = fs::recursive_directory_iterator(storage, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const fs::file_status status = it->symlink_status();
    FUZZ_CHECK(!fs::is_symlink(status));
    if (it->path() == storage / ".kite-update-dropped") {
      FUZZ_CHECK(fs::is_regular_file(status));
      continue;
    }
    FUZZ_CHECK(it->path().filename().string().rfind(".kite-update-", 0) != 0);
    if (fs::is_regular_file(status)) {
      const std::string text = fuzz::readFile(it->path().string());
      FUZZ_CHECK(text == "old" || text == "new");
    }
  }
  return 0;
}
