#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "kite/base/Ref.h"
#include "kite/base/Scheduler.h"

namespace studio {

class DataReaderHelper;

// Registers sprite sheets with the sprite-frame cache on behalf of armature files.
class SpriteFrameCacheHelper {
 public:
  static SpriteFrameCacheHelper* getInstance();
  static void purge();
  void addSpriteFrameFromFile(const std::string& plistPath, const std::string& imagePath);

 private:
  SpriteFrameCacheHelper() = default;
};

enum DataFileKind { kDataFileXml = 0, kDataFileJson = 1 };

// One asynchronous request.
struct LoadRequest {
  std::string filePath;
  std::string fileContent;
  int fileKind = kDataFileXml;
  std::string basePath;
  kite::Ref* target = nullptr;
  kite::ScheduleSelector selector = nullptr;
  bool autoLoadSpriteFile = false;
  std::string imagePath;
  std::string plistPath;
};

// The state of decoding one file.
struct DecodeContext {
  LoadRequest* request = nullptr;
  std::deque<std::string> spriteSheets;
  float contentScale = 1.0f;
  std::string filePath;
  std::string basePath;
  float xmlVersion = 0.0f;
  float jsonVersion = 0.0f;
};

// Reads armature config files, XML (".xml") or JSON (".json", ".ExportJson"), and registers
// what they hold with the ArmatureDataManager: at once, or decoded on one loading thread and
// handed back to the main thread one file per frame with a progress report.
class DataReaderHelper : public kite::Ref {
 public:
  static DataReaderHelper* getInstance();
  // Empties the loaded-file list and destroys the reader (its thread ends first).
  static void purge();

  ~DataReaderHelper() override;

  // Reads and decodes the file unless it was requested before.
  void addDataFromFile(const std::string& filePath);
  void addDataFromFileAsync(const std::string& imagePath, const std::string& plistPath,
                            const std::string& filePath, kite::Ref* target,
                            kite::ScheduleSelector selector);
  // Lets the file be read again.
  static void removeConfigFile(const std::string& filePath);

  static void decodeXml(const std::string& content, DecodeContext* context);
  static void decodeJson(const std::string& content, DecodeContext* context);

  // The base path of a file path: up to and including its last "/".
  static std::string basePathOf(const std::string& filePath);

  // The main-thread delivery step: one decoded file per frame, and a share of the records
  // the loading thread displaced.
  void addDataAsyncCallBack(float delta);

 private:
  DataReaderHelper() = default;
  void loadData();
  // Registers a decoded file's sheets and reports progress to its target.
  void deliver(DecodeContext* context);

  std::thread* _loadingThread = nullptr;
  std::condition_variable _sleepCondition;
  std::deque<LoadRequest*>* _requestQueue = nullptr;
  std::mutex _requestQueueMutex;
  std::deque<DecodeContext*>* _resultQueue = nullptr;
  std::mutex _resultQueueMutex;
  std::mutex _spriteFrameMutex;
  uint64_t _pendingCount = 0;
  uint64_t _totalCount = 0;
  bool _quit = false;
  bool _deliveryScheduled = false;
};

}  // namespace studio
