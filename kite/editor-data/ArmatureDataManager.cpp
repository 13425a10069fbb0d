/*
 * Keeps process-wide tables of armature, animation and texture records by name, and for each
 * config file the names and sprite sheets it registered, so that removeArmatureFileInfo can undo
 * one file. Records may be added from a loading thread while the main thread reads them. Every
 * table and file-record access holds the recursive mutex. Off the thread that created the manager,
 * a replaced or released record is not released there: it goes to a displaced list, which
 * releaseDisplacedRecords drains on the main thread, taking large animations apart one movement
 * per call.
 */
#include "kite/editor-data/ArmatureDataManager.h"

#include "kite/2d/SpriteFrameCache.h"
#include "kite/editor-data/DataReaderHelper.h"

namespace studio {

namespace {
ArmatureDataManager* sharedArmatureDataManager = nullptr;
}

// Built on the first call, and the thread making that call becomes the manager's main thread (see
// the constructor). If init fails, the instance is deleted and null is returned, and the next call
// tries again.
ArmatureDataManager* ArmatureDataManager::getInstance() {
  if (sharedArmatureDataManager == nullptr) {
    sharedArmatureDataManager = new ArmatureDataManager();
    if (!sharedArmatureDataManager->init()) {
      delete sharedArmatureDataManager;
      sharedArmatureDataManager = nullptr;
    }
  }
  return sharedArmatureDataManager;
}

// Purges the sprite-frame and reader helpers even when no manager exists, then gives up the
// singleton's reference. The next getInstance builds a fresh manager.
void ArmatureDataManager::destroyInstance() {
  SpriteFrameCacheHelper::purge();
  DataReaderHelper::purge();
  if (sharedArmatureDataManager != nullptr) {
    sharedArmatureDataManager->release();
    sharedArmatureDataManager = nullptr;
  }
}

// Captures the creating thread's id, which addRecord and releaseRecord compare against to decide
// whether a reference count may be touched on the current thread.
ArmatureDataManager::ArmatureDataManager() : _mainThread(std::this_thread::get_id()) {}

// The tables are cleared first, then everything still displaced or being dismantled is released at
// once, including animations that would otherwise be trimmed one movement per call.
ArmatureDataManager::~ArmatureDataManager() {
  _animationDatas.clear();
  _armatureDatas.clear();
  _textureDatas.clear();
  _fileRecords.clear();
  releaseDisplacedRecords(true);
}

// File records are kept, so removeArmatureFileInfo can still drop the sprite sheets and reader
// state of files loaded earlier.
bool ArmatureDataManager::init() {
  std::lock_guard lock(_mutex);
  _armatureDatas.clear();
  _animationDatas.clear();
  _textureDatas.clear();
  return true;
}

template <class T>
void ArmatureDataManager::addRecord(kite::Map<std::string, T*>& table,
                                    std::vector<std::string> FileRecord::*names,
                                    const std::string& name, T* data,
                                    const std::string& configFilePath) {
  // The name is added to the file's record on every call, so a name registered twice for one file
  // appears twice. An unknown configFilePath, including the empty default, gets a new record.
  std::lock_guard lock(_mutex);
  (_fileRecords[configFilePath].*names).push_back(name);
  auto entry = table.find(name);
  // Only an existing entry reached off the main thread takes this path. A new name, or any call on
  // the main thread, falls through to insert.
  if (entry != table.end() && std::this_thread::get_id() != _mainThread) {
    // Reference counts belong to the main thread: the table's reference to a record replaced
    // here moves to the displaced list untouched and is dropped on the main thread.
    if (entry->second != data) {
      // The new record takes its own reference here, while the old one keeps the table's
      // reference, which the displaced list now holds. Re-adding the same pointer changes nothing
      // but the file record.
      data->retain();
      _displacedRecords.push_back(entry->second);
      entry->second = data;
    }
    return;
  }
  table.insert(name, data);
}

// Draining happens in two stages. Under the lock, the displaced list shared with the loading
// thread is moved into _dismantling, which only the main thread touches. The records are then
// released outside the lock.
bool ArmatureDataManager::releaseDisplacedRecords(bool all) {
  {
    // The loading thread may hold the lock for a while: the main thread does not wait for it
    // between frames and takes the new ones next time.
    std::unique_lock lock(_mutex, std::defer_lock);
    if (all) {
      lock.lock();
    } else if (!lock.try_lock()) {
      // The lock is busy, so nothing is taken on this call, and true tells the caller to come
      // back.
      return true;
    }
    _dismantling.insert(_dismantling.end(), _displacedRecords.begin(), _displacedRecords.end());
    _displacedRecords.clear();
  }
  std::vector<kite::Ref*> left;
  for (kite::Ref* record : _dismantling) {
    auto* animation = dynamic_cast<AnimationData*>(record);
    // An animation held only by this list (count 1) with more than one movement loses its last
    // movement and stays for the next call. For example, 3 movements take three calls: trimmed to
    // 2, then to 1, then released. Any other record, or every record when all is set, is released
    // now.
    if (!all && animation != nullptr && animation->getReferenceCount() == 1 &&
        animation->movementNames.size() > 1) {
      animation->movementDatas.erase(animation->movementNames.back());
      animation->movementNames.pop_back();
      left.push_back(animation);
    } else {
      record->release();
    }
  }
  _dismantling.swap(left);
  // True while trimmed animations remain. Records displaced after the lock was dropped are only
  // seen on the next call.
  return !_dismantling.empty();
}

void ArmatureDataManager::releaseRecord(kite::Ref* record) {
  if (record == nullptr) return;
  // On the main thread the reference goes at once. Otherwise the record is queued and released by
  // a later releaseDisplacedRecords.
  if (std::this_thread::get_id() == _mainThread) {
    record->release();
    return;
  }
  std::lock_guard lock(_mutex);
  _displacedRecords.push_back(record);
}

void ArmatureDataManager::withArmatureData(const std::string& name,
                                           const std::function<void(ArmatureData*)>& use) {
  // The lock is held for the whole call of use, so no table change lands meanwhile. Because the
  // mutex is recursive, use may call back into the manager on the same thread.
  std::lock_guard lock(_mutex);
  use(_armatureDatas.at(name));
}

void ArmatureDataManager::addArmatureData(const std::string& name, ArmatureData* data,
                                          const std::string& configFilePath) {
  if (data != nullptr)
    addRecord(_armatureDatas, &FileRecord::armatures, name, data, configFilePath);
}

ArmatureData* ArmatureDataManager::getArmatureData(const std::string& name) {
  std::lock_guard lock(_mutex);
  return _armatureDatas.at(name);
}

void ArmatureDataManager::removeArmatureData(const std::string& name) {
  std::lock_guard lock(_mutex);
  _armatureDatas.erase(name);
}

void ArmatureDataManager::addAnimationData(const std::string& name, AnimationData* data,
                                           const std::string& configFilePath) {
  if (data != nullptr) {
    addRecord(_animationDatas, &FileRecord::animations, name, data, configFilePath);
  }
}

AnimationData* ArmatureDataManager::getAnimationData(const std::string& name) {
  std::lock_guard lock(_mutex);
  return _animationDatas.at(name);
}

void ArmatureDataManager::removeAnimationData(const std::string& name) {
  std::lock_guard lock(_mutex);
  _animationDatas.erase(name);
}

void ArmatureDataManager::addTextureData(const std::string& name, TextureData* data,
                                         const std::string& configFilePath) {
  if (data != nullptr) addRecord(_textureDatas, &FileRecord::textures, name, data, configFilePath);
}

TextureData* ArmatureDataManager::getTextureData(const std::string& name) {
  std::lock_guard lock(_mutex);
  return _textureDatas.at(name);
}

void ArmatureDataManager::removeTextureData(const std::string& name) {
  std::lock_guard lock(_mutex);
  _textureDatas.erase(name);
}

void ArmatureDataManager::addRelativeData(const std::string& configFilePath) {
  std::lock_guard lock(_mutex);
  // Creates an empty record only when the path has none, so the names an existing file already
  // registered are kept.
  _fileRecords.try_emplace(configFilePath);
}

void ArmatureDataManager::addSpriteFrameFromFile(const std::string& plistPath,
                                                 const std::string& imagePath,
                                                 const std::string& configFilePath) {
  {
    // The sheet is recorded under the lock, but the cache load runs after the lock is released, so
    // the mutex is not held across the sprite-sheet load.
    std::lock_guard lock(_mutex);
    _fileRecords[configFilePath].plistFiles.push_back(plistPath);
  }
  SpriteFrameCacheHelper::getInstance()->addSpriteFrameFromFile(plistPath, imagePath);
}

void ArmatureDataManager::addArmatureFileInfo(const std::string& configFilePath) {
  addRelativeData(configFilePath);
  // The flag is shared across calls. It holds the choice of the latest addArmatureFileInfo call
  // and is set before the read starts.
  _autoLoadSpriteFile = true;
  DataReaderHelper::getInstance()->addDataFromFile(configFilePath);
}

void ArmatureDataManager::addArmatureFileInfo(const std::string& imagePath,
                                              const std::string& plistPath,
                                              const std::string& configFilePath) {
  addRelativeData(configFilePath);
  _autoLoadSpriteFile = false;
  DataReaderHelper::getInstance()->addDataFromFile(configFilePath);
  addSpriteFrameFromFile(plistPath, imagePath);
}

void ArmatureDataManager::addArmatureFileInfoAsync(const std::string& configFilePath,
                                                   kite::Ref* target,
                                                   kite::ScheduleSelector selector) {
  addRelativeData(configFilePath);
  _autoLoadSpriteFile = true;
  DataReaderHelper::getInstance()->addDataFromFileAsync("", "", configFilePath, target, selector);
}

void ArmatureDataManager::addArmatureFileInfoAsync(const std::string& imagePath,
                                                   const std::string& plistPath,
                                                   const std::string& configFilePath,
                                                   kite::Ref* target,
                                                   kite::ScheduleSelector selector) {
  addRelativeData(configFilePath);
  _autoLoadSpriteFile = false;
  DataReaderHelper::getInstance()->addDataFromFileAsync(imagePath, plistPath, configFilePath,
                                                        target, selector);
  // The given sheet is registered right away on this thread while the config file is decoded on
  // the loading thread.
  addSpriteFrameFromFile(plistPath, imagePath);
}

void ArmatureDataManager::removeRecordsOf(const std::string& configFilePath,
                                          const FileRecord& record) {
  // Each removal takes the lock on its own. The record passed in is already detached from
  // _fileRecords.
  for (const std::string& name : record.armatures) removeArmatureData(name);
  for (const std::string& name : record.animations) removeAnimationData(name);
  for (const std::string& name : record.textures) removeTextureData(name);
  for (const std::string& plist : record.plistFiles) {
    kite::SpriteFrameCache::getInstance()->removeSpriteFramesFromFile(plist);
  }
  DataReaderHelper::removeConfigFile(configFilePath);
}

void ArmatureDataManager::removeArmatureFileInfo(const std::string& configFilePath) {
  FileRecord record;
  {
    std::lock_guard lock(_mutex);
    // An unknown path leaves record empty, so only the reader's entry for the path is cleared.
    auto found = _fileRecords.find(configFilePath);
    if (found != _fileRecords.end()) {
      record = std::move(found->second);
      _fileRecords.erase(found);
    }
  }
  // Removal runs outside the lock, on the detached record.
  removeRecordsOf(configFilePath, record);
}

void ArmatureDataManager::removeAllArmatureFileInfo() {
  std::unordered_map<std::string, FileRecord> records;
  {
    std::lock_guard lock(_mutex);
    // Swapping out the whole map empties _fileRecords under the lock. Files registered while the
    // loop below runs are left alone.
    records.swap(_fileRecords);
  }
  for (const auto& [path, record] : records) removeRecordsOf(path, record);
}

}  // namespace studio
