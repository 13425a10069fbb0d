/*
 * Reads XML with tinyxml2 into a whole in-memory document, then replays it as SAX events. The
 * private parse refuses empty or malformed input before any delegate call, then a visitor walks
 * the tree and calls startElement, textHandler and endElement in document order. The file overload
 * reads the bytes through FileUtils and passes the file name along for the failure line.
 */
#include "kite/base/SAXParser.h"

#include <tinyxml2.h>

#include <cstring>
#include <vector>

#include "kite/base/Data.h"
#include "kite/base/Log.h"
#include "kite/platform/FileUtils.h"

namespace kite {

// Walks a parsed document and turns its nodes into delegate calls.
class XmlSaxHander : public tinyxml2::XMLVisitor {
 public:
  explicit XmlSaxHander(SAXParser* parser) : _parser(parser) {}

  bool VisitEnter(const tinyxml2::XMLElement& element,
                  const tinyxml2::XMLAttribute* firstAttribute) override {
    // Names and values point into the document, which outlives the walk, so nothing is copied; an
    // element without attributes gets an array holding only the closing null.
    std::vector<const char*> attributes;
    for (const tinyxml2::XMLAttribute* a = firstAttribute; a; a = a->Next()) {
      attributes.push_back(a->Name());
      attributes.push_back(a->Value());
    }
    attributes.push_back(nullptr);
    _parser->_delegator->startElement(_parser, element.Value(), attributes.data());
    // Returning true keeps the walk going into children and siblings.
    return true;
  }

  bool VisitExit(const tinyxml2::XMLElement& element) override {
    _parser->_delegator->endElement(_parser, element.Value());
    return true;
  }

  bool Visit(const tinyxml2::XMLText& text) override {
    const char* value = text.Value();
    _parser->_delegator->textHandler(_parser, value, static_cast<int>(std::strlen(value)));
    return true;
  }

 private:
  SAXParser* _parser;
};

bool SAXParser::init(const char* /*encoding*/) { return true; }

bool SAXParser::parse(const char* xmlData, size_t dataLength) {
  return parse(xmlData, dataLength, "XML data");
}

bool SAXParser::parse(const char* xmlData, size_t dataLength, const char* source) {
  // The XML library calls an empty input an error; for us it is a document without events.
  if (!xmlData || dataLength == 0) return true;

  // Passing true expands entities; whitespace is kept so text nodes reach the delegate exactly as
  // written.
  tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
  if (document.Parse(xmlData, dataLength) != tinyxml2::XML_SUCCESS) {
    log("SAXParser: malformed %s: %s", source,
        loggedText(document.ErrorStr(), kLoggedBodyBytes).c_str());
    return false;
  }
  // Without a delegate the call only checks that the XML is well formed.
  if (!_delegator) return true;
  XmlSaxHander handler(this);
  document.Accept(&handler);
  return true;
}

bool SAXParser::parse(const std::string& filename) {
  FileUtils* files = FileUtils::getInstance();
  // A missing file layer gives an empty Data, which is handled like an unreadable file.
  Data data = files ? files->getDataFromFile(filename) : Data();
  if (data.isNull()) {
    log("SAXParser: cannot read %s", loggedText(filename).c_str());
    return false;
  }
  return parse(reinterpret_cast<const char*>(data.getBytes()), size_t(data.getSize()),
               filename.c_str());
}

}  // namespace kite
