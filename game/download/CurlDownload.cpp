#include "game/download/CurlDownload.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstring>
#include <ctime>
#include <mutex>
#include <sstream>
#include <string_view>
#include <thread>

#include "kite/base/Log.h"
#include "kite/network/TransferSettings.h"
#include "kite/platform/FileUtils.h"

namespace curldownload {

namespace {

std::atomic<bool> s_cut{false};  // set once by the program's end, never cleared

// libcurl calls this as a transfer goes: once the program's end has cut the transfers, each
// stops at its next call.
int stopWhenCut(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return s_cut ? 1 : 0; }

void stopsWhenCut(CURL* handle) {
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, stopWhenCut);
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
}

std::string_view headerValue(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || line[name.size()] != ':') return {};
  for (size_t i = 0; i < name.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(line[i])) != name[i]) return {};
  }
  std::string_view value = line.substr(name.size() + 1);
  const size_t first = value.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  value = value.substr(first);
  while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) {
    value.remove_suffix(1);
  }
  return value;
}

// "bytes a-b/c": a and c (c -1 for "*"); false when the text is not of that form.
bool parseContentRange(std::string_view value, int64_t* start, int64_t* total) {
  constexpr std::string_view kUnit = "bytes ";
  if (value.substr(0, kUnit.size()) != kUnit) return false;
  const std::string text(value.substr(kUnit.size()));
  long long first = 0, last = 0;
  char totalText[32] = {};
  if (std::sscanf(text.c_str(), "%lld-%lld/%31s", &first, &last, totalText) != 3) return false;
  if (first < 0 || last < first) return false;
  *start = first;
  *total = std::strcmp(totalText, "*") == 0 ? -1 : std::strtoll(totalText, nullptr, 10);
  return true;
}

// Removes what is at `path` when it is not a regular file (a link, a FIFO): the download
// never made it, and holds nothing there.
void dropForeignFile(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return;
  kite::log("download: %s is not a file the download wrote; it is removed",
            kite::loggedText(path).c_str());
  ::unlink(path.c_str());
}

// Reads the ETag, Last-Modified and Date fields of one header line into the version.
void readVersionHeader(std::string_view line, FileVersion& version) {
  if (std::string_view value = headerValue(line, "etag"); !value.empty()) {
    version.etag = value;
  } else if (std::string_view modified = headerValue(line, "last-modified"); !modified.empty()) {
    version.lastModified = modified;
  } else if (std::string_view date = headerValue(line, "date"); !date.empty()) {
    version.date = date;
  }
}

size_t probeHeaderCallback(char* bytes, size_t size, size_t count, void* target) {
  auto* version = static_cast<FileVersion*>(target);
  const std::string_view line(bytes, size * count);
  // A new answer (after a redirect) replaces what an earlier one said.
  if (line.substr(0, 5) == "HTTP/") *version = FileVersion{};
  readVersionHeader(line, *version);
  return size * count;
}

std::string_view opaqueTag(std::string_view etag) {
  return etag.substr(0, 2) == "W/" ? etag.substr(2) : etag;
}

bool strongTag(std::string_view etag) { return !etag.empty() && etag[0] == '"'; }

// How long before the answer's Date a Last-Modified date must be to be a strong validator: a
// minute, for a Date and a date taken from different clocks or at different moments.
constexpr time_t kStrongDateMargin = 60;

constexpr size_t kMaxTagBytes = 64 * 1024;

}  // namespace

// --- FileVersion ---

std::string FileVersion::ifRangeValidator() const { return strongValidator(); }

std::string FileVersion::strongValidator() const {
  if (strongTag(etag)) return etag;
  if (!etag.empty() || lastModified.empty() || date.empty()) return {};
  const time_t modified = curl_getdate(lastModified.c_str(), nullptr);
  const time_t answered = curl_getdate(date.c_str(), nullptr);
  if (modified < 0 || answered < 0 || answered - modified < kStrongDateMargin) return {};
  return lastModified;
}

bool FileVersion::joinsWith(const FileVersion& current) const {
  if (strongValidator().empty()) return false;
  if (!current.known()) return true;
  return sameAs(current) && (current.etag.empty() || current.etag == etag);
}

bool FileVersion::differsFrom(const FileVersion& other) const {
  // A server may stamp each answer with its own date, or a pool of servers share the ETag but
  // not the date: once both name the version by ETag, the dates say nothing more.
  if (!etag.empty() && !other.etag.empty()) return opaqueTag(etag) != opaqueTag(other.etag);
  return !lastModified.empty() && !other.lastModified.empty() && lastModified != other.lastModified;
}

