/*
 * Turns markup or plain text into element trees. parseString wraps the text in a root tag for the
 * SAX reader, whose callbacks build the tree. startElement creates an element per tag under the
 * open element or in the top-level list, endElement climbs back, and textHandler adds a glyph per
 * UTF-16 unit. In plain mode, or when the reader yields nothing, the text becomes glyphs under a
 * single root. _elements and _current live only for one parse.
 */
#include "game/richtext/RParser.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "game/richtext/REleMedia.h"
#include "game/richtext/REleTable.h"
#include "game/richtext/REleText.h"
#include "kite/base/LegacyString.h"
#include "kite/base/Log.h"
#include "kite/base/StringUtils.h"
#include "kite/platform/FileUtils.h"

namespace kite::extension {

namespace {

// Each top-level element owns its children, so deleting it frees its subtree.
void deleteElementList(RElementList* list) {
  if (!list) return;
  for (IRichElement* element : *list) delete element;
  delete list;
}

}  // namespace

IRichElement* createElementForTag(const char* name, IRichElement* current) {
  // A null name matches no tag and yields an unsupported element.
  const std::string tag = name ? name : "";
  if (tag == "br") return new REleHTMLBR();
  if (tag == "u") return new REleHTMLU();
  if (tag == "font") return new REleHTMLFont();
  if (tag == "table") return new REleHTMLTable();
  // A row needs the innermost open element to be a table, and a cell needs a row; otherwise the
  // tag becomes unsupported.
  if (tag == "tr") {
    if (auto* table = dynamic_cast<REleHTMLTable*>(current)) return new REleHTMLRow(table);
    return new REleHTMLNotSupport();
  }
  if (tag == "td") {
    if (auto* row = dynamic_cast<REleHTMLRow*>(current)) return new REleHTMLCell(row);
    return new REleHTMLNotSupport();
  }
  if (tag == "a") return new REleHTMLAnchor();
  if (tag == "button") return new REleHTMLButton();
  if (tag == "img") return new REleHTMLImg();
  if (tag == "sprite") return new REleHTMLSprite();
  if (tag == "armature") return new REleArmature();
  if (tag == "hr") return new REleHTMLHR();
  if (tag == "p" || tag == "div") return new REleHTMLP();
  if (tag == "node" || tag == "root" || tag == "body") return new REleHTMLRoot();
  return new REleHTMLNotSupport();
}

RElementList* RSimpleHTMLParser::parseString(const char* utf8Text) {
  if (!utf8Text) {
    kite::log("[CCRich] utf8_str is null!");
    return nullptr;
  }
  // One document element for the reader: "a<u>b</u>" becomes "<root>a<u>b</u></root>".
  if (!_plainMode) {
    std::string markup = "<root>";
    markup += utf8Text;
    markup += "</root>";
    if (RElementList* list = parseMarkup(markup)) return list;
  }
  // Fallback in which markup characters show as text.
  auto* list = new RElementList();
  auto* root = new REleHTMLRoot();
  _current = root;
  // textHandler ignores the length and converts up to the NUL.
  textHandler(nullptr, utf8Text, int(std::min<size_t>(std::strlen(utf8Text), INT32_MAX)));
  list->push_back(root);
  _current = nullptr;
  return list;
}

RElementList* RSimpleHTMLParser::parseMarkup(const std::string& markup) {
  kite::SAXParser reader;
  if (!reader.init("UTF-8")) {
    kite::log("[CCRich] CCSAXParser.init failed!");
    return nullptr;
  }
  reader.setDelegator(this);
  // Must exist before parsing; otherwise startElement deletes top-level elements.
  _elements = new RElementList();
  _current = nullptr;
  // The reader stops at the first NUL, as the markup is a C string.
  const bool parsed = reader.parse(markup.c_str(), std::strlen(markup.c_str()));
  RElementList* result = _elements;
  // A failed or empty parse frees everything built, so parseString falls back to plain text.
  if (!parsed || result->empty()) {
    deleteElementList(result);
    result = nullptr;
  }
  // Cleared so that later callbacks attach nothing.
  _elements = nullptr;
  _current = nullptr;
  return result;
}

RElementList* RSimpleHTMLParser::parseFile(const char* fileName) {
  const char* name = fileName ? fileName : "";
  const std::string path = kite::FileUtils::getInstance()->fullPathForFilename(name);
  kite::FileUtils* files = kite::FileUtils::getInstance();
  kite::__String* content = path.empty() ? nullptr : kite::__String::createWithContentsOfFile(path);
  // The reader answers an empty string for a file it cannot open.
  if (!content || (content->length() == 0 && !files->isFileExist(path))) {
    kite::log("[CCRich] open file failed! %s", kite::loggedText(name).c_str());
    return nullptr;
  }
  return parseString(content->getCString());
}

void RSimpleHTMLParser::startElement(void*, const char* name, const char** attributes) {
  IRichElement* element = createElementForTag(name, _current);
  element->parse(this, attributes);
  // Attached to the open element, or else to the top-level list.
  if (_current) {
    _current->addChild(element);
  } else if (_elements) {
    _elements->push_back(element);
  } else {
    delete element;
    return;
  }
  // Following text and tags nest into the new element.
  _current = element;
}

void RSimpleHTMLParser::endElement(void*, const char*) {
  // The closing name is ignored: each end tag climbs one level.
  if (_current) _current = _current->getParent();
}

void RSimpleHTMLParser::textHandler(void*, const char* text, int) {
  if (!text || !_current) return;
  int units = 0;
  // Each UTF-16 unit becomes a glyph, so a character outside the BMP gives two glyphs.
  unsigned short* utf16 = kite::cc_utf8_to_utf16(text, -1, &units);
  if (!utf16) return;
  for (int i = 0; i < units; ++i) {
    auto* glyph = new REleGlyph(utf16[i]);
    // A glyph its own parse refuses is dropped.
    if (glyph->parse(this, nullptr)) {
      _current->addChild(glyph);
    } else {
      delete glyph;
    }
  }
  delete[] utf16;
}

}  // namespace kite::extension
