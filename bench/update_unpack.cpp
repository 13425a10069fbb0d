// Unpack throughput of the update-package manager's unpacker (staging folder, name checks,
// folders opened without following links, CRC and length checks, the final move) on a
// 64 MiB package of 2,000 files, printed as a ratio to a bare minizip extraction loop
// without any check over the same package, measured in the same run (alternated, best of five
// each).
#include <unzip.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "extensions/assets-manager/PackageUnpacker.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 2000;
constexpr size_t kFileBytes = 64 * 1024 * 1024 / kFiles;

void writeBenchPackage(const std::string& path) {
  zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  std::string bytes(kFileBytes, '\0');
  unsigned state = 2026;
  for (int i = 0; i < kFiles; ++i) {
    // Text-like bytes that deflate to about half.
    for (char& byte : bytes) {
      state = state * 1103515245 + 12345;
      byte = char('a' + (state >> 16) % 16);
    }
    const std::string name = "folder" + std::to_string(i % 20) + "/file" + std::to_string(i);
    zip_fileinfo info{};
    zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 1);
    zipWriteInFileInZip(zip, bytes.data(), unsigned(bytes.size()));
    zipCloseFileInZip(zip);
  }
  zipClose(zip, nullptr);
}

// The loop the unpacker is measured against: every entry read and written, no checks.
void bareExtraction(const std::string& package, const std::string& folder) {
  unzFile zip = unzOpen64(package.c_str());
  unz_global_info64 global{};
  unzGetGlobalInfo64(zip, &global);
  char name[512];
  char block[8192];
  unzGoToFirstFile(zip);
  for (uint64_t i = 0; i < global.number_entry; ++i) {
    unz_file_info64 info{};
    unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
    const std::string path = folder + name;
    fs::create_directories(fs::path(path).parent_path());
    unzOpenCurrentFile(zip);
    FILE* file = std::fopen(path.c_str(), "wb");
    int read;
    while ((read = unzReadCurrentFile(zip, block, sizeof block)) > 0) {
      std::fwrite(block, 1, size_t(read), file);
    }
    std::fclose(file);
    unzCloseCurrentFile(zip);
    unzGoToNextFile(zip);
  }
  unzClose(zip);
}

// Seconds of one run in a fresh folder.
template <class Work>
double timedRun(const std::string& folder, Work work) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  const auto start = std::chrono::steady_clock::now();
  work();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return took.count();
}

}  // namespace

int main() {
  const fs::path root = fs::temp_directory_path() / "tavrin-bench-update-unpack";
  fs::remove_all(root);
  fs::create_directories(root);
  const std::string package = (root / "package.zip").string();
  writeBenchPackage(package);
  const std::string storage = (root / "storage").string() + "/";
  const std::string bare = (root / "bare").string() + "/";

  kite::extension::UnpackSettings settings;
  settings.packagePath = package;
  settings.storagePath = storage;
  settings.stagingParent = storage;
  settings.maxEntries = 100000;
  settings.maxUnpackedBytes = uint64_t(1) << 32;
  bool ok = true;
  // Alternated, best of five each, so that both see the same load of the machine.
  double unpacker = 1e9;
  double loop = 1e9;
  for (int run = 0; run < 5; ++run) {
    unpacker = std::min(
        unpacker, timedRun(storage, [&] { ok &= kite::extension::unpackPackage(settings).ok; }));
    loop = std::min(loop, timedRun(bare, [&] { bareExtraction(package, bare); }));
  }
  const double megabytes = double(kFiles) * double(kFileBytes) / 1e6;
  std::printf("unpacker:        %7.1f MB/s (%d files, %.1f MB)%s\n", megabytes / unpacker, kFiles,
              megabytes, ok ? "" : "  FAILED");
  std::printf("bare minizip:    %7.1f MB/s\n", megabytes / loop);
  std::printf("ratio:           %7.2f (aim: at least 0.8)\n", loop / unpacker);
  fs::remove_all(root);
  return ok ? 0 : 1;
}
