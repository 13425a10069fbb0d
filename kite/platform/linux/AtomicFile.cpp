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

bool writeFileAtomically(const std::string& path, const void* bytes, std::size_t size,
                         mode_t mode) {
  std::string pattern = path + ".tmp-XXXXXX";
  std::vector<char> temporary(pattern.begin(), pattern.end());
  temporary.push_back('\0');
  int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    log("cannot write %s: %s", path.c_str(), std::strerror(errno));
    return false;
  }
  std::string temporaryPath(temporary.data());

  const char* failedStep = nullptr;
  if (!writeAll(fd, static_cast<const char*>(bytes), size)) {
    failedStep = "write";
  } else if (fchmod(fd, mode) != 0) {
    failedStep = "chmod";
  } else if (fsync(fd) != 0) {
    failedStep = "fsync";
  }
  int savedErrno = errno;
  if (::close(fd) != 0 && !failedStep) {
    failedStep = "close";
    savedErrno = errno;
  }
  if (!failedStep && s_beforeRename && !s_beforeRename(temporaryPath)) {
    failedStep = "rename (interrupted)";
    savedErrno = EINTR;
  }
  if (!failedStep && std::rename(temporaryPath.c_str(), path.c_str()) != 0) {
    failedStep = "rename";
    savedErrno = errno;
  }
  if (failedStep) {
    ::unlink(temporaryPath.c_str());
    log("cannot write %s: %s failed: %s", path.c_str(), failedStep, std::strerror(savedErrno));
    return false;
  }

  // Make the rename itself durable.
  int folder = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    ::close(folder);
  }
  return true;
}

void setAtomicWriteHookForTesting(std::function<bool(const std::string&)> hook) {
  s_beforeRename = std::move(hook);
}

}  // namespace kite
