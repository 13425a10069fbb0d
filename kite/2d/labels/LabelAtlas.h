#pragma once

#include <string>

#include "kite/2d/AtlasNode.h"
#include "kite/2d/labels/LabelProtocol.h"

namespace kite {

class Texture2D;

// A byte string drawn from a fixed-cell character map: one image of equally sized cells in
// rows, and each byte of the text picks cell (byte - start character) modulo 256, counted
// along the rows from the top left. One row of cells, no kerning, no line breaks. The
// statistics display of the director uses it.
//
// The texture atlas grows with the text up to TextureAtlas::MAX_CAPACITY quads (it never
// shrinks); a longer text draws its first MAX_CAPACITY bytes and is logged once. `create`
// functions return autoreleased labels, or null when initialisation fails. Main thread only.
class LabelAtlas : public AtlasNode, public LabelProtocol {
 public:
  // Empty; usable after one of the initWithString forms.
  static LabelAtlas* create();
  static LabelAtlas* create(const std::string& text, const std::string& charMapFile, int itemWidth,
                            int itemHeight, int startCharMap);
  // From a character-map property list ("textureFilename" beside the list, "itemWidth",
  // "itemHeight" in pixels, "firstChar").
  static LabelAtlas* create(const std::string& text, const std::string& fntFile);

  LabelAtlas() = default;

  // The image from the director's texture cache. False when there is no texture or an item
  // size is 0 or below.
  bool initWithString(const std::string& text, const std::string& charMapFile, int itemWidth,
                      int itemHeight, int startCharMap);
  bool initWithString(const std::string& text, Texture2D* texture, int itemWidth, int itemHeight,
                      int startCharMap);
  // False when the list cannot be read, lacks the sizes or names an image that cannot load.
  bool initWithString(const std::string& text, const std::string& fntFile);

  void setString(const std::string& text) override;
  const std::string& getString() const override { return _string; }

  // Fills one quad per byte of the text (up to the atlas's capacity).
  void updateAtlasValues() override;

  std::string getDescription() const override;

 protected:
  void updateColor() override;

  std::string _string;
  unsigned char _mapStartChar = 0;
  bool _overflowLogged = false;
};

}  // namespace kite
