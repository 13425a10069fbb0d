/*
 * Runs one package update on a worker thread and reports back on the main thread. `update` copies
 * the settings into a `Job`, takes a retain and adds the manager to the running set. `runJob` then
 * fetches the version text, downloads the package into the storage folder unless this version was
 * already downloaded, unpacks it with `unpackPackage`, and posts each notice through the
 * scheduler. `finish` posts the last notice, which joins the worker, clears `_isDownloading`,
 * leaves the running set and drops the retain. Installs left half done are finished when the
 * storage path is set, either in place or on a thread of `InterruptedInstallsFinisher`.
 */
#include "extensions/assets-manager/AssetsManager.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <set>
#include <system_error>
#include <utility>

#include "extensions/assets-manager/PackageUnpacker.h"
#include "extensions/assets-manager/UpdateTransfer.h"
#include "extensions/assets-manager/UpdateVersions.h"
#include "kite/base/Director.h"
#include "kite/base/Log.h"
#include "kite/base/ProgramEnd.h"
#include "kite/base/Scheduler.h"
#include "kite/base/UserDefault.h"
#include "kite/network/TransferSettings.h"
#include "kite/platform/FileUtils.h"

namespace kite::extension {

namespace {

// Both version keys go through `versionKey` with the package URL, so each package keeps its own
// records in UserDefault.
constexpr const char* kInstalledVersionKey = "current-version-code";
constexpr const char* kDownloadedVersionKey = "downloaded-version-code";
constexpr const char* kTemporaryPackageName = "kite-update-temp-package.zip";
// When the version file URL equals this text, nothing is fetched: the version is taken as
// kDefaultVersion, and kDefaultDownloadedVersion stands in for the recorded downloaded version.
constexpr const char* kDefaultVersionFileUrl = "default";
constexpr const char* kDefaultVersion = "1.0.0.0";
constexpr const char* kDefaultDownloadedVersion = "1.0.0.1";

// The delegate of `create`: forwards to the three callbacks.
class DelegateProtocolImpl : public AssetsManagerDelegateProtocol {
 public:
  DelegateProtocolImpl(AssetsManager::ErrorCallback error, AssetsManager::ProgressCallback progress,
                       AssetsManager::SuccessCallback success)
      : _error(std::move(error)), _progress(std::move(progress)), _success(std::move(success)) {}

  // Each callback may be empty; an empty std::function is skipped rather than called.
  void onError(int errorCode) override {
    if (_error) _error(errorCode);
  }
  void onProgress(int percent) override {
    if (_progress) _progress(percent);
  }
  void onSuccess() override {
    if (_success) _success();
  }

