// Armature config files: arbitrary text decoded as XML (first byte even) or JSON (odd) into
// the armature data manager, then every registered record walked. No decoder may fail,
// assert or read past a list.
#include <string>

#include "kite/editor-data/ArmatureDataManager.h"
#include "kite/editor-data/DataReaderHelper.h"
#include "support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz::AllocationBudget budget(size, 256 * 1024);
  const std::string content(reinterpret_cast<const char*>(data) + 1, size - 1);
  studio::DecodeContext context;
  context.filePath = "fuzz/armature";
  context.basePath = "fuzz/";
  if (data[0] % 2 == 0) {
    studio::DataReaderHelper::decodeXml(content, &context);
  } else {
    studio::DataReaderHelper::decodeJson(content, &context);
  }
  studio::ArmatureDataManager* manager = studio::ArmatureDataManager::getInstance();
  for (const auto& [name, animation] : manager->getAnimationDatas()) {
    for (const auto& [movementName, movement] : animation->movementDatas) {
      for (const auto& [boneName, track] : movement->movementBoneDatas) {
        FUZZ_CHECK(track->frameDatas.size() > 0);
        for (studio::FrameData* frame : track->frameDatas) {
          FUZZ_CHECK(frame->easingParamCount == 0 || frame->easingParams != nullptr);
        }
      }
    }
  }
  studio::ArmatureDataManager::destroyInstance();
  return 0;
}
