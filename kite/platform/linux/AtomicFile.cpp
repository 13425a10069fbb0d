#include "kite/platform/linux/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kite/base/Log.h"

namespace kite {

namespace {

std::function<bool(const std::string&)> s_beforeRename;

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

std::string folderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool AtomicFileWriter::open(const std::string& path, mode_t mode) {
  if (isOpen()) return false;
  std::string pattern = path + ".tmp-XXXXXX";
  std::vector<char> temporary(pattern.begin(), pattern.end());
  temporary.push_back('\0');
  _fd = mkostemp(temporary.data(), O_CLOEXEC | O_NOFOLLOW);
  if (_fd < 0) {
    log("cannot write %s: %s", path.c_str(), std::strerror(errno));
    return false;
  }
  _path = path;
  _temporaryPath = temporary.data();
  _mode = mode;
  _failedStep = nullptr;
  _failure = 0;
  return true;
}

void AtomicFileWriter::write(const void* bytes, std::size_t size) {
  if (!isOpen() || _failedStep) return;
  if (!writeAll(_fd, static_cast<const char*>(bytes), size)) {
    _failedStep = "write";
    _failure = errno;
  }
}

bool AtomicFileWriter::commit() {
  if (!isOpen()) return false;
  const auto fail = [this](const char* step, int error) {
    if (!_failedStep) {
      _failedStep = step;
      _failure = error;
    }
  };
  if (fchmod(_fd, _mode) != 0) fail("chmod", errno);
  if (fsync(_fd) != 0) fail("fsync", errno);
  if (::close(_fd) != 0) fail("close", errno);
  _fd = -1;
  if (!_failedStep && s_beforeRename && !s_beforeRename(_temporaryPath)) {
    fail("rename (interrupted)", EINTR);
  }
  if (!_failedStep && std::rename(_temporaryPath.c_str(), _path.c_str()) != 0) {
    fail("rename", errno);
  }
  if (_failedStep) {
    ::unlink(_temporaryPath.c_str());
    log("cannot write %s: %s failed: %s", _path.c_str(), _failedStep, std::strerror(_failure));
    return false;
  }

  // Make the rename itself durable.
  int folder = ::open(folderOf(_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    ::close(folder);
  }
  return true;
}

void AtomicFileWriter::abandon() {
  if (!isOpen()) return;
  ::close(_fd);
  _fd = -1;
  ::unlink(_temporaryPath.c_str());
}

bool writeFileAtomically(const std::string& path, const void* bytes, std::size_t size,
                         mode_t mode) {
  AtomicFileWriter writer;
  if (!writer.open(path, mode)) return false;
  writer.write(bytes, size);
  return writer.commit();
}

void setAtomicWriteHookForTesting(std::function<bool(const std::string&)> hook) {
  s_beforeRename = std::move(hook);
}

}  // namespace kite
