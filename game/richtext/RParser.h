#pragma once

#include "game/richtext/RichInterfaces.h"
#include "kite/base/SAXParser.h"

namespace kite::extension {

// Reads the HTML-like markup of rich text through the SAX reader into a tree of elements:
// one element per tag and one glyph element per UTF-16 code unit of text. Markup the reader
// refuses (it then reports no start tag) and every text in plain mode show as plain
// characters under one root. Keeps nothing of a finished parse. GL thread only.
class RSimpleHTMLParser : public IRichParser, public kite::SAXDelegator {
 public:
  explicit RSimpleHTMLParser(IRichNode* container) : _container(container) {}

  RElementList* parseString(const char* utf8Text) override;
  RElementList* parseFile(const char* fileName) override;
  IRichNode* getContainer() override { return _container; }
  bool isPlainMode() override { return _plainMode; }
  void setPlainMode(bool plain) override { _plainMode = plain; }

  void startElement(void* context, const char* name, const char** attributes) override;
  void endElement(void* context, const char* name) override;
  void textHandler(void* context, const char* text, int length) override;

 private:
  // Null when the reader refuses the markup or it yields no element.
  RElementList* parseMarkup(const std::string& markup);

  IRichNode* _container;
  RElementList* _elements = nullptr;
  IRichElement* _current = nullptr;
  bool _plainMode = false;
};

// Creates the element of a tag name; `current` is the innermost open element (or null).
IRichElement* createElementForTag(const char* name, IRichElement* current);

}  // namespace kite::extension
