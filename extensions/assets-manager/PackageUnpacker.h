#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Unpacks an update package (a zip file) into a storage folder without letting any entry
// reach outside it. Every entry is first written into a staging folder of its own, each file
// under a temporary name that takes the entry's name only once the zip reader has checked
// its CRC and its length; the files are moved into the storage folder only when every entry
// succeeded. Entry names (after the
// replacement of `replaceFrom` by `replaceTo`) that are empty, absolute, 512 bytes or longer,
// hold a NUL, a backslash or an empty, "." or ".." component are refused (a folder entry that
// the replacement empties names the storage folder itself and is skipped), and no symbolic
// link is followed on the way to a file, in the staging folder or in the storage folder
// (each folder is opened relative to the one before with O_NOFOLLOW). Folders are made with
// mode 0755, files with 0644; the umask is left alone. Any thread; one call per package.
//
// The switch survives a kill. Before the first file moves, the staged files are synced and a
// journal naming the staging folder, the version record and every move is written (synced,
// then renamed into place) in the storage folder; it is removed once the last file moved. The
// next install, or finishInterruptedInstalls (run at launch for the hot-update folders and
// when an update manager is made for a folder), completes the moves a journal lists and
// removes every leftover staging folder: after a kill at any moment the storage folder holds
// the whole old version or the whole new one. A switch that can never be finished (its
// staging folder gone, a file that cannot move: a link or a file where a folder must be, a
// permission refused) is dropped with one log line, its journal removed and its version record
// handed back, so that the caller records the installed version as unknown and the next check
// installs the whole package again. Before its journal goes, the folder is marked on disk as
// holding a dropped switch; the mark stays until an install into the folder moves its files,
// and until then finishInterruptedInstalls reports the folder not whole (and its record
// forgotten) every time. A journal that is no regular file, is larger than kMaxJournalBytes or
// is not whole was never written whole by an install: it is removed with one log line and
// nothing moves; it is refused at the first field that cannot be one, and read in memory and
// time of a small multiple of its size. One that cannot be read (a read error) is kept by
// finishInterruptedInstalls, the folder not whole, and dropped by an install. An install holds
// a lock on the storage folder (flock, released with the process), and a second install into
// the same folder fails while it runs.
namespace kite::extension {

// An install whose journal would be larger fails before anything moves.
inline constexpr uint64_t kMaxJournalBytes = uint64_t(64) << 20;

struct UnpackSettings {
  std::string packagePath;
  // A canonical folder path ending with "/"; it must exist.
  std::string storagePath;
  // The folder (on the storage folder's file system) that receives the staging folder.
  std::string stagingParent;
  std::string replaceFrom;
  std::string replaceTo;
  uint64_t maxEntries = 0;
  // Bytes actually written, over all entries (not the sizes the archive declares).
  uint64_t maxUnpackedBytes = 0;
  // Called before each entry i of n with 1000 + i × 100 / n; may be empty.
  std::function<void(int)> progress;
  // Checked between blocks; when it becomes true the unpack fails (never once files move).
  const std::atomic<bool>* abort = nullptr;
  // The key under which the caller records the installed version; the journal keeps it.
  std::string versionRecord;
  // Tests: called after every step that changes the staging or the storage folder (an entry
  // staged, the journal written, a file moved, the journal removed); may be empty.
  std::function<void()> afterStep;
};

struct UnpackResult {
  bool ok = false;
  // ";" and the name of every file entry, in archive order (also when the unpack failed).
  std::string fileNames;
  // Why it failed, for the log.
  std::string failure;
  // The version record of an interrupted install that could never be finished and was
  // dropped before this one ("" when none): its installed version is unknown.
  std::string forgottenRecord;
};

UnpackResult unpackPackage(const UnpackSettings& settings);

// What finishing the interrupted installs of a folder tree left.
struct FinishReport {
  // No folder may be mixed: every switch found was finished, none was dropped now or before
  // (a marked folder), every journal could be read, and no install into a folder that shows
  // one was still running when the wait ended.
  bool whole = true;
  // The version records of the switches dropped unfinished: their installed versions are
  // unknown.
  std::vector<std::string> forgottenRecords;
};

// Finishes, in a storage folder (a canonical path ending with "/") and, with `below`, in every
// folder below it down to 64 levels (one log line when there are deeper ones), the switch of
// an install that was killed, and removes leftover staging folders. Each folder is opened
// relative to its parent without following a link and listed once; only a folder whose
// listing shows a journal, a partial journal, a staging folder or the mark of a dropped switch
// is locked and finished, before the folders below it are visited (a marked folder is said
// once a process, in one log line). While other installs hold such folders' locks, the call
// waits for them up to `lockWait` in all (on kite::Clock, from the first lock it finds held),
// then leaves every folder still locked (not whole; one log line each when it waited).
FinishReport finishInterruptedInstalls(const std::string& storagePath, bool below,
                                       std::chrono::milliseconds lockWait);

// Why an entry name (after the replacement) is refused, or null when it is acceptable.
const char* refusedEntryName(std::string_view name);

}  // namespace kite::extension
