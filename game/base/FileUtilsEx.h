#pragma once

#include <filesystem>
#include <string>

// The scripts' file operations beyond the engine's file layer: folder chains, copies, moves,
// removals, clearing a folder tree, and MD5 digests. Every path written, moved or deleted
// must lie inside the writable folder (kite::FileUtils::writablePathFor: relative paths are
// taken inside it, links are resolved before the check); a path outside is refused with
// false and one log line. Removal never follows a symbolic link. Main thread.
class FileUtilsEx {
 public:
  // Creates the folder and its missing parents (mode 0755); "\" counts as "/".
  static bool MkMulDir(const std::string& path);
  // MD5 of the file's bytes as the file layer gives them (ciphers undone); of no bytes for a
  // missing file.
  static std::string FileMd5(const std::string& path);
  static std::string commonMd5(const std::string& text);
  // MD5 of first, the build's fixed header-key text (TAVRIN_HEAD_KEY), and second.
  static std::string getFixedHeadKey(const std::string& first, const std::string& second);
  // Copies the source's bytes (read through the file layer) over the destination; false for
  // an empty or unreadable source (the destination is then untouched) or a refused one.
  static bool copyFile(const std::string& source, const std::string& destination);
  static bool moveFile(const std::string& from, const std::string& to);
  // Removes a file (or link), forgets its cached full path, or removes an empty folder.
  static bool removeFile(const std::string& path);
  static void setUseCode(bool use);
  // Always "".
  static std::string getZipBufferString(const std::string& text);
  // Removes every file below the folder; the folders stay. False when the folder is refused
  // or missing.
  static bool removeAllFileInPath(const std::string& path);
};

// Deletes every file under `folder`, recursively; folders stay. A folder that does not lie
// inside the writable folder (kite::FileUtils::writablePathFor) is refused with its log line.
// Symbolic links are removed as links and never followed, and when `folder` itself is a link
// only the link goes, so nothing outside the folder is touched. Answers the number of
// entries removed.
int removeAllFilesUnder(const std::filesystem::path& folder);
