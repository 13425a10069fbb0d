/*
 * Writes a file beside its target and puts it in place only once complete, and batches durability
 * for many such files. AtomicFileWriter::open makes an unnamed O_TMPFILE file in the target's
 * folder when allowed and reachable through /proc/self/fd, else an exclusively created
 * "<path>.tmp-XXXXXX". write appends and keeps the first failure. commit sets the mode, fsyncs,
 * names an unnamed file by linkat, closes, renames (or links, to keep an existing file) and fsyncs
 * the folder. FileSystemFlush keeps one folder descriptor per device and calls syncfs on each, and
 * file-scope hooks let tests see each flush and stop a rename.
 */
#include "kite/platform/linux/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>

#include "kite/base/Log.h"

namespace kite {

namespace {

// Read by every writer without a lock; only s_unnamedAllowed is atomic.
std::function<bool(const std::string&)> s_beforeRename;
std::function<void(const std::string&)> s_beforeFlush;
std::atomic<bool> s_unnamedAllowed{true};

// Loops because write may take fewer bytes than asked: 10 bytes may go as 4 then 6. EINTR retries;
// any other error answers false with errno left for the caller.
bool writeAll(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    ssize_t written = ::write(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += written;
    size -= std::size_t(written);
  }
  return true;
}

// "a/b/c" gives "a/b", "/c" gives "/", and a bare "c" gives ".", so the folder can always be
// opened by path.
std::string folderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The name under which the process reaches its open file `fd`, which gives an unnamed file
// its name.
std::string descriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Calls `create` with "<path>.tmp-" and six random letters until it answers anything but
// EEXIST, the name it was given in `name`; answers its result.
template <typename Create>
int withTemporaryName(const std::string& path, std::string* name, Create create) {
  // sizeof counts the closing NUL, so the last index is sizeof - 2, which picks only the 62
  // letters and digits.
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // thread_local, so writers on several threads each draw from their own generator without a lock.
  thread_local std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof(kLetters) - 2);
  int result = -1;
  // Only EEXIST retries; any other error ends the loop at once. After 100 collisions the answer is
  // -1 with errno EEXIST.
  for (int attempt = 0; attempt < 100; ++attempt) {
    *name = path + ".tmp-";
    for (int i = 0; i < 6; ++i) *name += kLetters[pick(random)];
    result = create(name->c_str());
    if (result >= 0 || errno != EEXIST) break;
  }
  return result;
}

// Every flush to disk goes through here, so that a test sees each one.
int flushDescriptor(int fd, const std::string& path, int (*call)(int)) {
  if (s_beforeFlush) s_beforeFlush(path);
  // Answers the errno itself so the caller can keep it as the failed step's error.
  return call(fd) == 0 ? 0 : errno;
}

// Flushes what was written to the file or folder at `path` to disk: 0, or the error.
int flushToDisk(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int result = flushDescriptor(fd, path, ::fsync);
  ::close(fd);
  return result;
}

}  // namespace

bool AtomicFileWriter::open(const std::string& path, std::optional<mode_t> mode) {
  if (isOpen()) return false;
  // A plain create's mode, which the umask narrows: an explicit mode is set at the commit.
  const mode_t createMode = mode.value_or(0666);
  _temporaryPath.clear();
  // O_TMPFILE takes the folder, not the path; a file system that cannot make unnamed files refuses
  // here and the named form is used.
  if (s_unnamedAllowed) {
    _fd = ::open(folderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, createMode);
    // commit names an unnamed file through its /proc path, so when that path does not exist the
    // file falls back to a named one.
    if (_fd >= 0 && ::access(descriptorPath(_fd).c_str(), F_OK) != 0) {
      ::close(_fd);  // it could never be given a name
      _fd = -1;
    }
  }
  if (_fd < 0) {
    // O_EXCL with O_NOFOLLOW never opens a file or link already at the random name; that case
    // gives EEXIST and a new name.
    _fd = withTemporaryName(path, &_temporaryPath, [createMode](const char* name) {
      return ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode);
    });
  }
  if (_fd < 0) {
    _failure = errno;
    log("cannot write %s: %s", loggedText(path).c_str(), std::strerror(_failure));
    _temporaryPath.clear();
    return false;
  }
  // Set only on success; this also clears a previous commit's failure so error() answers for this
  // file.
  _path = path;
  _mode = mode;
  _failedStep = nullptr;
  _failure = 0;
  return true;
}

void AtomicFileWriter::write(const void* bytes, std::size_t size) {
  // After a failure later bytes are dropped, so the first error is the one kept.
  if (!isOpen() || _failedStep) return;
  if (!writeAll(_fd, static_cast<const char*>(bytes), size)) {
    _failedStep = "write";
    _failure = errno;
  }
}

