#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "kite/base/Value.h"

// XML property lists to and from values. Reading: dict -> MAP, array -> VECTOR, string ->
// STRING, integer -> INTEGER (its low 32 bits; one outside 64 bits -> DOUBLE, the nearest
// real, as the binary form reads it), real -> DOUBLE, true/false -> BOOLEAN; date and data
// entries are left out. Writing: MAP -> dict, VECTOR -> array, STRING ->
// string, INTEGER -> integer, FLOAT and DOUBLE -> real, BOOLEAN -> true/false; NONE, BYTE
// and integer-keyed maps are left out. Pure functions; any thread.
namespace kite {

// Parses the document's root object into *root. False when the text is not a well-formed
// property list or its root object is one left out (the root is then NONE). Text starting
// with "bplist" is read as a binary list (BinaryPropertyList.h).
bool readPropertyList(const char* text, std::size_t length, Value* root);
// The same, saying in *fault what was wrong when it answers false ("malformed" for XML). When
// the list is read and `note` is given, *note says what was read otherwise than written
// (OutsideIntegers), or is empty.
bool readPropertyList(const char* text, std::size_t length, Value* root, std::string* fault,
                      std::string* note = nullptr);

// The XML document of a property list whose root is `root` (dictionary keys sorted). A
// control character other than tab and line feed (carriage return included) is written as a
// character reference, so that it reads back as itself.
std::string writePropertyList(const Value& root);
// The same into *text, stopping once the document passes `limit` bytes: false then, with
// *text holding no more than `limit` bytes and *where, when given, the keys (and list places,
// from 1) that lead to the object being written when it passed.
bool writePropertyList(const Value& root, std::size_t limit, std::string* text,
                       std::vector<std::string>* where = nullptr);

// A place in a property list as a log line names it: the keys that lead there joined by "."
// ("inventory.3"), each shown by StringUtils::printableText; "the top level" for none.
std::string keyPathText(const std::vector<std::string>& keys);

// The fewest bytes writePropertyList writes for an object at `depth` (the root object at depth
// 1, its entries at 2): its own line, `<true/>` at the least; an entry of a dictionary adds its
// key's line (leastKeyBytes). Texts and containers' end lines come on top. For callers that
// bound a document's size before they build it.
constexpr std::size_t leastObjectBytes(std::size_t depth) { return 4 * depth + 8; }
constexpr std::size_t leastKeyBytes(std::size_t depth) { return 4 * depth + 12; }

// Whether XML 1.0 can carry the text: false when it holds a control character other than
// tab, line feed and carriage return (NUL included), or U+FFFE or U+FFFF.
bool xmlCanCarry(std::string_view text);

// What keeps the list of `root`, once written, from reading back as it is: null when nothing
// does; else, in words, a key or string holding a zero byte (the text would read back cut
// there; every other character, control characters, U+FFFE and U+FFFF included, reads back as
// written), or objects nested deeper than the XML reader reads (it then reads nothing).
// Objects that writing leaves out are not looked at.
const char* propertyListFault(const Value& root);

}  // namespace kite
