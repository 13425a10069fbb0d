/*
 * Shows a string in a bitmap font through a label kept as a protected child. setText always stores
 * the string, but passes it to the label only after setFntFile has run once. setFntFile then
 * replays the stored string. Each shown change resizes the widget from the label's content size
 * and marks the label dirty. The next adaptRenderers call stretches or resets the label's scale.
 */
#include "kite/ui/TextBMFont.h"

#include "kite/2d/labels/Label.h"

namespace kite::ui {

namespace {
constexpr int kTextBMFontRendererZ = -1;
constexpr int kTextBMFontRendererTag = -1;
}  // namespace

TextBMFont* TextBMFont::create() {
  auto* widget = new TextBMFont();
  return autoreleasedOrNull(widget, widget->init());
}

TextBMFont* TextBMFont::create(const std::string& text, const std::string& fontFile) {
  TextBMFont* widget = create();
  if (!widget) return nullptr;
  // The font is set before the text, so the text is shown straight away rather than only stored.
  widget->setFntFile(fontFile);
  widget->setText(text);
  return widget;
}

Ref* TextBMFont::createInstance() { return create(); }

TextBMFont::TextBMFont() = default;

std::string TextBMFont::getDescription() const { return "TextBMFont"; }

void TextBMFont::initRenderer() {
  _labelBMFontRenderer = Label::create();
  addProtectedChild(_labelBMFontRenderer, kTextBMFontRendererZ, kTextBMFontRendererTag);
}

void TextBMFont::setFntFile(const std::string& fileName) {
  // An empty name returns before any state changes, so the previous font and init flag remain.
  if (fileName.empty()) return;
  _fntFileName = fileName;
  _labelBMFontRenderer->setBMFontFilePath(fileName, Point(0, 0));
  // Colour and opacity are applied to the label again after the font is loaded.
  applyColorAndOpacityToRenderer(_labelBMFontRenderer);
  _fntFileHasInit = true;
  // Replays the stored text so that text set before any font now appears.
  setText(_stringValue);
}

void TextBMFont::setText(const std::string& text) {
  _stringValue = text;
  // Before any font file has been given, the text is only stored and the widget size is not
  // touched.
  if (!_fntFileHasInit) return;
  _labelBMFontRenderer->setString(text);
  adaptSizeToRenderer(_labelBMFontRenderer->getContentSize());
  _labelBMFontRendererAdaptDirty = true;
}

Node* TextBMFont::getVirtualRenderer() { return _labelBMFontRenderer; }

const Size& TextBMFont::getVirtualRendererSize() const {
  return _labelBMFontRenderer->getContentSize();
}

void TextBMFont::onSizeChanged() {
  Widget::onSizeChanged();
  _labelBMFontRendererAdaptDirty = true;
}

void TextBMFont::updateTextureColor() { applyColorToRenderer(_labelBMFontRenderer); }
void TextBMFont::updateTextureOpacity() { applyOpacityToRenderer(_labelBMFontRenderer); }
void TextBMFont::updateTextureRGBA() { applyColorAndOpacityToRenderer(_labelBMFontRenderer); }

Widget* TextBMFont::createCloneInstance() { return TextBMFont::create(); }

void TextBMFont::copySpecialProperties(Widget* model) {
  auto* font = dynamic_cast<TextBMFont*>(model);
  if (!font) return;
  // The font is applied before the text. A model with no font name keeps this widget's font, and
  // the text is then only stored.
  setFntFile(font->_fntFileName);
  setText(font->_stringValue);
}

void TextBMFont::adaptRenderers() {
  if (!_labelBMFontRendererAdaptDirty) return;
  // The flag is cleared first, so an empty label stays unfitted until the next change.
  _labelBMFontRendererAdaptDirty = false;
  if (_ignoreSize) {
    _labelBMFontRenderer->setScale(1.0f);
  } else {
    const Size textureSize = _labelBMFontRenderer->getContentSize();
    if (textureSize.width <= 0.0f || textureSize.height <= 0.0f) {
      _labelBMFontRenderer->setScale(1.0f);
      return;
    }
    // For example, a 100x50 widget over a 50x25 label gives scale 2 on both axes.
    _labelBMFontRenderer->setScaleX(_size.width / textureSize.width);
    _labelBMFontRenderer->setScaleY(_size.height / textureSize.height);
  }
  _labelBMFontRenderer->setPosition(Point(_contentSize.width * 0.5f, _contentSize.height * 0.5f));
}

}  // namespace kite::ui
