#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "extensions/assets-manager/PackageUnpacker.h"
#include "kite/2d/Node.h"

namespace kite {
class Scheduler;
}

namespace kite::extension {

// Receiver of an update's notices, all on the main thread. Empty by default.
class AssetsManagerDelegateProtocol {
 public:
  virtual ~AssetsManagerDelegateProtocol() = default;
  // One of AssetsManager::ErrorCode.
  virtual void onError(int errorCode) { (void)errorCode; }
  // 0 to 100 while the package downloads, 1000 + i × 100 / n before entry i of n unpacks.
  virtual void onProgress(int percent) { (void)percent; }
  virtual void onSuccess() {}
};

// Downloads one zip package of resources over HTTP(S), unpacks it into a storage folder
// inside the writable folder and puts that folder first in the file search paths, so that
// its files take precedence over the application's own. Whether to download is decided by
// comparing the text of a version file with the version recorded (in UserDefault) after the
// last install; the version-file URL "default" skips that request and always installs.
//
// `update` starts a joinable worker thread that fetches the version text, downloads the
// package to storagePath + "kite-update-temp-package.zip" (kept until an install succeeds,
// so that a failed unpack of the same version is retried without a new download) and
// unpacks it through a staging folder (PackageUnpacker.h). Making a manager, or setting its
// storage folder, first finishes an install into that folder that a kill interrupted
// (finishInterruptedInstall), so that nothing reads a half-switched folder. Every store write,
// search-path change and delegate notice is handed to the main thread through the scheduler; the
// last notice of an update comes after the update has ended. While it runs, the manager holds a
// reference to itself (taken on the main thread, dropped by its last notice), so a caller may
// let go of it. Leaving the application (abortAllUpdates, the downloads' step of the program's
// end) stops running transfers and unpacks and joins their threads.
//
// Ownership: `create` returns an autoreleased manager that owns a delegate calling the given
// callbacks; `setDelegate` borrows a plain delegate, and retains one that is also a Ref (the
// Lua delegate). Main thread only, except where a method says otherwise.
class AssetsManager : public Node {
 public:
  enum ErrorCode {
    CREATE_FILE = 0,     // the package file cannot be made, or the storage folder is refused
    NETWORK = 1,         // the version request or the package download failed
    NO_NEW_VERSION = 2,  // the recorded version equals the version file's
    UNCOMPRESS = 3,      // unpacking failed
  };
  using ErrorCallback = std::function<void(int)>;
  using ProgressCallback = std::function<void(int)>;
  using SuccessCallback = std::function<void()>;

  // Settable caps on what a package may hold.
  static constexpr uint64_t kDefaultMaxPackageBytes = uint64_t(1) << 30;
  static constexpr uint64_t kDefaultMaxEntries = 100000;
  static constexpr uint64_t kDefaultMaxUnpackedBytes = uint64_t(4) << 30;

  // Null texts count as empty; storagePath gets a final "/".
  explicit AssetsManager(const char* packageUrl = nullptr, const char* versionFileUrl = nullptr,
                         const char* storagePath = nullptr);
  ~AssetsManager() override;

  // Autoreleased; its delegate calls the callbacks (an empty one does nothing).
  static AssetsManager* create(const char* packageUrl, const char* versionFileUrl,
                               const char* storagePath, ErrorCallback errorCallback,
                               ProgressCallback progressCallback, SuccessCallback successCallback);

  // Fetches the version text on the calling thread. True when there is a version to
  // install ("default" always); false with no notice for an empty version-file URL or while
  // an update runs, with NETWORK when the request fails, with NO_NEW_VERSION (and the storage
  // folder put first again) when the recorded version is the same.
  virtual bool checkUpdate();
  // Starts an update on a worker thread, unless one runs or a URL is missing (or the package
  // URL holds no ".zip"). Node's per-frame update(float) stays as it is.
  using Node::update;
  virtual void update();

