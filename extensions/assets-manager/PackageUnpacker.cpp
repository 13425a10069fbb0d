#include "extensions/assets-manager/PackageUnpacker.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <unzip.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <thread>
#include <vector>

#include "kite/base/Clock.h"
#include "kite/base/Log.h"

namespace kite::extension {

namespace {

constexpr size_t kNameBufferLength = 512;
// Deeper names are refused: every level costs a directory stream when the staging folder is
// removed, and no game folder nests this deep.
constexpr size_t kMaxNameDepth = 32;
constexpr size_t kBlockBytes = 8192;
constexpr const char* kPartName = ".kite-update-part";
constexpr std::string_view kWorkingPrefix = ".kite-update-";
constexpr std::string_view kStagingPrefix = ".kite-update-staging-";
constexpr const char* kJournalName = ".kite-update-journal";
constexpr const char* kJournalPartName = ".kite-update-journal.part";
// Marks a storage folder whose switch was dropped unfinished; it holds the switch's version
// record. Only an install into the folder removes it.
constexpr const char* kDroppedName = ".kite-update-dropped";
// Longer marks are no record any install writes.
constexpr size_t kMaxDroppedRecordBytes = 4096;
constexpr std::string_view kJournalMagic = "kite-update-journal 2";
// The journal before it kept the version record.
constexpr std::string_view kRecordlessJournalMagic = "kite-update-journal 1";
// What every journal begins with.
constexpr std::string_view kJournalPrefix = "kite-update-journal ";
constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Installs interrupted deeper below the folder a start finishes are left alone: no game
// nests folders this deep, and the walk keeps a descriptor open per level.
constexpr int kMaxFinishDepth = 64;
constexpr std::chrono::milliseconds kLockPollInterval{20};

// An owned file descriptor.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : _fd(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(Descriptor&& other) noexcept : _fd(other._fd) { other._fd = -1; }
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      reset(other._fd);
      other._fd = -1;
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return _fd; }
  bool valid() const { return _fd >= 0; }
  void reset(int fd = -1) {
    if (_fd >= 0) ::close(_fd);
    _fd = fd;
  }

 private:
  int _fd;
};

// The folders below one base folder, opened once each relative to their parent with
// O_NOFOLLOW (made first when asked), so that no link is followed on the way. Paths are
// relative, without a final "/"; "" is the base itself.
class FolderCache {
 public:
  explicit FolderCache(int base) : _base(base) {}

  // The folder's descriptor (owned by the cache), or -1.
  int get(const std::string& path, bool create) {
    // Bounded, so that a package of many folders cannot exhaust the descriptors.
    if (_open.size() >= kMaxOpenFolders) _open.clear();
    return open(path, create);
  }

  enum class Found { Missing, Folder, Other };

  // What lies at the path: nothing (nor at a folder on the way), a real folder, or
  // anything else (a file, a link, or a link or file on the way).
  Found lookUp(const std::string& path) {
    if (path.empty()) return Found::Folder;
    const auto known = _found.find(path);
    if (known != _found.end()) return known->second;
    const Found found = lookUpOnce(path);
    _found.emplace(path, found);
    return found;
  }

 private:
  static constexpr size_t kMaxOpenFolders = 256;

  Found lookUpOnce(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos) {
      const Found parent = lookUp(path.substr(0, slash));
      if (parent != Found::Folder) return parent;
    }
    const int parent = get(slash == std::string::npos ? "" : path.substr(0, slash), false);
    if (parent < 0) return Found::Other;
    struct stat status {};
    const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    if (::fstatat(parent, leaf.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      return errno == ENOENT ? Found::Missing : Found::Other;
    }
    return S_ISDIR(status.st_mode) ? Found::Folder : Found::Other;
  }

  int open(const std::string& path, bool create) {
    if (path.empty()) return _base;
    const auto known = _open.find(path);
    if (known != _open.end()) return known->second.get();
    const size_t slash = path.rfind('/');
    const int parent = open(slash == std::string::npos ? "" : path.substr(0, slash), create);
    if (parent < 0) return -1;
    const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    if (create && ::mkdirat(parent, leaf.c_str(), 0755) != 0 && errno != EEXIST) return -1;
    Descriptor folder(::openat(parent, leaf.c_str(), kFolderOpenFlags));
    if (!folder.valid()) return -1;
    return _open.emplace(path, std::move(folder)).first->second.get();
  }

