/*
 * A horizontal slider widget built from a bar, a progress bar and a ball, all held as protected
 * children. The percent, clamped to 0–100, places the ball at that fraction of `_barLength` and
 * shows the same fraction of the progress image. Texture loaders store each file name and type, so
 * `setScale9Enabled` can rebuild the bar renderers and cloning can repeat the loads. A size change
 * only marks the renderers dirty; `adaptRenderers` later rescales them, and each rescale
 * re-applies the percent. A touch that starts on the ball, and every move after it, sets the
 * percent from the touch's x and fires the event.
 */
#include "kite/ui/Slider.h"

#include "kite/2d/Sprite.h"
#include "kite/base/ScriptSupport.h"
#include "kite/base/Touch.h"
#include "kite/ui/Helper.h"
#include "kite/ui/Scale9Sprite.h"

namespace kite::ui {

namespace {
// Both bars draw beneath the ball, which sits one level higher.
constexpr int kSliderBarZ = -2;
constexpr int kSliderBallZ = -1;
// All three protected children share this tag.
constexpr int kSliderRendererTag = -1;
}  // namespace

Slider* Slider::create() {
  auto* slider = new Slider();
  return autoreleasedOrNull(slider, slider->init());
}

Ref* Slider::createInstance() { return create(); }

Slider::Slider() = default;

Slider::~Slider() {
  ScriptEngineManager::removeObjectAllHandlers(_sliderEventListener);
  _sliderEventListener = nullptr;
  _sliderEventSelector = nullptr;
}

std::string Slider::getDescription() const { return "Slider"; }

// Touch is switched on here so that presses reach `hitTest` and the touch handlers.
bool Slider::init() {
  if (!Widget::init()) return false;
  setTouchEnabled(true);
  return true;
}

// The ball is a plain node holding three sprites, and the press-state handlers show exactly one of
// them; only the normal one starts visible. The progress bar is anchored at its left middle, so
// its width grows rightward from x 0.
void Slider::initRenderer() {
  _barRenderer = Sprite::create();
  _progressBarRenderer = Sprite::create();
  _progressBarRenderer->setAnchorPoint(Point(0.0f, 0.5f));
  addProtectedChild(_barRenderer, kSliderBarZ, kSliderRendererTag);
  addProtectedChild(_progressBarRenderer, kSliderBarZ, kSliderRendererTag);
  _slidBallNormalRenderer = Sprite::create();
  _slidBallPressedRenderer = Sprite::create();
  _slidBallPressedRenderer->setVisible(false);
  _slidBallDisabledRenderer = Sprite::create();
  _slidBallDisabledRenderer->setVisible(false);
  _slidBallRenderer = Node::create();
  _slidBallRenderer->addChild(_slidBallNormalRenderer);
  _slidBallRenderer->addChild(_slidBallPressedRenderer);
  _slidBallRenderer->addChild(_slidBallDisabledRenderer);
  addProtectedChild(_slidBallRenderer, kSliderBallZ, kSliderRendererTag);
}

// --- Textures ---

void Slider::loadIntoBarKind(Node* renderer, const std::string& name, int texType) {
  // The bars load with the current scale-nine setting, while the balls always load as plain
  // sprites.
  loadRendererImage(renderer, _scale9Enabled, name, texType);
}

void Slider::loadBarTexture(const std::string& name, int texType) {
  // An empty name is ignored, which leaves the current texture and the stored name untouched.
  if (name.empty()) return;
  _textureFile = name;
  _barTexType = texType;
  loadIntoBarKind(_barRenderer, name, texType);
  applyColorAndOpacityToRenderer(_barRenderer);
  // Both renderers are rescaled by the next `adaptRenderers`.
  _barRendererAdaptDirty = true;
  _progressBarRendererAdaptDirty = true;
  adaptSizeToRenderer(_barRenderer->getContentSize());
}

void Slider::loadProgressBarTexture(const std::string& name, int texType) {
  if (name.empty()) return;
  _progressBarTextureFile = name;
  _progressBarTexType = texType;
  loadIntoBarKind(_progressBarRenderer, name, texType);
  applyColorAndOpacityToRenderer(_progressBarRenderer);
  // The anchor is set again after loading so that the bar keeps growing from its left edge.
  _progressBarRenderer->setAnchorPoint(Point(0.0f, 0.5f));
  // The natural size is kept as the reference for scaling and for the width shown at each percent.
  _progressBarTextureSize = _progressBarRenderer->getContentSize();
  _progressBarRendererAdaptDirty = true;
}

void Slider::loadSlidBallTextures(const std::string& normal, const std::string& pressed,
                                  const std::string& disabled, int texType) {
  loadSlidBallTextureNormal(normal, texType);
  loadSlidBallTexturePressed(pressed, texType);
  loadSlidBallTextureDisabled(disabled, texType);
}

void Slider::loadBallTexture(Sprite* ball, const std::string& name, int texType) {
  loadRendererImage(ball, false, name, texType);
  applyColorAndOpacityToRenderer(ball);
}

void Slider::loadSlidBallTextureNormal(const std::string& name, int texType) {
  if (name.empty()) return;
  _slidBallNormalTextureFile = name;
  _ballNTexType = texType;
  loadBallTexture(_slidBallNormalRenderer, name, texType);
}

void Slider::loadSlidBallTexturePressed(const std::string& name, int texType) {
  if (name.empty()) return;
  _slidBallPressedTextureFile = name;
  _ballPTexType = texType;
  loadBallTexture(_slidBallPressedRenderer, name, texType);
}

void Slider::loadSlidBallTextureDisabled(const std::string& name, int texType) {
  if (name.empty()) return;
  _slidBallDisabledTextureFile = name;
  _ballDTexType = texType;
  loadBallTexture(_slidBallDisabledRenderer, name, texType);
}

// --- Scale nine ---

void Slider::setScale9Enabled(bool enabled) {
  // This returns early when nothing changes; otherwise both bar renderers are swapped for the
  // other kind and reloaded from their stored names.
  if (enabled == _scale9Enabled) return;
  _scale9Enabled = enabled;
  _barRenderer = replaceScale9Renderer(this, _barRenderer, enabled);
  _progressBarRenderer = replaceScale9Renderer(this, _progressBarRenderer, enabled);
  _progressBarRenderer->setAnchorPoint(Point(0.0f, 0.5f));
  // Copies: loading stores the names again.
  const std::string bar = _textureFile;
  const std::string progress = _progressBarTextureFile;
  loadBarTexture(bar, _barTexType);
  loadProgressBarTexture(progress, _progressBarTexType);
  // The replacement renderers are attached with the same z order and tag as in `initRenderer`.
  addProtectedChild(_barRenderer, kSliderBarZ, kSliderRendererTag);
  addProtectedChild(_progressBarRenderer, kSliderBarZ, kSliderRendererTag);
  followScale9IgnoreSize(this, enabled, _prevIgnoreSize);
  // The stored insets are re-applied, so insets set while scale nine was off take effect on the
  // new renderers.
  setCapInsetsBarRenderer(_capInsetsBarRenderer);
  setCapInsetProgressBarRebderer(_capInsetsProgressBarRenderer);
}

void Slider::setCapInsets(const Rect& capInsets) {
  setCapInsetsBarRenderer(capInsets);
  setCapInsetProgressBarRebderer(capInsets);
}

void Slider::setCapInsetsBarRenderer(const Rect& capInsets) {
  // The insets are always stored, but they reach the renderer only while scale nine is on.
  _capInsetsBarRenderer = capInsets;
  if (_scale9Enabled) static_cast<extension::Scale9Sprite*>(_barRenderer)->setCapInsets(capInsets);
}

void Slider::setCapInsetProgressBarRebderer(const Rect& capInsets) {
  _capInsetsProgressBarRenderer = capInsets;
  if (_scale9Enabled) {
    static_cast<extension::Scale9Sprite*>(_progressBarRenderer)->setCapInsets(capInsets);
  }
}

void Slider::ignoreContentAdaptWithSize(bool ignore) {
  // While scale nine is on, a request to ignore the content size is dropped. `_prevIgnoreSize`
  // records only accepted values.
  if (_scale9Enabled && ignore) return;
  Widget::ignoreContentAdaptWithSize(ignore);
  _prevIgnoreSize = ignore;
}

// --- Value ---

void Slider::setPercent(int percent) {
  if (percent > 100) percent = 100;
  if (percent < 0) percent = 0;
  _percent = percent;
  // For example, with percent 30 and a bar length of 200, the ball goes to x 60. With a 180-wide
  // progress image, 54 points of it are shown.
  const float ratio = static_cast<float>(percent) / 100.0f;
  const float distance = _barLength * ratio;
  _slidBallRenderer->setPosition(Point(distance, _contentSize.height * 0.5f));
  // The scale-nine bar is resized, while a plain sprite shows only the left part of its texture.
  // The sprite's x scale from `progressBarRendererScaleChangedWithSize` then stretches that part.
  if (_scale9Enabled) {
    static_cast<extension::Scale9Sprite*>(_progressBarRenderer)
        ->setPreferredSize(Size(distance, _progressBarTextureSize.height));
  } else {
    auto* sprite = static_cast<Sprite*>(_progressBarRenderer);
    Rect rect = sprite->getTextureRect();
    rect.size.width = _progressBarTextureSize.width * ratio;
    sprite->setTextureRect(rect, sprite->isTextureRectRotated(), rect.size);
  }
}

void Slider::addEventListenerSlider(Ref* target, SliderEventSelector selector) {
  // The pair is replaced, and the target is not retained.
  _sliderEventListener = target;
  _sliderEventSelector = selector;
}

void Slider::fireSliderEvent() {
  // Nothing fires unless both the target and the selector are set. The event carries no value, so
  // the receiver reads the percent from the sender.
  if (_sliderEventListener && _sliderEventSelector) {
    (_sliderEventListener->*_sliderEventSelector)(this, SLIDER_EVENT_PERCENT_CHANGED);
  }
}

// --- Touch ---

bool Slider::hitTest(const Point& worldPoint) {
  // Only the normal ball image's rectangle counts as a hit, so a press elsewhere on the bar does
  // not start a drag.
  const Point local = _slidBallNormalRenderer->convertToNodeSpace(worldPoint);
  const Size& size = _slidBallNormalRenderer->getContentSize();
  return Rect(0, 0, size.width, size.height).containsPoint(local);
}

int Slider::percentAtWorldPoint(const Point& worldPoint) {
  // No bar to measure against: the start of it.
  if (_barLength <= 0.0f) return 0;
  const float x = convertToNodeSpace(worldPoint).x;
  // The result truncates toward zero and is clamped later by `setPercent`. With a bar length of
  // 200, x 50 gives 25, x 250 gives 125 (clamped to 100) and x −10 gives −5 (clamped to 0).
  return static_cast<int>(x / _barLength * 100.0f);
}

bool Slider::onTouchBegan(Touch* touch, Event* event) {
  const bool claimed = Widget::onTouchBegan(touch, event);
  // The percent jumps to the press point only when `_hitted` is set.
  if (_hitted) {
    setPercent(percentAtWorldPoint(_touchStartPos));
    fireSliderEvent();
  }
  return claimed;
}

// The base handler is not called here. The event fires on every move, even when the percent stays
// the same.
void Slider::onTouchMoved(Touch* touch, Event*) {
  _touchMovePos = touch->getLocation();
  setPercent(percentAtWorldPoint(_touchMovePos));
  fireSliderEvent();
}

// --- Look ---

void Slider::onPressStateChangedToNormal() {
  _slidBallNormalRenderer->setVisible(true);
  _slidBallPressedRenderer->setVisible(false);
  _slidBallDisabledRenderer->setVisible(false);
}

void Slider::onPressStateChangedToPressed() {
  _slidBallNormalRenderer->setVisible(false);
  _slidBallPressedRenderer->setVisible(true);
  _slidBallDisabledRenderer->setVisible(false);
}

void Slider::onPressStateChangedToDisabled() {
  _slidBallNormalRenderer->setVisible(false);
  _slidBallPressedRenderer->setVisible(false);
  _slidBallDisabledRenderer->setVisible(true);
}

// Colour and opacity changes reach only the bar; the progress bar and the balls get them only when
// their textures load.
void Slider::updateTextureColor() { applyColorToRenderer(_barRenderer); }
void Slider::updateTextureOpacity() { applyOpacityToRenderer(_barRenderer); }
void Slider::updateTextureRGBA() { applyColorAndOpacityToRenderer(_barRenderer); }

const Size& Slider::getVirtualRendererSize() const { return _barRenderer->getContentSize(); }

// --- Size ---

void Slider::onSizeChanged() {
  // The renderers are resized lazily, through the dirty flags that `adaptRenderers` clears.
  Widget::onSizeChanged();
  _barRendererAdaptDirty = true;
  _progressBarRendererAdaptDirty = true;
}

void Slider::adaptRenderers() {
  if (_barRendererAdaptDirty) {
    barRendererScaleChangedWithSize();
    _barRendererAdaptDirty = false;
  }
  if (_progressBarRendererAdaptDirty) {
    progressBarRendererScaleChangedWithSize();
    _progressBarRendererAdaptDirty = false;
  }
}

void Slider::barRendererScaleChangedWithSize() {
  if (_ignoreSize) {
    _barRenderer->setScale(1.0f);
    // When the size is ignored, the bar keeps its natural scale but the travel length still
    // follows the widget width.
    _barLength = _size.width;
  } else {
    _barLength = _size.width;
    if (_scale9Enabled) {
      static_cast<extension::Scale9Sprite*>(_barRenderer)->setPreferredSize(_size);
    } else {
      const Size textureSize = _barRenderer->getContentSize();
      // An empty texture cannot be scaled. This path returns before repositioning the bar or
      // re-placing the ball.
      if (textureSize.width <= 0.0f || textureSize.height <= 0.0f) {
        _barRenderer->setScale(1.0f);
        return;
      }
      // For example, a 100×20 texture on a 300×30 slider gets a scale of 3 by 1.5.
      _barRenderer->setScaleX(_size.width / textureSize.width);
      _barRenderer->setScaleY(_size.height / textureSize.height);
    }
  }
  _barRenderer->setPosition(Point(_contentSize.width * 0.5f, _contentSize.height * 0.5f));
  // The ball and progress are re-placed for the new `_barLength`.
  setPercent(_percent);
}

void Slider::progressBarRendererScaleChangedWithSize() {
  if (_ignoreSize) {
    // With the size ignored, a plain progress sprite is still stretched to the widget size, while
    // a scale-nine one is left as it is.
    if (!_scale9Enabled) {
      const Size textureSize = _progressBarTextureSize;
      if (textureSize.width <= 0.0f || textureSize.height <= 0.0f) {
        // An empty progress image shows nothing at any scale.
        _progressBarRenderer->setScale(1.0f);
      } else {
        _progressBarRenderer->setScaleX(_size.width / textureSize.width);
        _progressBarRenderer->setScaleY(_size.height / textureSize.height);
      }
    }
  } else if (_scale9Enabled) {
    static_cast<extension::Scale9Sprite*>(_progressBarRenderer)->setPreferredSize(_size);
    // The reference size becomes the stretched size, so `setPercent` uses the stretched height.
    _progressBarTextureSize = _progressBarRenderer->getContentSize();
  } else {
    const Size textureSize = _progressBarTextureSize;
    if (textureSize.width <= 0.0f || textureSize.height <= 0.0f) {
      _progressBarRenderer->setScale(1.0f);
      return;
    }
    _progressBarRenderer->setScaleX(_size.width / textureSize.width);
    _progressBarRenderer->setScaleY(_size.height / textureSize.height);
  }
  // With the left-middle anchor, this puts the progress bar's left edge at the slider's left edge.
  _progressBarRenderer->setPosition(Point(0.0f, _contentSize.height * 0.5f));
  setPercent(_percent);
}

// --- Cloning ---

Widget* Slider::createCloneInstance() { return Slider::create(); }

void Slider::copySpecialProperties(Widget* model) {
  // A model that is not a `Slider` copies nothing.
  auto* slider = dynamic_cast<Slider*>(model);
  if (!slider) return;
  // This is copied before `setScale9Enabled`, which passes it on to `followScale9IgnoreSize`.
  _prevIgnoreSize = slider->_prevIgnoreSize;
  setScale9Enabled(slider->_scale9Enabled);
  // Loaders skip empty names, so textures the model never loaded leave this slider's textures as
  // they were.
  loadBarTexture(slider->_textureFile, slider->_barTexType);
  loadProgressBarTexture(slider->_progressBarTextureFile, slider->_progressBarTexType);
  loadSlidBallTextureNormal(slider->_slidBallNormalTextureFile, slider->_ballNTexType);
  loadSlidBallTexturePressed(slider->_slidBallPressedTextureFile, slider->_ballPTexType);
  loadSlidBallTextureDisabled(slider->_slidBallDisabledTextureFile, slider->_ballDTexType);
  // The percent is applied last, so the ball is placed using this slider's current bar length.
  setPercent(slider->_percent);
}

}  // namespace kite::ui
