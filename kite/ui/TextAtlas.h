#pragma once

#include <string>

#include "kite/ui/Widget.h"

namespace kite {
class LabelAtlas;
}

namespace kite::ui {

// A widget showing a byte string drawn from a character map (one image of equal cells)
// through a character-map label kept as its protected renderer. It shows nothing until
// `setProperty` has given the renderer its map; `setStringValue` changes only the text
// shown with that map. The five values of the last `setProperty` are kept for clones. With
// ignore size off the renderer is stretched to the widget size before the next drawing.
// `create` returns an autoreleased widget, or null. Main thread only.
class TextAtlas : public Widget {
 public:
  static TextAtlas* create();
  static TextAtlas* create(const std::string& stringValue, const std::string& charMapFile,
                           int itemWidth, int itemHeight, const std::string& startCharMap);
  // The editor class registry's constructor, registered as "TextAtlas".
  static Ref* createInstance();

  TextAtlas();

  std::string getDescription() const override;  // "TextAtlas"

  // Loads the map and shows the string; the first byte of `startCharMap` is the character
  // of the map's first cell (code 0 when it is empty). The values are kept even when the
  // map does not load.
  void setProperty(const std::string& stringValue, const std::string& charMapFile, int itemWidth,
                   int itemHeight, const std::string& startCharMap);
  void setStringValue(const std::string& value);
  // The renderer's current string.
  const std::string& getStringValue() const;

  Node* getVirtualRenderer() override;
  const Size& getVirtualRendererSize() const override;
  // Public: scripts may fit the renderer at once.
  void adaptRenderers() override;

 protected:
  void onSizeChanged() override;
  void initRenderer() override;
  void updateTextureColor() override;
  void updateTextureOpacity() override;
  void updateTextureRGBA() override;
  Widget* createCloneInstance() override;
  void copySpecialProperties(Widget* model) override;

  void adaptToRenderer();

  LabelAtlas* _labelAtlasRenderer = nullptr;
  std::string _stringValue;
  std::string _charMapFileName;
  int _itemWidth = 0;
  int _itemHeight = 0;
  std::string _startCharMap;
  bool _labelAtlasRendererAdaptDirty = true;
};

}  // namespace kite::ui