  int _base;
  std::map<std::string, Descriptor> _open;
  std::map<std::string, Found> _found;  // lookUp answers; the folder must not change meanwhile
};

// The folder part of a relative path ("" for a name at the top).
std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::string leafOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= size_t(written);
  }
  return true;
}

struct Staged {
  std::string name;  // without a final "/"
  bool folder;
};

bool fail(std::string& failure, const std::string& why) {
  failure = why;
  return false;
}

bool syncFolder(int folder) { return ::fsync(folder) == 0; }

// The journal of a switch: the magic text, the staging folder's name, the version record,
// and "d" or "f" and the name of every staged folder and file, in the order they move, each
// ended by a NUL (which no entry name holds), then "end". It is written under another name,
// synced and renamed, so that it exists whole or not at all.
std::string journalText(const std::string& stageName, const std::string& versionRecord,
                        const std::vector<Staged>& entries) {
  std::string text(kJournalMagic);
  text += '\0';
  text += stageName + '\0';
  text += versionRecord + '\0';
  for (const Staged& entry : entries) {
    text += entry.folder ? 'd' : 'f';
    text += entry.name + '\0';
  }
  text += "end";
  text += '\0';
  return text;
}

bool writeJournal(int storage, const std::string& text) {
  Descriptor file(::openat(storage, kJournalPartName,
                           O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!file.valid() || !writeAll(file.get(), text.data(), text.size()) ||
      ::fsync(file.get()) != 0) {
    return false;
  }
  file.reset();
  return ::renameat(storage, kJournalPartName, storage, kJournalName) == 0 && syncFolder(storage);
}

bool isStagingName(std::string_view name) {
  return name.size() > kStagingPrefix.size() && name.starts_with(kStagingPrefix) &&
         name.find('/') == std::string_view::npos;
}

// A journal read whole: its text, and where each entry's field starts in it, so that a journal
// of millions of short entries takes a small multiple of its size.
struct Journal {
  std::string text;
  std::string stageName;
  std::string versionRecord;
  std::vector<uint32_t> entryStarts;

  size_t entryCount() const { return entryStarts.size(); }
  Staged entry(size_t i) const {
    const char* field = text.data() + entryStarts[i];
    return {std::string(field + 1), field[0] == 'd'};
  }
};

// What lies at the journal's name in a storage folder.
enum class JournalFound {
  kNone,
  kWhole,  // read into the journal
  // No regular file, larger than any install writes, or not whole: it was never renamed into
  // place whole, so no file of it moved.
  kUnreadable,
  kReadError,  // whether files of it moved is unknown
};

// Reads the fields of `journal.text` in one pass, refusing it at the first field that cannot
// be one (see journalText).
bool parseJournal(Journal& journal) {
  std::string_view rest(journal.text);
  std::string_view field;
  auto next = [&rest, &field] {
    const size_t end = rest.find('\0');
    if (end == std::string_view::npos) return false;
    field = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    return true;
  };
  if (!next() || (field != kJournalMagic && field != kRecordlessJournalMagic)) return false;
  const bool recordless = field == kRecordlessJournalMagic;
  if (!next() || !isStagingName(field)) return false;
  journal.stageName = field;
  if (!recordless) {
    if (!next()) return false;
    journal.versionRecord = field;
  }
  // Every entry takes at least three bytes.
  journal.entryStarts.reserve(rest.size() / 3);
  for (;;) {
    if (!next()) return false;
    if (field == "end" && rest.empty()) return true;
    if (field.size() < 2 || (field[0] != 'd' && field[0] != 'f') ||
        refusedEntryName(field.substr(1))) {
      return false;
    }
    journal.entryStarts.push_back(uint32_t(field.data() - journal.text.data()));
  }
}

// Reads the journal in the storage folder without blocking (a FIFO in its place never
// stalls the reader) and within kMaxJournalBytes; `why` says what is wrong with one that is
// not kWhole.
JournalFound readJournal(int storage, Journal& journal, std::string& why) {
  Descriptor file(::openat(storage, kJournalName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file.valid() && errno == ENOENT) return JournalFound::kNone;
  why = "is no regular file";
  // A link, or a socket.
  if (!file.valid() && (errno == ELOOP || errno == ENXIO)) return JournalFound::kUnreadable;
  struct stat status {};
  if (!file.valid() || ::fstat(file.get(), &status) != 0) {
    why = std::string("its journal cannot be read: ") + std::strerror(errno);
    return JournalFound::kReadError;
  }
  why = "is no regular file";
  if (!S_ISREG(status.st_mode)) return JournalFound::kUnreadable;
  why = "is larger than any install writes";
  if (uint64_t(status.st_size) > kMaxJournalBytes) return JournalFound::kUnreadable;
  std::string text;
  text.reserve(size_t(status.st_size));
  char block[kBlockBytes];
  for (;;) {
    const ssize_t got = ::read(file.get(), block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      why = std::string("its journal cannot be read: ") + std::strerror(errno);
      return JournalFound::kReadError;
    }
    if (got == 0) break;
    text.append(block, size_t(got));
    if (text.size() > kMaxJournalBytes) return JournalFound::kUnreadable;
    // Refused at its first bytes when they cannot begin a journal.
    const size_t begun = std::min(text.size(), kJournalPrefix.size());
    if (std::string_view(text).substr(0, begun) != kJournalPrefix.substr(0, begun)) {
      why = "is not whole";
      return JournalFound::kUnreadable;
    }
  }
  why = "is not whole";
  journal.text = std::move(text);
  return parseJournal(journal) ? JournalFound::kWhole : JournalFound::kUnreadable;
}

// Moves the staged files into the storage folder in the journal's order, making its folders.
// `entryAt(i)` gives the i-th of `count` entries. When `replaying` an interrupted switch, a
// staged file that is missing was moved already (so was a name listed twice); otherwise a name
// listed twice moves once.
bool moveStaged(int storage, int stage, size_t count, const std::function<Staged(size_t)>& entryAt,
                bool replaying, const std::function<void()>& afterStep, std::string& failure) {
  FolderCache storageFolders(storage);
  FolderCache stageFolders(stage);
  std::set<std::string> moved;
  for (size_t i = 0; i < count; ++i) {
    const Staged entry = entryAt(i);
    const std::string folder = entry.folder ? entry.name : folderOf(entry.name);
    const int target = storageFolders.get(folder, true);
    if (target < 0) return fail(failure, "cannot make the folders of " + entry.name);
    if (entry.folder || (!replaying && !moved.insert(entry.name).second)) continue;
    const int source = stageFolders.get(folder, false);
    const std::string leaf = leafOf(entry.name);
    if (source < 0 || ::renameat(source, leaf.c_str(), target, leaf.c_str()) != 0) {
      if (replaying && source >= 0 && errno == ENOENT) continue;
      return fail(failure, "cannot move " + entry.name + " into the storage folder");
    }
    if (afterStep) afterStep();
  }
  return true;
}

// Takes the storage folder's install lock (released when the descriptor closes, also when
// the process is killed) without waiting; false while another install holds it.
bool lockStorage(int storage) { return ::flock(storage, LOCK_EX | LOCK_NB) == 0; }

// The same, waiting while another install holds it until `deadline` on the process clock;
// false when it still does then.
bool lockStorageBy(int storage, Clock::TimePoint deadline) {
  while (!lockStorage(storage)) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kLockPollInterval);
  }
  return true;
}

