/*
 * Builds a folder beside a writable folder and links into it, hands out names that each try to
 * reach that outside folder, and checks afterwards that nothing there changed. The constructor
 * lays everything out fresh. refusedNames builds relative names from the last part of the writable
 * folder's path. outsideUntouched compares a full listing of the outside folder, and the text of
 * both files, with what the constructor wrote, and also looks for a stray entry next to the
 * writable folder.
 */
#include "support/WritableFolderEscapes.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace test {

namespace {

namespace fs = std::filesystem;

std::string textOf(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace

WritableFolderEscapes::WritableFolderEscapes(const std::string& writable)
    : _writable(writable.ends_with('/') ? writable.substr(0, writable.size() - 1) : writable),
      _outside(_writable + "-outside/") {
  // Clearing whatever an earlier run left behind means the outside folder starts with exactly the
  // three entries that outsideUntouched expects.
  fs::remove_all(_outside);
  fs::create_directories(_outside + "deep");
  std::ofstream(_outside + "keep.txt") << "keep";
  std::ofstream(_outside + "deep/keep.txt") << "keep";
  fs::create_directories(_writable + "/sub");
  fs::create_directory_symlink(_outside, _writable + "/out");
  fs::create_symlink(_outside + "keep.txt", _writable + "/outfile");
}

WritableFolderEscapes::~WritableFolderEscapes() {
  std::error_code error;
  fs::remove_all(_outside, error);
}

std::vector<WritableFolderEscapes::Name> WritableFolderEscapes::refusedNames(
    const std::string& inside) const {
  const std::string outsideName = fs::path(_writable).filename().string() + "-outside/";
  const std::string writableName = fs::path(_writable).filename().string() + "/";
  // Read whole, this one names the writable folder; the system would stop at the zero byte.
  std::string zeroByte = "../" + outsideName + inside;
  // Appended as a char with +=, so the zero byte stays inside the std::string; a string literal
  // holding it would end at that byte.
  zeroByte += '\0';
  zeroByte += "/../../" + writableName + inside;
  return {
      {_outside + inside, "an absolute path outside"},
      {"../" + outsideName + inside, "\"..\""},
      {"a/../../" + outsideName + inside, "a/../../"},
      {"sub/../../" + outsideName + inside, "an existing sub-folder, then .."},
      {"out/" + inside, "a link inside that leads out"},
      {_writable + "/out/" + inside, "the same link, as an absolute path"},
      {zeroByte, "a zero byte"},
      {"", "the empty name"},
  };
}

bool WritableFolderEscapes::outsideUntouched(const std::string& leaf) const {
  std::set<std::string> entries;
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(_outside, error)) {
    entries.insert(fs::relative(entry.path(), _outside).string());
  }
  const std::set<std::string> expected{"keep.txt", "deep", "deep/keep.txt"};
  return !error && entries == expected && textOf(_outside + "keep.txt") == "keep" &&
         textOf(_outside + "deep/keep.txt") == "keep" &&
         !fs::exists(fs::symlink_status(fs::path(_writable).parent_path() / leaf));
}

}  // namespace test
