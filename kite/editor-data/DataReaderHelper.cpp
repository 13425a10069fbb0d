/*
 * Loads armature config files once each, either at once or through a background thread. Both paths
 * record the path in a process-wide list so that repeats are skipped, and both read the file on
 * the calling thread. The async path queues a LoadRequest under _requestQueueMutex. loadData
 * decodes it on the thread into a DecodeContext on _resultQueue. addDataAsyncCallBack takes one
 * context per frame, and deliver registers its sprite sheets, reports progress and frees both.
 * _pendingCount and _totalCount are changed only by addDataFromFileAsync and deliver, never by the
 * loading thread.
 */
#include "kite/editor-data/DataReaderHelper.h"

#include <algorithm>
#include <vector>

#include "kite/2d/SpriteFrameCache.h"
#include "kite/base/Director.h"
#include "kite/base/Log.h"
#include "kite/editor-data/ArmatureDataManager.h"
#include "kite/editor-data/DictionaryHelper.h"
#include "kite/platform/FileUtils.h"

namespace studio {

namespace {

SpriteFrameCacheHelper* sharedSpriteFrameCacheHelper = nullptr;
DataReaderHelper* sharedDataReaderHelper = nullptr;
// Config file paths already requested; one list per process, main thread only.
std::vector<std::string> loadedArmatureFiles;

std::string extensionOf(const std::string& filePath) {
  // Returns the suffix from the last dot, dot included: "a/b.ExportJson" gives ".ExportJson", and
  // a path with no dot gives empty.
  const size_t dot = filePath.find_last_of('.');
  return dot == std::string::npos ? std::string() : filePath.substr(dot);
}

bool isLoadedArmatureFile(const std::string& filePath) {
  return std::find(loadedArmatureFiles.begin(), loadedArmatureFiles.end(), filePath) !=
         loadedArmatureFiles.end();
}

// The whole file, or empty (logged) when it can't be found or read; an unreadable file
// leaves the loaded-file list so that a later request reads it again.
std::string readArmatureFile(const std::string& filePath) {
  kite::FileUtils* files = kite::FileUtils::getInstance();
  const std::string fullPath = files->fullPathForFilename(filePath);
  std::string content = fullPath.empty() ? std::string() : files->getStringFromFile(fullPath);
  if (content.empty()) {
    kite::log("armature: cannot read \"%s\"", kite::loggedText(filePath).c_str());
    DataReaderHelper::removeConfigFile(filePath);
  }
  return content;
}

}  // namespace

SpriteFrameCacheHelper* SpriteFrameCacheHelper::getInstance() {
  if (sharedSpriteFrameCacheHelper == nullptr)
    sharedSpriteFrameCacheHelper = new SpriteFrameCacheHelper();
  return sharedSpriteFrameCacheHelper;
}

void SpriteFrameCacheHelper::purge() {
  delete sharedSpriteFrameCacheHelper;
  sharedSpriteFrameCacheHelper = nullptr;
}

void SpriteFrameCacheHelper::addSpriteFrameFromFile(const std::string& plistPath,
                                                    const std::string& imagePath) {
  kite::SpriteFrameCache::getInstance()->addSpriteFrames(plistPath, imagePath);
}

DataReaderHelper* DataReaderHelper::getInstance() {
  if (sharedDataReaderHelper == nullptr) sharedDataReaderHelper = new DataReaderHelper();
  return sharedDataReaderHelper;
}

void DataReaderHelper::purge() {
  // The list is cleared even when no reader exists, so every file can be requested again
  // afterwards.
  loadedArmatureFiles.clear();
  if (sharedDataReaderHelper != nullptr) {
    DataReaderHelper* reader = sharedDataReaderHelper;
    // The shared pointer is cleared before release, so a destructor run by this release finds it
    // no longer names the reader.
    sharedDataReaderHelper = nullptr;
    reader->release();
  }
}

DataReaderHelper::~DataReaderHelper() {
  // Unscheduled first so the delivery step cannot run on a reader being destroyed.
  if (_deliveryScheduled) {
    kite::Director::getInstance()->getScheduler()->unschedule(
        kite::scheduleSelector(&DataReaderHelper::addDataAsyncCallBack), this);
  }
  if (_loadingThread != nullptr) {
    {
      // _quit is set under the request mutex so the waiting thread's predicate sees it. The thread
      // still decodes whatever is left in the queue before leaving, and join waits for that.
      std::lock_guard lock(_requestQueueMutex);
      _quit = true;
    }
    _sleepCondition.notify_one();
    _loadingThread->join();
    delete _loadingThread;
    _loadingThread = nullptr;
  }
  // Decoded files never delivered: their data is registered; drop them without reporting.
  if (_resultQueue != nullptr) {
    for (DecodeContext* context : *_resultQueue) {
      if (context->request->target != nullptr) context->request->target->release();
      delete context->request;
      delete context;
    }
    delete _resultQueue;
    _resultQueue = nullptr;
  }
  delete _requestQueue;
  _requestQueue = nullptr;
  if (sharedDataReaderHelper == this) sharedDataReaderHelper = nullptr;
}

std::string DataReaderHelper::basePathOf(const std::string& filePath) {
  const size_t slash = filePath.find_last_of('/');
  return slash == std::string::npos ? std::string() : filePath.substr(0, slash + 1);
}

void DataReaderHelper::removeConfigFile(const std::string& filePath) {
  // Searches from the back and erases the last matching entry; std::next(found).base() turns the
  // reverse iterator into a forward one at the same element. An absent path is ignored.
  auto found = std::find(loadedArmatureFiles.rbegin(), loadedArmatureFiles.rend(), filePath);
  if (found != loadedArmatureFiles.rend()) loadedArmatureFiles.erase(std::next(found).base());
}

void DataReaderHelper::addDataFromFile(const std::string& filePath) {
  if (isLoadedArmatureFile(filePath)) return;
  // Recorded before the extension and read checks, so a file with another extension stays listed
  // and later calls return at once. An unreadable file is taken off again by readArmatureFile.
  loadedArmatureFiles.push_back(filePath);

  DecodeContext context;
  context.filePath = filePath;
  context.basePath = basePathOf(filePath);
  const std::string extension = extensionOf(filePath);
  const bool isXml = extension == ".xml";
  const bool isJson = extension == ".json" || extension == ".ExportJson";
  if (!isXml && !isJson) return;
  const std::string content = readArmatureFile(filePath);
  if (content.empty()) return;
  if (isXml) {
    decodeXml(content, &context);
  } else {
    decodeJson(content, &context);
  }
}

void DataReaderHelper::addDataFromFileAsync(const std::string& imagePath,
                                            const std::string& plistPath,
                                            const std::string& filePath, kite::Ref* target,
                                            kite::ScheduleSelector selector) {
  if (isLoadedArmatureFile(filePath)) {
    if (target != nullptr && selector != nullptr) {
      // A repeated file is not queued again, but the caller still gets a report: with 4 requested
      // and 3 pending, (4-3)/4 = 0.25, or 1.0 when nothing was counted.
      const float progress = _totalCount == 0 ? 1.0f
                                              : static_cast<float>(_totalCount - _pendingCount) /
                                                    static_cast<float>(_totalCount);
      (target->*selector)(progress);
    }
    return;
  }
  loadedArmatureFiles.push_back(filePath);

  // The thread and both queues are made on the first async request and live until the reader is
  // destroyed.
  if (_loadingThread == nullptr) {
    DictionaryHelper::getInstance();  // made here, not lazily on the loading thread
    _requestQueue = new std::deque<LoadRequest*>();
    _resultQueue = new std::deque<DecodeContext*>();
    _quit = false;
    _loadingThread = new std::thread(&DataReaderHelper::loadData, this);
  }
  if (!_deliveryScheduled) {
    kite::Director::getInstance()->getScheduler()->schedule(
        kite::scheduleSelector(&DataReaderHelper::addDataAsyncCallBack), this, 0.0f, false);
    _deliveryScheduled = true;
  }
  ++_pendingCount;
  ++_totalCount;
  // The target is retained until deliver reports to it, or until the destructor drops the
  // undelivered request.
  if (target != nullptr) target->retain();

  auto* request = new LoadRequest();
  request->filePath = filePath;
  request->basePath = basePathOf(filePath);
  request->target = target;
  request->selector = selector;
  request->autoLoadSpriteFile = ArmatureDataManager::getInstance()->isAutoLoadSpriteFile();
  request->imagePath = imagePath;
  request->plistPath = plistPath;
  const std::string extension = extensionOf(filePath);
  request->fileKind =
      extension == ".json" || extension == ".ExportJson" ? kDataFileJson : kDataFileXml;
  // Read on this thread. An empty result is still queued, so the request is counted and reported
  // even though nothing is decoded.
  request->fileContent = readArmatureFile(filePath);

  {
    std::lock_guard lock(_requestQueueMutex);
    _requestQueue->push_back(request);
  }
  _sleepCondition.notify_one();
}

void DataReaderHelper::loadData() {
  for (;;) {
    LoadRequest* request = nullptr;
    {
      std::unique_lock lock(_requestQueueMutex);
      _sleepCondition.wait(lock, [this] { return !_requestQueue->empty() || _quit; });
      if (_requestQueue->empty()) break;  // quit, with every request decoded
      request = _requestQueue->front();
      _requestQueue->pop_front();
    }
    auto* context = new DecodeContext();
    context->request = request;
    context->filePath = request->filePath;
    context->basePath = request->basePath;
    // Empty content skips decoding, but the context is still queued so that deliver brings the
    // pending count down.
    if (!request->fileContent.empty()) {
      if (request->fileKind == kDataFileXml) {
        decodeXml(request->fileContent, context);
      } else if (request->fileKind == kDataFileJson) {
        decodeJson(request->fileContent, context);
      }
    }
    std::lock_guard lock(_resultQueueMutex);
    _resultQueue->push_back(context);
  }
}

void DataReaderHelper::addDataAsyncCallBack(float /*delta*/) {
  ArmatureDataManager* manager = ArmatureDataManager::getInstance();
  // A true result means displaced records remain, and that keeps this step scheduled.
  const bool displacedLeft = manager->releaseDisplacedRecords();
  DecodeContext* context = nullptr;
  {
    std::lock_guard lock(_resultQueueMutex);
    if (_resultQueue != nullptr && !_resultQueue->empty()) {
      context = _resultQueue->front();
      _resultQueue->pop_front();
    }
  }
  if (context != nullptr) deliver(context);
  // Nothing more comes once every request is delivered; the step stays until what the
  // loading thread displaced is gone too.
  if (_pendingCount == 0 && !displacedLeft) {
    kite::Director::getInstance()->getScheduler()->unschedule(
        kite::scheduleSelector(&DataReaderHelper::addDataAsyncCallBack), this);
    _deliveryScheduled = false;
  }
}

void DataReaderHelper::deliver(DecodeContext* context) {
  ArmatureDataManager* manager = ArmatureDataManager::getInstance();
  LoadRequest* request = context->request;
  // Explicit sheet paths are registered only when both the image and the plist were given.
  if (!request->imagePath.empty() && !request->plistPath.empty()) {
    std::lock_guard lock(_spriteFrameMutex);
    manager->addSpriteFrameFromFile(request->plistPath, request->imagePath);
  }
  for (const std::string& sheet : context->spriteSheets) {
    std::lock_guard lock(_spriteFrameMutex);
    // Sheet names are relative to the config file's folder: sheet "hero" for
    // "anim/hero.ExportJson" loads "anim/hero.plist" and "anim/hero.png".
    manager->addSpriteFrameFromFile(context->basePath + sheet + ".plist",
                                    context->basePath + sheet + ".png");
  }

  --_pendingCount;
  if (request->target != nullptr) {
    // Progress after this file: with 3 requested, the first delivery reports (3-2)/3 ≈ 0.33 and
    // the last reports 1.0.
    if (request->selector != nullptr) {
      (request->target->*(request->selector))(static_cast<float>(_totalCount - _pendingCount) /
                                              static_cast<float>(_totalCount));
    }
    request->target->release();
  }
  delete request;
  delete context;
  // Once everything is delivered the total resets, so the next batch counts from zero.
  if (_pendingCount == 0) _totalCount = 0;
}

}  // namespace studio
