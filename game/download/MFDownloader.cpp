/*
 * Runs batches of file downloads for Lua scripts. The main thread queues URLs and calls `start`,
 * which makes `CBackgroundDownLoadTask` workers; each worker owns a curl multi pump and one
 * `CFilePartsDownload`. That slot pops a URL, claims a checked destination, probes the size and
 * fetches the file as one ranged part or three joined parts. Workers report progress, completions
 * and failures through the manager's locked counters and queues. `tick` on the main thread later
 * hands these to the registered Lua handlers, at most once a second. A recorded failure clears the
 * pending queue and the expected count, and the next reporting `tick` calls the failure handler
 * and stops the workers.
 */
#include "game/download/MFDownloader.h"

#include <curl/curl.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "kite/base/Clock.h"
#include "kite/base/Log.h"
#include "kite/base/ProgramEnd.h"
#include "kite/base/ScriptSupport.h"
#include "kite/platform/FileUtils.h"
#include "kite/scripting/lua/LuaEngine.h"
#include "kite/scripting/lua/LuaStack.h"
#include "kite/scripting/lua/tolua_fix.h"

namespace fs = std::filesystem;
using curldownload::CFileDownload;

namespace {

// The single instance made by getInstance. cutAtTheEnd reads it too, so fini nulls it before
// deleting.
MFDownloader* s_downloader = nullptr;

// Failure code reported when the probed size exceeds INT32_MAX.
constexpr int kTooLarge = CURLE_FILESIZE_EXCEEDED;

// The current script engine's Lua stack, or nullptr when that engine is not a LuaEngine; callers
// skip all handler work on nullptr.
kite::LuaStack* downloaderLuaStack() {
  auto* engine =
      dynamic_cast<kite::LuaEngine*>(kite::ScriptEngineManager::getInstance()->getScriptEngine());
  return engine ? engine->getLuaStack() : nullptr;
}

using curldownload::regularFileLength;

// Copies the rest of `in` to the end of `out`, inside the kernel where it can.
bool appendFileContents(int in, int out) {
  // copy_file_range is tried first, in chunks of up to 1 GiB at the descriptors' current offsets;
  // a return of 0 means the input is exhausted.
  for (;;) {
    const ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
    if (copied == 0) return true;
    if (copied > 0) continue;
    if (errno == EINTR) continue;
    // These errors mean the kernel cannot copy between these two files, so the loop below takes
    // over; any other error fails the append.
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return false;
    break;
  }
  // The fallback starts from wherever copy_file_range left the file offsets, so bytes it already
  // copied are not written twice.
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A short write is retried for the remaining bytes. A write of 0 bytes counts as failure, so
    // the loop cannot spin.
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(out, buffer + done, size_t(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      done += put;
    }
  }
}

// Errors are dropped, including a file that is not there, because the error_code overload does not
// throw.
void removeDownloadFile(const std::string& path) {
  std::error_code error;
  fs::remove(path, error);
}

}  // namespace

// --- CMFFileDownload ---

void CMFFileDownload::onError(int code) {
  CFileDownload::onError(code);
  // A changed file is fetched again, not failed.
  if (code == kFileChanged) return;
  // Any other failure is recorded with the manager, which ends the whole batch.
  _manager->setError(code, curl_easy_strerror(static_cast<CURLcode>(code)), destination(), 0);
}

// --- CFilePartsDownload ---

CFilePartsDownload::CFilePartsDownload(curldownload::DownloadMulti* pump, MFDownloader* manager)
    : _manager(manager) {
  // Three part objects are made once and reused for every file this slot fetches; a single-part
  // file uses only _parts[0].
  for (auto& part : _parts) part = std::make_unique<CMFFileDownload>(pump, this, manager);
}

bool CFilePartsDownload::partsTransferring() const {
  for (const auto& part : _parts) {
    if (part->state() == CFileDownload::kTransferring) return true;
  }
  return false;
}

