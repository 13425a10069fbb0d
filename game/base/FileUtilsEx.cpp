/*
 * Carries out the scripts' folder and file operations on the real file system. Every path to be
 * written, moved or removed first goes through writableTarget, which asks the engine's file layer
 * for the checked, canonical form and gets an empty text for a refused one. Reads (FileMd5 and the
 * source of copyFile) go through the file layer instead, so they see the bytes it serves. Clearing
 * a tree works on directory descriptors: removeAllFilesUnder opens the root without following
 * links and hands the descriptor to removeFilesAt, which recurses through openat. No state is kept
 * between calls.
 */
#include "game/base/FileUtilsEx.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "kite/base/BuildSettings.h"
#include "kite/base/Log.h"
#include "kite/base/MD5.h"
#include "kite/platform/FileUtils.h"

namespace fs = std::filesystem;

namespace {

// Removes the files under the open folder `folder` (consumed) and its subfolders. Every step
// goes through descriptors opened without following links, so a link swapped in while the
// walk runs is removed as a link, never followed.
int removeFilesAt(int folder, const std::string& name) {
  // fdopendir takes over the descriptor only when it succeeds, so on failure it is closed here to
  // keep the rule that the descriptor is consumed.
  DIR* listing = ::fdopendir(folder);
  if (!listing) {
    ::close(folder);
    return 0;
  }
  // The whole listing is read before anything is removed, so the directory does not change under
  // readdir while it iterates.
  std::vector<std::string> files, subfolders;
  while (dirent* entry = ::readdir(listing)) {
    const std::string entryName = entry->d_name;
    if (entryName == "." || entryName == "..") continue;
    struct stat info;
    // With AT_SYMLINK_NOFOLLOW a link to a folder is filed as a file and later unlinked, never
    // entered; an entry that vanished since readdir is skipped.
    if (::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    (S_ISDIR(info.st_mode) ? subfolders : files).push_back(entryName);
  }
  int removed = 0;
  for (const std::string& file : files) {
    // A failed removal is logged and not counted, and the walk goes on with the rest.
    if (::unlinkat(folder, file.c_str(), 0) == 0) {
      ++removed;
    } else {
      kite::log("cannot remove %s/%s: %s", kite::loggedText(name).c_str(),
                kite::loggedText(file).c_str(), std::strerror(errno));
    }
  }
  for (const std::string& subfolder : subfolders) {
    // O_DIRECTORY with O_NOFOLLOW makes the open fail if the name has become a link or a file. Any
    // failure other than ENOTDIR or ELOOP, such as a denied permission, skips the subfolder
    // without a log line.
    const int child =
        ::openat(folder, subfolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child >= 0) {
      // The recursive call consumes the child descriptor; the name only grows for log messages, as
      // in "root/a/b".
      removed += removeFilesAt(child, name + "/" + subfolder);
    } else if ((errno == ENOTDIR || errno == ELOOP) &&
               ::unlinkat(folder, subfolder.c_str(), 0) == 0) {
      ++removed;  // replaced by a link since it was listed
    }
  }
  ::closedir(listing);  // closes `folder` too
  // Counts files and links, never folders: two files here and one in a subfolder answer 3.
  return removed;
}

// The checked, canonical path of a name to write or delete; "" (logged) when refused.
std::string writableTarget(const std::string& path) {
  kite::FileUtils* files = kite::FileUtils::getInstance();
  return files ? files->writablePathFor(path) : std::string();
}

}  // namespace

int removeAllFilesUnder(const fs::path& given) {
  // Checked and made canonical; "BremRes/" and "BremRes" both name the entry itself, so that
  // a link there is seen as a link.
  const fs::path folder = writableTarget(given.string());
  // A refused folder removes nothing and answers 0.
  if (folder.empty()) return 0;
  const int root = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // Ownership of the descriptor passes to removeFilesAt.
  if (root >= 0) return removeFilesAt(root, folder.string());
  // ENOTDIR means a file and ELOOP a link stands at the folder's name; any other failure, a
  // missing folder among them, answers 0 without a log line.
  if (errno != ENOTDIR && errno != ELOOP) return 0;
  // A link (or a file) where the folder should be: the link goes, its target stays.
  if (::unlink(folder.c_str()) == 0) return 1;
  kite::log("cannot remove %s: %s", kite::loggedText(folder.native()).c_str(),
            std::strerror(errno));
  return 0;
}

bool FileUtilsEx::MkMulDir(const std::string& path) {
  std::string slashed = path;
  for (char& c : slashed) {
    if (c == '\\') c = '/';
  }
  // Example: "saves\slot1" becomes "saves/slot1" before the check, so both separators name the
  // same folder.
  const std::string target = writableTarget(slashed);
  if (target.empty()) return false;
  // Each missing folder from the outermost in; the writable folder itself exists.
  fs::path built;
  // The components run from the root down, so built is each ancestor in turn and the existing ones
  // are passed over.
  for (const fs::path& component : fs::path(target)) {
    built /= component;
    struct stat info;
    // lstat, not stat: a link anywhere in the chain counts as a non-folder and stops the creation
    // instead of being followed.
    if (::lstat(built.c_str(), &info) == 0) {
      if (S_ISDIR(info.st_mode)) continue;
      kite::log("cannot create folder %s: %s is not a folder", kite::loggedText(target).c_str(),
                kite::loggedText(built.native()).c_str());
      return false;
    }
    // EEXIST is accepted because the folder may appear between the lstat and the mkdir.
    if (::mkdir(built.c_str(), 0755) != 0 && errno != EEXIST) {
      kite::log("cannot create folder %s: %s", kite::loggedText(built.native()).c_str(),
                std::strerror(errno));
      return false;
    }
  }
  return true;
}

std::string FileUtilsEx::FileMd5(const std::string& path) {
  kite::FileUtils* files = kite::FileUtils::getInstance();
  kite::Data data = files ? files->getDataFromFile(path) : kite::Data();
  // The size is taken as 0 for null data, so the view never pairs a null pointer with a nonzero
  // length.
  return MD5::hexDigest(std::string_view(reinterpret_cast<const char*>(data.getBytes()),
                                         data.isNull() ? 0 : size_t(data.getSize())));
}

std::string FileUtilsEx::commonMd5(const std::string& text) { return MD5::hexDigest(text); }

std::string FileUtilsEx::getFixedHeadKey(const std::string& first, const std::string& second) {
  MD5 md5;
  // The three parts feed one digest in this order with no separator, so the result equals the MD5
  // of their concatenation.
  md5.update(first);
  md5.update(kite::build::fixedHeadKey());
  md5.update(second);
  return md5.toString();
}

bool FileUtilsEx::copyFile(const std::string& source, const std::string& destination) {
  kite::FileUtils* files = kite::FileUtils::getInstance();
  if (!files) return false;
  const kite::Data data = files->getDataFromFile(source);
  // The whole source is read before the target is touched, so an empty or unreadable source leaves
  // the destination as it was.
  if (data.isNull() || data.getSize() <= 0) return false;
  const std::string target = files->writablePathFor(destination);
  if (target.empty()) return false;
  // A link in the destination's place is replaced, never written through.
  struct stat info;
  // If a link reappears between this unlink and the open, O_NOFOLLOW makes the open fail with
  // ELOOP rather than write through it.
  if (::lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) ::unlink(target.c_str());
  const int fd =
      ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    kite::log("cannot write %s: %s", kite::loggedText(target).c_str(), std::strerror(errno));
    return false;
  }
  const unsigned char* bytes = data.getBytes();
  size_t left = size_t(data.getSize());
  // write may take fewer bytes than asked, so the loop advances by what was written. EINTR
  // retries, and a return of 0 counts as a failure so the loop cannot spin. After a failure the
  // target keeps the bytes already written.
  while (left > 0) {
    const ssize_t written = ::write(fd, bytes, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      kite::log("cannot write %s: %s", kite::loggedText(target).c_str(), std::strerror(errno));
      ::close(fd);
      return false;
    }
    bytes += written;
    left -= size_t(written);
  }
  // close can report a deferred write error, so its result decides success.
  return ::close(fd) == 0;
}

