/*
 * Builds the renderers of a rich text from its element list. formatText turns each element into a
 * label, a sprite or the element's own node. It either queues all of them on one line or passes
 * them to the wrapping handlers, which track the width left on the current line and start new
 * lines. formatRenderers then positions the queued renderers, adds them to the container node and
 * sizes the widget. The free UTF-8 helpers let a text that is too long be cut between characters.
 */
#include "kite/ui/RichText.h"

#include <algorithm>

#include "kite/2d/Sprite.h"
#include "kite/2d/labels/Label.h"
#include "kite/base/Log.h"

namespace kite::ui {

namespace {

// A UTF-8 continuation byte has the bit pattern 10xxxxxx; each other byte starts a character.
bool isUtf8Continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// A text label as the layout makes them: a TrueType label when a file of the font's name
// exists, else a system-font label; null when it cannot be made.
Label* makeRichTextLabel(const std::string& text, const RichElementText& element) {
  Label* label = Label::create(text, element.getFontName(), element.getFontSize());
  if (!label) {
    log("RichText: no label for font '%s' at size %g; the text is left out",
        loggedText(element.getFontName()).c_str(), static_cast<double>(element.getFontSize()));
  }
  return label;
}

void colourRenderer(Node* renderer, const RichElement& element) {
  renderer->setColor(element.getColor());
  renderer->setOpacity(element.getOpacity());
}

}  // namespace

// "aé" is 3 bytes but 2 characters, since the second byte of é is a continuation byte.
int richTextCharacterCount(const std::string& text) {
  int count = 0;
  for (char byte : text) {
    if (!isUtf8Continuation(byte)) ++count;
  }
  return count;
}

size_t richTextCharacterOffset(const std::string& text, int characters) {
  int seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (isUtf8Continuation(text[i])) continue;
    // Returns the offset of the lead byte of the next character: in "aéb", two characters end at
    // offset 3, where b starts.
    if (seen == characters) return i;
    ++seen;
  }
  return text.size();
}

int richTextKeptCharacters(float overflow, float labelWidth, int characters) {
  // A zero, negative or NaN width and an empty text keep nothing, which also avoids dividing by
  // zero.
  if (!(labelWidth > 0.0f) || characters <= 0) return 0;
  const float overstep = overflow / labelWidth;
  // Worked through: 30 points over on a 120-wide label of 12 characters gives overstep 0.25, so 9
  // characters are kept.
  const float kept = (1.0f - overstep) * static_cast<float>(characters);
  // Also false for NaN; the cast below only ever sees values in [1, characters].
  if (!(kept >= 1.0f)) return 0;
  if (kept >= static_cast<float>(characters)) return characters;
  return static_cast<int>(kept);
}

// --- Elements ---

bool RichElement::init(int tag, const Color3B& color, uint8_t opacity) {
  _tag = tag;
  _color = color;
  _opacity = opacity;
  return true;
}

RichElementText* RichElementText::create(int tag, const Color3B& color, uint8_t opacity,
                                         const std::string& text, const std::string& fontName,
                                         float fontSize) {
  auto* element = new RichElementText();
  element->init(tag, color, opacity, text, fontName, fontSize);
  return autoreleased(element);
}

bool RichElementText::init(int tag, const Color3B& color, uint8_t opacity, const std::string& text,
                           const std::string& fontName, float fontSize) {
  RichElement::init(tag, color, opacity);
  _text = text;
  _fontName = fontName;
  _fontSize = fontSize;
  return true;
}

RichElementImage* RichElementImage::create(int tag, const Color3B& color, uint8_t opacity,
                                           const std::string& filePath) {
  auto* element = new RichElementImage();
  element->init(tag, color, opacity, filePath);
  return autoreleased(element);
}

bool RichElementImage::init(int tag, const Color3B& color, uint8_t opacity,
                            const std::string& filePath) {
  RichElement::init(tag, color, opacity);
  _filePath = filePath;
  return true;
}

RichElementCustomNode* RichElementCustomNode::create(int tag, const Color3B& color, uint8_t opacity,
                                                     Node* customNode) {
  auto* element = new RichElementCustomNode();
  element->init(tag, color, opacity, customNode);
  return autoreleased(element);
}

RichElementCustomNode::~RichElementCustomNode() {
  if (_customNode) _customNode->release();
}

bool RichElementCustomNode::init(int tag, const Color3B& color, uint8_t opacity, Node* customNode) {
  RichElement::init(tag, color, opacity);
  // Retain first: the new node may be the one held already.
  if (customNode) customNode->retain();
  if (_customNode) _customNode->release();
  _customNode = customNode;
  return true;
}

// --- The widget ---

