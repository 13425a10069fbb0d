#include "shell/WebPage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>
#include <vector>

#include "kite/base/Log.h"
#include "kite/base/StringUtils.h"
#include "kite/platform/FileUtils.h"
#include "shell/UrlOpener.h"

namespace shell {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr const char* kCopyPrefix = "page-";
constexpr const char* kCopySuffix = ".html";

constexpr unsigned long long kLastSequence = std::numeric_limits<unsigned long long>::max();

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// ASCII letters, and ASCII letters and digits, whatever the C library's locale says of other
// bytes.
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isAsciiAlphanumeric(char c) { return isAsciiLetter(c) || (c >= '0' && c <= '9'); }

bool isHtmlFileName(const std::filesystem::path& path) {
  const std::string extension = path.extension().string();
  return (extension.size() == 5 && kite::StringUtils::startsWithAsciiFolded(extension, ".html")) ||
         (extension.size() == 4 && kite::StringUtils::startsWithAsciiFolded(extension, ".htm"));
}

// The sequence number of a copy's name "page-<sequence>-<process>.html"; 0 for another name.
unsigned long long copySequence(std::string_view name) {
  if (!name.starts_with(kCopyPrefix) || !name.ends_with(kCopySuffix)) return 0;
  name.remove_prefix(std::strlen(kCopyPrefix));
  unsigned long long sequence = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), sequence);
  if (error != std::errc() || end == name.data() || *end != '-') return 0;
  return sequence;
}

// The length of the comment, processing instruction or document type that starts the text, as
// the browser's HTML parser ends it; npos when none starts it or it does not end. Any other
// "<!" (a "<![CDATA[" or "<!ELEMENT" outside foreign content), a "<?" and a "</" followed by
// anything but an ASCII letter (which starts an end tag) are read as comments that end at the
// first ">", as the document type does; "</>" among them is no token at all.
size_t leadingMarkupLength(std::string_view text) {
  const bool notEndTag = text.starts_with("</") && text.size() > 2 && !isAsciiLetter(text[2]);
  size_t end = std::string_view::npos;
  if (text.starts_with("<!--")) {
    // "-->" looked for from the third byte also ends the abrupt "<!-->" and "<!--->".
    const size_t close = text.find("-->", 2);
    const size_t wrongClose = text.find("--!>", 4);
    if (close != std::string_view::npos) end = close + 3;
    if (wrongClose != std::string_view::npos && wrongClose + 4 < end) end = wrongClose + 4;
  } else if (text.starts_with("<?") || text.starts_with("<!") || notEndTag) {
    end = text.find('>');
    if (end != std::string_view::npos) ++end;
  }
  return end;
}

// Makes the copies' folder, or takes the one there when it is a folder of this user's that no
// link leads to, and leaves it readable by its owner alone.
bool makePrivateFolder(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    kite::log("web page: cannot make the folder %s: %s", folder.c_str(), std::strerror(errno));
    return false;
  }
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
    kite::log("web page: %s is not a folder of this user's own", folder.c_str());
    return false;
  }
  if ((info.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) {
    kite::log("web page: cannot make %s private: %s", folder.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

// Removes everything in the folder but the newest `keep` copies, and answers the sequence
// number the next copy takes.
unsigned long long pruneCopies(const std::string& folder, size_t keep) {
  std::vector<std::pair<unsigned long long, std::filesystem::path>> copies;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const unsigned long long sequence = copySequence(entry.path().filename().string());
    if (sequence == 0) {
      std::filesystem::remove(entry.path(), error);
    } else {
      copies.emplace_back(sequence, entry.path());
    }
  }
  std::sort(copies.begin(), copies.end());
  const size_t remove = copies.size() > keep ? copies.size() - keep : 0;
  for (size_t i = 0; i < remove; ++i) std::filesystem::remove(copies[i].second, error);
  copies.erase(copies.begin(), copies.begin() + std::ptrdiff_t(remove));
  if (copies.empty()) return 1;
  if (copies.back().first < kLastSequence) return copies.back().first + 1;
  // No number follows the newest (only a planted or damaged name gets there): the copies kept
  // are numbered again from 1, in their order, each number no larger than the one it had.
  unsigned long long renumbered = 0;
  for (const auto& [sequence, path] : copies) {
    const std::string name = path.filename().string();
    const std::string renamed = kCopyPrefix + std::to_string(renumbered + 1) +
                                name.substr(name.find('-', std::strlen(kCopyPrefix)));
    std::filesystem::rename(path, path.parent_path() / renamed, error);
    if (error) {
      std::filesystem::remove(path, error);
    } else {
      ++renumbered;
    }
  }
  return renumbered + 1;
}

// Writes the page's private copy and answers its path; "" (with a line) when it cannot.
std::string writeCopy(const std::string& page) {
  const std::string folder = webPageCopiesFolder();
  if (!makePrivateFolder(folder)) return "";
  const unsigned long long sequence = pruneCopies(folder, kKeptPageCopies - 1);
  const std::string path = folder + "/" + kCopyPrefix + std::to_string(sequence) + "-" +
                           std::to_string(::getpid()) + kCopySuffix;
  // Written whole before the browser hears of it; a copy for the moment needs no flush to disk,
  // which could hold the frame.
  const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  size_t written = 0;
  while (out >= 0 && written < page.size()) {
    const ssize_t wrote = ::write(out, page.data() + written, page.size() - written);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) break;
    written += size_t(wrote);
  }
  const int error = errno;
  if (out < 0 || ::close(out) != 0 || written != page.size()) {
    kite::log("web page: cannot write %s: %s", path.c_str(), std::strerror(error));
    if (out >= 0) ::unlink(path.c_str());
    return "";
  }
  return path;
}

// Why a file that is there is not shown.
std::string refusal(const PageFile& page) {
  switch (page.status) {
    case PageFile::Status::NotRegular:
      return "it is not a regular file (a FIFO, a device, a socket or a folder)";
    case PageFile::Status::TooLarge:
      return "it is larger than " + std::to_string(kMaxPageBytes / 1024) + " KiB";
    default:
      return std::string("it cannot be read: ") + std::strerror(page.error);
  }
}

}  // namespace

