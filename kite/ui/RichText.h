#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kite/base/Vector.h"
#include "kite/ui/Widget.h"

namespace kite::ui {

// One piece of a rich text: a run of text, an image or a node, with the colour and opacity
// its renderer gets. The kind is fixed by the class; a plain element has none and is not
// laid out. Elements are plain reference-counted records; the rich text retains those in
// its list.
class RichElement : public Ref {
 public:
  enum Type { TYPE_NONE = -1, TYPE_TEXT = 0, TYPE_IMAGE = 1, TYPE_CUSTOM = 2 };

  RichElement() = default;
  ~RichElement() override = default;

  // Stores the three; always true.
  bool init(int tag, const Color3B& color, uint8_t opacity);

  int getType() const { return _type; }
  int getTag() const { return _tag; }
  const Color3B& getColor() const { return _color; }
  uint8_t getOpacity() const { return _opacity; }

 protected:
  int _type = TYPE_NONE;
  int _tag = 0;
  Color3B _color = Color3B::WHITE;
  uint8_t _opacity = 255;
};

// A run of text in one font (a TrueType file when one of that name exists, else a system
// font), size, colour and opacity.
class RichElementText : public RichElement {
 public:
  static RichElementText* create(int tag, const Color3B& color, uint8_t opacity,
                                 const std::string& text, const std::string& fontName,
                                 float fontSize);

  RichElementText() { _type = TYPE_TEXT; }

  bool init(int tag, const Color3B& color, uint8_t opacity, const std::string& text,
            const std::string& fontName, float fontSize);
  // Marks no rich text dirty.
  void setString(const std::string& text) { _text = text; }

  const std::string& getString() const { return _text; }
  const std::string& getFontName() const { return _fontName; }
  float getFontSize() const { return _fontSize; }

 private:
  std::string _text;
  std::string _fontName;
  float _fontSize = 0;
};

// An image file shown as a sprite.
class RichElementImage : public RichElement {
 public:
  static RichElementImage* create(int tag, const Color3B& color, uint8_t opacity,
                                  const std::string& filePath);

  RichElementImage() { _type = TYPE_IMAGE; }

  bool init(int tag, const Color3B& color, uint8_t opacity, const std::string& filePath);

  const std::string& getFilePath() const { return _filePath; }

 private:
  std::string _filePath;
};

// Any node, retained by the element. A null node is kept as null and not laid out.
class RichElementCustomNode : public RichElement {
 public:
  static RichElementCustomNode* create(int tag, const Color3B& color, uint8_t opacity,
                                       Node* customNode);

  RichElementCustomNode() { _type = TYPE_CUSTOM; }
  ~RichElementCustomNode() override;

  bool init(int tag, const Color3B& color, uint8_t opacity, Node* customNode);

  Node* getCustomNode() const { return _customNode; }

 private:
  Node* _customNode = nullptr;
};

// A widget laying out a list of rich elements. While content adaptation is ignored (the
// state after `create`) all renderers stand on one line and the widget takes their size;
// otherwise they are wrapped into lines of the custom width, top down, each line as high as
// its tallest renderer plus the vertical space. A text too long for its line is cut in
// proportion to the characters that fit (never inside a UTF-8 character); every line
// takes at least one character or element, so the layout always ends.
// The renderers are rebuilt lazily: changes of the element list and of the mode mark the
// text dirty, and the next onEnter, visit or formatText rebuilds them. Changes of the
// vertical space, the custom size or an element's own fields show only after the next
// mark (setTextDirty(true)). Main thread only.
class RichText : public Widget {
 public:
  static RichText* create();

  RichText();
  ~RichText() override;

  std::string getDescription() const override;  // "RichText"
  bool init() override;

  // Index 0 to the element count; out of range (or a null element) does nothing but log.
  void insertElement(RichElement* element, int index);
  // A null element does nothing but log.
  void pushBackElement(RichElement* element);
  // Index 0 to the count minus 1; out of range does nothing but log.
  void removeElement(int index);
  // The first occurrence, if any; marks the text dirty either way.
  void removeElement(RichElement* element);
  const Vector<RichElement*>& getElements() const { return _richElements; }

  void setVerticalSpace(float space) { _verticalSpace = space; }
  float getVerticalSpace() const { return _verticalSpace; }
  void setTextDirty(bool dirty) { _formatTextDirty = dirty; }
  bool isTextDirty() const { return _formatTextDirty; }

  // Rebuilds the renderers when the text is dirty.
  void formatText();

  void ignoreContentAdaptWithSize(bool ignore) override;
  using Node::setAnchorPoint;
  void setAnchorPoint(const Point& anchor) override;
  const Size& getVirtualRendererSize() const override;
  // The node holding every renderer.
  Node* getRendererContainer() const { return _elementRenderersContainer; }

  void onEnter() override;
  using Widget::visit;
  void visit(Renderer* renderer, const kmMat4& parentTransform,
             bool parentTransformUpdated) override;

 protected:
  void initRenderer() override;

 private:
  void addNewLine();
  bool currentLineEmpty() const;
  void handleTextRenderer(const RichElementText& element);
  void handleCustomRenderer(Node* renderer);
  void formatRenderers();
  void pushToContainer(Node* renderer);

  bool _formatTextDirty = true;
  Vector<RichElement*> _richElements;
  std::vector<Vector<Node*>> _elementRenders;
  float _leftSpaceWidth = 0;
  float _verticalSpace = 0;
  Node* _elementRenderersContainer = nullptr;
};

// UTF-8 helpers of the line split: a character is a lead byte with the continuation bytes
// after it.
int richTextCharacterCount(const std::string& text);
// The byte offset after the first `characters` characters (the whole length when the text
// has fewer).
size_t richTextCharacterOffset(const std::string& text, int characters);
// How many of `characters` characters of a label `labelWidth` wide are kept when the line
// is `overflow` short (the remaining width went `overflow` below zero): the proportional
// estimate, in single precision, truncated toward zero; 0 when nothing fits.
int richTextKeptCharacters(float overflow, float labelWidth, int characters);

}  // namespace kite::ui
