#pragma once

#include <cstddef>
#include <string>

namespace kite {

// Receives the events of a SAXParser. `ctx` is the parser reporting them. Implemented by
// readers of XML formats (tile maps, rich-text markup).
class SAXDelegator {
 public:
  virtual ~SAXDelegator() {}

  // `atts` holds name, value, name, value, ... in document order, ended by a null pointer;
  // the array and its texts live only during the call.
  virtual void startElement(void* ctx, const char* name, const char** atts) = 0;
  virtual void endElement(void* ctx, const char* name) = 0;
  // `s` is the text of one text node, `len` its length in bytes.
  virtual void textHandler(void* ctx, const char* s, int len) = 0;
};

class XmlSaxHander;

// An event-style XML reader: parses a whole document, then reports its element starts,
// element ends and texts in document order to the delegate. Whitespace is kept and
// entities are expanded. Malformed XML is refused before any event is sent. A parser
// and its delegate belong to one thread at a time.
class SAXParser {
 public:
  SAXParser() = default;
  ~SAXParser() = default;

  // Always true; the encoding is ignored.
  bool init(const char* encoding);
  // The delegate is borrowed and must outlive the parses.
  void setDelegator(SAXDelegator* delegator) { _delegator = delegator; }

  // Parses `dataLength` bytes. An empty input sends no events and answers true;
  // malformed XML sends no events and answers false.
  bool parse(const char* xmlData, size_t dataLength);
  // Reads the file through the file layer (so enciphered and scrambled files parse too) and
  // parses it; false without events when the file cannot be read or is empty.
  bool parse(const std::string& filename);

 private:
  friend class XmlSaxHander;

  // `source` names the input in the log line of a failure.
  bool parse(const char* xmlData, size_t dataLength, const char* source);

  SAXDelegator* _delegator = nullptr;
};

}  // namespace kite