RichText* RichText::create() {
  auto* widget = new RichText();
  // A failed init deletes the widget directly, since it was not yet autoreleased.
  if (!widget->init()) {
    delete widget;
    return nullptr;
  }
  return autoreleased(widget);
}

RichText::RichText() = default;

RichText::~RichText() { _elementRenders.clear(); }

std::string RichText::getDescription() const { return "RichText"; }

bool RichText::init() { return Widget::init(); }

void RichText::initRenderer() {
  _elementRenderersContainer = Node::create();
  _elementRenderersContainer->setAnchorPoint(Point(0.5f, 0.5f));
  // The container is a protected child with z order 0 and tag -1, anchored at its centre.
  addProtectedChild(_elementRenderersContainer, 0, -1);
}

void RichText::insertElement(RichElement* element, int index) {
  if (!element) {
    log("RichText: a null element is not inserted");
    return;
  }
  if (index < 0 || index > _richElements.size()) {
    log("RichText: no element inserted at index %d of a list of %zd elements", index,
        _richElements.size());
    return;
  }
  _richElements.insert(index, element);
  _formatTextDirty = true;
}

void RichText::pushBackElement(RichElement* element) {
  if (!element) {
    log("RichText: a null element is not added");
    return;
  }
  _richElements.pushBack(element);
  _formatTextDirty = true;
}

void RichText::removeElement(int index) {
  if (index < 0 || index >= _richElements.size()) {
    log("RichText: no element removed at index %d of a list of %zd elements", index,
        _richElements.size());
    return;
  }
  _richElements.erase(index);
  _formatTextDirty = true;
}

void RichText::removeElement(RichElement* element) {
  if (element) _richElements.eraseObject(element);
  _formatTextDirty = true;
}

void RichText::ignoreContentAdaptWithSize(bool ignore) {
  // An unchanged mode leaves the layout alone; a change marks it dirty before the base call
  // switches the sizing.
  if (ignore == _ignoreSize) return;
  _formatTextDirty = true;
  Widget::ignoreContentAdaptWithSize(ignore);
}

void RichText::setAnchorPoint(const Point& anchor) {
  Widget::setAnchorPoint(anchor);
  // Keeps the container's anchor equal to the widget's.
  if (_elementRenderersContainer) _elementRenderersContainer->setAnchorPoint(anchor);
}

const Size& RichText::getVirtualRendererSize() const {
  return _elementRenderersContainer ? _elementRenderersContainer->getContentSize() : _contentSize;
}

void RichText::onEnter() {
  Widget::onEnter();
  formatText();
}

void RichText::visit(Renderer* renderer, const kmMat4& parentTransform,
                     bool parentTransformUpdated) {
  // A disabled rich text is neither formatted nor drawn.
  if (!_enabled) return;
  formatText();
  Widget::visit(renderer, parentTransform, parentTransformUpdated);
}

void RichText::addNewLine() {
  // Each new line starts with the whole custom width free.
  _leftSpaceWidth = _customSize.width;
  _elementRenders.emplace_back();
}

bool RichText::currentLineEmpty() const {
  return _elementRenders.empty() || _elementRenders.back().empty();
}

void RichText::pushToContainer(Node* renderer) {
  if (_elementRenders.empty()) addNewLine();
  _elementRenders.back().pushBack(renderer);
}

void RichText::formatText() {
  // Until initRenderer has made the container there is nowhere to put renderers, so the text stays
  // dirty.
  if (!_formatTextDirty || !_elementRenderersContainer) return;
  _elementRenderersContainer->removeAllChildren();
  _elementRenders.clear();
  const bool oneLine = _ignoreSize;
  addNewLine();
  // Elements are held while they are laid out: nothing here releases them, but a node's
  // removal from an earlier parent may run script code.
  const Vector<RichElement*> elements(_richElements);
  for (RichElement* element : elements) {
    Node* renderer = nullptr;
    switch (element->getType()) {
      case RichElement::TYPE_TEXT: {
        const auto& text = static_cast<const RichElementText&>(*element);
        if (!oneLine) {
          handleTextRenderer(text);
          continue;
        }
        // In one-line mode a text becomes a single label that is never cut.
        renderer = makeRichTextLabel(text.getString(), text);
        break;
      }
      case RichElement::TYPE_IMAGE: {
        const auto& image = static_cast<const RichElementImage&>(*element);
        renderer = Sprite::create(image.getFilePath());
        if (!renderer) {
          log("RichText: no image '%s'; the element is left out",
              loggedText(image.getFilePath()).c_str());
          continue;
        }
        if (!oneLine) {
          handleCustomRenderer(renderer);
          continue;
        }
        break;
      }
      case RichElement::TYPE_CUSTOM: {
        renderer = static_cast<const RichElementCustomNode&>(*element).getCustomNode();
        if (!renderer) continue;
        // A node that already has a parent is skipped, not taken from that parent.
        if (renderer->getParent()) {
          log("RichText: a custom node that has another parent is left out");
          continue;
        }
        if (!oneLine) {
          handleCustomRenderer(renderer);
          continue;
        }
        break;
      }
      default:
        continue;  // a plain element has nothing to show
    }
    // Only one-line renderers reach this point. Wrapped ones were pushed by the handlers, and
    // images and custom nodes placed that way do not get the element's colour and opacity.
    if (!renderer) continue;
    colourRenderer(renderer, *element);
    pushToContainer(renderer);
  }
  formatRenderers();
  // The renderers are now children of the container, so the per-line lists are dropped; the dirty
  // flag is cleared last.
  _elementRenders.clear();
  _formatTextDirty = false;
}