bool isUtf8Text(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    char32_t value = 0;
    const size_t length = kite::StringUtils::utf8CharacterAt(bytes, i, value);
    if (length == 0 || (value >= 0xD800 && value < 0xE000)) return false;
    i += length;
  }
  return true;
}

std::string fileUrlOf(const std::string& absolutePath) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (const char c : absolutePath) {
    const auto byte = static_cast<unsigned char>(c);
    if (isAsciiAlphanumeric(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      url += c;
    } else {
      url += '%';
      url += kHex[byte >> 4];
      url += kHex[byte & 15];
    }
  }
  return url;
}

std::string pageWithBase(std::string_view text, const std::string& baseUrl) {
  size_t start = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  // Comments, processing instructions (the "<?xml ...?>" of XHTML) and the document type may
  // come before the head without the browser leaving standards mode; any other text may not.
  for (size_t at = start;;) {
    while (at < text.size() && isAsciiSpace(text[at])) ++at;
    const size_t length = leadingMarkupLength(text.substr(at));
    if (length == std::string_view::npos) break;
    at += length;
    start = at;
  }
  std::string page;
  page.reserve(text.size() + baseUrl.size() + 80);
  page.append(text.substr(0, start));
  page.append("<html><head><meta charset=\"utf-8\"><base href=\"");
  page.append(baseUrl);
  page.append("\"></head>");
  page.append(text.substr(start));
  return page;
}

PageFile readPageFile(const std::string& path, size_t limit) {
  PageFile page;
  if (path.empty() || path.find('\0') != std::string::npos) return page;
  // A file that says it is larger is not read at all; one that grows meanwhile is read no
  // further than the limit.
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && size_t(info.st_size) > limit) {
    page.status = PageFile::Status::TooLarge;
    return page;
  }
  const size_t most = limit == std::string::npos ? limit : limit + 1;
  if (!kite::FileUtils::readRegularFile(path, page.text, most)) {
    page.error = errno;
    page.text.clear();
    if (page.error == ENOENT || page.error == ENOTDIR || page.error == ENAMETOOLONG) {
      page.status = PageFile::Status::NoSuchFile;
    } else if (page.error == EINVAL) {
      page.status = PageFile::Status::NotRegular;
    } else {
      page.status = PageFile::Status::Unreadable;
    }
    return page;
  }
  if (page.text.size() > limit) {
    page.text.clear();
    page.status = PageFile::Status::TooLarge;
  } else if (!isUtf8Text(page.text)) {
    page.text.clear();
    page.status = PageFile::Status::NotUtf8;
  } else {
    page.status = PageFile::Status::Page;
  }
  return page;
}

bool showWebPage(const std::string& text) {
  if (isWebAddress(text)) return openURL(text);
  const PageFile page = readPageFile(text);
  switch (page.status) {
    case PageFile::Status::NoSuchFile:
      return openURL(text);
    case PageFile::Status::NotUtf8:
      kite::log(
          "not opening \"%s\": the file is not UTF-8 text, and as an address only http and "
          "https ones are opened",
          kite::loggedText(text).c_str());
      return false;
    case PageFile::Status::Page:
      break;
    default:
      kite::log("not opening \"%s\" as a web page: %s", kite::loggedText(text).c_str(),
                refusal(page).c_str());
      return false;
  }
  std::error_code error;
  const std::filesystem::path file = std::filesystem::absolute(text, error);
  if (error) {
    kite::log("not opening \"%s\" as a web page: %s", kite::loggedText(text).c_str(),
              error.message().c_str());
    return false;
  }
  if (isHtmlFileName(file)) return openPageFile(file.string());
  std::string folder = file.parent_path().string();
  if (!folder.ends_with('/')) folder += '/';
  const std::string copy = writeCopy(pageWithBase(page.text, fileUrlOf(folder)));
  if (copy.empty()) {
    kite::log("not opening \"%s\" as a web page: its copy for the browser cannot be written",
              kite::loggedText(text).c_str());
    return false;
  }
  return openPageFile(copy);
}

std::string webPageCopiesFolder() {
  return kite::FileUtils::getInstance()->getWritablePath() + "WebPages";
}

}  // namespace shell
