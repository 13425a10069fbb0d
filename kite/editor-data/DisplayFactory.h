#pragma once

#include <string>

#include "kite/editor-data/ArmatureDatas.h"

namespace kite {
class Node;
}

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

 private:
  // Moves the shown display's collider bodies to the display's place in the armature's parent.
  static void updateColliders(Bone* bone, kite::Node* display);
};

}  // namespace studio