void RichText::handleTextRenderer(const RichElementText& element) {
  std::string text = element.getString();
  while (true) {
    Label* label = makeRichTextLabel(text, element);
    if (!label) return;
    const float width = label->getContentSize().width;
    // The label's width is charged to the line first; a remainder of zero or more means it fits
    // whole.
    _leftSpaceWidth -= width;
    if (_leftSpaceWidth >= 0.0f) {
      colourRenderer(label, element);
      pushToContainer(label);
      return;
    }
    const int characters = richTextCharacterCount(text);
    // Worked through: with 100 points left, a 130-wide label of 13 characters overflows by 30, so
    // 10 characters stay on this line and the other 3 go on to the next pass.
    int kept = richTextKeptCharacters(-_leftSpaceWidth, width, characters);
    // An empty line takes at least one character, so every pass moves the text on.
    if (kept < 1 && currentLineEmpty()) kept = 1;
    if (kept >= characters) {
      colourRenderer(label, element);
      pushToContainer(label);
      return;
    }
    // With kept 0 on a line that is not empty, nothing is cut: the whole text is tried again on a
    // fresh line.
    if (kept >= 1) {
      const size_t cut = richTextCharacterOffset(text, kept);
      if (Label* part = makeRichTextLabel(text.substr(0, cut), element)) {
        colourRenderer(part, element);
        pushToContainer(part);
      }
      text.erase(0, cut);
    }
    addNewLine();
  }
}

void RichText::handleCustomRenderer(Node* renderer) {
  // Hidden or fully transparent nodes take no space and are left out of the layout.
  if (!renderer->isVisible() || renderer->getOpacity() == 0) return;
  const float width = renderer->getContentSize().width;
  _leftSpaceWidth -= width;
  if (_leftSpaceWidth >= 0.0f) {
    pushToContainer(renderer);
    return;
  }
  // A node too wide for the space left starts a new line and is charged against that line's width,
  // even when it is wider than the whole line.
  addNewLine();
  pushToContainer(renderer);
  _leftSpaceWidth -= width;
}

void RichText::formatRenderers() {
  if (_ignoreSize) {
    float x = 0;
    float height = 0;
    int index = 0;
    // Renderers are placed left to right from x 0 and tagged with their running index; the
    // container becomes their summed width by the tallest height.
    for (const auto& line : _elementRenders) {
      for (Node* renderer : line) {
        renderer->setAnchorPoint(Point::ZERO);
        renderer->setPosition(Point(x, 0));
        _elementRenderersContainer->addChild(renderer, 1, index++);
        const Size& size = renderer->getContentSize();
        x += size.width;
        height = std::max(height, size.height);
      }
    }
    _elementRenderersContainer->setContentSize(Size(x, height));
  } else {
    float y = _customSize.height;
    int lineIndex = 0;
    for (const auto& line : _elementRenders) {
      float lineHeight = 0;
      for (Node* renderer : line) {
        lineHeight = std::max(lineHeight, renderer->getContentSize().height);
      }
      y -= lineHeight + _verticalSpace;
      float x = 0;
      int column = 0;
      for (Node* renderer : line) {
        renderer->setAnchorPoint(Point::ZERO);
        renderer->setPosition(Point(x, y));
        _elementRenderersContainer->addChild(renderer, 1, lineIndex * 10 + column++);
        x += renderer->getContentSize().width;
      }
      ++lineIndex;
    }
    _elementRenderersContainer->setContentSize(_size);
  }
  // One-line mode sizes the widget to the container; wrap mode keeps the custom size.
  adaptSizeToRenderer(_ignoreSize ? getVirtualRendererSize() : _customSize);
  _elementRenderersContainer->setPosition(
      Point(_contentSize.width * 0.5f, _contentSize.height * 0.5f));
}

}  // namespace kite::ui