// _changed keeps the slot busy after a part failure cleared _busy, so the worker hands it no new
// URL before restartIfChanged runs.
bool CFilePartsDownload::isBusy() const { return _busy || _changed || partsTransferring(); }

void CFilePartsDownload::start(const std::string& url) {
  // Per-file counters are reset. An empty destination means claimDestination already recorded the
  // failure, so the slot just goes idle.
  _busy = true;
  _url = url;
  _restarts = 0;
  _reportedBytes = 0;
  _destination = _manager->claimDestination(url);
  if (_destination.empty()) {
    _busy = false;
    return;
  }
  fetch();
}

void CFilePartsDownload::restartIfChanged() {
  if (!_changed || partsTransferring()) return;
  _changed = false;
  // _partCount still holds the layout of the aborted attempt, so only the parts actually used are
  // discarded.
  for (int i = 0; i < _partCount; ++i) _parts[i]->discardTemporaryFile();
  // Takes back every byte reported for the aborted attempt, so the batch's progress does not count
  // the file twice.
  _manager->addBytes(-_reportedBytes, std::max<int64_t>(_fileSize, 0));
  _reportedBytes = 0;
  // With kMaxRestarts 3, the fourth change fails the batch (_restarts becomes 4). _busy stays
  // false, so the slot goes idle.
  if (++_restarts > kMaxRestarts) {
    kite::log("download: %s changed on the server %d times while it downloaded",
              kite::loggedText(_url).c_str(), _restarts);
    _manager->setError(CFileDownload::kRangeRefused, curl_easy_strerror(CURLE_RANGE_ERROR),
                       _destination, 0);
    return;
  }
  _busy = true;
  fetch();
}

void CFilePartsDownload::fetch() {
  // Both are cleared on every attempt, so the finish count and the version shared with the parts
  // through partsVersion start fresh.
  _finishedParts = 0;
  _partsVersion = curldownload::FileVersion{};
  double probed = 0;
  long status = 0;
  curldownload::FileVersion version;
  const int code = curldownload::probeRemoteSize(_url, &probed, &status, &version);
  // A failed probe fails the batch, passing on the HTTP status it saw.
  if (code != CURLE_OK) {
    _manager->setError(code, curl_easy_strerror(static_cast<CURLcode>(code)), _destination,
                       static_cast<int>(status));
    _busy = false;
    return;
  }
  for (auto& part : _parts) {
    part->setStallSeconds(_manager->stallSeconds());
    part->setVersion(version);
  }
  // A negative probe result means the size is unknown and is kept as -1; the length checks further
  // down are skipped for it.
  _fileSize = probed < 0 ? -1 : static_cast<int64_t>(probed);
  // Example: a probed 3000000000 bytes exceeds 2147483647, so it fails here before any part
  // starts.
  if (_fileSize > INT32_MAX) {
    kite::log("download: %s is larger than 2 GiB", kite::loggedText(_url).c_str());
    _manager->setError(kTooLarge, "the file is larger than 2 GiB", _destination, 0);
    _busy = false;
    return;
  }
  // A destination whose length already equals the known size counts as done without any transfer.
  if (_fileSize >= 0 && regularFileLength(_destination) == _fileSize) {
    _manager->fileComplete(_destination);
    _busy = false;
    return;
  }
  // The layout, 1 or 3 parts, is chosen by CFileDownload::partCount from the size and the
  // validator.
  _partCount = CFileDownload::partCount(_fileSize, version);
  // Parts kept in the other layout (the file was fetched when its size or its validator
  // differed) hold nothing this fetch can use.
  for (int i = 0; i < 3; ++i) {
    // Each pass removes one temporary, and its .tag file, named for the part count opposite to the
    // one just chosen.
    const std::string kept =
        CFileDownload::temporaryPathFor(_destination, _partCount == 1 ? 3 : 1, i);
    removeDownloadFile(kept);
    removeDownloadFile(kept + ".tag");
  }
  // An empty file needs no transfer: an empty temporary is created and renamed into place.
  if (_fileSize == 0) {
    const std::string temporary = CFileDownload::temporaryPathFor(_destination, 1, 0);
    const int file = curldownload::openDownloadFile(temporary, false);
    // A failed open and a failing close are both reported as an unwritable file.
    if (file < 0 || ::close(file) != 0) {
      kite::log("download: cannot write %s: %s", kite::loggedText(temporary).c_str(),
                std::strerror(errno));
      _manager->setError(CFileDownload::kFileUnwritable, curl_easy_strerror(CURLE_WRITE_ERROR),
                         _destination, 0);
    } else if (moveIntoPlace(temporary)) {
      _manager->fileComplete(_destination);
    }
    _busy = false;
    return;
  }
  if (_partCount == 3) {
    // Each range starts one past the previous end, and the last end is clamped to the size.
    // Example: 9000000 bytes give third 3000000 and ranges (0, 3000000), (3000001, 6000001),
    // (6000002, 9000000).
    const int64_t third = _fileSize / 3;
    int64_t first = 0;
    for (int i = 0; i < 3; ++i) {
      CMFFileDownload& part = *_parts[i];
      const int64_t end = std::min(_fileSize, third + first);
      part.setDestination(_destination);
      part.setPartIndex(i);
      part.setTotal(_fileSize);
      part.setRange(first, end);
      first = end + 1;
    }
    // Armed before any starts, so that a part failing at once leaves no sibling half-set.
    for (auto& part : _parts) part->start(_url);
  } else {
    CMFFileDownload& part = *_parts[0];
    part.setDestination(_destination);
    part.setPartIndex(0);
    part.setTotal(_fileSize);
    // The single part takes the range (0, _fileSize), where _fileSize is -1 when the size is
    // unknown.
    part.setRange(0, _fileSize);
    part.start(_url);
  }
}

