#pragma once

#include <string>

#include "kite/ui/Widget.h"

namespace kite::ui {

// A widget showing one image, from an image file (type 0) or a sprite frame name (type 1),
// as a plain sprite scaled to the widget size or as a nine-slice sprite stretched to it.
// With nine-slice on the widget never ignores its size. An image that does not load leaves
// the renderer empty. Main thread only.
class ImageView : public Widget {
 public:
  static ImageView* create();
  static ImageView* create(const std::string& imageFile, int resourceType = TEXTURE_LOCAL_FILE);
  static Ref* createInstance();

  ImageView();

  std::string getDescription() const override;  // "ImageView"
  bool init() override;
  virtual bool init(const std::string& imageFile, int resourceType);

  // An empty name, or the name and type loaded last, does nothing.
  void loadTexture(const std::string& file, int resourceType = TEXTURE_LOCAL_FILE);
  // Plain renderer only.
  void setTextureRect(const Rect& rect);
  void setScale9Enabled(bool enabled);
  bool isScale9Enabled() const { return _scale9Enabled; }
  void setCapInsets(const Rect& capInsets);
  const Rect& getCapInsets() const { return _capInsets; }
  // Refuses to ignore the size while nine-slice is on.
  void ignoreContentAdaptWithSize(bool ignore) override;

  Node* getVirtualRenderer() override { return _imageRenderer; }
  const Size& getVirtualRendererSize() const override { return _imageTextureSize; }

 protected:
  void onSizeChanged() override;
  void initRenderer() override;
  void updateTextureColor() override;
  void updateTextureOpacity() override;
  void updateTextureRGBA() override;
  void updateFlippedX() override;
  void updateFlippedY() override;
  Widget* createCloneInstance() override;
  void copySpecialProperties(Widget* model) override;
  void adaptRenderers() override;

  void imageTextureScaleChangedWithSize();

  // Read by every drawing and size change first.
  bool _imageRendererAdaptDirty = true;
  bool _scale9Enabled = false;
  bool _prevIgnoreSize = true;
  Size _imageTextureSize;
  Node* _imageRenderer = nullptr;
  Rect _capInsets;
  std::string _textureFile;
  int _imageTexType = TEXTURE_LOCAL_FILE;
};

}  // namespace kite::ui
