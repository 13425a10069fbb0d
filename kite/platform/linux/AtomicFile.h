#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kite {

// The mode argument that gives a file what a plain create gives it: 0666 less the process's
// umask, or what the folder's default access list says.
inline constexpr std::optional<mode_t> kUsualFileMode = std::nullopt;

// A file written in pieces that takes the place of the file at `path` only once it is
// complete, so that a crash, a kill or a writer that stops half-way leaves either the old
// file or the new one, never a partial one: the bytes go to a temporary file of its own in
// the same folder (a link there is never written through), which `commit` flushes to disk,
// gives its mode and renames over the old file. The temporary file has no name until the
// commit, so that a kill or a crash before it leaves nothing behind; on a file system
// without unnamed files it is named `<path>.tmp-XXXXXX` from the start, and such a file is
// left by a kill. One that is destroyed or `abandon`ed before its commit removes its
// temporary file and leaves the old file as it was. Used by one thread at a time; several
// writers may write the same path at once, the last commit wins (the first, where each
// keeps an existing file).
class AtomicFileWriter {
 public:
  AtomicFileWriter() = default;
  ~AtomicFileWriter() { abandon(); }
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Creates the temporary file for `path`, which the commit gives `mode` (kUsualFileMode: what
  // a plain create gives). False, with a log line naming the file, when it cannot be created;
  // false while another file is open.
  bool open(const std::string& path, std::optional<mode_t> mode = 0644);
  bool isOpen() const { return _fd >= 0; }
  // The file the writer replaces, while open.
  const std::string& path() const { return _path; }
  // Appends the bytes. A failure is kept and makes the commit fail.
  void write(const void* bytes, std::size_t size);
  // Puts the written file in place of the old one and closes the writer. False, with a log
  // line naming the file, when any step fails; the old file is then untouched.
  bool commit();
  // The commit does not flush the file and its folder to disk (see writeFileAtomically).
  void skipFlush() { _flushAtCommit = false; }
  // The commit never replaces a file (or a link) already at the path: it fails there with
  // `error()` EEXIST and no log line, so that the caller may choose another name.
  void keepExisting() { _keepExisting = true; }
  // The error of the step that failed the last commit, 0 when it succeeded.
  int error() const { return _failure; }
  // Removes the temporary file and closes the writer; the old file is untouched.
  void abandon();

 private:
  int _fd = -1;
  std::string _path;
  std::string _temporaryPath;  // empty while the file has no name
  std::optional<mode_t> _mode;
  bool _flushAtCommit = true;
  bool _keepExisting = false;
  const char* _failedStep = nullptr;  // the first step that failed
  int _failure = 0;                   // and its error
};

// Replaces the file at `path` with `size` bytes at once through an AtomicFileWriter.
// Returns false (with a log line naming the file) when any step fails; the old file is then
// untouched and the temporary file removed. Any thread, one writer per path. A writer of many
// files at once passes `flushed` false and flushes them all with one FileSystemFlush: each
// file is still whole or absent, but only that flush makes it durable.
bool writeFileAtomically(const std::string& path, const void* bytes, std::size_t size,
                         std::optional<mode_t> mode = 0644, bool flushed = true);

// Writes a new file at `path` as writeFileAtomically does, unless a file or a link is there
// already, which is left as it is: answers 0 once written, EEXIST then, or the error of the
// step that failed (with a log line naming the file). Not flushed to disk (see
// FileSystemFlush).
int createFileAtomically(const std::string& path, const void* bytes, std::size_t size,
                         std::optional<mode_t> mode = 0644);

// One flush to disk for a batch of files of any size: made on the folders the batch writes in
// before any of its files is written (a file below one of them counts too, where it is on that
// folder's file system), `flush` writes back each file system they are on (syncfs), once
// however many of the folders share it, and answers the first write-back error there since it
// was made, so that a file or folder entry of the batch that did not reach the disk fails it,
// whichever it was; an error of another writer's file on those file systems fails it too. Only
// Linux 5.8 and later report those errors to it. Its cost is one disk commit per file system
// however many files the batch has, plus what other writers left unwritten there. One thread
// at a time.
class FileSystemFlush {
 public:
  explicit FileSystemFlush(const std::vector<std::string>& folders);
  ~FileSystemFlush();
  FileSystemFlush(const FileSystemFlush&) = delete;
  FileSystemFlush& operator=(const FileSystemFlush&) = delete;

  // 0 once everything written on the file systems is on disk, or the first error (also that of
  // a folder that could not be opened).
  int flush();

 private:
  struct Folder {
    std::string path;
    int fd;
    dev_t device;
  };
  std::vector<Folder> _fileSystems;  // the first folder opened on each file system
  int _openError = 0;
};

// Tests: called with the temporary file's path after it is written, flushed and named, just
// before the rename; returning false makes the write fail there. An empty function removes it.
void setAtomicWriteHookForTesting(std::function<bool(const std::string& temporaryPath)> hook);
// Tests: called with the path of each file or folder flushed to disk (for a FileSystemFlush,
// the folder it flushes each file system through), on the flushing thread, just before the flush.
// An empty function removes it.
void setFlushHookForTesting(std::function<void(const std::string& path)> hook);
// Tests: false makes writers name their temporary files from the start, as on a file system
// without unnamed files; true (the default) lets them use unnamed ones again.
void setUnnamedTemporaryFilesForTesting(bool allowed);

}  // namespace kite