void CFilePartsDownload::onPartProgress(CFileDownload* part, int64_t bytes) {
  // _reportedBytes keeps the sum of every part's progress so a restart can subtract it. A negative
  // total (unknown size) is passed on as 0.
  _reportedBytes += bytes;
  _manager->addBytes(bytes, std::max<int64_t>(part->total(), 0));
}

void CFilePartsDownload::onPartFailed(CFileDownload* part) {
  // Any part failure clears _busy. Only kFileChanged sets _changed, which leaves the retry to
  // restartIfChanged once the sibling parts have ended.
  _busy = false;
  if (part->result() == CFileDownload::kFileChanged) _changed = true;
}

void CFilePartsDownload::onPartFinished(CFileDownload* part) {
  ++_finishedParts;
  // After a change, finished parts only idle the slot; restartIfChanged waits for the rest.
  if (_changed) {
    _busy = false;
    return;
  }
  if (_partCount == 3) {
    // The join runs when the third part finishes, whatever order the parts finish in.
    if (_finishedParts == 3) joinParts();
    return;
  }
  finishSinglePart(part);
}

void CFilePartsDownload::finishSinglePart(CFileDownload* part) {
  _busy = false;
  const std::string temporary = part->temporaryPath();
  // With an unknown size (-1) the length check is skipped, and whatever arrived is moved into
  // place.
  if (_fileSize >= 0 && regularFileLength(temporary) != _fileSize) {
    removeDownloadFile(temporary);
    removeDownloadFile(temporary + ".tag");
    _manager->setError(MFDownloader::kJoinTooLong, "", _destination, 0);
    return;
  }
  // Only the .tag companion is removed; the temporary itself becomes the destination.
  removeDownloadFile(temporary + ".tag");
  if (moveIntoPlace(temporary)) _manager->fileComplete(_destination);
}

