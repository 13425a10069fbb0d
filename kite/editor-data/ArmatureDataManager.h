#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "kite/base/Map.h"
#include "kite/base/Ref.h"
#include "kite/base/Scheduler.h"
#include "kite/editor-data/ArmatureDatas.h"

namespace studio {

// The process-wide registry of armature data: armatures, animations and sub-textures by
// name, and for each armature config file the names and sprite sheets it brought in, so that
// they can be removed together. One mutex guards the tables and the file records: the
// loading thread registers decoded data while the main thread looks data up.
class ArmatureDataManager : public kite::Ref {
 public:
  struct FileRecord {
    std::vector<std::string> plistFiles;
    std::vector<std::string> armatures;
    std::vector<std::string> animations;
    std::vector<std::string> textures;
  };

  static ArmatureDataManager* getInstance();
  static void destroyInstance();

  ~ArmatureDataManager() override;

  // Releases every registered record (file records stay).
  virtual bool init();
  // Removes what the config file brought in and lets it be read again.
  virtual void removeArmatureFileInfo(const std::string& configFilePath);

  void addArmatureData(const std::string& name, ArmatureData* data,
                       const std::string& configFilePath = "");
  ArmatureData* getArmatureData(const std::string& name);
  void removeArmatureData(const std::string& name);
  void addAnimationData(const std::string& name, AnimationData* data,
                        const std::string& configFilePath = "");
  AnimationData* getAnimationData(const std::string& name);
  void removeAnimationData(const std::string& name);
  void addTextureData(const std::string& name, TextureData* data,
                      const std::string& configFilePath = "");
  TextureData* getTextureData(const std::string& name);
  void removeTextureData(const std::string& name);

  // The tables themselves: main thread, while no asynchronous load is in flight.
  const kite::Map<std::string, ArmatureData*>& getArmatureDatas() const { return _armatureDatas; }
  const kite::Map<std::string, AnimationData*>& getAnimationDatas() const {
    return _animationDatas;
  }
  const kite::Map<std::string, TextureData*>& getTextureDatas() const { return _textureDatas; }

  bool isAutoLoadSpriteFile() const { return _autoLoadSpriteFile; }

  void addRelativeData(const std::string& configFilePath);
  void addSpriteFrameFromFile(const std::string& plistPath, const std::string& imagePath,
                              const std::string& configFilePath = "");

  // Loads the file and the sprite sheets it lists before returning.
  void addArmatureFileInfo(const std::string& configFilePath);
  // Loads the file, then registers the given sprite sheet.
  void addArmatureFileInfo(const std::string& imagePath, const std::string& plistPath,
                           const std::string& configFilePath);
  // Decodes the file on the loading thread; `selector` of `target` gets the progress on later
  // frames.
  void addArmatureFileInfoAsync(const std::string& configFilePath, kite::Ref* target,
                                kite::ScheduleSelector selector);
  void addArmatureFileInfoAsync(const std::string& imagePath, const std::string& plistPath,
                                const std::string& configFilePath, kite::Ref* target,
                                kite::ScheduleSelector selector);

  void removeAllArmatureFileInfo();

  // Records replaced by the loading thread wait to be released on the main thread, a share per
  // call: an animation that nothing else holds gives up one movement per call, so that a large
  // one does not stall a frame. `all` releases everything at once. Says whether any are left.
  bool releaseDisplacedRecords(bool all = false);
  // Gives up a reference to a record: at once on the main thread; from the loading thread the
  // record joins the displaced ones, so that no reference count is touched and no record is
  // destroyed off the main thread.
  void releaseRecord(kite::Ref* record);
  // Runs `use` with the armature registered under the name (null when there is none) while
  // no record can be added, replaced or removed, so that the loading thread can read it
  // without holding a reference.
  void withArmatureData(const std::string& name, const std::function<void(ArmatureData*)>& use);

 private:
  ArmatureDataManager();

  template <class T>
  void addRecord(kite::Map<std::string, T*>& table, std::vector<std::string> FileRecord::*names,
                 const std::string& name, T* data, const std::string& configFilePath);
  void removeRecordsOf(const std::string& configFilePath, const FileRecord& record);

  std::recursive_mutex _mutex;
  std::thread::id _mainThread;
  kite::Map<std::string, ArmatureData*> _armatureDatas;
  kite::Map<std::string, AnimationData*> _animationDatas;
  kite::Map<std::string, TextureData*> _textureDatas;
  bool _autoLoadSpriteFile = false;
  std::unordered_map<std::string, FileRecord> _fileRecords;
  std::vector<kite::Ref*> _displacedRecords;
  // Displaced animations being taken apart; main thread only.
  std::vector<kite::Ref*> _dismantling;
};

}  // namespace studio
