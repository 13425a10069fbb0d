#pragma once

#include <cstddef>
#include <string>

#include "kite/base/Value.h"

// Binary property lists (format "bplist00") read into values by the same table as XML ones
// (PropertyList.h): dictionary -> MAP, array -> VECTOR, ASCII or UTF-16 string -> STRING
// (UTF-8, ending at its first zero character), integer -> INTEGER (its low 32 bits; one outside
// 64 bits, which only the 16-byte form holds, -> DOUBLE, the nearest real), 8-byte real ->
// DOUBLE, 4-byte real -> FLOAT, true/false -> BOOLEAN. Date, data, null, set and UID objects
// are left out. Lists come with bundles and hot updates: every offset, count and reference is
// checked before it is followed and nothing outside the buffer is read. A list is refused
// when a container holds itself (a cycle of references), when containers nest deeper than
// kBinaryListMaxDepth, or when reading it would cost more than its XML twin would: work and
// memory count in one budget, kBinaryListObjectCost per object reached, one per byte of
// text and the bytes each entry a container counts takes in it (charged before the container
// takes room for them), at most kBinaryListCostPerByte per byte of the list plus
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
// name the object at fault ("object 7 runs past the object area"). When the list is read and
// `note` is given, *note says what was read otherwise than written (integers outside 64 bits),
// or is empty.
bool readBinaryPropertyList(const char* bytes, std::size_t length, Value* root, std::string* fault,
                            std::string* note = nullptr);

// Integers outside 64 bits met while reading a list of either form, each read as the nearest
// real: the words of the note a reader hands back.
class OutsideIntegers {
 public:
  // `place` names where the integer lies ("object 7", "line 4").
  void add(const std::string& place, double value);
  // "2 integers outside 64 bits read as the nearest real (the first, object 7, as
  // 9.2233720368547758e+18)"; empty when none was met.
  std::string note() const;

 private:
  std::size_t _count = 0;
  std::string _firstPlace;
  double _firstValue = 0;
};

}  // namespace kite