void CFilePartsDownload::joinParts() {
  _busy = false;
  // Parts are appended to a sibling .mfpj file in index order, which is the order of their
  // ascending ranges.
  const std::string joined = _destination + ".mfpj";
  bool written = true;
  const int out = curldownload::openDownloadFile(joined, false);
  for (const auto& part : _parts) {
    // The loop stops at the first part that cannot be opened or copied. If the output never
    // opened, nothing is read.
    if (out < 0 || !written) break;
    const int in = kite::FileUtils::openRegularFile(part->temporaryPath(), false);
    written = in >= 0 && appendFileContents(in, out);
    if (in >= 0) ::close(in);
  }
  // A failing close marks the join as failed, just like a failing write.
  if (out < 0 || ::close(out) != 0) written = false;
  // The joined length must equal the probed size exactly; any other length discards the join and
  // every part.
  if (!written || regularFileLength(joined) != _fileSize) {
    kite::log("download: the parts of %s do not make its %" PRId64 " bytes",
              kite::loggedText(_destination).c_str(), _fileSize);
    removeDownloadFile(joined);
    for (auto& part : _parts) part->discardTemporaryFile();
    _manager->setError(MFDownloader::kJoinTooLong, "", _destination, 0);
    return;
  }
  // Parts go before the rename. moveIntoPlace removes the joined file if the rename fails, so no
  // part or join file is left either way.
  for (auto& part : _parts) part->discardTemporaryFile();
  if (moveIntoPlace(joined)) _manager->fileComplete(_destination);
}

bool CFilePartsDownload::moveIntoPlace(const std::string& temporary) {
  std::error_code error;
  // fs::rename replaces an existing destination file. On failure the temporary is removed and the
  // batch fails.
  fs::rename(temporary, _destination, error);
  if (!error) return true;
  kite::log("download: cannot put %s in place: %s", kite::loggedText(_destination).c_str(),
            error.message().c_str());
  removeDownloadFile(temporary);
  _manager->setError(CFileDownload::kFileUnwritable, curl_easy_strerror(CURLE_WRITE_ERROR),
                     _destination, 0);
  return false;
}

// --- CBackgroundDownLoadTask ---

CBackgroundDownLoadTask::~CBackgroundDownLoadTask() { stop(); }

bool CBackgroundDownLoadTask::step() {
  if (!isRunning()) return false;
  // The pump and the slot are made on the first step, so they are created on this worker's own
  // thread.
  if (!_pump) {
    _pump = std::make_unique<curldownload::DownloadMulti>();
    _slot = std::make_unique<CFilePartsDownload>(_pump.get(), _manager);
  }
  // perform is called only while transfers run, and its answer replaces busy.
  bool busy = _pump->running() > 0;
  if (busy) busy = _pump->perform();
  _slot->restartIfChanged();
  // The worker stops itself only when no transfer runs, the slot is idle and the queue is empty. A
  // stop from inside a step ends the loop after it.
  if (!busy && !_slot->isBusy() && _manager->empty()) {
    stop();
    return false;
  }
  if (!_slot->isBusy()) {
    // An empty URL means another worker or a failure emptied the queue; the slot stays idle and
    // the next step checks again.
    const std::string url = _manager->popTask();
    if (!url.empty()) _slot->start(url);
  }
  return true;
}

// --- MFDownloader ---

MFDownloader* MFDownloader::getInstance() {
  // Made on first use; after fini, the next call makes a fresh instance.
  if (!s_downloader) s_downloader = new MFDownloader();
  return s_downloader;
}

void MFDownloader::fini() {
  // The pointer is cleared before the delete, so cutAtTheEnd running afterwards finds no instance.
  MFDownloader* downloader = s_downloader;
  s_downloader = nullptr;
  delete downloader;
}

MFDownloader::~MFDownloader() {
  // Workers are stopped first, because they call back into the manager being destroyed.
  stopWorkers();
  releaseHandler(_fileCompleteHandler);
  releaseHandler(_bytesHandler);
  releaseHandler(_failedHandler);
}

