/*
 * Implements the per-test fixture. SetUp makes a unique temporary root with bundle and writable
 * folders and installs both paths before fetching the FileUtils singleton. TearDown clears the
 * write hook, destroys the singletons and resets the static keys and writable path, then deletes
 * the root. The file helpers resolve relative paths against the root.
 */
#include "FileTestSupport.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "kite/base/BuildSettings.h"
#include "kite/base/UserDefault.h"
#include "kite/platform/linux/AtomicFile.h"
#include "kite/platform/linux/FileUtilsLinux.h"
#include "kite/platform/linux/PlatformUserDefaults.h"

namespace test {

void FileLayerTest::SetUp() {
  // mkdtemp replaces the XXXXXX in place, so pattern then names the created folder.
  std::string pattern = (std::filesystem::temp_directory_path() / "tavrin-files-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  _root = pattern + "/";
  _bundle = _root + "bundle/";
  _writable = _root + "writable/";
  std::filesystem::create_directories(_bundle);
  std::filesystem::create_directories(_writable);
  // Both paths are installed before getInstance is called.
  kite::FileUtilsLinux::setBundlePath(_bundle);
  kite::FileUtilsLinux::setWritablePath(_writable);
  _files = kite::FileUtils::getInstance();
  ASSERT_NE(_files, nullptr);
}

void FileLayerTest::TearDown() {
  kite::setAtomicWriteHookForTesting(nullptr);
  kite::UserDefault::destroyInstance();
  kite::PlatformUserDefaults::destroyInstance();
  kite::FileUtils::destroyInstance();
  kite::FileUtils::setResourceCodeKey("");
  // The writable path is emptied so that no later test keeps this test's folder.
  kite::FileUtilsLinux::setWritablePath("");
  std::error_code error;
  // The error_code overload leaves a failed removal unreported instead of throwing.
  std::filesystem::remove_all(_root, error);
}

std::string FileLayerTest::writeFile(const std::string& path, const std::string& bytes) {
  // On an empty path, path[0] is the terminating null, so the path maps to the root itself.
  std::string full = path[0] == '/' ? path : _root + path;
  std::filesystem::create_directories(std::filesystem::path(full).parent_path());
  std::ofstream file(full, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), std::streamsize(bytes.size()));
  // A failed write is recorded, but the full path is still returned.
  EXPECT_TRUE(file.good()) << full;
  return full;
}

std::string FileLayerTest::readFile(const std::string& path) {
  std::string full = path[0] == '/' ? path : _root + path;
  std::ifstream file(full, std::ios::binary);
  // A missing file reads as an empty string.
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<std::string> FileLayerTest::temporaryFiles() const {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(_writable)) {
    // Matches ".tmp-" anywhere in a name, only at the top level of the writable folder.
    if (entry.path().filename().string().find(".tmp-") != std::string::npos) {
      found.push_back(entry.path().string());
    }
  }
  return found;
}

void FileLayerTest::useBuildKeys() {
  const std::string& key = kite::build::scriptCipherKey();
  const std::string& tag = kite::build::signatureTag();
  // Installs the build's script key and signature tag, the same settings that useBuildKeys'
  // declaration says start-up uses.
  _files->setXXTEAKeyAndSign(key.data(), int(key.size()), tag.data(), int(tag.size()));
  kite::FileUtils::setResourceCodeKey(kite::build::resourceCodeKey());
}

std::string toString(const kite::Data& data) {
  if (data.isNull()) return "";
  return std::string(reinterpret_cast<const char*>(data.getBytes()), std::size_t(data.getSize()));
}

}  // namespace test