bool FileVersion::sameAs(const FileVersion& other) const {
  const bool comparable = (!etag.empty() && !other.etag.empty()) ||
                          (!lastModified.empty() && !other.lastModified.empty());
  return comparable && !differsFrom(other);
}

bool FileVersion::merge(const FileVersion& other) {
  if (differsFrom(other)) return false;
  if (etag.empty()) etag = other.etag;
  if (lastModified.empty()) lastModified = other.lastModified;
  if (date.empty()) date = other.date;
  return true;
}

FileVersion FileVersion::readTag(const std::string& path) {
  FileVersion version;
  // A tag is three header values; more than a header's worth is no tag.
  std::string text;
  if (!kite::FileUtils::readRegularFile(path, text, kMaxTagBytes, false)) return version;
  std::istringstream lines(text);
  std::getline(lines, version.etag);
  std::getline(lines, version.lastModified);
  std::getline(lines, version.date);
  return version;
}

void FileVersion::writeTag(const std::string& path) const {
  if (!known()) {
    ::unlink(path.c_str());
    return;
  }
  writeDownloadFile(path, etag + '\n' + lastModified + '\n' + date + '\n');
}

int64_t regularFileLength(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return static_cast<int64_t>(info.st_size);
}

int openDownloadFile(const std::string& path, bool append) {
  int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  if (append) {
    flags |= O_APPEND;
  } else {
    ::unlink(path.c_str());
    flags |= O_EXCL;
  }
  const int file = ::open(path.c_str(), flags, 0644);
  if (file < 0) return -1;
  struct stat info {};
  if (::fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(file);
    errno = EINVAL;
    return -1;
  }
  return file;
}