void MFDownloader::releaseHandler(int& handler) {
  // An id of 0 means no handler. The id is cleared even when there is no Lua stack to release it
  // on.
  if (handler != 0) {
    if (kite::LuaStack* stack = downloaderLuaStack()) {
      toluafix_remove_function_by_refid(stack->getLuaState(), handler);
    }
  }
  handler = 0;
}

void MFDownloader::setWritePath(const std::string& path) {
  kite::FileUtils* files = kite::FileUtils::getInstance();
  const std::string folder = files ? files->getWritablePath() : std::string();
  std::error_code error;
  // Both folders go through weakly_canonical so links and ".." resolve before the comparison.
  // Example: folder /data/w and path ../x resolve to /data/x, which is relative ../x and so
  // refused.
  const fs::path root = fs::weakly_canonical(fs::path(folder) / ".", error);
  // An absolute path is taken as given; any other path is relative to the writable folder.
  const fs::path given = !path.empty() && path[0] == '/' ? fs::path(path) : fs::path(folder) / path;
  const fs::path target = error ? fs::path() : fs::weakly_canonical(given / ".", error);
  const fs::path relative = error ? fs::path() : target.lexically_relative(root);
  // An empty writable folder refuses every path. What gets stored is the string as given, and
  // claimDestination appends file names to it as it stands.
  if (folder.empty() || relative.empty() || *relative.begin() == "..") {
    kite::log("download: the folder %s lies outside the writable folder %s; downloads stay in %s",
              kite::loggedText(path).c_str(), folder.c_str(), getWritePath().c_str());
    return;
  }
  std::lock_guard lock(_mutex);
  _writePath = path;
}

std::string MFDownloader::getWritePath() {
  std::lock_guard lock(_mutex);
  return _writePath;
}

void MFDownloader::addTaskFile(const std::string& url) {
  std::lock_guard lock(_mutex);
  _pending.push_back(url);
}

bool MFDownloader::empty() {
  std::lock_guard lock(_mutex);
  return _pending.empty();
}

void MFDownloader::registerLuaFileComplete(int handler) {
  // Registering the same id again keeps it; a different id releases the old one first.
  if (handler != _fileCompleteHandler) releaseHandler(_fileCompleteHandler);
  _fileCompleteHandler = handler;
}

void MFDownloader::registerLuaDownLoadBytes(int handler) {
  if (handler != _bytesHandler) releaseHandler(_bytesHandler);
  _bytesHandler = handler;
}

void MFDownloader::registerLuaDownloadFailed(int handler) {
  if (handler != _failedHandler) releaseHandler(_failedHandler);
  _failedHandler = handler;
}

void MFDownloader::removeAllLuaHandle() {
  releaseHandler(_fileCompleteHandler);
  releaseHandler(_bytesHandler);
  releaseHandler(_failedHandler);
}

void MFDownloader::start(int workers) {
  stopWorkers();  // a previous batch's workers, still winding down
  kite::FileUtils* files = kite::FileUtils::getInstance();
  {
    std::lock_guard lock(_mutex);
    // The writable folder is captured for the batch under the lock, where the workers'
    // claimDestination reads it.
    _writableFolder = files ? files->getWritablePath() : std::string();
    _currentBytes = 0;
    _fileSize = 1;
    _totalBytes = 0;
    _completedCount = 0;
    // The batch counts as complete when _completedCount reaches this number of queued URLs.
    _expectedCount = static_cast<int>(_pending.size());
    _downloading = !_pending.empty();
    _errorCode = 0;
    _completed.clear();
    _claimed.clear();
    _lastTick = -1;
    if (!_downloading) return;  // nothing queued: the batch is over at once
  }
  kite::atProgramEnd(kite::EndStep::kGameDownloads, cutAtTheEnd);
  // Each worker has its own pump and slot; workers share only the manager's queue and counters.
  for (int i = 0; i < workers; ++i) {
    _workers.push_back(std::make_unique<CBackgroundDownLoadTask>(this));
    _workers.back()->start();
  }
}

