#include "kite/platform/linux/PropertyList.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "kite/base/StringUtils.h"
#include "kite/math/NumberText.h"
#include "kite/platform/linux/BinaryPropertyList.h"

namespace kite {

namespace {

using tinyxml2::XMLElement;

// Deeper documents are refused rather than risking the stack.
constexpr int kMaxDepth = 256;

// The XML reader counts a level for the document and one for each element whose content it
// reads, and stops at its limit: the deepest element with content it reads, <plist> being at
// depth 1. Empty-element tags (<true/>, a container with nothing written) have no content.
constexpr int kMaxContentDepth = TINYXML2_MAX_ELEMENT_DEPTH - 2;
static_assert(kMaxContentDepth < kMaxDepth, "the XML reader stops before this reader does");

const char* textOf(const XMLElement* element) {
  const char* text = element->GetText();
  return text ? text : "";
}

bool isBlank(const char* text) {
  for (; *text; ++text) {
    if (!std::strchr(" \t\r\n", *text)) return false;
  }
  return true;
}

// An integer keeps its low 32 bits; one outside 64 bits reads as the nearest real (past the
// range of a double, the largest of its sign), as the binary reader reads it.
std::optional<Value> parseInteger(const char* text, bool* outside) {
  errno = 0;
  char* end = nullptr;
  long long number = std::strtoll(text, &end, 10);
  if (end == text || !isBlank(end)) return std::nullopt;
  *outside = errno == ERANGE;
  if (*outside) {
    const double real = readNumber(text);
    return Value(
        std::clamp(real, -std::numeric_limits<double>::max(), std::numeric_limits<double>::max()));
  }
  return Value(static_cast<int>(static_cast<unsigned long long>(number)));
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether the text, between blanks, is a number as printf's %g writes it in a locale whose
// decimal point is a comma: a sign, digits, one comma, digits and an exponent ("0,5",
// "-2,5e-07"). %g writes no group separators, so the one comma is the decimal point; any
// other text ("1,2,3", ",5", "1,") stays malformed.
bool hasDecimalCommaForm(const char* text) {
  const char* at = text;
  const auto digits = [&at] {
    const char* from = at;
    while (isDigit(*at)) ++at;
    return at != from;
  };
  while (*at != '\0' && std::strchr(" \t\r\n", *at)) ++at;
  if (*at == '-' || *at == '+') ++at;
  if (!digits() || *at != ',') return false;
  ++at;
  if (!digits()) return false;
  if (*at == 'e' || *at == 'E') {
    ++at;
    if (*at == '-' || *at == '+') ++at;
    if (!digits()) return false;
  }
  return isBlank(at);
}

// A real has "." as its decimal point whatever the locale. One written through a locale whose
// decimal point is a comma, as earlier versions of the settings writer did, reads too.
std::optional<double> parseReal(const char* text) {
  const char* end = nullptr;
  const double number = readNumber(text, &end);
  if (end != text && isBlank(end)) return number;
  if (!hasDecimalCommaForm(text)) return std::nullopt;
  std::string withPoint(text);
  withPoint[withPoint.find(',')] = '.';
  return readNumber(withPoint.c_str());
}

// Converts one object. `*skip` is set for kinds that are left out (date, data).
bool readObject(const XMLElement* element, int depth, Value* out, bool* skip,
                OutsideIntegers* outside) {
  *skip = false;
  if (depth > kMaxDepth) return false;
  const char* tag = element->Name();
  if (std::strcmp(tag, "dict") == 0) {
    ValueMap map;
    for (const XMLElement* key = element->FirstChildElement(); key;) {
      if (std::strcmp(key->Name(), "key") != 0) return false;
      const XMLElement* object = key->NextSiblingElement();
      if (!object) return false;
      Value value;
      bool skipValue = false;
      if (!readObject(object, depth + 1, &value, &skipValue, outside)) return false;
      if (!skipValue) map[textOf(key)] = std::move(value);
      key = object->NextSiblingElement();
    }
    *out = Value(std::move(map));
  } else if (std::strcmp(tag, "array") == 0) {
    ValueVector vector;
    for (const XMLElement* item = element->FirstChildElement(); item;
         item = item->NextSiblingElement()) {
      Value value;
      bool skipValue = false;
      if (!readObject(item, depth + 1, &value, &skipValue, outside)) return false;
      if (!skipValue) vector.push_back(std::move(value));
    }
    *out = Value(std::move(vector));
  } else if (std::strcmp(tag, "string") == 0) {
    *out = Value(textOf(element));
  } else if (std::strcmp(tag, "integer") == 0) {
    bool isOutside = false;
    auto number = parseInteger(textOf(element), &isOutside);
    if (!number) return false;
    *out = std::move(*number);
    if (isOutside) outside->add("line " + std::to_string(element->GetLineNum()), out->asDouble());
  } else if (std::strcmp(tag, "real") == 0) {
    auto number = parseReal(textOf(element));
    if (!number) return false;
    *out = Value(*number);
  } else if (std::strcmp(tag, "true") == 0) {
    *out = Value(true);
  } else if (std::strcmp(tag, "false") == 0) {
    *out = Value(false);
  } else if (std::strcmp(tag, "date") == 0 || std::strcmp(tag, "data") == 0) {
    *skip = true;
  } else {
    return false;
  }
  return true;
}

// Control characters other than tab and line feed: a reader turns a raw CR (and CR LF) into
// a line feed and may refuse or drop the others, while it keeps each one written as a
// character reference.
bool needsReference(char c) {
  return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n';
}

// A printer that can write a text with its control characters as character references, and
// knows where in the document it writes.
class PropertyListPrinter : public tinyxml2::XMLPrinter {
 public:
  explicit PropertyListPrinter(std::size_t limit = SIZE_MAX) : _limit(limit) {}

  // Whether the document passed the limit, after which nothing more was kept.
  bool overflowed() const { return _overflowed; }
  // Where it passed the limit (see writePropertyList).
  const std::vector<std::string>& overflowPlace() const { return _overflowPlace; }

  // The entry about to be written: a dictionary's key, or else a list's place.
  void enterEntry(const std::string* key, std::size_t place) { _place.push_back({key, place}); }
  void leaveEntry() { _place.pop_back(); }

  void pushTextWithReferences(const std::string& text) {
    SealElementIfJustOpened();
    std::string escaped;
    escaped.reserve(text.size() + 16);
    for (const char c : text) {
      switch (c) {
        case '&':
          escaped += "&amp;";
          break;
        case '<':
          escaped += "&lt;";
          break;
        case '>':
          escaped += "&gt;";
          break;
        default:
          if (needsReference(c)) {
            escaped += "&#" + std::to_string(int(c)) + ';';
          } else {
            escaped += c;
          }
      }
    }
    Write(escaped.data(), escaped.size());
  }

 protected:
  void Write(const char* data, size_t size) override {
    if (!keeps(size)) return;
    XMLPrinter::Write(data, size);
  }
  void Putc(char c) override {
    if (keeps(1)) XMLPrinter::Putc(c);
  }

 private:
  bool keeps(std::size_t size) {
    if (_overflowed) return false;
    if (size > _limit - _kept) {
      _overflowed = true;
      for (const Step& step : _place) {
        _overflowPlace.push_back(step.key ? *step.key : std::to_string(step.place));
      }
      return false;
    }
    _kept += size;
    return true;
  }

  struct Step {
    const std::string* key;
    std::size_t place;
  };

  std::size_t _limit;
  std::size_t _kept = 0;
  bool _overflowed = false;
  std::vector<Step> _place;
  std::vector<std::string> _overflowPlace;
};

// Kinds that writing leaves out.
bool isWritten(const Value& value) {
  switch (value.getType()) {
    case Value::Type::NONE:
    case Value::Type::BYTE:
    case Value::Type::INT_KEY_MAP:
      return false;
    default:
      return true;
  }
}

void writeObject(PropertyListPrinter& printer, const Value& value);

// The reader drops text made only of white space (" ", a line break) before the end tag, so
// such texts are written as character data, which it keeps.
void pushText(PropertyListPrinter& printer, const std::string& text) {
  if (std::any_of(text.begin(), text.end(), needsReference)) {
    printer.pushTextWithReferences(text);
    return;
  }
  const bool blank = !text.empty() && text.find_first_not_of(" \t\n") == std::string::npos;
  printer.PushText(text.c_str(), blank);
}

void writeMap(PropertyListPrinter& printer, const ValueMap& map) {
  std::vector<const ValueMap::value_type*> entries;
  entries.reserve(map.size());
  for (const auto& entry : map) entries.push_back(&entry);
  std::sort(entries.begin(), entries.end(),
            [](const auto* a, const auto* b) { return a->first < b->first; });
  printer.OpenElement("dict");
  for (const auto* entry : entries) {
    if (!isWritten(entry->second)) continue;
    printer.enterEntry(&entry->first, 0);
    printer.OpenElement("key");
    pushText(printer, entry->first);
    printer.CloseElement(true);
    writeObject(printer, entry->second);
    printer.leaveEntry();
  }
  printer.CloseElement();
}

void writeNumber(PropertyListPrinter& printer, const char* tag, const std::string& text) {
  printer.OpenElement(tag);
  printer.PushText(text.c_str());
  printer.CloseElement(true);
}

void writeObject(PropertyListPrinter& printer, const Value& value) {
  switch (value.getType()) {
    case Value::Type::MAP:
      writeMap(printer, value.asValueMap());
      break;
    case Value::Type::VECTOR: {
      printer.OpenElement("array");
      std::size_t place = 0;
      for (const Value& item : value.asValueVector()) {
        if (!isWritten(item)) continue;
        printer.enterEntry(nullptr, ++place);
        writeObject(printer, item);
        printer.leaveEntry();
      }
      printer.CloseElement();
      break;
    }
    case Value::Type::STRING:
      printer.OpenElement("string");
      pushText(printer, value.asString());
      printer.CloseElement(true);
      break;
    case Value::Type::INTEGER:
      writeNumber(printer, "integer", std::to_string(value.asInt()));
      break;
    case Value::Type::FLOAT:
      writeNumber(printer, "real", numberText(value.asFloat(), 9));
      break;
    case Value::Type::DOUBLE:
      writeNumber(printer, "real", numberText(value.asDouble(), 17));
      break;
    case Value::Type::BOOLEAN:
      printer.OpenElement(value.asBool() ? "true" : "false");
      printer.CloseElement(true);
      break;
    case Value::Type::NONE:
    case Value::Type::BYTE:
    case Value::Type::INT_KEY_MAP:
      break;
  }
}

constexpr char kZeroByte[] = "a key or string holds a zero byte, where the reader would cut it";
constexpr char kTooDeep[] = "its objects are nested deeper than the XML reader reads";

// Every other character is written so that it reads back as itself (see needsReference); the
// reader's text ends at a zero byte.
bool holdsZeroByte(const std::string& text) { return text.find('\0') != std::string::npos; }

// The fault of `value` written as an element at `depth` (see propertyListFault).
const char* faultOf(const Value& value, int depth) {
  switch (value.getType()) {
    case Value::Type::MAP: {
      const ValueMap& map = value.asValueMap();
      for (const auto& [key, entry] : map) {
        if (!isWritten(entry)) continue;
        // The dictionary has content, and so has the key (a key element always has).
        if (depth + 1 > kMaxContentDepth) return kTooDeep;
        if (holdsZeroByte(key)) return kZeroByte;
        if (const char* fault = faultOf(entry, depth + 1)) return fault;
      }
      return nullptr;
    }
    case Value::Type::VECTOR:
      for (const Value& item : value.asValueVector()) {
        if (!isWritten(item)) continue;
        if (depth > kMaxContentDepth) return kTooDeep;
        if (const char* fault = faultOf(item, depth + 1)) return fault;
      }
      return nullptr;
    case Value::Type::STRING:
      if (holdsZeroByte(value.asString())) return kZeroByte;
      return depth > kMaxContentDepth ? kTooDeep : nullptr;
    case Value::Type::INTEGER:
    case Value::Type::FLOAT:
    case Value::Type::DOUBLE:
      return depth > kMaxContentDepth ? kTooDeep : nullptr;
    case Value::Type::BOOLEAN:
    case Value::Type::NONE:
    case Value::Type::BYTE:
    case Value::Type::INT_KEY_MAP:
      break;
  }
  return nullptr;
}

}  // namespace

static bool readXmlPropertyList(const char* text, std::size_t length, Value* root,
                                std::string* note) {
  *root = Value();
  if (!text || length == 0) return false;
  tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
  if (document.Parse(text, length) != tinyxml2::XML_SUCCESS) return false;
  const XMLElement* element = document.RootElement();
  if (!element) return false;
  if (std::strcmp(element->Name(), "plist") == 0) {
    element = element->FirstChildElement();
    if (!element) return false;
  }
  bool skip = false;
  Value value;
  OutsideIntegers outside;
  // A root this reader leaves out (a date or data) leaves nothing read, like an empty list.
  if (!readObject(element, 0, &value, &skip, &outside) || skip) return false;
  *root = std::move(value);
  *note = outside.note();
  return true;
}

bool readPropertyList(const char* text, std::size_t length, Value* root, std::string* fault,
                      std::string* note) {
  if (isBinaryPropertyList(text, length)) {
    return readBinaryPropertyList(text, length, root, fault, note);
  }
  fault->clear();
  std::string noteText;
  if (readXmlPropertyList(text, length, root, &noteText)) {
    if (note) *note = std::move(noteText);
    return true;
  }
  if (note) note->clear();
  *fault = "malformed";
  return false;
}

bool readPropertyList(const char* text, std::size_t length, Value* root) {
  std::string fault;
  return readPropertyList(text, length, root, &fault);
}

std::string writePropertyList(const Value& root) {
  std::string text;
  writePropertyList(root, SIZE_MAX, &text);
  return text;
}

bool writePropertyList(const Value& root, std::size_t limit, std::string* text,
                       std::vector<std::string>* where) {
  PropertyListPrinter printer(limit);
  printer.PushDeclaration("xml version=\"1.0\" encoding=\"UTF-8\"");
  printer.OpenElement("plist");
  printer.PushAttribute("version", "1.0");
  writeObject(printer, root);
  printer.CloseElement();
  text->assign(printer.CStr(), std::size_t(printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0));
  if (where) *where = printer.overflowPlace();
  return !printer.overflowed() && text->size() <= limit;
}

std::string keyPathText(const std::vector<std::string>& keys) {
  std::string path;
  for (const std::string& key : keys) {
    path += (path.empty() ? "" : ".") + StringUtils::printableText(key);
  }
  return path.empty() ? "the top level" : path;
}

const char* propertyListFault(const Value& root) {
  // The root object lies inside <plist>.
  return faultOf(root, 2);
}

bool xmlCanCarry(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
    // U+FFFE and U+FFFF.
    if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
      return false;
    }
  }
  return true;
}

}  // namespace kite
