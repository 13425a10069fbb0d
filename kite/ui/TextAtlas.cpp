/*
 * Shows a byte string drawn from cells of one character-map image, through a character-map label
 * kept as a protected child. setProperty stores all five values and loads them into the renderer,
 * while setStringValue changes only the text. Both call adaptToRenderer, which hands the
 * renderer's content size to adaptSizeToRenderer and marks the renderer dirty. The next
 * adaptRenderers call then stretches or resets the renderer's scale and centres it. Clones replay
 * setProperty from the five kept values.
 */
#include "kite/ui/TextAtlas.h"

#include "kite/2d/labels/LabelAtlas.h"

namespace kite::ui {

namespace {
constexpr int kTextAtlasRendererZ = -1;
constexpr int kTextAtlasRendererTag = -1;
}  // namespace

TextAtlas* TextAtlas::create() {
  auto* widget = new TextAtlas();
  return autoreleasedOrNull(widget, widget->init());
}

TextAtlas* TextAtlas::create(const std::string& stringValue, const std::string& charMapFile,
                             int itemWidth, int itemHeight, const std::string& startCharMap) {
  // setProperty is applied only when create produced a widget, so a failed create returns null
  // untouched.
  TextAtlas* widget = create();
  if (widget) widget->setProperty(stringValue, charMapFile, itemWidth, itemHeight, startCharMap);
  return widget;
}

Ref* TextAtlas::createInstance() { return create(); }

TextAtlas::TextAtlas() = default;

std::string TextAtlas::getDescription() const { return "TextAtlas"; }

void TextAtlas::initRenderer() {
  _labelAtlasRenderer = LabelAtlas::create();
  // A centred anchor makes the position set in adaptRenderers, the middle of the content size,
  // centre the text.
  _labelAtlasRenderer->setAnchorPoint(Point(0.5f, 0.5f));
  addProtectedChild(_labelAtlasRenderer, kTextAtlasRendererZ, kTextAtlasRendererTag);
}

void TextAtlas::adaptToRenderer() {
  adaptSizeToRenderer(_labelAtlasRenderer->getContentSize());
  _labelAtlasRendererAdaptDirty = true;
}

void TextAtlas::setProperty(const std::string& stringValue, const std::string& charMapFile,
                            int itemWidth, int itemHeight, const std::string& startCharMap) {
  _stringValue = stringValue;
  _charMapFileName = charMapFile;
  _itemWidth = itemWidth;
  _itemHeight = itemHeight;
  _startCharMap = startCharMap;
  // The first cell's character; an empty text gives its terminating zero.
  const int firstCell = static_cast<unsigned char>(startCharMap.c_str()[0]);
  // The start character is passed as its unsigned byte value, 0 to 255.
  _labelAtlasRenderer->initWithString(stringValue, charMapFile, itemWidth, itemHeight, firstCell);
  adaptToRenderer();
}

void TextAtlas::setStringValue(const std::string& value) {
  // The copy is kept so that clones get the latest text; the map itself is left unchanged.
  _stringValue = value;
  _labelAtlasRenderer->setString(value);
  adaptToRenderer();
}

// Reads the renderer, not the kept copy.
const std::string& TextAtlas::getStringValue() const { return _labelAtlasRenderer->getString(); }

Node* TextAtlas::getVirtualRenderer() { return _labelAtlasRenderer; }

const Size& TextAtlas::getVirtualRendererSize() const {
  return _labelAtlasRenderer->getContentSize();
}

void TextAtlas::onSizeChanged() {
  Widget::onSizeChanged();
  _labelAtlasRendererAdaptDirty = true;
}

void TextAtlas::updateTextureColor() { applyColorToRenderer(_labelAtlasRenderer); }
void TextAtlas::updateTextureOpacity() { applyOpacityToRenderer(_labelAtlasRenderer); }
void TextAtlas::updateTextureRGBA() { applyColorAndOpacityToRenderer(_labelAtlasRenderer); }

Widget* TextAtlas::createCloneInstance() { return TextAtlas::create(); }

void TextAtlas::copySpecialProperties(Widget* model) {
  auto* atlas = dynamic_cast<TextAtlas*>(model);
  if (!atlas) return;
  // Replays the model's last setProperty values, so the clone loads the same map.
  setProperty(atlas->_stringValue, atlas->_charMapFileName, atlas->_itemWidth, atlas->_itemHeight,
              atlas->_startCharMap);
}

void TextAtlas::adaptRenderers() {
  if (!_labelAtlasRendererAdaptDirty) return;
  // The flag is cleared before the size check, so an empty renderer stays unfitted until the next
  // change.
  _labelAtlasRendererAdaptDirty = false;
  if (_ignoreSize) {
    _labelAtlasRenderer->setScale(1.0f);
  } else {
    const Size textureSize = _labelAtlasRenderer->getContentSize();
    if (textureSize.width <= 0.0f || textureSize.height <= 0.0f) {
      _labelAtlasRenderer->setScale(1.0f);
      return;
    }
    // For example, a 120x30 widget over a 60x30 atlas gives scale 2 on x and 1 on y.
    _labelAtlasRenderer->setScaleX(_size.width / textureSize.width);
    _labelAtlasRenderer->setScaleY(_size.height / textureSize.height);
  }
  _labelAtlasRenderer->setPosition(Point(_contentSize.width * 0.5f, _contentSize.height * 0.5f));
}

}  // namespace kite::ui
