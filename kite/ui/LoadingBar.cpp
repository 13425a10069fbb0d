/*
 * Draws a progress bar from one renderer child, either a plain sprite or, with scale nine on, a
 * nine-slice sprite swapped in by `setScale9Enabled`. `loadTexture` records the image's own size
 * and anchors and flips the renderer for the direction. `setPercent` and `applyPercent` crop or
 * shorten the renderer to the percent. A size change or new texture only sets a dirty flag, and
 * `adaptRenderers` later fits the renderer to the widget size and positions it. Cloning copies the
 * scale-nine state before the texture, so the texture loads into the right kind of renderer.
 */
#include "kite/ui/LoadingBar.h"

#include "kite/2d/Sprite.h"
#include "kite/ui/Helper.h"
#include "kite/ui/Scale9Sprite.h"

namespace kite::ui {

namespace {
// Z −1 draws the renderer below protected children at z 0 or above; the same z and tag are reused
// when a swapped renderer is re-added.
constexpr int kLoadingBarRendererZ = -1;
constexpr int kLoadingBarRendererTag = -1;
}  // namespace

LoadingBar* LoadingBar::create() {
  auto* bar = new LoadingBar();
  return autoreleasedOrNull(bar, bar->init());
}

LoadingBar* LoadingBar::create(const std::string& textureName, int percentage) {
  LoadingBar* bar = create();
  if (!bar) return nullptr;
  bar->loadTexture(textureName, TEXTURE_LOCAL_FILE);
  bar->setPercent(percentage);
  return bar;
}

Ref* LoadingBar::createInstance() { return create(); }

LoadingBar::LoadingBar() = default;

std::string LoadingBar::getDescription() const { return "LoadingBar"; }

void LoadingBar::initRenderer() {
  _barRenderer = Sprite::create();
  addProtectedChild(_barRenderer, kLoadingBarRendererZ, kLoadingBarRendererTag);
  // Anchored at its left end and vertical centre, matching the default left direction.
  _barRenderer->setAnchorPoint(Point(0.0f, 0.5f));
}

void LoadingBar::loadTexture(const std::string& name, int texType) {
  if (name.empty()) return;
  _renderBarTexType = texType;
  _textureFile = name;
  // Cap insets are applied only when the image loaded and the renderer is nine-slice.
  if (loadRendererImage(_barRenderer, _scale9Enabled, name, texType) && _scale9Enabled) {
    static_cast<extension::Scale9Sprite*>(_barRenderer)->setCapInsets(_capInsets);
  }
  applyColorAndOpacityToRenderer(_barRenderer);
  // The renderer's content size right after loading becomes the reference for cropping and
  // scaling.
  _barRendererTextureSize = _barRenderer->getContentSize();
  if (_barType == LOADINGBAR_DIR_RIGHT) {
    _barRenderer->setAnchorPoint(Point(1.0f, 0.5f));
    if (!_scale9Enabled) static_cast<Sprite*>(_barRenderer)->setFlippedX(true);
  } else if (_barType == LOADINGBAR_DIR_LEFT) {
    _barRenderer->setAnchorPoint(Point(0.0f, 0.5f));
    if (!_scale9Enabled) static_cast<Sprite*>(_barRenderer)->setFlippedX(false);
  }
  // The flag makes the next `adaptRenderers` refit the renderer to the widget size.
  adaptSizeToRenderer(_barRendererTextureSize);
  _barRendererAdaptDirty = true;
}

void LoadingBar::setPercent(int percent) {
  // A value outside 0..100 keeps the previous percent; `_totalLength` starts at 0, so percents are
  // accepted before the first fit.
  if (percent < 0 || percent > 100 || _totalLength < 0.0f) return;
  _percent = percent;
  applyPercent();
}

void LoadingBar::applyPercent() {
  // Example: 40 percent of a 200-wide texture crops to 80; with a total length of 300 a nine-slice
  // bar gets preferred width 120.
  const float ratio = static_cast<float>(_percent) / 100.0f;
  if (_scale9Enabled) {
    static_cast<extension::Scale9Sprite*>(_barRenderer)
        ->setPreferredSize(Size(_totalLength * ratio, _size.height));
  } else {
    auto* sprite = static_cast<Sprite*>(_barRenderer);
    // Only the width changes; the rectangle's origin and rotation are kept.
    Rect rect = sprite->getTextureRect();
    rect.size.width = _barRendererTextureSize.width * ratio;
    sprite->setTextureRect(rect, sprite->isTextureRectRotated(), rect.size);
  }
}

void LoadingBar::setDirection(int direction) {
  if (direction == _barType) return;
  _barType = direction;
  // Places the renderer half the total length right of the origin (direction 1) or left of it
  // (direction 0), at y 0; with total length 200 that is x 100 or −100. Other values are stored
  // but change neither anchor nor position.
  if (direction == LOADINGBAR_DIR_RIGHT) {
    _barRenderer->setAnchorPoint(Point(1.0f, 0.5f));
    _barRenderer->setPosition(Point(_totalLength * 0.5f, 0.0f));
    if (!_scale9Enabled) static_cast<Sprite*>(_barRenderer)->setFlippedX(true);
  } else if (direction == LOADINGBAR_DIR_LEFT) {
    _barRenderer->setAnchorPoint(Point(0.0f, 0.5f));
    _barRenderer->setPosition(Point(_totalLength * -0.5f, 0.0f));
    if (!_scale9Enabled) static_cast<Sprite*>(_barRenderer)->setFlippedX(false);
  }
}

void LoadingBar::setScale9Enabled(bool enabled) {
  if (enabled == _scale9Enabled) return;
  _scale9Enabled = enabled;
  // The new renderer must show the same image, so the stored file is reloaded into it; an empty
  // name, when nothing was loaded yet, is skipped by `loadTexture`.
  _barRenderer = replaceScale9Renderer(this, _barRenderer, enabled);
  const std::string file = _textureFile;
  loadTexture(file, _renderBarTexType);
  addProtectedChild(_barRenderer, kLoadingBarRendererZ, kLoadingBarRendererTag);
  followScale9IgnoreSize(this, enabled, _prevIgnoreSize);
  setCapInsets(_capInsets);
  // The percent is re-applied because the fresh renderer starts uncropped.
  if (_totalLength >= 0.0f) applyPercent();
}

void LoadingBar::setCapInsets(const Rect& capInsets) {
  _capInsets = capInsets;
  if (_scale9Enabled) static_cast<extension::Scale9Sprite*>(_barRenderer)->setCapInsets(capInsets);
}

void LoadingBar::ignoreContentAdaptWithSize(bool ignore) {
  // While scale nine is on, the call is refused and the remembered value is kept. Otherwise the
  // value is remembered and handed to `followScale9IgnoreSize` on the next scale-nine switch.
  if (_scale9Enabled && ignore) return;
  Widget::ignoreContentAdaptWithSize(ignore);
  _prevIgnoreSize = ignore;
}

void LoadingBar::updateTextureColor() { applyColorToRenderer(_barRenderer); }
void LoadingBar::updateTextureOpacity() { applyOpacityToRenderer(_barRenderer); }
void LoadingBar::updateTextureRGBA() { applyColorAndOpacityToRenderer(_barRenderer); }

void LoadingBar::onSizeChanged() {
  Widget::onSizeChanged();
  _barRendererAdaptDirty = true;
}

void LoadingBar::adaptRenderers() {
  // The fit runs once per dirty mark, however often this is called.
  if (!_barRendererAdaptDirty) return;
  barRendererScaleChangedWithSize();
  _barRendererAdaptDirty = false;
}

void LoadingBar::barRendererScaleChangedWithSize() {
  // When the widget ignores its size, a plain sprite's length is the image width at scale 1; a
  // nine-slice bar keeps its length and only gets repositioned.
  if (_ignoreSize) {
    if (!_scale9Enabled) {
      _totalLength = _barRendererTextureSize.width;
      _barRenderer->setScale(1.0f);
    }
  } else {
    _totalLength = _size.width;
    if (_scale9Enabled) {
      const float ratio = static_cast<float>(_percent) / 100.0f;
      static_cast<extension::Scale9Sprite*>(_barRenderer)
          ->setPreferredSize(Size(_totalLength * ratio, _size.height));
    } else {
      const Size textureSize = _barRendererTextureSize;
      // An image that did not load leaves scale 1 and returns before positioning, although the
      // length has already taken the widget width.
      if (textureSize.width <= 0.0f || textureSize.height <= 0.0f) {
        _barRenderer->setScale(1.0f);
        return;
      }
      // Example: a 300×20 widget with a 150×10 texture gives scale 2 on both axes.
      _barRenderer->setScaleX(_size.width / textureSize.width);
      _barRenderer->setScaleY(_size.height / textureSize.height);
    }
  }
  // Direction 1 puts the right-anchored end at the full length; direction 0 puts the left end at
  // 0, both at the vertical centre.
  if (_barType == LOADINGBAR_DIR_RIGHT) {
    _barRenderer->setPosition(Point(_totalLength, _contentSize.height * 0.5f));
  } else if (_barType == LOADINGBAR_DIR_LEFT) {
    _barRenderer->setPosition(Point(0.0f, _contentSize.height * 0.5f));
  }
}

Widget* LoadingBar::createCloneInstance() { return LoadingBar::create(); }

void LoadingBar::copySpecialProperties(Widget* model) {
  auto* bar = dynamic_cast<LoadingBar*>(model);
  if (!bar) return;
  _prevIgnoreSize = bar->_prevIgnoreSize;
  // Scale nine is set first so the texture below loads into the renderer kind the model used.
  setScale9Enabled(bar->_scale9Enabled);
  loadTexture(bar->_textureFile, bar->_renderBarTexType);
  setCapInsets(bar->_capInsets);
  setPercent(bar->_percent);
  setDirection(bar->_barType);
}

}  // namespace kite::ui