bool FileUtilsEx::moveFile(const std::string& from, const std::string& to) {
  const std::string source = writableTarget(from);
  if (source.empty()) return false;
  const std::string target = writableTarget(to);
  if (target.empty()) return false;
  // rename replaces an existing target in one step; it fails with a log line across file systems,
  // since no copy is tried.
  if (::rename(source.c_str(), target.c_str()) != 0) {
    kite::log("cannot move %s to %s: %s", kite::loggedText(source).c_str(),
              kite::loggedText(target).c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

bool FileUtilsEx::removeFile(const std::string& path) {
  kite::FileUtils* files = kite::FileUtils::getInstance();
  const std::string target = writableTarget(path);
  if (target.empty()) return false;
  // The cache entry is dropped under the name as given and before the removal, so it is gone even
  // when the removal then fails.
  files->removePathFromPathCache(path);
  struct stat info;
  if (::lstat(target.c_str(), &info) != 0) {
    kite::log("cannot remove %s: %s", kite::loggedText(target).c_str(), std::strerror(errno));
    return false;
  }
  // The choice rests on lstat, so a link to a folder is unlinked as a link; rmdir fails on a
  // folder that still has entries.
  const int removed = S_ISDIR(info.st_mode) ? ::rmdir(target.c_str()) : ::unlink(target.c_str());
  if (removed != 0) {
    kite::log("cannot remove %s: %s", kite::loggedText(target).c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

void FileUtilsEx::setUseCode(bool use) { kite::FileUtils::setUseResourceCode(use); }

std::string FileUtilsEx::getZipBufferString(const std::string&) { return ""; }

bool FileUtilsEx::removeAllFileInPath(const std::string& path) {
  const std::string folder = writableTarget(path);
  if (folder.empty()) return false;
  struct stat info;
  // With lstat a link in the folder's place fails this check, so only a real folder gets emptied.
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    kite::log("cannot empty %s: no such folder", kite::loggedText(folder).c_str());
    return false;
  }
  // The path as given is resolved again inside. The count and any per-file failures are not passed
  // on, so true only means the folder existed.
  removeAllFilesUnder(path);
  return true;
}