bool writeDownloadFile(const std::string& path, std::string_view bytes) {
  const int out = openDownloadFile(path, false);
  bool written = out >= 0;
  for (size_t done = 0; written && done < bytes.size();) {
    const ssize_t put = ::write(out, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    written = put > 0;
    if (written) done += size_t(put);
  }
  if (out >= 0 && ::close(out) != 0) written = false;
  if (!written) {
    kite::log("download: cannot write %s: %s", kite::loggedText(path).c_str(),
              std::strerror(errno));
    ::unlink(path.c_str());
  }
  return written;
}

// --- CEasyDownload ---

CEasyDownload::CEasyDownload(DownloadMulti* pump) : _pump(pump) {
  kite::network::initialiseCurl();
  _easy = curl_easy_init();
}

CEasyDownload::~CEasyDownload() {
  if (_easy) curl_easy_cleanup(_easy);
  curl_slist_free_all(_headers);
}

void CEasyDownload::start(const std::string& url) {
  _url = url;
  if (_total == 0) return;
  _state = kIdle;
  _ranged = true;
  _extraHeader.clear();
  if (!_easy) {
    _state = kNotStarted;
    _result = CURLE_FAILED_INIT;
  } else {
    curl_easy_reset(_easy);
    prepare();
  }
  if (_state == kNotStarted) {
    onError(_result);
    return;
  }
  if (_state == kComplete) {
    onComplete();
    return;
  }
  curl_slist_free_all(_headers);
  _headers = _extraHeader.empty() ? nullptr : curl_slist_append(nullptr, _extraHeader.c_str());
  char range[64];
  std::snprintf(range, sizeof range, "%" PRId64 "-%" PRId64, _rangeStart, _rangeEnd);
  curl_easy_setopt(_easy, CURLOPT_HEADER, 0L);
  kite::network::applyTransferSettings(_easy);
  CURLcode code = curl_easy_setopt(_easy, CURLOPT_URL, url.c_str());
  if (_ranged) curl_easy_setopt(_easy, CURLOPT_RANGE, range);
  if (_headers) curl_easy_setopt(_easy, CURLOPT_HTTPHEADER, _headers);
  if (code == CURLE_OK) code = curl_easy_setopt(_easy, CURLOPT_WRITEFUNCTION, writeCallback);
  if (code == CURLE_OK) code = curl_easy_setopt(_easy, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(_easy, CURLOPT_HEADERFUNCTION, headerCallback);
  curl_easy_setopt(_easy, CURLOPT_HEADERDATA, this);
  // A proxy's answer to CONNECT is not the file's: only the file's answers reach onHeader.
  curl_easy_setopt(_easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(_easy, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(_easy, CURLOPT_CONNECTTIMEOUT, 30L);
  // Below 1 byte a second over the stall time, that is nothing at all.
  curl_easy_setopt(_easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(_easy, CURLOPT_LOW_SPEED_TIME, _stallSeconds);
  curl_easy_setopt(_easy, CURLOPT_PRIVATE, this);
  stopsWhenCut(_easy);
  if (code != CURLE_OK) {
    _state = kNotStarted;
    _result = code;
    return;
  }
  _state = kTransferring;
  if (!_pump->add(_easy)) {
    _state = kFailed;
    _result = CURLE_FAILED_INIT;
    onError(_result);
  }
}

void CEasyDownload::complete(int code) {
  if (code != CURLE_OK && refusal() != 0) code = refusal();
  _result = code;
  if (code != CURLE_OK) {
    onError(code);
    _state = kFailed;
  } else {
    onComplete();
    if (_state != kFailed) _state = kComplete;
  }
  _total = 0;
}

size_t CEasyDownload::writeCallback(char* bytes, size_t size, size_t count, void* self) {
  auto* download = static_cast<CEasyDownload*>(self);
  download->_state = kTransferring;
  return download->onData(bytes, size * count);
}

size_t CEasyDownload::headerCallback(char* bytes, size_t size, size_t count, void* self) {
  return static_cast<CEasyDownload*>(self)->onHeader(bytes, size * count) ? size * count : 0;
}

// --- CFileDownload ---

CFileDownload::CFileDownload(DownloadMulti* pump, CFileGroupListener* listener)
    : CEasyDownload(pump), _listener(listener) {}

CFileDownload::~CFileDownload() { closeFile(); }

int CFileDownload::partCount(int64_t total, const FileVersion& probed) {
  return total > kSinglePartLimit && !probed.strongValidator().empty() ? 3 : 1;
}

std::string CFileDownload::temporaryPathFor(const std::string& destination, int parts, int part) {
  if (parts == 1) return destination + ".mfp";
  return destination + ".mfp" + std::to_string(part);
}

int64_t CFileDownload::partEnd() const {
  if (_total < 0) return -1;
  return _rangeEnd >= _total ? _total : _rangeEnd + 1;
}

std::FILE* CFileDownload::openTemporaryFile(bool append) {
  const int file = openDownloadFile(_temporaryPath, append);
  if (file < 0) return nullptr;
  std::FILE* stream = ::fdopen(file, "ab");
  if (!stream) ::close(file);
  return stream;
}

void CFileDownload::closeFile() {
  if (_file) std::fclose(_file);
  _file = nullptr;
}

void CFileDownload::discardTemporaryFile() {
  closeFile();
  if (_temporaryPath.empty()) return;
  std::remove(_temporaryPath.c_str());
  std::remove((_temporaryPath + ".tag").c_str());
}

void CFileDownload::prepare() {
  closeFile();
  _status = 0;
  _answerStart = _answerTotal = -1;
  _answer = FileVersion{};
  _answerDecided = false;
  _received = 0;
  _refusal = 0;
  _askedVersion = _fileVersion;
  if (singlePart()) {
    _rangeStart = 0;
    _rangeEnd = _total;
    _ranged = _total > 0;
  }
  _partStart = _rangeStart;
  _temporaryPath = temporaryPathFor(_destination, partCount(_total, _fileVersion), _partIndex);
  dropForeignFile(_temporaryPath);
  dropForeignFile(_temporaryPath + ".tag");
  const int64_t held = regularFileLength(_temporaryPath);
  const FileVersion heldVersion =
      held > 0 ? FileVersion::readTag(_temporaryPath + ".tag") : FileVersion{};
  FileVersion* partsVersion = _listener->partsVersion();
  if (held <= 0 || _total < 0 || _rangeStart + held > partEnd() ||
      !heldVersion.joinsWith(_fileVersion) || (partsVersion && !partsVersion->merge(heldVersion))) {
    // Nothing held, unknown length, more than the range holds, bytes under no strong validator,
    // or of another version than the probe's or the other kept parts': nothing there can be
    // trusted, its tag included. Kept bytes name their version to the file's parts before any
    // answer is taken, so that an answer of another version is refused, whole parts or not.
    discardTemporaryFile();
  } else {
    _listener->onPartProgress(this, held);
    _rangeStart += held;
    if (_rangeStart >= partEnd()) {
      _state = kComplete;
      return;
    }
    _askedVersion = heldVersion;
    _askedVersion.merge(_fileVersion);
  }
  if (const std::string validator = _askedVersion.ifRangeValidator(); !validator.empty()) {
    setExtraHeader("If-Range: " + validator);
  }
  _file = openTemporaryFile(true);
  if (!_file) {
    kite::log("download: cannot write %s: %s", kite::loggedText(_temporaryPath).c_str(),
              std::strerror(errno));
    _state = kNotStarted;
    _result = kFileUnwritable;
  }
}

bool CFileDownload::onHeader(const char* line, size_t length) {
  // What follows a decided answer (trailers) cannot change the decision.
  if (_answerDecided) return _refusal == 0;
  const std::string_view text(line, length);
  if (text.substr(0, 5) == "HTTP/") {
    // A new answer (after a 100 Continue, say): forget the previous one's fields.
    _status = 0;
    _answerStart = _answerTotal = -1;
    _answer = FileVersion{};
    const size_t blank = text.find(' ');
    if (blank != std::string_view::npos) _status = std::strtol(line + blank + 1, nullptr, 10);
    return true;
  }
  if (text == "\r\n" || text == "\n") {
    // The headers end. An interim answer is followed by another; an error status is failed
    // by libcurl itself. Any other answer is decided on before its body.
    if (_status < 200 || _status >= 400) return true;
    return decideOnAnswer();
  }
  if (std::string_view value = headerValue(text, "content-range"); !value.empty()) {
    if (!parseContentRange(value, &_answerStart, &_answerTotal)) _answerStart = -2;
  } else {
    readVersionHeader(text, _answer);
  }
  return true;
}

bool CFileDownload::decideOnAnswer() {
  if (_answerDecided) return _refusal == 0;
  _answerDecided = true;
  if (acceptAnswer()) return true;
  if (_refusal == 0) _refusal = kRangeRefused;
  return false;
}

bool CFileDownload::refuseChangedFile(const FileVersion& was) {
  kite::log("download: %s changed on the server (%s %s, was %s %s)", kite::loggedText(_url).c_str(),
            kite::loggedText(_answer.etag).c_str(), kite::loggedText(_answer.lastModified).c_str(),
            kite::loggedText(was.etag).c_str(), kite::loggedText(was.lastModified).c_str());
  _refusal = kFileChanged;
  return false;
}

bool CFileDownload::acceptAnswer() {
  const bool resuming = _rangeStart > _partStart;
  if ((_status == 200 || _status == 206) && _answer.differsFrom(_askedVersion)) {
    return refuseChangedFile(_askedVersion);
  }
  if (_status == 206) {
    if (!_ranged || _answerStart != _rangeStart || (_total >= 0 && _answerTotal != _total)) {
      kite::log("download: %s answered a range other than the one asked",
                kite::loggedText(_url).c_str());
      return false;
    }
  } else if (_status == 200) {
    if (!singlePart()) {
      kite::log("download: %s ignored the range of part %d", kite::loggedText(_url).c_str(),
                _partIndex);
      return false;
    }
  } else {
    return false;
  }
  // A part started afresh, or given the whole file, holds the answer's version; a resumed one
  // the version it asked for, with what the answer adds.
  FileVersion version = _answer;
  if (_status == 206 && resuming) version.merge(_askedVersion);
  FileVersion* partsVersion = _listener->partsVersion();
  if (partsVersion && !partsVersion->merge(version)) return refuseChangedFile(*partsVersion);
  if (_status == 200 && resuming) {
    // The whole file again (changed, or no ranges): start over from byte 0.
    closeFile();
    _file = openTemporaryFile(false);
    if (!_file) {
      kite::log("download: cannot write %s: %s", kite::loggedText(_temporaryPath).c_str(),
                std::strerror(errno));
      _refusal = kFileUnwritable;
      return false;
    }
    _rangeStart = _partStart = 0;
  }
  version.writeTag(_temporaryPath + ".tag");
  return true;
}

size_t CFileDownload::onData(const char* bytes, size_t length) {
  // Headers always end before the body through libcurl; a body without that end is decided
  // on at its first piece.
  if (!decideOnAnswer()) return 0;
  // A file of unknown length is held to the largest length a known one may have.
  const int64_t end = partEnd() >= 0 ? partEnd() : int64_t(INT32_MAX);
  if (_rangeStart + _received + static_cast<int64_t>(length) > end) {
    kite::log("download: %s sent more bytes than part %d holds", kite::loggedText(_url).c_str(),
              _partIndex);
    _refusal = kRangeRefused;
    return 0;
  }
  if (!_file || std::fwrite(bytes, 1, length, _file) != length) {
    _refusal = kFileUnwritable;
    return 0;
  }
  _received += static_cast<int64_t>(length);
  _listener->onPartProgress(this, static_cast<int64_t>(length));
  return length;
}

void CFileDownload::onComplete() {
  closeFile();
  const int64_t end = partEnd();
  const int64_t held = regularFileLength(_temporaryPath);
  if (_refusal != 0) {
    // The answer was refused; a transfer can still end well when the refused write was empty
    // (libcurl may hand an empty body to the write callback).
    _state = kFailed;
    _result = _refusal;
    onError(_result);
    return;
  }
  if (end >= 0 && held != end - _partStart) {
    // Fewer bytes than the range holds: kept, the next batch resumes them.
    kite::log("download: %s ended with %" PRId64 " of %" PRId64 " bytes of part %d",
              kite::loggedText(_url).c_str(), held, end - _partStart, _partIndex);
    _state = kFailed;
    _result = held < end - _partStart ? CURLE_PARTIAL_FILE : kRangeRefused;
    onError(_result);
    return;
  }
  _listener->onPartFinished(this);
}

void CFileDownload::onError(int code) {
  closeFile();
  if (code == kRangeRefused || code == kFileChanged) discardTemporaryFile();
  _listener->onPartFailed(this);
}

// --- DownloadMulti ---

DownloadMulti::DownloadMulti() {
  kite::network::initialiseCurl();
  _multi = curl_multi_init();
}

DownloadMulti::~DownloadMulti() {
  if (_multi) curl_multi_cleanup(_multi);
}

bool DownloadMulti::add(CURL* easy) {
  if (!_multi || curl_multi_add_handle(_multi, easy) != CURLM_OK) return false;
  ++_running;
  return true;
}

bool DownloadMulti::perform() {
  if (!_multi) return false;
  int active = 0;
  while (curl_multi_perform(_multi, &active) == CURLM_CALL_MULTI_PERFORM) {
  }
  // A transfer that ended inside the last call has its message waiting: read it first.
  if (_running > 0 && active >= _running) {
    long wait = -1;
    curl_multi_timeout(_multi, &wait);
    if (wait < 0 || wait > 1999) wait = 1000;
    if (curl_multi_poll(_multi, nullptr, 0, static_cast<int>(wait), nullptr) != CURLM_OK) {
      return false;
    }
    while (curl_multi_perform(_multi, &active) == CURLM_CALL_MULTI_PERFORM) {
    }
  }
  bool read = false;
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(_multi, &queued)) {
    if (message->msg != CURLMSG_DONE) continue;
    read = true;
    CURL* easy = message->easy_handle;
    const CURLcode code = message->data.result;
    if (curl_multi_remove_handle(_multi, easy) != CURLM_OK) continue;
    --_running;
    void* owner = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &owner);
    if (owner) static_cast<CEasyDownload*>(owner)->complete(code);
  }
  if (read) {
    while (curl_multi_perform(_multi, &active) == CURLM_CALL_MULTI_PERFORM) {
    }
  }
  return _running > 0;
}

void cutTransfers() { s_cut = true; }

// --- Size probe ---

int probeRemoteSize(const std::string& url, double* size, long* status, FileVersion* version) {
  static std::mutex probeMutex;
  static CURL* probe = nullptr;
  std::lock_guard lock(probeMutex);
  *size = 0;
  *status = 0;
  *version = FileVersion{};
  FileVersion headers;
  kite::network::initialiseCurl();
  if (!probe) probe = curl_easy_init();
  if (!probe) return CURLE_FAILED_INIT;
  curl_easy_reset(probe);
  kite::network::applyTransferSettings(probe);
  curl_easy_setopt(probe, CURLOPT_URL, url.c_str());
  curl_easy_setopt(probe, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(probe, CURLOPT_HEADER, 0L);
  curl_easy_setopt(probe, CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(probe, CURLOPT_TIMEOUT, 60L);
  curl_easy_setopt(probe, CURLOPT_HEADERFUNCTION, probeHeaderCallback);
  curl_easy_setopt(probe, CURLOPT_HEADERDATA, &headers);
  stopsWhenCut(probe);
  CURLcode result = curl_easy_perform(probe);
  for (int retry = 0; retry < 3 && result == CURLE_COULDNT_RESOLVE_HOST; ++retry) {
    result = curl_easy_perform(probe);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (result != CURLE_OK) return result;
  result = curl_easy_getinfo(probe, CURLINFO_RESPONSE_CODE, status);
  if (result != CURLE_OK) return result;
  if (*status != 200) return CURLE_HTTP_RETURNED_ERROR;
  curl_off_t length = -1;
  result = curl_easy_getinfo(probe, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  *size = static_cast<double>(length);
  *version = headers;
  return result;
}

}  // namespace curldownload
