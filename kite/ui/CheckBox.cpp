/*
 * Builds a check box from five sprite renderers, all created together and added as protected
 * children; the selected flag alone decides whether the cross sprite shows. Each texture load
 * records its name and type so a clone can reload it, and only the box image sets the widget size.
 * A load or a size change marks renderers dirty, and adaptRenderers later scales each dirty one to
 * the widget size. A touch that ends while focused flips the flag and calls the registered target
 * and selector, with the box retained across those calls.
 */
#include "kite/ui/CheckBox.h"

#include "kite/2d/Sprite.h"
#include "kite/base/ScriptSupport.h"
#include "kite/base/Touch.h"
#include "kite/ui/Helper.h"

namespace kite::ui {

namespace {
// All five renderers share this z order and tag.
constexpr int kCheckBoxRendererZ = -1;
constexpr int kCheckBoxRendererTag = -1;
}  // namespace

CheckBox* CheckBox::create() {
  auto* box = new CheckBox();
  return autoreleasedOrNull(box, box->init());
}

CheckBox* CheckBox::create(const std::string& backGround, const std::string& backGroundSelected,
                           const std::string& cross, const std::string& backGroundDisabled,
                           const std::string& frontCrossDisabled, int texType) {
  auto* box = new CheckBox();
  return autoreleasedOrNull(box, box->init(backGround, backGroundSelected, cross,
                                           backGroundDisabled, frontCrossDisabled, texType));
}

Ref* CheckBox::createInstance() { return create(); }

CheckBox::CheckBox() = default;

CheckBox::~CheckBox() {
  // The listener target is handed to the script engine manager so it can drop that target's
  // handlers before the pointers are cleared.
  ScriptEngineManager::removeObjectAllHandlers(_checkBoxEventListener);
  _checkBoxEventListener = nullptr;
  _checkBoxEventSelector = nullptr;
}

std::string CheckBox::getDescription() const { return "CheckBox"; }

bool CheckBox::init() {
  if (!Widget::init()) return false;
  // The field starts as true, so this call is not skipped by the equality check in
  // setSelectedState; it sets the flag to false and hides the cross.
  setSelectedState(false);
  setTouchEnabled(true);
  return true;
}

bool CheckBox::init(const std::string& backGround, const std::string& backGroundSelected,
                    const std::string& cross, const std::string& backGroundDisabled,
                    const std::string& frontCrossDisabled, int texType) {
  if (!init()) return false;
  loadTextures(backGround, backGroundSelected, cross, backGroundDisabled, frontCrossDisabled,
               texType);
  return true;
}

void CheckBox::initRenderer() {
  // Taken by reference, so each slot of the array receives its new sprite.
  for (Sprite*& renderer : _renderers) {
    renderer = Sprite::create();
    addProtectedChild(renderer, kCheckBoxRendererZ, kCheckBoxRendererTag);
  }
}

// --- Textures ---

void CheckBox::loadTextures(const std::string& backGround, const std::string& backGroundSelected,
                            const std::string& cross, const std::string& backGroundDisabled,
                            const std::string& frontCrossDisabled, int texType) {
  loadTextureBackGround(backGround, texType);
  // The five loads are independent; an empty name in any position skips only that renderer.
  loadTextureBackGroundSelected(backGroundSelected, texType);
  loadTextureFrontCross(cross, texType);
  loadTextureBackGroundDisabled(backGroundDisabled, texType);
  loadTextureFrontCrossDisabled(frontCrossDisabled, texType);
}

void CheckBox::loadTextureBackGround(const std::string& name, int texType) {
  loadRendererTexture(kBackGroundBox, name, texType);
}
void CheckBox::loadTextureBackGroundSelected(const std::string& name, int texType) {
  loadRendererTexture(kBackGroundSelected, name, texType);
}
void CheckBox::loadTextureFrontCross(const std::string& name, int texType) {
  loadRendererTexture(kFrontCross, name, texType);
}
void CheckBox::loadTextureBackGroundDisabled(const std::string& name, int texType) {
  loadRendererTexture(kBackGroundDisabled, name, texType);
}
void CheckBox::loadTextureFrontCrossDisabled(const std::string& name, int texType) {
  loadRendererTexture(kFrontCrossDisabled, name, texType);
}

void CheckBox::loadRendererTexture(int index, const std::string& name, int texType) {
  // Nothing is stored on an empty name, so the recorded name and type still describe the image the
  // renderer shows.
  if (name.empty()) return;
  // Name and type are kept for copySpecialProperties, which reloads from them.
  _textureNames[index] = name;
  _textureTypes[index] = texType;
  Sprite* renderer = _renderers[index];
  loadRendererImage(renderer, false, name, texType);
  // Flipping is applied to the box only, but it runs after every load because a new texture may
  // reset the box sprite's flip.
  updateFlippedX();
  updateFlippedY();
  // Loading can replace the sprite's look, so the widget's colour and opacity are pushed again to
  // this renderer.
  applyColorAndOpacityToRenderer(renderer);
  // Only the box image sets the widget's content size; the other four are scaled to match it in
  // fitRenderer.
  if (index == kBackGroundBox) adaptSizeToRenderer(renderer->getContentSize());
  _rendererAdaptDirty[index] = true;
}

// --- State ---

void CheckBox::setSelectedState(bool selected) {
  // No event is fired here; only onTouchEnded reports a change.
  if (selected == _isSelected) return;
  _isSelected = selected;
  _renderers[kFrontCross]->setVisible(selected);
}

void CheckBox::addEventListenerCheckBox(Ref* target, CheckBoxEventSelector selector) {
  _checkBoxEventListener = target;
  _checkBoxEventSelector = selector;
}

void CheckBox::fireCheckBoxEvent(CheckBoxEventType code) {
  // Both the target and the selector must be set; the selector is a member-function pointer
  // invoked on the target.
  if (_checkBoxEventListener && _checkBoxEventSelector) {
    (_checkBoxEventListener->*_checkBoxEventSelector)(this, code);
  }
}

void CheckBox::onTouchEnded(Touch* touch, Event*) {
  // A callback may take the box out of the tree.
  retain();
  _touchEndPos = touch->getLocation();
  // Without focus, such as after a parent took the touch over, the state stays as it was.
  if (_focused) {
    releaseUpEvent();
    if (!_isSelected) {
      _isSelected = true;
      _renderers[kFrontCross]->setVisible(true);
      fireCheckBoxEvent(CHECKBOX_EVENT_SELECTED);
    } else {
      _isSelected = false;
      _renderers[kFrontCross]->setVisible(false);
      fireCheckBoxEvent(CHECKBOX_EVENT_UNSELECTED);
    }
  }
  // Focus is cleared on every ending, whether or not the state changed.
  setFocused(false);
  // The parent is told of the ending with the stored touch position even when no toggle happened.
  if (Widget* parent = getParentWidget()) parent->checkChildInfo(TOUCH_ENDED, this, _touchEndPos);
  release();
}

// --- Look ---

void CheckBox::onPressStateChangedToNormal() {
  // The cross is left as it is here; its visibility comes from the selected flag.
  _renderers[kBackGroundBox]->setVisible(true);
  _renderers[kBackGroundSelected]->setVisible(false);
  _renderers[kBackGroundDisabled]->setVisible(false);
  _renderers[kFrontCrossDisabled]->setVisible(false);
}

void CheckBox::onPressStateChangedToPressed() {
  _renderers[kBackGroundBox]->setVisible(false);
  _renderers[kBackGroundSelected]->setVisible(true);
  _renderers[kBackGroundDisabled]->setVisible(false);
  _renderers[kFrontCrossDisabled]->setVisible(false);
}

void CheckBox::onPressStateChangedToDisabled() {
  _renderers[kBackGroundBox]->setVisible(false);
  _renderers[kBackGroundSelected]->setVisible(false);
  _renderers[kBackGroundDisabled]->setVisible(true);
  _renderers[kFrontCross]->setVisible(false);
  // A disabled box shows the disabled cross only while selected; the normal cross is hidden either
  // way.
  if (_isSelected) _renderers[kFrontCrossDisabled]->setVisible(true);
}

// Colour and opacity updates reach only the box; the other renderers get them when their image is
// loaded.
void CheckBox::updateTextureColor() { applyColorToRenderer(_renderers[kBackGroundBox]); }
void CheckBox::updateTextureOpacity() { applyOpacityToRenderer(_renderers[kBackGroundBox]); }
void CheckBox::updateTextureRGBA() { applyColorAndOpacityToRenderer(_renderers[kBackGroundBox]); }

void CheckBox::updateFlippedX() {
  Sprite* box = _renderers[kBackGroundBox];
  // Compared first so the sprite is only touched when the flip actually differs.
  if (box->isFlippedX() != _flippedX) box->setFlippedX(_flippedX);
}

void CheckBox::updateFlippedY() {
  Sprite* box = _renderers[kBackGroundBox];
  if (box->isFlippedY() != _flippedY) box->setFlippedY(_flippedY);
}

Node* CheckBox::getVirtualRenderer() { return _renderers[kBackGroundBox]; }

const Size& CheckBox::getVirtualRendererSize() const {
  return _renderers[kBackGroundBox]->getContentSize();
}

// --- Size ---

void CheckBox::onSizeChanged() {
  Widget::onSizeChanged();
  // Every renderer is refitted on the next adaptRenderers, since all are sized to the widget.
  for (bool& dirty : _rendererAdaptDirty) dirty = true;
}

void CheckBox::adaptRenderers() {
  for (int i = 0; i < kRendererCount; ++i) {
    // Clean renderers are skipped; each dirty one is refitted once and then marked clean.
    if (!_rendererAdaptDirty[i]) continue;
    fitRenderer(i);
    _rendererAdaptDirty[i] = false;
  }
}

void CheckBox::fitRenderer(int index) {
  Sprite* renderer = _renderers[index];
  if (_ignoreSize) {
    // Ignoring size keeps the texture at its natural size.
    renderer->setScale(1.0f);
  } else {
    const Size& textureSize = renderer->getContentSize();
    // A renderer with no image has zero size; it stays at scale 1 and is not repositioned, which
    // also avoids dividing by zero.
    if (textureSize.width <= 0.0f || textureSize.height <= 0.0f) {
      renderer->setScale(1.0f);
      return;
    }
    // For a 40 by 20 texture and an 80 by 30 widget, the scales are 2 and 1.5.
    renderer->setScaleX(_size.width / textureSize.width);
    renderer->setScaleY(_size.height / textureSize.height);
  }
  // Centred in the widget's content size.
  renderer->setPosition(Point(_contentSize.width * 0.5f, _contentSize.height * 0.5f));
}

// --- Cloning ---

Widget* CheckBox::createCloneInstance() { return CheckBox::create(); }

void CheckBox::copySpecialProperties(Widget* model) {
  // A model that is not a check box copies nothing.
  auto* box = dynamic_cast<CheckBox*>(model);
  if (!box) return;
  for (int i = 0; i < kRendererCount; ++i) {
    // Empty recorded names are skipped by loadRendererTexture, so the clone keeps its own image
    // for those slots.
    loadRendererTexture(i, box->_textureNames[i], box->_textureTypes[i]);
  }
  // The flag is copied directly so no selection event fires, and the cross visibility is brought
  // in line with it.
  if (box->_isSelected != _isSelected) {
    _isSelected = box->_isSelected;
    _renderers[kFrontCross]->setVisible(_isSelected);
  }
}

}  // namespace kite::ui