 private:
  AssetsManager::ErrorCallback _error;
  AssetsManager::ProgressCallback _progress;
  AssetsManager::SuccessCallback _success;
};

// A null C string becomes "", so the setters and the constructor accept null.
std::string text(const char* value) { return value ? value : ""; }

// The storage folder made canonical, with a final "/", when it exists inside the writable
// folder; "" otherwise.
std::string resolveStorageFolder(const std::string& writablePath, const std::string& storagePath) {
  // The path is checked twice. First the text is checked against the writable folder. Then it goes
  // through realpath, which resolves links and fails for a missing path, and the resolved form is
  // checked again. A link that leads out of the writable folder is therefore refused.
  const std::string inside = FileUtils::pathInsideFolder(writablePath, storagePath);
  // realpath with a null buffer allocates with malloc, so the result is freed with std::free.
  std::unique_ptr<char, decltype(&std::free)> resolved(
      inside.empty() ? nullptr : ::realpath(inside.c_str(), nullptr), &std::free);
  if (!resolved || FileUtils::pathInsideFolder(writablePath, resolved.get()).empty()) return "";
  return std::string(resolved.get()) + "/";
}

// The same inside the file layer's writable folder; "" also without a file layer.
std::string resolveStorageFolder(const std::string& storagePath) {
  FileUtils* files = FileUtils::getInstance();
  // An empty path or no file layer gives "", which callers read as "no storage folder".
  if (storagePath.empty() || !files) return "";
  return resolveStorageFolder(files->getWritablePath(), storagePath);
}

// Records the installed version under `record` as unknown, when it names an installed version.
void forgetInstalledVersion(const std::string& record) {
  // rfind with position 0 is a prefix test: only records that start with the installed-version key
  // are cleared.
  if (record.rfind(kInstalledVersionKey, 0) != 0) return;
  UserDefault* defaults = UserDefault::getInstance();
  // An empty string marks the version as unknown; the flush writes it out at once.
  defaults->setStringForKey(record.c_str(), "");
  defaults->flush();
}

// Records the versions of the switches a finishing dropped as unknown; answers whether the
// folders are whole.
bool recordFinished(const FinishReport& report) {
  // Each forgotten record is cleared before the result is returned.
  for (const std::string& record : report.forgottenRecords) forgetInstalledVersion(record);
  return report.whole;
}

// Whether the program's end (abortAllUpdates) cut the update of `packageUrl` while it was at
// `stage`; when it did, one line says so in place of the failure's own words ("Callback
// aborted", "aborted").
bool cutByTheEnd(const std::atomic<bool>& abort, const std::string& packageUrl, const char* stage) {
  // Without the abort flag this returns false, so the caller logs the failure in its own words.
  if (!abort) return false;
  log("the update of %s is cut while %s: the client is ending",
      network::loggedAddress(packageUrl).c_str(), stage);
  return true;
}

// The managers whose update runs; main thread only. Never destroyed, so that the exit
// handler can still read it.
std::set<AssetsManager*>& runningManagers() {
  // Allocated and never deleted, so no static destructor runs before the program-end handler reads
  // the set.
  static auto* running = new std::set<AssetsManager*>();
  return *running;
}

}  // namespace

// What the worker of one update works from: a copy taken on the main thread when it starts.
struct AssetsManager::Job {
  std::string packageUrl;
  std::string versionFileUrl;
  std::string storagePath;
  std::string writablePath;
  std::string replaceFrom;
  std::string replaceTo;
  std::string recordedVersion;
  std::string downloadedVersion;
  // A zero timeout and zero limits are passed on as they stand to the transfer and the unpacker.
  unsigned int connectionTimeout = 0;
  uint64_t maxPackageBytes = 0;
  uint64_t maxEntries = 0;
  uint64_t maxUnpackedBytes = 0;
  Scheduler* scheduler = nullptr;
  // These start at -1, so the first report (0 percent) always differs and is posted.
  int lastDownloadPercent = -1;
  int lastUnpackPercent = -1;
};

AssetsManager::AssetsManager(const char* packageUrl, const char* versionFileUrl,
                             const char* storagePath)
    : _storagePath(text(storagePath)),
      _packageUrl(text(packageUrl)),
      _versionFileUrl(text(versionFileUrl)) {
  // The install is finished synchronously here, on the constructing thread.
  appendFolderSlash(_storagePath);
  finishInterruptedInstall(_storagePath);
}

AssetsManager::~AssetsManager() {
  // The abort flag is set before the join so that the transfer and the unpacker, which both watch
  // it, stop early instead of running to the end.
  if (_worker.joinable()) {
    _abort = true;
    _worker.join();
  }
  // An owned delegate is deleted; a delegate that is a Ref gives back the retain taken in
  // setDelegate.
  deleteOwnedDelegate();
  if (_delegateReference) _delegateReference->release();
}

AssetsManager* AssetsManager::create(const char* packageUrl, const char* versionFileUrl,
                                     const char* storagePath, ErrorCallback errorCallback,
                                     ProgressCallback progressCallback,
                                     SuccessCallback successCallback) {
  // The manager owns the callback delegate, so it is deleted together with the manager; the
  // manager itself is autoreleased.
  auto* manager = new AssetsManager(packageUrl, versionFileUrl, storagePath);
  manager->_delegate = new DelegateProtocolImpl(
      std::move(errorCallback), std::move(progressCallback), std::move(successCallback));
  manager->_shouldDeleteDelegateWhenExit = true;
  manager->autorelease();
  return manager;
}

void AssetsManager::setPackageUrl(const char* packageUrl) { _packageUrl = text(packageUrl); }

void AssetsManager::setStoragePath(const char* storagePath) {
  _storagePath = text(storagePath);
  appendFolderSlash(_storagePath);
  finishInterruptedInstall(_storagePath);
}

bool AssetsManager::finishInterruptedInstall(const std::string& storagePath) {
  const std::string storage = resolveStorageFolder(storagePath);
  // Returns true when there is no storage folder to resolve; otherwise returns whether the
  // finishing left the folders whole.
  return storage.empty() || recordFinished(finishInterruptedInstalls(storage, false, {}));
}

InterruptedInstallsFinisher::InterruptedInstallsFinisher(const std::string& storagePath,
                                                         std::chrono::milliseconds lockWait) {
  const std::string storage = resolveStorageFolder(storagePath);
  if (storage.empty()) return;
  // The walk runs on its own thread and writes `_report`; wait, also called by the destructor,
  // joins it before `_report` is read.
  _walk = std::thread(
      [this, storage, lockWait] { _report = finishInterruptedInstalls(storage, true, lockWait); });
}

InterruptedInstallsFinisher::~InterruptedInstallsFinisher() { wait(); }

bool InterruptedInstallsFinisher::wait() {
  if (_walk.joinable()) _walk.join();
  // std::exchange empties `_report`, so its forgotten records are applied at most once even if
  // wait is called again.
  return recordFinished(std::exchange(_report, {}));
}

void AssetsManager::setVersionFileUrl(const char* versionFileUrl) {
  _versionFileUrl = text(versionFileUrl);
}

void AssetsManager::setReplacePath(const char* from, const char* to) {
  _replaceFrom = text(from);
  _replaceTo = text(to);
}

std::string AssetsManager::getVersion() {
  return UserDefault::getInstance()->getStringForKey(
      versionKey(kInstalledVersionKey, _packageUrl).c_str());
}

void AssetsManager::deleteVersion() {
  UserDefault::getInstance()->setStringForKey(versionKey(kInstalledVersionKey, _packageUrl).c_str(),
                                              "");
}

void AssetsManager::setDelegate(AssetsManagerDelegateProtocol* delegate) {
  // Setting the current delegate again does nothing; otherwise an owned delegate is deleted first.
  // Only a delegate that is a Ref is retained, and the new one is retained before the old one is
  // released.
  if (delegate == _delegate) return;
  deleteOwnedDelegate();
  Ref* reference = dynamic_cast<Ref*>(delegate);
  if (reference) reference->retain();
  if (_delegateReference) _delegateReference->release();
  _delegateReference = reference;
  _delegate = delegate;
}

void AssetsManager::deleteOwnedDelegate() {
  if (!_shouldDeleteDelegateWhenExit) return;
  delete _delegate;
  _delegate = nullptr;
  _shouldDeleteDelegateWhenExit = false;
}

void AssetsManager::notifyError(int code) {
  if (_delegate) _delegate->onError(code);
}

void AssetsManager::notifyProgress(int percent) {
  if (_delegate) _delegate->onProgress(percent);
}

void AssetsManager::putStorageFirst() {
  FileUtils* files = FileUtils::getInstance();
  if (!files) return;
  std::vector<std::string> paths = files->getSearchPaths();
  // The storage folder goes in front of the existing search paths, so files unpacked there are
  // searched before the others.
  paths.insert(paths.begin(), _storagePath);
  files->setSearchPaths(paths);
}

bool AssetsManager::checkUpdate() {
  // No check is made while an update runs or without a version file URL.
  if (_versionFileUrl.empty() || _isDownloading) return false;
  if (_versionFileUrl == kDefaultVersionFileUrl) {
    _version = kDefaultVersion;
    return true;
  }
  // The fetch runs on the calling thread and watches the same abort flag as the worker.
  TransferOptions options{_connectionTimeout, &_abort};
  std::string version;
  std::string failure;
  Scheduler* scheduler = Director::getInstance()->getScheduler();
  if (!fetchVersionText(_versionFileUrl, options, version, failure)) {
    log("cannot fetch the version file %s: %s", loggedText(_versionFileUrl).c_str(),
        loggedText(failure).c_str());
    // The retain keeps the manager alive until the posted notice has run; the notice then releases
    // it.
    retain();
    scheduler->performFunctionInMainThread([this] {
      notifyError(NETWORK);
      release();
    });
    return false;
  }
  _version = version;
  // When the recorded version matches, the storage folder is still put first, so earlier updates
  // stay in use.
  if (sameVersion(getVersion(), _version)) {
    putStorageFirst();
    retain();
    scheduler->performFunctionInMainThread([this] {
      notifyError(NO_NEW_VERSION);
      release();
    });
    return false;
  }
  return true;
}

void AssetsManager::update() {
  // A second call while an update runs is ignored; a package URL without ".zip" makes the call
  // return without any notice.
  if (_isDownloading) return;
  _fileNames.clear();
  if (_versionFileUrl.empty() || _packageUrl.empty() ||
      _packageUrl.find(".zip") == std::string::npos) {
    return;
  }
  _isDownloading = true;
  _abort = false;

  // The worker reads only this copy, so setters called on the main thread during the update do not
  // reach it.
  auto job = std::make_unique<Job>();
  job->packageUrl = _packageUrl;
  job->versionFileUrl = _versionFileUrl;
  job->storagePath = _storagePath;
  FileUtils* files = FileUtils::getInstance();
  job->writablePath = files ? files->getWritablePath() : "";
  job->replaceFrom = _replaceFrom;
  job->replaceTo = _replaceTo;
  UserDefault* defaults = UserDefault::getInstance();
  job->recordedVersion =
      defaults->getStringForKey(versionKey(kInstalledVersionKey, _packageUrl).c_str());
  job->downloadedVersion =
      _versionFileUrl == kDefaultVersionFileUrl
          ? kDefaultDownloadedVersion
          : defaults->getStringForKey(versionKey(kDownloadedVersionKey, _packageUrl).c_str());
  job->connectionTimeout = _connectionTimeout;
  job->maxPackageBytes = _maxPackageBytes;
  job->maxEntries = _maxEntries;
  job->maxUnpackedBytes = _maxUnpackedBytes;
  job->scheduler = Director::getInstance()->getScheduler();

  // On program end, abortAllUpdates stops and joins every running worker.
  atProgramEnd(EndStep::kDownloads, abortAllUpdates);
  // Held until the last notice of this update has run; the worker never touches the count.
  retain();
  runningManagers().insert(this);
  _scheduler = job->scheduler;
  // If the thread cannot start, finish still posts the error, leaves the running set and drops the
  // retain; the join there is skipped because the worker is not joinable.
  try {
    _worker = std::thread([this, job = std::move(job)] { runJob(*job); });
  } catch (const std::system_error& error) {
    log("cannot start the update of %s: %s", loggedText(_packageUrl).c_str(), error.what());
    finish([this] { notifyError(NETWORK); });
  }
}

// `_scheduler` is set in update before any notice can be posted.
void AssetsManager::post(std::function<void()> notice) {
  _scheduler->performFunctionInMainThread(std::move(notice));
}

void AssetsManager::finish(std::function<void()> lastNotice) {
  post([this, lastNotice = std::move(lastNotice)] {
    // The worker calls finish just before it returns, so this join on the main thread waits only
    // for that return. `_isDownloading` is cleared before the last notice, so that notice may
    // start a new update. `release` comes last because it may destroy the manager.
    if (_worker.joinable()) _worker.join();
    _isDownloading = false;
    runningManagers().erase(this);
    lastNotice();
    release();
  });
}

void AssetsManager::runJob(Job& job) {
  std::string version = kDefaultVersion;
  if (job.versionFileUrl != kDefaultVersionFileUrl) {
    std::string failure;
    // The fetch watches `_abort`, so a program end cuts it short.
    if (!fetchVersionText(job.versionFileUrl, {job.connectionTimeout, &_abort}, version, failure)) {
      if (!cutByTheEnd(_abort, job.packageUrl, "fetching its version file")) {
        log("cannot fetch the version file %s: %s", loggedText(job.versionFileUrl).c_str(),
            loggedText(failure).c_str());
      }
      finish([this] { notifyError(NETWORK); });
      return;
    }
    if (sameVersion(job.recordedVersion, version)) {
      finish([this, version] {
        _version = version;
        putStorageFirst();
        notifyError(NO_NEW_VERSION);
      });
      return;
    }
  }
  // `_version` is written only on the main thread, here through a posted notice.
  post([this, version] { _version = version; });

  // The storage folder is resolved again on the worker, against the writable path copied into the
  // job.
  const std::string storage = resolveStorageFolder(job.writablePath, job.storagePath);
  if (storage.empty()) {
    log("the storage folder %s is missing or lies outside the writable folder",
        loggedText(job.storagePath).c_str());
    finish([this] { notifyError(CREATE_FILE); });
    return;
  }
  const std::string package = storage + kTemporaryPackageName;

  // When the downloaded-version record already matches, the package file left by an earlier
  // download is unpacked again instead of being fetched.
  if (!sameVersion(job.downloadedVersion, version)) {
    // O_NOFOLLOW refuses a link placed at the package name, O_TRUNC starts the file empty, and
    // O_CLOEXEC keeps the descriptor out of child processes.
    const int fd =
        ::open(package.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      log("cannot create the package file %s", loggedText(package).c_str());
      finish([this] { notifyError(CREATE_FILE); });
      return;
    }
    // An unknown total (0 or less) reports nothing. Otherwise the received bytes are capped at the
    // total. Example: 500,000 of 2,000,000 bytes gives 25; a repeat of the last percent is
    // dropped.
    auto progress = [this, &job](int64_t total, int64_t now) {
      if (total <= 0) return;
      const int percent = int(std::min<int64_t>(now, total) * 100 / total);
      if (percent == job.lastDownloadPercent) return;
      job.lastDownloadPercent = percent;
      post([this, percent] { notifyProgress(percent); });
    };
    // The download reports 0 when it starts and 100 when it is complete, also when the
    // transfer is too quick for libcurl to report them or the size is not announced.
    progress(1, 0);
    std::string failure;
    const bool downloaded = downloadPackage(job.packageUrl, fd, job.maxPackageBytes,
                                            {job.connectionTimeout, &_abort}, progress, failure);
    // A failing close counts as a write failure, because buffered data may not have reached the
    // file.
    const bool closed = ::close(fd) == 0;
    if (!downloaded || !closed) {
      if (!cutByTheEnd(_abort, job.packageUrl, "downloading")) {
        log("cannot download %s: %s", loggedText(job.packageUrl).c_str(),
            downloaded ? "the file cannot be written" : loggedText(failure).c_str());
      }
      finish([this] { notifyError(NETWORK); });
      return;
    }
    // With a total of 1 and 1 received, this reports 100.
    progress(1, 1);
    // The downloaded version is recorded on the main thread only after a whole download, so a cut
    // download is fetched again next time.
    post([key = versionKey(kDownloadedVersionKey, job.packageUrl), version] {
      UserDefault::getInstance()->setStringForKey(key.c_str(), version);
      UserDefault::getInstance()->flush();
    });
  }

  UnpackSettings settings;
  settings.packagePath = package;
  settings.storagePath = storage;
  settings.stagingParent = storage;
  settings.replaceFrom = job.replaceFrom;
  settings.replaceTo = job.replaceTo;
  settings.maxEntries = job.maxEntries;
  settings.maxUnpackedBytes = job.maxUnpackedBytes;
  settings.abort = &_abort;
  settings.versionRecord = versionKey(kInstalledVersionKey, job.packageUrl);
  // The percents are deduplicated the same way. The references to `job` stay valid because
  // unpackPackage runs synchronously within runJob.
  settings.progress = [this, &job](int percent) {
    if (percent == job.lastUnpackPercent) return;
    job.lastUnpackPercent = percent;
    post([this, percent] { notifyProgress(percent); });
  };
  UnpackResult result = unpackPackage(settings);
  // The record is cleared on the main thread even when unpacking failed.
  if (!result.forgottenRecord.empty()) {
    post([record = result.forgottenRecord] { forgetInstalledVersion(record); });
  }
  if (!result.ok) {
    if (!cutByTheEnd(_abort, job.packageUrl, "unpacking")) {
      log("cannot unpack %s: %s", loggedText(package).c_str(),
          loggedText(result.failure, kLoggedBodyBytes).c_str());
    }
    // The names of the unpacked files are kept for the delegate also on failure.
    finish([this, names = std::move(result.fileNames)] {
      _fileNames = names;
      notifyError(UNCOMPRESS);
    });
    return;
  }
  // On success the installed version is recorded and the downloaded record is cleared, so a later
  // update of another version downloads again. The package file is deleted and the delegate is
  // told last.
  finish([this, names = std::move(result.fileNames), package, version,
          installedKey = versionKey(kInstalledVersionKey, job.packageUrl),
          downloadedKey = versionKey(kDownloadedVersionKey, job.packageUrl)] {
    _fileNames = names;
    UserDefault* defaults = UserDefault::getInstance();
    defaults->setStringForKey(installedKey.c_str(), version);
    defaults->setStringForKey(downloadedKey.c_str(), "");
    defaults->flush();
    putStorageFirst();
    if (::unlink(package.c_str()) != 0)
      log("cannot delete the package file %s", loggedText(package).c_str());
    if (_delegate) _delegate->onSuccess();
  });
}

void AssetsManager::abortAllUpdates() {
  // Main thread only: the abort flag is set before each join. The notices these workers posted
  // still run later; their own join is skipped because the worker is no longer joinable.
  for (AssetsManager* manager : runningManagers()) {
    manager->_abort = true;
    if (manager->_worker.joinable()) manager->_worker.join();
  }
}

}  // namespace kite::extension
