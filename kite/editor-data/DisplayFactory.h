#pragma once

#include <string>

#include "kite/editor-data/ArmatureDatas.h"

namespace studio {

class Bone;
class DecorativeDisplay;
class Skin;

// Creates display nodes from descriptions (a sprite frame missing from the cache or a particle
// file that cannot be read leaves the display empty) and keeps them following their bone
// each frame. Main thread only.
class DisplayFactory {
 public:
  static void addDisplay(Bone* bone, DecorativeDisplay* decoDisplay, DisplayData* displayData);
  static void createDisplay(Bone* bone, DecorativeDisplay* decoDisplay);
  static void updateDisplay(Bone* bone, float dt, bool dirty);

  static void createSpriteDisplay(Bone* bone, DecorativeDisplay* decoDisplay);
  static void initSpriteDisplay(Bone* bone, DecorativeDisplay* decoDisplay,
                                const std::string& displayName, Skin* skin);
  static void createArmatureDisplay(Bone* bone, DecorativeDisplay* decoDisplay);
  static void createParticleDisplay(Bone* bone, DecorativeDisplay* decoDisplay);
};

}  // namespace studio
