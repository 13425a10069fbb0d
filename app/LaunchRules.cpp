#include "app/LaunchRules.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "kite/base/Log.h"
#include "kite/platform/FileUtils.h"

namespace fs = std::filesystem;

namespace {

// The current-mode sizes of notched phones, in the order they are tried.
struct NotchedMode {
  float width;
  float height;
  bool phonesOnly;
};
constexpr std::array<NotchedMode, 8> kNotchedModes{{{1125, 2436, false},
                                                    {828, 1792, false},
                                                    {1125, 2436, false},
                                                    {1242, 2688, false},
                                                    {828, 1792, false},
                                                    {750, 1624, true},
                                                    {1125, 2436, false},
                                                    {1242, 2688, false}}};

// Removes the files under the open folder `folder` (consumed) and its subfolders. Every step
// goes through descriptors opened without following links, so a link swapped in while the
// walk runs is removed as a link, never followed.
int removeFilesAt(int folder, const std::string& name) {
  DIR* listing = ::fdopendir(folder);
  if (!listing) {
    ::close(folder);
    return 0;
  }
  std::vector<std::string> files, subfolders;
  while (dirent* entry = ::readdir(listing)) {
    const std::string entryName = entry->d_name;
    if (entryName == "." || entryName == "..") continue;
    struct stat info;
    if (::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    (S_ISDIR(info.st_mode) ? subfolders : files).push_back(entryName);
  }
  int removed = 0;
  for (const std::string& file : files) {
    if (::unlinkat(folder, file.c_str(), 0) == 0) {
      ++removed;
    } else {
      kite::log("cannot remove %s/%s: %s", name.c_str(), file.c_str(), std::strerror(errno));
    }
  }
  for (const std::string& subfolder : subfolders) {
    const int child =
        ::openat(folder, subfolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child >= 0) {
      removed += removeFilesAt(child, name + "/" + subfolder);
    } else if ((errno == ENOTDIR || errno == ELOOP) &&
               ::unlinkat(folder, subfolder.c_str(), 0) == 0) {
      ++removed;  // replaced by a link since it was listed
    }
  }
  ::closedir(listing);  // closes `folder` too
  return removed;
}

}  // namespace

bool isNotchedScreen(std::optional<kite::Size> modeSize, bool isTablet) {
  if (!modeSize) return false;
  return std::any_of(kNotchedModes.begin(), kNotchedModes.end(), [&](const NotchedMode& mode) {
    if (mode.phonesOnly && isTablet) return false;
    return modeSize->width == mode.width && modeSize->height == mode.height;
  });
}

kite::Rect launchWindowFrame(bool notched, const kite::Size& bounds) {
  if (!notched) return kite::Rect(0, 0, bounds.width, bounds.height);
  return kite::Rect(0, 44, bounds.width, bounds.height - 78);
}

bool needsHotUpdateReset(std::string_view configured, std::string_view stored) {
  return stored.empty() || compareVersions(configured, stored) > 0;
}

int removeAllFilesUnder(const fs::path& given) {
  kite::FileUtils* files = kite::FileUtils::getInstance();
  // Checked and made canonical; "BremRes/" and "BremRes" both name the entry itself, so that
  // a link there is seen as a link.
  const fs::path folder = files ? files->writablePathFor(given.string()) : std::string();
  if (folder.empty()) return 0;
  const int root = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (root >= 0) return removeFilesAt(root, folder.string());
  if (errno != ENOTDIR && errno != ELOOP) return 0;
  // A link (or a file) where the folder should be: the link goes, its target stays.
  if (::unlink(folder.c_str()) == 0) return 1;
  kite::log("cannot remove %s: %s", folder.c_str(), std::strerror(errno));
  return 0;
}
