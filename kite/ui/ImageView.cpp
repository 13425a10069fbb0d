/*
 * Shows one image through a single renderer that is a plain sprite or a nine-slice sprite,
 * depending on the nine-slice flag. loadTexture loads into whichever renderer exists, records the
 * texture size, adapts the widget size to it and marks the renderer dirty. setScale9Enabled swaps
 * the renderer kind and reloads the same file into the new one. adaptRenderers then scales or
 * stretches the renderer to the widget size before drawing.
 */
#include "kite/ui/ImageView.h"

#include "kite/2d/Sprite.h"
#include "kite/ui/Helper.h"
#include "kite/ui/Scale9Sprite.h"

namespace kite::ui {

namespace {
constexpr int kImageRendererZ = -1;
constexpr int kImageRendererTag = -1;
}  // namespace

ImageView* ImageView::create() {
  auto* widget = new ImageView();
  return autoreleasedOrNull(widget, widget->init());
}

ImageView* ImageView::create(const std::string& imageFile, int resourceType) {
  auto* widget = new ImageView();
  return autoreleasedOrNull(widget, widget->init(imageFile, resourceType));
}

Ref* ImageView::createInstance() { return create(); }

ImageView::ImageView() = default;

std::string ImageView::getDescription() const { return "ImageView"; }

bool ImageView::init() {
  if (!Widget::init()) return false;
  _imageTexType = TEXTURE_LOCAL_FILE;
  return true;
}

bool ImageView::init(const std::string& imageFile, int resourceType) {
  if (!Widget::init()) return false;
  loadTexture(imageFile, resourceType);
  return true;
}

void ImageView::initRenderer() {
  _imageRenderer = Sprite::create();
  addProtectedChild(_imageRenderer, kImageRendererZ, kImageRendererTag);
}

void ImageView::loadTexture(const std::string& file, int resourceType) {
  if (file.empty()) return;
  // Repeating the last name and type is a no-op; setScale9Enabled clears the stored name to get
  // past this check.
  if (file == _textureFile && resourceType == _imageTexType) return;
  // An image that is missing leaves the current one and the stored name untouched.
  if (!widgetImageAvailable(file, resourceType)) return;
  _textureFile = file;
  _imageTexType = resourceType;
  // The nine-slice sprite's insets are applied again after it is reinitialised from the new image.
  if (loadRendererImage(_imageRenderer, _scale9Enabled, file, resourceType) && _scale9Enabled) {
    static_cast<extension::Scale9Sprite*>(_imageRenderer)->setCapInsets(_capInsets);
  }
  // Recorded as the virtual renderer size and used to adapt the widget size.
  _imageTextureSize = _imageRenderer->getContentSize();
  updateFlippedX();
  updateFlippedY();
  applyColorAndOpacityToRenderer(_imageRenderer);
  adaptSizeToRenderer(_imageTextureSize);
  _imageRendererAdaptDirty = true;
}

void ImageView::setTextureRect(const Rect& rect) {
  // A nine-slice renderer is not a Sprite, so the cast below would be invalid for it.
  if (_scale9Enabled) return;
  static_cast<Sprite*>(_imageRenderer)->setTextureRect(rect);
}

void ImageView::setScale9Enabled(bool enabled) {
  if (_scale9Enabled == enabled) return;
  _scale9Enabled = enabled;
  _imageRenderer = replaceScale9Renderer(this, _imageRenderer, enabled);
  const std::string file = _textureFile;
  // For example, with "a.png" stored, clearing the name lets loadTexture("a.png") load into the
  // fresh renderer instead of returning early.
  _textureFile.clear();
  loadTexture(file, _imageTexType);
  // Added after loading so the new renderer already holds the image.
  addProtectedChild(_imageRenderer, kImageRendererZ, kImageRendererTag);
  followScale9IgnoreSize(this, enabled, _prevIgnoreSize);
  setCapInsets(_capInsets);
}

void ImageView::setCapInsets(const Rect& capInsets) {
  _capInsets = capInsets;
  if (_scale9Enabled)
    static_cast<extension::Scale9Sprite*>(_imageRenderer)->setCapInsets(capInsets);
}

void ImageView::ignoreContentAdaptWithSize(bool ignore) {
  // While nine-slice is on, a request to ignore the size is refused and not recorded.
  if (_scale9Enabled && ignore) return;
  Widget::ignoreContentAdaptWithSize(ignore);
  // Remembered so that leaving nine-slice can give this choice back.
  _prevIgnoreSize = ignore;
}

void ImageView::onSizeChanged() {
  Widget::onSizeChanged();
  _imageRendererAdaptDirty = true;
}

void ImageView::updateTextureColor() { applyColorToRenderer(_imageRenderer); }
void ImageView::updateTextureOpacity() { applyOpacityToRenderer(_imageRenderer); }
void ImageView::updateTextureRGBA() { applyColorAndOpacityToRenderer(_imageRenderer); }

void ImageView::updateFlippedX() {
  if (_scale9Enabled) {
    // Sizing a nine-slice sprite goes through its preferred size, so its scale is free and a sign
    // of plus or minus 1 flips it.
    _imageRenderer->setScaleX(_flippedX ? -1.0f : 1.0f);
  } else {
    static_cast<Sprite*>(_imageRenderer)->setFlippedX(_flippedX);
  }
}

void ImageView::updateFlippedY() {
  if (_scale9Enabled) {
    _imageRenderer->setScaleY(_flippedY ? -1.0f : 1.0f);
  } else {
    static_cast<Sprite*>(_imageRenderer)->setFlippedY(_flippedY);
  }
}

Widget* ImageView::createCloneInstance() { return ImageView::create(); }

void ImageView::copySpecialProperties(Widget* model) {
  auto* image = dynamic_cast<ImageView*>(model);
  if (!image) return;
  // Copied before setScale9Enabled, which reads or overwrites this value when it changes the mode.
  _prevIgnoreSize = image->_prevIgnoreSize;
  setScale9Enabled(image->_scale9Enabled);
  // Loads the model's image even when the mode did not change.
  loadTexture(image->_textureFile, image->_imageTexType);
  setCapInsets(image->_capInsets);
}

void ImageView::adaptRenderers() {
  if (!_imageRendererAdaptDirty) return;
  imageTextureScaleChangedWithSize();
  _imageRendererAdaptDirty = false;
}

void ImageView::imageTextureScaleChangedWithSize() {
  if (_ignoreSize) {
    // A nine-slice renderer keeps its scale here so the sign set by flipping survives.
    if (!_scale9Enabled) _imageRenderer->setScale(1.0f);
  } else if (_scale9Enabled) {
    // Stretched to the widget size through the preferred size rather than through scaling.
    static_cast<extension::Scale9Sprite*>(_imageRenderer)->setPreferredSize(_size);
  } else {
    const Size textureSize = _imageRenderer->getContentSize();
    // With no image loaded the size is zero; the renderer stays at scale 1 and is not
    // repositioned.
    if (textureSize.width <= 0.0f || textureSize.height <= 0.0f) {
      _imageRenderer->setScale(1.0f);
      return;
    }
    // For a 50 by 50 texture in a 100 by 25 widget, the scales are 2 and 0.5.
    _imageRenderer->setScaleX(_size.width / textureSize.width);
    _imageRenderer->setScaleY(_size.height / textureSize.height);
  }
  _imageRenderer->setPosition(Point(_contentSize.width * 0.5f, _contentSize.height * 0.5f));
}

}  // namespace kite::ui