  const std::string& getPackageUrl() const { return _packageUrl; }
  void setPackageUrl(const char* packageUrl);
  const std::string& getStoragePath() const { return _storagePath; }
  void setStoragePath(const char* storagePath);
  const std::string& getVersionFileUrl() const { return _versionFileUrl; }
  void setVersionFileUrl(const char* versionFileUrl);
  // The installed version recorded for the package URL ("" when none).
  std::string getVersion();
  // Records "" as the installed version, so that the next check installs again.
  void deleteVersion();
  // A delegate the manager owned (from `create`) is deleted.
  void setDelegate(AssetsManagerDelegateProtocol* delegate);
  AssetsManagerDelegateProtocol* getDelegate() const { return _delegate; }
  // Seconds to wait for a connection; 0 means 30.
  void setConnectionTimeout(unsigned int timeout) { _connectionTimeout = timeout; }
  unsigned int getConnectionTimeout() const { return _connectionTimeout; }
  // The first occurrence of `from` in each entry name is replaced by `to` before unpacking.
  void setReplacePath(const char* from, const char* to);
  // ";" and the name of every file the current (or last) update unpacked.
  const std::string& getFileNames() const { return _fileNames; }

  void setMaxPackageBytes(uint64_t bytes) { _maxPackageBytes = bytes; }
  void setMaxEntries(uint64_t entries) { _maxEntries = entries; }
  void setMaxUnpackedBytes(uint64_t bytes) { _maxUnpackedBytes = bytes; }
  bool isDownloading() const { return _isDownloading.load(); }

  // Stops every running update and joins its thread, one line naming each as cut; their last
  // notices still arrive on the main thread if it keeps running. Main thread.
  static void abortAllUpdates();

  // Finishes the install into a storage folder inside the writable folder that a kill
  // interrupted, before anything reads the folder (finishInterruptedInstalls; a manager runs
  // it for its own folder, the launch for the hot-update folders through
  // InterruptedInstallsFinisher). When one can never be finished, the installed version it
  // was recording is recorded as unknown (""), so that the next check installs the whole
  // package again. Answers whether the folder is whole: false when a switch was dropped half
  // done (also at an earlier start, until an install moves files into the folder), its
  // journal cannot be read or an install still runs. Main thread.
  static bool finishInterruptedInstall(const std::string& storagePath);

 private:
  struct Job;

  void runJob(Job& job);  // worker thread
  void post(std::function<void()> notice);
  void finish(std::function<void()> lastNotice);
  void notifyError(int code);
  void notifyProgress(int percent);
  void putStorageFirst();
  void deleteOwnedDelegate();

  std::string _storagePath;
  std::string _version;
  std::string _fileNames;
  std::string _replaceFrom;
  std::string _replaceTo;
  std::string _packageUrl;
  std::string _versionFileUrl;
  unsigned int _connectionTimeout = 0;
  AssetsManagerDelegateProtocol* _delegate = nullptr;
  Ref* _delegateReference = nullptr;  // the delegate, when it is a Ref (retained)
  std::atomic<bool> _isDownloading{false};
  std::atomic<bool> _abort{false};
  bool _shouldDeleteDelegateWhenExit = false;
  uint64_t _maxPackageBytes = kDefaultMaxPackageBytes;
  uint64_t _maxEntries = kDefaultMaxEntries;
  uint64_t _maxUnpackedBytes = kDefaultMaxUnpackedBytes;
  Scheduler* _scheduler = nullptr;  // set before the worker starts
  std::thread _worker;
};

// AssetsManager::finishInterruptedInstall for a launch: for the folder and every folder below
// it, waiting up to `lockWait` in all for installs into them that still run, its walk on a thread
// of its own, so that listing a large update tree overlaps the making of the GL surface. Made
// on the main thread, where it resolves the folder and starts the walk; `wait` (main thread,
// once) joins the walk, records the versions of switches dropped unfinished as unknown and
// answers whether the folders are whole. Destroying it before `wait` (a launch that failed
// first) does what `wait` does, so that the versions of the switches the walk dropped are never
// lost.
class InterruptedInstallsFinisher {
 public:
  InterruptedInstallsFinisher(const std::string& storagePath, std::chrono::milliseconds lockWait);
  ~InterruptedInstallsFinisher();
  InterruptedInstallsFinisher(const InterruptedInstallsFinisher&) = delete;
  InterruptedInstallsFinisher& operator=(const InterruptedInstallsFinisher&) = delete;

  bool wait();

 private:
  std::thread _walk;
  FinishReport _report;  // written by the walk, read after the join
};

}  // namespace kite::extension
