#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace kite {

class CDSoundEngine;

// Maps sound file paths to the sound engine's sound ids so that each file is decoded once.
// Ids given back are reused last in, first out before new ones are issued. Does not keep
// the engine alive. Main thread only.
class CDBufferManager {
 public:
  explicit CDBufferManager(CDSoundEngine* soundEngine);

  // The file's sound id, loading it first when `create` is true and it is not loaded yet;
  // -1 when it is not loaded (a failed load gives its id back, so a later call tries again).
  int bufferForFile(const std::string& filePath, bool create);
  // Empties the file's buffer (stopping what plays it) and gives its id back.
  void releaseBufferForFile(const std::string& filePath);

 private:
  std::unordered_map<std::string, int> loadedBuffers;
  std::vector<int> freedBuffers;
  CDSoundEngine* soundEngine;
  int nextBufferId = 0;
};

}  // namespace kite