// One listing of a folder, each entry's type taken from the listing.
struct FolderListing {
  bool journal = false;
  bool dropped = false;                 // the mark of a dropped switch
  std::vector<std::string> leftovers;   // staging folders and partial journals
  std::vector<std::string> subfolders;  // real folders (no links), staging folders left out
};

// Lists the folder open on `folder` from its reading position (a descriptor opened for it, or
// rewound). Four system calls for a small folder: a start lists every folder below the
// hot-update folder.
bool listFolder(int folder, FolderListing& listing) {
  alignas(dirent64) char block[kBlockBytes * 4];
  for (;;) {
    const ssize_t got = ::getdents64(folder, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    for (ssize_t at = 0; at < got;) {
      const auto* item = reinterpret_cast<const dirent64*>(block + at);
      at += item->d_reclen;
      const std::string_view name(item->d_name);
      if (name == "." || name == "..") continue;
      if (name == kJournalName) {
        listing.journal = true;
      } else if (name == kDroppedName) {
        listing.dropped = true;
      } else if (name == kJournalPartName || isStagingName(name)) {
        listing.leftovers.emplace_back(name);
      } else if (item->d_type == DT_DIR) {
        listing.subfolders.emplace_back(name);
      } else if (item->d_type == DT_UNKNOWN) {
        struct stat status {};
        if (::fstatat(folder, item->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(status.st_mode)) {
          listing.subfolders.emplace_back(name);
        }
      }
    }
  }
}

// Removes the entry `name` of the storage folder, a folder with everything in it; a link is
// removed, never followed. True when it is gone.
bool removeEntry(int storage, const std::string& storagePath, const std::string& name) {
  struct stat status {};
  if (::fstatat(storage, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(status.st_mode)) return ::unlinkat(storage, name.c_str(), 0) == 0;
  std::error_code error;
  std::filesystem::remove_all(storagePath + name, error);
  return !error;
}

// Moves the rest of a journal's files into the storage folder; false, with `why`, when its
// staging folder is gone or a file cannot move.
bool replaySwitch(int storage, const Journal& journal, std::string& why) {
  Descriptor stage(::openat(storage, journal.stageName.c_str(), kFolderOpenFlags));
  if (!stage.valid()) {
    const bool gone = errno == ENOENT || errno == ENOTDIR || errno == ELOOP;
    why = (gone ? "its staging folder " : "cannot open its staging folder ") + journal.stageName +
          (gone ? " is gone" : "");
    return false;
  }
  return moveStaged(
      storage, stage.get(), journal.entryCount(), [&journal](size_t i) { return journal.entry(i); },
      true, {}, why);
}

enum class SwitchState {
  kWhole,    // nothing was left to finish, or the switch is finished
  kDropped,  // a switch was left unfinished: the folder may be mixed until the next install
  kKept,     // its journal cannot be read now: it is kept for a later start
  kFailed,   // the journal cannot be removed, the folder marked or listed
};

// Marks the storage folder as holding a switch dropped unfinished, naming its version record;
// on disk before the call returns. Whatever lies at the mark's name is replaced.
bool markDropped(int storage, const std::string& storagePath, const std::string& record) {
  constexpr int kFlags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  Descriptor file(::openat(storage, kDroppedName, kFlags, 0644));
  if (!file.valid() && removeEntry(storage, storagePath, kDroppedName)) {
    file.reset(::openat(storage, kDroppedName, kFlags | O_EXCL, 0644));
  }
  return file.valid() && writeAll(file.get(), record.data(), record.size()) &&
         ::fsync(file.get()) == 0 && syncFolder(storage);
}

// Whether the storage folder holds the mark of a dropped switch (also when it cannot be told);
// `record` gets the version record the mark names, when it can be read.
bool readDroppedMark(int storage, std::string& record) {
  Descriptor file(::openat(storage, kDroppedName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file.valid()) return errno != ENOENT;
  struct stat status {};
  if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      uint64_t(status.st_size) > kMaxDroppedRecordBytes) {
    return true;
  }
  char text[kMaxDroppedRecordBytes];
  const ssize_t got = ::read(file.get(), text, sizeof text);
  if (got > 0) record.assign(text, size_t(got));
  return true;
}

// Whether the process has said that the folder at `path` holds a dropped switch (and says it
// from now on): once a process.
bool droppedSaidBefore(const std::string& path) {
  static std::mutex mutex;
  static auto* said = new std::set<std::string>();
  const std::lock_guard<std::mutex> hold(mutex);
  return !said->insert(path).second;
}

// With the lock held: finishes the switch a journal describes and removes the journal, then
// removes every staging folder and partial journal. A journal that cannot be read whole is
// removed, nothing moved. A switch that cannot be finished (its staging folder gone, a file
// that cannot move) is dropped: the folder is marked (see kDroppedName), its journal removed
// and its version record put in `forgottenRecord`: kept, it would fail every later install,
// and the next one makes the folder whole. A journal that cannot be read (a read error, not a
// damaged journal) is dropped the same way, or with `keepUnreadable` kept with the staging
// folders, so that a later start can finish it.
SwitchState finishSwitch(int storage, const std::string& storagePath, std::string& failure,
                         std::string& forgottenRecord, bool keepUnreadable = false) {
  Journal journal;
  std::string why;
  SwitchState state = SwitchState::kWhole;
  const JournalFound found = readJournal(storage, journal, why);
  if (found == JournalFound::kReadError && keepUnreadable) {
    log("the install interrupted in %s is left for a later start (%s): its journal is kept",
        loggedText(storagePath).c_str(), loggedText(why).c_str());
    return SwitchState::kKept;
  }
  if (found == JournalFound::kUnreadable) {
    log("the install journal in %s %s: it is removed and nothing moved",
        loggedText(storagePath).c_str(), loggedText(why).c_str());
  } else if (found == JournalFound::kReadError ||
             (found == JournalFound::kWhole && !replaySwitch(storage, journal, why))) {
    log("the install interrupted in %s cannot be finished (%s): its journal is removed and the "
        "installed version recorded as unknown",
        loggedText(storagePath).c_str(), loggedText(why).c_str());
    if (!markDropped(storage, storagePath, journal.versionRecord)) {
      fail(failure, "cannot mark the folder as holding a dropped install");
      return SwitchState::kFailed;
    }
    forgottenRecord = journal.versionRecord;
    state = SwitchState::kDropped;
  }
  if (found != JournalFound::kNone &&
      (!removeEntry(storage, storagePath, kJournalName) || !syncFolder(storage))) {
    fail(failure, "cannot remove the install journal");
    return SwitchState::kFailed;
  }
  FolderListing listing;
  if (::lseek(storage, 0, SEEK_SET) != 0 || !listFolder(storage, listing)) {
    fail(failure, "cannot list the storage folder");
    return SwitchState::kFailed;
  }
  for (const std::string& name : listing.leftovers) removeEntry(storage, storagePath, name);
  // The drop is said above: a later look at the mark in this process says nothing more.
  if (state == SwitchState::kDropped) droppedSaidBefore(storagePath);
  return state;
}

// Finishes the interrupted installs in a folder tree (see finishInterruptedInstalls).
class InstallFinisher {
 public:
  InstallFinisher(bool below, std::chrono::milliseconds lockWait)
      : _below(below), _lockWait(lockWait) {}

  // Visits the folder open on `folder` (taken over), at `path` (ending with "/"), `depth`
  // levels below the first: finishes its switch before the folders below it are visited.
  void visit(int folder, const std::string& path, int depth) {
    Descriptor own(folder);
    FolderListing listing;
    if (!listFolder(own.get(), listing)) return;
    if (listing.journal || listing.dropped || !listing.leftovers.empty()) finish(own.get(), path);
    if (!_below || listing.subfolders.empty()) return;
    if (depth == kMaxFinishDepth) {
      if (!_deepLogged) {
        log("the folders below %s nest deeper than %d levels: installs interrupted further "
            "down are not finished",
            loggedText(path).c_str(), kMaxFinishDepth);
      }
      _deepLogged = true;
      return;
    }
    for (const std::string& name : listing.subfolders) {
      const int subfolder = ::openat(own.get(), name.c_str(), kFolderOpenFlags);
      if (subfolder >= 0) visit(subfolder, path + name + "/", depth + 1);
    }
  }

  FinishReport report;

 private:
  void finish(int folder, const std::string& path) {
    if (!lock(folder)) {
      report.whole = false;
      if (_lockWait.count() > 0) {
        log("another install into %s still runs after %lld ms", loggedText(path).c_str(),
            static_cast<long long>(_lockWait.count()));
      }
      return;
    }
    std::string failure;
    std::string record;
    SwitchState state = finishSwitch(folder, path, failure, record, true);
    // A switch dropped at an earlier start: the folder stays out until an install moves files in.
    if (state == SwitchState::kWhole && readDroppedMark(folder, record)) {
      state = SwitchState::kDropped;
      if (!droppedSaidBefore(path)) {
        log("the install into %s was dropped unfinished at an earlier start: the folder is left "
            "out until an install moves files into it",
            loggedText(path).c_str());
      }
    }
    ::flock(folder, LOCK_UN);
    if (!record.empty()) report.forgottenRecords.push_back(record);
    if (state == SwitchState::kFailed) {
      log("cannot finish the interrupted install in %s: %s", loggedText(path).c_str(),
          loggedText(failure, kLoggedBodyBytes).c_str());
    }
    if (state != SwitchState::kWhole) report.whole = false;
  }

  // Takes the folder's install lock; the whole walk waits at most `_lockWait` for the locks
  // other installs hold, from the first it finds held.
  bool lock(int folder) {
    if (lockStorage(folder)) return true;
    // The clock only when asked to wait: an install may run in a child forked from a process
    // whose other threads read it.
    if (_lockWait.count() <= 0) return false;
    if (!_deadline) _deadline = Clock::now() + _lockWait;
    return lockStorageBy(folder, *_deadline);
  }

  const bool _below;
  const std::chrono::milliseconds _lockWait;
  std::optional<Clock::TimePoint> _deadline;  // of the walk's wait for held locks
  bool _deepLogged = false;
};

class Unpacker {
 public:
  explicit Unpacker(const UnpackSettings& settings) : _settings(settings) {}
  ~Unpacker() {
    if (_zip) unzClose(_zip);
    _stageFolders.reset();
    _stage.reset();
    if (!_stagePath.empty() && !_keepStage) {
      std::error_code error;
      std::filesystem::remove_all(_stagePath, error);
    }
  }

  UnpackResult run() {
    UnpackResult result;
    result.ok = prepareStorage(result.failure, result.forgottenRecord) &&
                unpackEntries(result.fileNames, result.failure) && moveIntoStorage(result.failure);
    return result;
  }

 private:
  // Locks the storage folder for the whole install and finishes an interrupted one first, so
  // that its journal can never be replayed over this install's files.
  bool prepareStorage(std::string& failure, std::string& forgottenRecord) {
    _storage = Descriptor(::open(_settings.storagePath.c_str(), kFolderOpenFlags));
    if (!_storage.valid()) return fail(failure, "cannot open the storage folder");
    if (!lockStorage(_storage.get())) {
      return fail(failure, "another install into the storage folder is running");
    }
    // A switch that cannot be finished is dropped: this install makes the folder whole.
    std::string why;
    const SwitchState state =
        finishSwitch(_storage.get(), _settings.storagePath, why, forgottenRecord);
    if (state == SwitchState::kFailed) {
      return fail(failure, "an interrupted install cannot be finished: " + why);
    }
    return true;
  }

  void step() const {
    if (_settings.afterStep) _settings.afterStep();
  }

  bool aborted() const { return _settings.abort && _settings.abort->load(); }

  bool unpackEntries(std::string& fileNames, std::string& failure) {
    _zip = unzOpen64(_settings.packagePath.c_str());
    if (!_zip) return fail(failure, "not a zip archive");
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(_zip, &global) != UNZ_OK) return fail(failure, "unreadable archive");
    const uint64_t count = global.number_entry;
    if (count > _settings.maxEntries) {
      return fail(failure, std::to_string(count) + " entries, more than the limit of " +
                               std::to_string(_settings.maxEntries));
    }
    if (count == 0) return true;
    if (!checkDeclaredEntries(count, failure)) return false;
    if (!makeStage()) return fail(failure, "cannot make the staging folder");
    if (unzGoToFirstFile(_zip) != UNZ_OK) return fail(failure, "unreadable first entry");
    for (uint64_t i = 0; i < count; ++i) {
      if (aborted()) return fail(failure, "aborted");
      if (_settings.progress) _settings.progress(int(1000 + i * 100 / count));
      if (!unpackEntry(fileNames, failure)) return false;
      if (i + 1 < count && unzGoToNextFile(_zip) != UNZ_OK) {
        return fail(failure, "unreadable entry " + std::to_string(i + 1));
      }
    }
    return true;
  }

  // Before anything is unpacked: no entry's data may overlap another's (a sound archive never
  // does; overlapping entries multiply what a small package unpacks), and the sizes the
  // entries declare must fit the cap and the free space of the staging folder's disk.
  bool checkDeclaredEntries(uint64_t count, std::string& failure) {
    std::vector<std::pair<uint64_t, uint64_t>> spans;  // [start, end) of each entry's data
    spans.reserve(size_t(count));
    uint64_t declared = 0;
    for (uint64_t i = 0; i < count; ++i) {
      if ((i == 0 ? unzGoToFirstFile(_zip) : unzGoToNextFile(_zip)) != UNZ_OK) {
        return fail(failure, "unreadable entry " + std::to_string(i));
      }
      unz_file_info64 info{};
      if (unzGetCurrentFileInfo64(_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        return fail(failure, "unreadable entry information");
      }
      declared += std::min<uint64_t>(info.uncompressed_size, UINT64_MAX - declared);
      if (info.compressed_size == 0) continue;
      if (unzOpenCurrentFile(_zip) != UNZ_OK) {
        return fail(failure, "cannot open the entry " + std::to_string(i));
      }
      const uint64_t start = unzGetCurrentFileZStreamPos64(_zip);
      unzCloseCurrentFile(_zip);
      spans.emplace_back(start,
                         start + std::min<uint64_t>(info.compressed_size, UINT64_MAX - start));
    }
    if (declared > _settings.maxUnpackedBytes) {
      return fail(failure, "its entries declare " + std::to_string(declared) +
                               " bytes, more than the limit of " +
                               std::to_string(_settings.maxUnpackedBytes));
    }
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i) {
      if (spans[i].first < spans[i - 1].second) {
        return fail(failure, "the data of two entries overlaps");
      }
    }
    struct statvfs disk {};
    if (::statvfs(_settings.stagingParent.c_str(), &disk) == 0) {
      const uint64_t available = uint64_t(disk.f_bavail) * disk.f_frsize;
      if (declared > available) {
        return fail(failure, "its entries declare " + std::to_string(declared) + " bytes, and " +
                                 std::to_string(available) + " are free");
      }
    }
    return true;
  }

  bool makeStage() {
    std::string pattern = _settings.stagingParent;
    if (!pattern.empty() && pattern.back() != '/') pattern += '/';
    pattern += ".kite-update-staging-XXXXXX";
    if (!::mkdtemp(pattern.data())) return false;
    _stagePath = pattern;
    _stageName = _stagePath.substr(_stagePath.rfind('/') + 1);
    _stage = Descriptor(::open(_stagePath.c_str(), kFolderOpenFlags));
    if (!_stage.valid()) return false;
    _stageFolders = std::make_unique<FolderCache>(_stage.get());
    return true;
  }

  bool unpackEntry(std::string& fileNames, std::string& failure) {
    char buffer[kNameBufferLength + 1] = {};
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(_zip, &info, buffer, kNameBufferLength, nullptr, 0, nullptr, 0) !=
        UNZ_OK) {
      return fail(failure, "unreadable entry information");
    }
    if (info.size_filename >= kNameBufferLength) return fail(failure, "entry name too long");
    std::string name(buffer, info.size_filename);
    if (std::strlen(buffer) != info.size_filename) return fail(failure, "NUL in an entry name");
    if (!_settings.replaceFrom.empty()) {
      const size_t at = name.find(_settings.replaceFrom);
      if (at != std::string::npos)
        name.replace(at, _settings.replaceFrom.size(), _settings.replaceTo);
    }
    // A folder entry that the replacement empties names the storage folder itself.
    if (name.empty() && info.size_filename > 0 && buffer[info.size_filename - 1] == '/') {
      return true;
    }
    if (const char* why = refusedEntryName(name))
      return fail(failure, "entry \"" + name + "\": " + why);

    const bool folder = name.back() == '/';
    if (folder) name.pop_back();
    if (folder) {
      if (_stageFolders->get(name, true) < 0)
        return fail(failure, "cannot make the folder " + name);
      _staged.push_back({name, true});
      return true;
    }
    fileNames += ";" + name;
    const int dir = _stageFolders->get(folderOf(name), true);
    if (dir < 0) return fail(failure, "cannot make the folders of " + name);
    if (!copyEntry(dir, name, info.uncompressed_size, failure)) return false;
    if (::renameat(dir, kPartName, dir, leafOf(name).c_str()) != 0) {
      return fail(failure, "cannot write " + name);
    }
    _staged.push_back({name, false});
    step();
    return true;
  }

  bool copyEntry(int dir, const std::string& name, uint64_t declared, std::string& failure) {
    if (unzOpenCurrentFile(_zip) != UNZ_OK) return fail(failure, "cannot open the entry " + name);
    Descriptor file(
        ::openat(dir, kPartName, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!file.valid()) {
      unzCloseCurrentFile(_zip);
      return fail(failure, "cannot create " + name);
    }
    char block[kBlockBytes];
    uint64_t entryBytes = 0;
    const char* why = nullptr;
    while (!why) {
      if (aborted()) {
        why = "aborted";
        break;
      }
      const int read = unzReadCurrentFile(_zip, block, sizeof block);
      if (read == 0) break;
      if (read < 0) {
        why = "corrupt data";
      } else if ((_written += uint64_t(read)) > _settings.maxUnpackedBytes) {
        why = "more unpacked bytes than the limit";
      } else if (!writeAll(file.get(), block, size_t(read))) {
        why = "cannot write the file";
      } else {
        entryBytes += uint64_t(read);
      }
    }
    const int closed = unzCloseCurrentFile(_zip);  // checks the CRC once everything was read
    if (!why && closed == UNZ_CRCERROR) why = "CRC mismatch";
    if (!why && closed != UNZ_OK) why = "corrupt data";
    if (!why && entryBytes != declared) why = "its data is not as long as its header says";
    if (why) return fail(failure, "entry \"" + name + "\": " + why);
    return true;
  }

  // The switch: once the staged files are on disk and the journal naming them is, the files
  // move; a kill at any point after the journal is written is finished by the next
  // finishInterruptedInstall (or install), and before it the storage folder is untouched.
  bool moveIntoStorage(std::string& failure) {
    if (_staged.empty()) return true;
    const int storage = _storage.get();
    // Everything is checked before the first file moves, so that a refusal leaves the
    // storage folder as it was.
    FolderCache storageFolders(storage);
    for (const Staged& entry : _staged) {
      const FolderCache::Found folder =
          storageFolders.lookUp(entry.folder ? entry.name : folderOf(entry.name));
      const bool fits =
          folder == FolderCache::Found::Missing ||
          (folder == FolderCache::Found::Folder &&
           (entry.folder || storageFolders.lookUp(entry.name) != FolderCache::Found::Folder));
      if (!fits) {
        return fail(failure, "a file or link in the storage folder is in the way of " + entry.name);
      }
    }
    const std::string journal = journalText(_stageName, _settings.versionRecord, _staged);
    if (journal.size() > kMaxJournalBytes) {
      return fail(failure, "its install journal would be larger than " +
                               std::to_string(kMaxJournalBytes) + " bytes");
    }
    if (::syncfs(_stage.get()) != 0 || !writeJournal(storage, journal)) {
      return fail(failure, "cannot write the install journal");
    }
    step();
    if (!moveStaged(
            storage, _stage.get(), _staged.size(), [this](size_t i) { return _staged[i]; }, false,
            _settings.afterStep, failure)) {
      // The journal stays: the next install or start finishes the switch.
      _keepStage = true;
      return false;
    }
    // Every file of this version is in place: a switch dropped before no longer mixes the
    // folder, unless this one moved no file. The mark goes first; a kill before the journal
    // goes replays nothing new.
    const bool movedFiles = std::any_of(_staged.begin(), _staged.end(),
                                        [](const Staged& entry) { return !entry.folder; });
    if (movedFiles && !removeEntry(storage, _settings.storagePath, kDroppedName)) {
      _keepStage = true;
      return fail(failure, "cannot remove the mark of a dropped install");
    }
    if (::unlinkat(storage, kJournalName, 0) != 0 || !syncFolder(storage)) {
      _keepStage = true;
      return fail(failure, "cannot remove the install journal");
    }
    step();
    return true;
  }

  const UnpackSettings& _settings;
  unzFile _zip = nullptr;
  Descriptor _storage;  // holds the install lock
  std::string _stagePath;
  std::string _stageName;
  bool _keepStage = false;  // a journal names it
  Descriptor _stage;
  std::unique_ptr<FolderCache> _stageFolders;
  std::vector<Staged> _staged;
  uint64_t _written = 0;
};

}  // namespace

// No allocation, so that a journal of millions of short names is checked in time of its size.
const char* refusedEntryName(std::string_view name) {
  if (name.empty()) return "empty name";
  if (name.size() >= kNameBufferLength) return "name too long";
  if (name.find('\0') != std::string_view::npos) return "NUL in the name";
  if (name.front() == '/') return "absolute name";
  if (name.find('\\') != std::string_view::npos) return "backslash in the name";
  std::string_view path(name);
  if (path.back() == '/') path.remove_suffix(1);
  if (size_t(std::count(path.begin(), path.end(), '/')) >= kMaxNameDepth) {
    return "more than 32 nested folders";
  }
  for (size_t start = 0; start <= path.size();) {
    const size_t slash = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, slash - start);
    if (part.empty() || part == "." || part == "..") return "empty, \".\" or \"..\" component";
    // The unpacker's own working names: an entry of that name would be overwritten by the
    // next entry's partial file.
    if (part.starts_with(kWorkingPrefix)) {
      return "a name the unpacker keeps for itself";
    }
    start = slash + 1;
  }
  return nullptr;
}

UnpackResult unpackPackage(const UnpackSettings& settings) {
  Unpacker unpacker(settings);
  return unpacker.run();
}

FinishReport finishInterruptedInstalls(const std::string& storagePath, bool below,
                                       std::chrono::milliseconds lockWait) {
  InstallFinisher finisher(below, lockWait);
  // No storage folder yet: nothing to finish.
  const int storage = ::open(storagePath.c_str(), kFolderOpenFlags);
  if (storage >= 0) finisher.visit(storage, storagePath, 0);
  return finisher.report;
}

}  // namespace kite::extension
