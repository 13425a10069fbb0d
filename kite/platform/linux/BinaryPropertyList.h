#pragma once

#include <cstddef>
#include <string>

#include "kite/base/Value.h"

// Binary property lists (format "bplist00") read into values by the same table as XML ones
// (PropertyList.h): dictionary -> MAP, array -> VECTOR, ASCII or UTF-16 string -> STRING
// (UTF-8, ending at its first zero character), integer -> INTEGER (its low 32 bits), 8-byte
// real -> DOUBLE, 4-byte real -> FLOAT, true/false -> BOOLEAN. Date, data, null, set and UID
// objects are left out. Lists come with bundles and hot updates: every offset, count and
// reference is checked before it is followed and nothing outside the buffer is read. A list
// is refused when a container holds itself (a cycle of references), when containers nest
// deeper than kBinaryListMaxDepth, or when objects referenced more than once would expand it
// past what its XML twin would cost to read: kBinaryListObjectCost per object reached plus
// one per byte of text, at most kBinaryListCostPerByte per byte of the list plus
// kBinaryListCostAllowance. Writing stays XML. Pure functions; any thread.
namespace kite {

constexpr int kBinaryListMaxDepth = 64;
constexpr std::size_t kBinaryListObjectCost = 64;
constexpr std::size_t kBinaryListCostPerByte = 32;
constexpr std::size_t kBinaryListCostAllowance = 64 * 1024;

// Whether the bytes start as a binary property list does ("bplist", then its version).
bool isBinaryPropertyList(const char* bytes, std::size_t length);

// Reads the list's top object into *root. False when the list is refused or its top object
// is of a kind left out: *root is then NONE and *fault says what was wrong, in words that
// name the object at fault ("object 7 runs past the object area").
bool readBinaryPropertyList(const char* bytes, std::size_t length, Value* root, std::string* fault);

}  // namespace kite