void MFDownloader::tick() {
  const int64_t now = kite::Clock::milliseconds();
  // At most one report per 1000 ms of kite::Clock. The -1 that start sets lets the first tick
  // through.
  if (_lastTick >= 0 && now - _lastTick <= 1000) return;
  _lastTick = now;
  kite::LuaStack* stack = downloaderLuaStack();

  bool downloading;
  uint64_t current, fileSize;
  int errorCode;
  std::string errorText, errorPath;
  {
    // State is copied under the lock, so the Lua handlers run without holding it and workers can
    // go on meanwhile.
    std::lock_guard lock(_mutex);
    downloading = _downloading;
    current = _currentBytes;
    fileSize = _fileSize;
    errorCode = _errorCode;
    errorText = _errorText;
    errorPath = _errorPath;
  }
  if (downloading) {
    if (_bytesHandler && stack) {
      // Each count is cut to its low 32 bits before being pushed as an int.
      stack->pushInt(static_cast<int>(static_cast<uint32_t>(current)));
      stack->pushInt(static_cast<int>(static_cast<uint32_t>(fileSize)));
      stack->executeFunctionByHandler(_bytesHandler, 2);
      stack->clean();
    }
    // A failure is handed on once per batch, because _downloading is cleared right after;
    // _errorCode itself stays set until the next start.
    if (errorCode != 0) {
      if (_failedHandler && stack) {
        stack->pushInt(errorCode);
        stack->pushString(errorText.c_str(), static_cast<int>(errorText.size()));
        stack->pushString(errorPath.c_str(), static_cast<int>(errorPath.size()));
        stack->executeFunctionByHandler(_failedHandler, 3);
        stack->clean();
      }
      // stopWorkers joins the workers on this thread before the batch is marked over.
      stopWorkers();
      std::lock_guard lock(_mutex);
      _downloading = false;
    }
  }
  bool hadCompleted;
  {
    std::lock_guard lock(_mutex);
    hadCompleted = !_completed.empty();
  }
  if (!hadCompleted) return;
  // Paths are popped one at a time under the lock, so workers can append while handlers run.
  // Without a completion handler or a stack, they stay queued.
  while (_fileCompleteHandler && stack) {
    std::string path;
    {
      std::lock_guard lock(_mutex);
      if (_completed.empty()) break;
      path = std::move(_completed.front());
      _completed.pop_front();
    }
    stack->pushString(path.c_str(), static_cast<int>(path.size()));
    stack->executeFunctionByHandler(_fileCompleteHandler, 1);
    stack->clean();
  }
  bool done;
  {
    std::lock_guard lock(_mutex);
    // The check on _expectedCount > 0 keeps a failed or emptied batch, whose count is 0, from
    // counting as done.
    done = _expectedCount > 0 && _expectedCount == _completedCount;
  }
  if (done) {
    stopWorkers();
    std::lock_guard lock(_mutex);
    _expectedCount = 0;
    _downloading = false;
  }
}

bool MFDownloader::isDownloading() {
  std::lock_guard lock(_mutex);
  return _downloading;
}

int MFDownloader::responseCode() {
  std::lock_guard lock(_mutex);
  return _httpStatus;
}

void MFDownloader::cancel() {
  // The workers are joined; queued URLs and counters stay until the next start.
  stopWorkers();
  std::lock_guard lock(_mutex);
  _downloading = false;
}