bool AtomicFileWriter::commit() {
  if (!isOpen()) return false;
  // Keeps only the first failed step; later steps still run so the descriptor is closed and the
  // temporary file removed.
  const auto fail = [this](const char* step, int error) {
    if (!_failedStep) {
      _failedStep = step;
      _failure = error;
    }
  };
  if (_mode && fchmod(_fd, *_mode) != 0) fail("chmod", errno);
  // Takes this commit's options and resets them to the defaults (flush, replace) for the writer's
  // next open.
  const bool flushed = std::exchange(_flushAtCommit, true);
  const bool keepExisting = std::exchange(_keepExisting, false);
  if (flushed) {
    if (const int error = flushDescriptor(_fd, _path, ::fsync)) fail("fsync", error);
  }
  // An unnamed file gets a random name beside the target by linking its /proc path;
  // AT_SYMLINK_FOLLOW makes linkat link the open file, not the /proc link.
  if (!_failedStep && _temporaryPath.empty()) {
    const std::string self = descriptorPath(_fd);
    const int linked = withTemporaryName(_path, &_temporaryPath, [&self](const char* name) {
      return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name, AT_SYMLINK_FOLLOW);
    });
    if (linked != 0) {
      fail("link", errno);
      // Cleared so the cleanup below never unlinks the random name, which may belong to another
      // writer.
      _temporaryPath.clear();
    }
  }
  if (::close(_fd) != 0) fail("close", errno);
  _fd = -1;
  // The hook runs only after every earlier step succeeded; a false answer is kept as EINTR.
  if (!_failedStep && s_beforeRename && !s_beforeRename(_temporaryPath)) {
    fail("rename (interrupted)", EINTR);
  }
  if (!_failedStep && keepExisting) {
    // A link fails where a file is, where a rename would replace it.
    if (::link(_temporaryPath.c_str(), _path.c_str()) != 0) fail("link", errno);
  } else if (!_failedStep && std::rename(_temporaryPath.c_str(), _path.c_str()) != 0) {
    fail("rename", errno);
  }
  // After a keepExisting link the file has two names, so the temporary one goes; after a failure
  // it goes so nothing is left; after a rename it no longer exists.
  if (!_temporaryPath.empty() && (keepExisting || _failedStep)) ::unlink(_temporaryPath.c_str());
  if (_failedStep) {
    // EEXIST while keeping an existing file is an expected answer, so it is not logged.
    if (!(keepExisting && _failure == EEXIST)) {
      log("cannot write %s: %s failed: %s", loggedText(_path).c_str(), _failedStep,
          std::strerror(_failure));
    }
    return false;
  }

  // Make the rename itself durable.
  if (!flushed) return true;
  // The folder is flushed only when the file was, so a skipFlush caller pays for neither.
  flushToDisk(folderOf(_path));
  return true;
}

// Closing alone removes an unnamed file; a named one is unlinked too.
void AtomicFileWriter::abandon() {
  if (!isOpen()) return;
  ::close(_fd);
  _fd = -1;
  if (!_temporaryPath.empty()) ::unlink(_temporaryPath.c_str());
}

bool writeFileAtomically(const std::string& path, const void* bytes, std::size_t size,
                         std::optional<mode_t> mode, bool flushed) {
  // Any early return destroys the writer, which abandons its temporary file.
  AtomicFileWriter writer;
  if (!writer.open(path, mode)) return false;
  if (!flushed) writer.skipFlush();
  writer.write(bytes, size);
  return writer.commit();
}

int createFileAtomically(const std::string& path, const void* bytes, std::size_t size,
                         std::optional<mode_t> mode) {
  AtomicFileWriter writer;
  if (!writer.open(path, mode)) return writer.error();
  // Left to a FileSystemFlush, as the header says.
  writer.skipFlush();
  writer.keepExisting();
  writer.write(bytes, size);
  return writer.commit() ? 0 : writer.error();
}

FileSystemFlush::FileSystemFlush(const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    // The descriptor's file samples the file system's write-back errors when it is opened:
    // syncfs answers those that came later.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat opened {};
    if (fd < 0 || ::fstat(fd, &opened) != 0) {
      // Only the first open error is kept; flush answers it before any syncfs.
      if (_openError == 0) _openError = errno;
      if (fd >= 0) ::close(fd);
      continue;
    }
    // Folders on one device share one syncfs: three folders on two devices keep two descriptors.
    const bool known =
        std::any_of(_fileSystems.begin(), _fileSystems.end(),
                    [&](const Folder& kept) { return kept.device == opened.st_dev; });
    if (known) {
      ::close(fd);
    } else {
      _fileSystems.push_back({folder, fd, opened.st_dev});
    }
  }
}

FileSystemFlush::~FileSystemFlush() {
  for (const Folder& folder : _fileSystems) ::close(folder.fd);
}

int FileSystemFlush::flush() {
  // An unopened folder fails the flush before any file system is written back.
  if (_openError != 0) return _openError;
  for (const Folder& folder : _fileSystems) {
    // Stops at the first file system that reports an error.
    if (const int result = flushDescriptor(folder.fd, folder.path, ::syncfs); result != 0) {
      return result;
    }
  }
  return 0;
}

void setAtomicWriteHookForTesting(std::function<bool(const std::string&)> hook) {
  s_beforeRename = std::move(hook);
}

void setFlushHookForTesting(std::function<void(const std::string&)> hook) {
  s_beforeFlush = std::move(hook);
}

// Atomic, so tests may switch it while writers on other threads open files.
void setUnnamedTemporaryFilesForTesting(bool allowed) { s_unnamedAllowed = allowed; }

}  // namespace kite
