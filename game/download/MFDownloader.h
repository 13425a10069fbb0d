#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "game/download/CurlDownload.h"
#include "game/download/ThreadService.h"

class MFDownloader;

// A part of a file as the download manager runs it: a failure is recorded with the manager.
class CMFFileDownload : public curldownload::CFileDownload {
 public:
  CMFFileDownload(curldownload::DownloadMulti* pump, curldownload::CFileGroupListener* listener,
                  MFDownloader* manager)
      : CFileDownload(pump, listener), _manager(manager) {}

 protected:
  void onError(int code) override;

 private:
  MFDownloader* _manager;
};

// One file of a batch: the size probe, then one ranged transfer (up to 5242880 bytes, or any
// size under no strong validator) or three joined into the destination. The destination is written
// only by renaming a temporary file whose length equals the probed size. A file that changes on the
// server while its parts are fetched is fetched again from the probe on, at most kMaxRestarts
// times. Worker thread.
class CFilePartsDownload : public curldownload::CFileGroupListener {
 public:
  static constexpr int kMaxRestarts = 3;

  CFilePartsDownload(curldownload::DownloadMulti* pump, MFDownloader* manager);

  void start(const std::string& url);
  // True from `start` until every started part has ended and no restart is due.
  bool isBusy() const;
  // Starts the file again once every part of a file that changed has ended.
  void restartIfChanged();

  void onPartFinished(curldownload::CFileDownload* part) override;
  void onPartFailed(curldownload::CFileDownload* part) override;
  void onPartProgress(curldownload::CFileDownload* part, int64_t bytes) override;
  curldownload::FileVersion* partsVersion() override { return &_partsVersion; }

 private:
  // The probe and the parts' requests.
  void fetch();
  bool partsTransferring() const;
  void finishSinglePart(curldownload::CFileDownload* part);
  void joinParts();
  // Puts the temporary file in the destination's place; false (failure recorded) otherwise.
  bool moveIntoPlace(const std::string& temporary);

  MFDownloader* _manager;
  std::string _url;
  std::string _destination;
  int _finishedParts = 0;
  int64_t _fileSize = 0;
  // Bytes reported for the file so far, taken back when it starts again.
  int64_t _reportedBytes = 0;
  int _restarts = 0;
  // 3, or 1 for a file fetched whole (see CFileDownload::partCount).
  int _partCount = 1;
  bool _busy = false;
  bool _changed = false;
  curldownload::FileVersion _partsVersion;
  std::unique_ptr<CMFFileDownload> _parts[3];
};

// A worker of the download manager: takes URLs off the manager's list one at a time until the
// list is empty and nothing runs, then stops itself.
class CBackgroundDownLoadTask : public ThreadService {
 public:
  explicit CBackgroundDownLoadTask(MFDownloader* manager) : _manager(manager) {}
  ~CBackgroundDownLoadTask() override;

 protected:
  bool step() override;

 private:
  MFDownloader* _manager;
  std::unique_ptr<curldownload::DownloadMulti> _pump;
  std::unique_ptr<CFilePartsDownload> _slot;
};

// The scripts' download manager for resource files. Scripts set a folder (inside the writable
// folder), queue URLs, `start` a number of workers and call `tick` every frame; a `tick` more
// than a second (on kite::Clock) after the last report reports progress, finished files
// (oldest first) and one failure to the Lua handlers registered. A failure drops the rest of the
// queue and ends the batch.
//
// Files are named by the last segment of their URL: names that are empty, "." or "..", hold
// "/", "\" or NUL, or repeat a name of the batch, fail the batch. Only http and https, TLS
// verified.
//
// Thread: the main thread, except the worker operations (popTask, addBytes, fileComplete,
// setError, claimDestination), which take the manager's lock. Handlers run only in `tick`.
class MFDownloader {
 public:
  static MFDownloader* getInstance();
  // Stops the workers and deletes the instance (its handlers released).
  static void fini();

  // Failure codes of the manager's own, beside libcurl's (all below 100).
  static constexpr int kJoinTooLong = 120;
  // The URL names no usable file, or a file another URL of the batch names too.
  static constexpr int kUnusableName = 121;
  // The file would lie outside the writable folder (its folder became a link leading out).
  static constexpr int kOutsideWritableFolder = 122;

  // A folder that lies outside the writable folder is refused with a log line; the write
  // path stays as it was.
  void setWritePath(const std::string& path);
  std::string getWritePath();
  void addTaskFile(const std::string& url);
  bool empty();
  // Lua function ids; a replaced or removed id is released.
  void registerLuaFileComplete(int handler);
  void registerLuaDownLoadBytes(int handler);
  void registerLuaDownloadFailed(int handler);
  void removeAllLuaHandle();
  void start(int workers = 1);
  void tick();
  bool isDownloading();
  int responseCode();
  void cancel();

  // Worker operations.
  std::string popTask();
  void addBytes(int64_t bytes, int64_t fileSize);
  void fileComplete(const std::string& path);
  void setError(int code, const std::string& text, const std::string& path, int status);
  // The checked destination of a URL's file, claimed for this batch; "" (failure recorded)
  // when the name or the folder is refused.
  std::string claimDestination(const std::string& url);

  // Tests: how many workers were started and have not been deleted.
  size_t workerCount() const { return _workers.size(); }
  // Tests: the code the batch failed with (0 while none), before a tick hands it on.
  int errorCode() {
    std::lock_guard lock(_mutex);
    return _errorCode;
  }
  // Seconds without a byte after which a transfer fails with the time-out code; 60 unless a
  // test lowers it. Read when a file starts. Any thread.
  void setStallSeconds(int seconds) { _stallSeconds = seconds; }
  int stallSeconds() const { return _stallSeconds; }

 private:
  MFDownloader() = default;
  ~MFDownloader();
  // The program's end (kite/base/ProgramEnd.h): the batch under way is cut and named, its
  // transfers stopped and its workers joined, so that none goes on while the process exits.
  static void cutAtTheEnd();
  void stopWorkers();
  void releaseHandler(int& handler);

  int _fileCompleteHandler = 0;
  int _bytesHandler = 0;
  int _failedHandler = 0;

  std::mutex _mutex;
  std::string _writePath;
  std::string _writableFolder;
  int _completedCount = 0;
  int _expectedCount = 1;
  uint64_t _currentBytes = 0;
  uint64_t _fileSize = 1;
  uint64_t _totalBytes = 0;
  bool _downloading = false;
  int _errorCode = 0;
  int _httpStatus = 0;
  std::string _errorText;
  std::string _errorPath;
  std::deque<std::string> _completed;
  std::deque<std::string> _pending;
  std::set<std::string> _claimed;

  std::vector<std::unique_ptr<CBackgroundDownLoadTask>> _workers;
  int64_t _lastTick = -1;
  std::atomic<int> _stallSeconds{60};
};