void MFDownloader::cutAtTheEnd() {
  // Runs from the program-end hook. It reads the static pointer because fini may already have
  // deleted the instance.
  MFDownloader* downloader = s_downloader;
  if (!downloader) return;
  // Named as it stood: a transfer the cut stops fails the batch.
  bool downloading;
  int completed, expected;
  {
    std::lock_guard lock(downloader->_mutex);
    // Only a batch with files still expected is logged as cut. _downloading is cleared so a later
    // tick reports nothing.
    downloading = downloader->_downloading && downloader->_expectedCount > 0;
    completed = downloader->_completedCount;
    expected = downloader->_expectedCount;
    downloader->_downloading = false;
  }
  // Transfers are cut before the workers are joined.
  curldownload::cutTransfers();
  downloader->stopWorkers();
  if (downloading) {
    kite::log("download: the batch is cut with %d of %d files fetched: the client is ending",
              completed, expected);
  }
}

void MFDownloader::stopWorkers() {
  for (auto& worker : _workers) {
    // Workers that stopped themselves are joined by their own destructors when the vector is
    // cleared.
    if (worker->isRunning()) worker->stop();
  }
  _workers.clear();
}

std::string MFDownloader::popTask() {
  std::lock_guard lock(_mutex);
  // An empty string stands for an empty queue.
  if (_pending.empty()) return "";
  std::string url = std::move(_pending.front());
  _pending.pop_front();
  return url;
}

void MFDownloader::addBytes(int64_t bytes, int64_t fileSize) {
  std::lock_guard lock(_mutex);
  // bytes is negative when a restart takes bytes back; the unsigned addition wraps, which lowers
  // the totals by that amount.
  _currentBytes += static_cast<uint64_t>(bytes);
  // This holds the size of the file that reported last, not a total for the batch.
  _fileSize = static_cast<uint64_t>(fileSize);
  _totalBytes += static_cast<uint64_t>(bytes);
}

void MFDownloader::fileComplete(const std::string& path) {
  std::lock_guard lock(_mutex);
  // Per-file progress starts again at 0 for the next file.
  _currentBytes = 0;
  ++_completedCount;
  _completed.push_back(path);
}

void MFDownloader::setError(int code, const std::string& text, const std::string& path,
                            int status) {
  std::lock_guard lock(_mutex);
  // A later failure overwrites an earlier one that tick has not yet reported; only the latest is
  // handed on.
  _errorCode = code;
  _errorText = text;
  _errorPath = path;
  _httpStatus = status;
  // Clearing the queue and the expected count ends the batch: workers find no more URLs, and tick
  // never sees it as complete.
  _pending.clear();
  _expectedCount = 0;
}

std::string MFDownloader::claimDestination(const std::string& url) {
  const size_t slash = url.rfind('/');
  const std::string name = slash == std::string::npos ? url : url.substr(slash + 1);
  std::string writePath, folder;
  {
    std::lock_guard lock(_mutex);
    writePath = _writePath;
    folder = _writableFolder;
  }
  // The string_view has length 3 so that NUL is part of the searched set.
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) {
    kite::log("download: %s names no usable file", kite::loggedText(url).c_str());
    setError(kUnusableName, "the URL names no usable file", writePath + name, 0);
    return "";
  }
  const std::string destination = kite::FileUtils::pathInsideFolder(folder, writePath + name);
  // An empty result from pathInsideFolder refuses the joined path for the batch's writable folder.
  if (destination.empty()) {
    setError(kOutsideWritableFolder, "the file would lie outside the writable folder",
             writePath + name, 0);
    return "";
  }
  std::lock_guard lock(_mutex);
  // Claims are keyed by the checked destination, so two URLs naming the same file collide even
  // when they come from different hosts.
  if (!_claimed.insert(destination).second) {
    kite::log("download: %s names a file already fetched in this batch",
              kite::loggedText(url).c_str());
    // Set inline because the lock is already held here and setError would lock it again.
    _errorCode = kUnusableName;
    _errorText = "two URLs of the batch name the same file";
    _errorPath = destination;
    _httpStatus = 0;
    _pending.clear();
    _expectedCount = 0;
    return "";
  }
  return destination;
}
