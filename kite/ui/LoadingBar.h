#pragma once

#include <string>

#include "kite/ui/Widget.h"

namespace kite::ui {

// Where a loading bar grows from; stored as a plain int.
enum LoadingBarDirection { LOADINGBAR_DIR_LEFT = 0, LOADINGBAR_DIR_RIGHT = 1 };

// A progress bar: one image shown from one end up to the percent (0..100), growing from
// the left (direction 0) or from the right (direction 1, the image flipped and anchored at
// the right end). A plain sprite's texture rectangle is cropped; a nine-slice sprite's
// preferred width is shortened. No callback, no touch. A percent outside 0..100 is ignored.
// The bar is fitted to the widget size before the next draw; an image that did not load
// keeps scale 1. Main thread only.
class LoadingBar : public Widget {
 public:
  static LoadingBar* create();
  static LoadingBar* create(const std::string& textureName, int percentage = 100);
  // The editor class registry's constructor, registered as "LoadingBar".
  static Ref* createInstance();

  LoadingBar();

  std::string getDescription() const override;  // "LoadingBar"

  // An empty name is ignored; type 0 an image file, 1 a sprite-frame name.
  void loadTexture(const std::string& name, int texType = TEXTURE_LOCAL_FILE);
  void setPercent(int percent);
  int getPercent() const { return _percent; }
  void setDirection(int direction);
  int getDirection() const { return _barType; }
  void setScale9Enabled(bool enabled);
  bool isScale9Enabled() const { return _scale9Enabled; }
  void setCapInsets(const Rect& capInsets);
  const Rect& getCapInsets() const { return _capInsets; }
  // Refused (true) while scale nine is on.
  void ignoreContentAdaptWithSize(bool ignore) override;

  Node* getVirtualRenderer() override { return _barRenderer; }
  // The image's own size, taken when it was loaded.
  const Size& getVirtualRendererSize() const override { return _barRendererTextureSize; }
  float getTotalLength() const { return _totalLength; }

 protected:
  void onSizeChanged() override;
  void initRenderer() override;
  void updateTextureColor() override;
  void updateTextureOpacity() override;
  void updateTextureRGBA() override;
  Widget* createCloneInstance() override;
  void copySpecialProperties(Widget* model) override;
  void adaptRenderers() override;

  void barRendererScaleChangedWithSize();
  // Crops or shortens the bar to the stored percent.
  void applyPercent();

  int _barType = LOADINGBAR_DIR_LEFT;
  int _percent = 100;
  float _totalLength = 0;
  Node* _barRenderer = nullptr;
  int _renderBarTexType = TEXTURE_LOCAL_FILE;
  Size _barRendererTextureSize;
  bool _scale9Enabled = false;
  bool _prevIgnoreSize = true;
  Rect _capInsets;
  std::string _textureFile;
  bool _barRendererAdaptDirty = true;
};

}  // namespace kite::ui
