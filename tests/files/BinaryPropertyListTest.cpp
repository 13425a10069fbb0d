// Binary property lists: lists written by plistlib read equal to their XML twins, objects
// plistlib never writes follow the value table, and broken lists are refused with one log
// line naming the file and the fault, reading nothing outside the list. The fixtures are made
// by tools/fixtures/make_bplist_fixtures.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "FileTestSupport.h"
#include "kite/base/Value.h"
#include "kite/platform/linux/BinaryPropertyList.h"
#include "kite/platform/linux/PropertyList.h"
#include "support/AllocationProbe.h"
#include "support/CapturedStdout.h"
#include "support/SourcePath.h"

namespace {

using kite::Value;
using kite::ValueMap;
using kite::ValueVector;

std::string plistFixture(const std::string& name) {
  return test::sourcePath("tests/fixtures/plist/" + name);
}

// Reads `bytes` from a heap block of exactly their size, so that the address sanitizer
// catches a read past the end.
bool readExactBlock(const std::string& bytes, Value* root, std::string* fault) {
  std::unique_ptr<char[]> block(new char[std::max<std::size_t>(bytes.size(), 1)]);
  std::copy(bytes.begin(), bytes.end(), block.get());
  return kite::readPropertyList(block.get(), bytes.size(), root, fault);
}

class BinaryPropertyListTest : public test::FileLayerTest {};

TEST_F(BinaryPropertyListTest, TwinsReadEqualToTheirXmlForms) {
  for (const std::string name : {"kinds", "array_root", "many", "shared", "date_root"}) {
    SCOPED_TRACE(name);
    const std::string binaryPath = plistFixture(name + "_binary.plist");
    const std::string xmlPath = plistFixture(name + "_xml.plist");
    Value binary;
    Value xml;
    std::string fault;
    EXPECT_EQ(readExactBlock(readFile(binaryPath), &binary, &fault),
              readExactBlock(readFile(xmlPath), &xml, &fault));
    EXPECT_EQ(binary, xml);
    EXPECT_EQ(Value(_files->getValueMapFromFile(binaryPath)),
              Value(_files->getValueMapFromFile(xmlPath)));
    EXPECT_EQ(Value(_files->getValueVectorFromFile(binaryPath)),
              Value(_files->getValueVectorFromFile(xmlPath)));
  }

  // What the twins hold, read from the binary forms.
  ValueMap kinds = _files->getValueMapFromFile(plistFixture("kinds_binary.plist"));
  EXPECT_EQ(kinds.size(), 16u) << "the date and the data are left out";
  EXPECT_EQ(kinds["edge"], Value(-2147483647 - 1));
  EXPECT_EQ(kinds["wide"], Value(3)) << "the low 32 bits of 2^40 + 3";
  EXPECT_EQ(kinds["lowest"], Value(0));
  EXPECT_EQ(kinds["small"], Value(-1.25e-3));
  EXPECT_EQ(kinds["off"], Value(false));
  EXPECT_EQ(kinds["name"], Value("  spaced & <escaped> 名前 "));
  EXPECT_EQ(kinds["smile"], Value("😀 smile"));
  EXPECT_EQ(kinds["list"], Value(ValueVector{Value(1), Value("two"), Value(2.5)}));
  EXPECT_EQ(kinds["emptyDict"], Value(ValueMap{}));
  const ValueVector array = _files->getValueVectorFromFile(plistFixture("array_root_binary.plist"));
  ASSERT_EQ(array.size(), 6u);
  EXPECT_EQ(array[5], Value(ValueMap{{"k", Value(ValueVector{Value("v")})}}));
  ValueMap many = _files->getValueMapFromFile(plistFixture("many_binary.plist"));
  EXPECT_EQ(many["entries"].asValueMap().size(), 300u);
  EXPECT_EQ(many["entries"].asValueMap().at("key299"), Value("value 299"));
  EXPECT_EQ(many["long"], Value(std::string(300, 'x')));
  EXPECT_EQ(many["numbers"].asValueVector().back(), Value(69790));
  ValueMap shared = _files->getValueMapFromFile(plistFixture("shared_binary.plist"));
  EXPECT_EQ(shared["list"], Value(ValueVector(50, Value("same"))));
  EXPECT_EQ(shared["dicts"], Value(ValueVector(20, Value(ValueMap{{"same", Value(1)}}))));
  EXPECT_TRUE(_files->getValueMapFromFile(plistFixture("date_root_binary.plist")).empty());
}

// A 4-byte real, null, a set, a UID, texts holding a zero character, a 16-byte and a 2-byte
// integer.
TEST_F(BinaryPropertyListTest, ObjectsPlistlibNeverWritesFollowTheTable) {
  const ValueVector odd = _files->getValueVectorFromFile(plistFixture("odd_kinds.plist"));
  ASSERT_EQ(odd.size(), 7u) << "null, the set and the UID are left out";
  EXPECT_EQ(odd[0].getType(), Value::Type::FLOAT);
  EXPECT_EQ(odd[0].asFloat(), 1.5f);
  EXPECT_EQ(odd[1], Value("a"));
  EXPECT_EQ(odd[2], Value("x"));
  EXPECT_EQ(odd[3], Value(18446744073709551616.0)) << "2^64 - 1 as the nearest real";
  EXPECT_EQ(odd[4], Value(65535));
  EXPECT_EQ(odd[5], Value(3)) << "the low 32 bits of 2^40 + 3, written in 16 bytes";
  EXPECT_EQ(odd[6], Value(-std::ldexp(1.0, 100)));
}

// 2^63 - 1 keeps its low 32 bits as every integer inside 64 bits does; 2^63 and 2^64 - 1 read
// as the nearest real in both forms, with one line saying so.
TEST_F(BinaryPropertyListTest, IntegersOutside64BitsReadAsTheNearestRealInBothForms) {
  const Value expected(ValueMap{{"inside", Value(-1)},
                                {"past", Value(std::ldexp(1.0, 63))},
                                {"top", Value(std::ldexp(1.0, 64))}});
  for (const std::string name : {"big_binary.plist", "big_xml.plist"}) {
    SCOPED_TRACE(name);
    const std::string path = plistFixture(name);
    test::CapturedStdout captured;
    EXPECT_EQ(Value(_files->getValueMapFromFile(path)), expected);
    const std::string logged = captured.take();
    EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
    EXPECT_NE(logged.find("property list " + path +
                          ": 2 integers outside 64 bits read as the nearest real (the first, "),
              std::string::npos)
        << logged;
    EXPECT_NE(logged.find(", as 9.2233720368547758e+18)"), std::string::npos) << logged;
  }
  // Past the range of a double, an integer reads as the largest real of its sign.
  const std::string huge = "<plist><array><integer>-1" + std::string(400, '0') +
                           "</integer><integer>-9223372036854775809</integer></array></plist>";
  Value read;
  std::string fault;
  std::string note;
  ASSERT_TRUE(kite::readPropertyList(huge.data(), huge.size(), &read, &fault, &note));
  EXPECT_EQ(read, Value(ValueVector{Value(-std::numeric_limits<double>::max()),
                                    Value(-9223372036854775808.0)}));
  EXPECT_EQ(note,
            "2 integers outside 64 bits read as the nearest real (the first, line 1, as "
            "-1.7976931348623157e+308)");
}

struct BrokenList {
  const char* file;
  const char* fault;
};

const BrokenList kBrokenLists[] = {
    {"bad_short.plist", "28 bytes cannot hold a header, an object, an offset and the trailer"},
    {"bad_version.plist", "version \"15\" is not read"},
    {"bad_version_control.plist", "version \"\\10\\0\" is not read (only \"00\")"},
    {"bad_offset_size.plist", "offset size of 0 bytes"},
    {"bad_reference_size.plist", "object reference size of 0 bytes"},
    {"bad_no_objects.plist", "its trailer gives no objects"},
    {"bad_object_count_64bit.plist",
     "offset table (18446744073709551615 offsets of 1 bytes at 11) does not lie"},
    {"bad_table_64bit.plist", "at 9223372036854775808) does not lie"},
    {"bad_table_in_header.plist", "at 4) does not lie"},
    {"bad_top_past.plist", "its top object 5 is past its 1 objects"},
    {"bad_offset_past.plist", "object 0 lies outside the object area (offset 240)"},
    {"bad_offset_at_table.plist", "object 1 lies outside the object area (offset 13)"},
    {"bad_reference_past.plist", "object 0 refers to object 9, past the 2 objects"},
    {"bad_reference_at_count.plist", "object 0 refers to object 2, past the 2 objects"},
    {"bad_count_past.plist", "object 0 counts 14 items of 1 bytes, past the object area"},
    {"bad_integer_past.plist", "object 1 (8 bytes at 11) runs past the object area"},
    {"bad_count_64bit.plist", "object 0 counts 9223372036854775808 items"},
    {"bad_count_not_integer.plist", "not an integer of 1 to 8 bytes (marker 0x55)"},
    {"bad_cycle.plist", "object 0 holds itself (a cycle of references)"},
    {"bad_cycle_through_dict.plist", "object 0 holds itself (a cycle of references)"},
    {"bad_deep.plist", "object 64 nests containers deeper than 64 levels"},
    {"bad_shared_blowup.plist", "would expand past"},
    {"bad_marker.plist", "object 0 has the unknown marker 0x70"},
    {"bad_surrogate.plist", "object 0 is a UTF-16 string holding an unpaired surrogate"},
    {"bad_low_surrogate.plist", "object 0 is a UTF-16 string holding an unpaired surrogate"},
    {"bad_ascii_high.plist", "object 0 is an ASCII string holding the byte 0xe9"},
    {"bad_key_not_string.plist", "object 0 has a key (object 1) that is not a string"},
    {"date_root_binary.plist", "its top object (object 0) is a date, data, null, set or UID"},
};

TEST_F(BinaryPropertyListTest, BrokenListsReadAsNothingWithOneLineNamingTheFault) {
  for (const BrokenList& broken : kBrokenLists) {
    SCOPED_TRACE(broken.file);
    const std::string path = plistFixture(broken.file);
    test::CapturedStdout captured;
    EXPECT_TRUE(_files->getValueMapFromFile(path).empty());
    EXPECT_TRUE(_files->getValueVectorFromFile(path).empty());
    const std::string logged = captured.take();
    EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 2) << "one line per read: " << logged;
    const std::size_t at = logged.find("cannot read property list " + path + ": ");
    ASSERT_NE(at, std::string::npos) << logged;
    EXPECT_NE(logged.substr(at, logged.find('\n', at) - at).find(broken.fault), std::string::npos)
        << logged;

    Value root(1);
    std::string fault;
    EXPECT_FALSE(readExactBlock(readFile(path), &root, &fault));
    EXPECT_EQ(root.getType(), Value::Type::NONE);
    EXPECT_NE(fault.find(broken.fault), std::string::npos) << fault;
  }
}

// Every list cut short loses its trailer: each cut is refused, and none is read past its end.
TEST_F(BinaryPropertyListTest, EveryCutOfAListIsRefused) {
  for (const char* name : {"kinds_binary.plist", "many_binary.plist", "odd_kinds.plist"}) {
    SCOPED_TRACE(name);
    const std::string whole = readFile(plistFixture(name));
    Value root;
    std::string fault;
    ASSERT_TRUE(readExactBlock(whole, &root, &fault)) << fault;
    for (std::size_t size = 0; size < whole.size(); ++size) {
      EXPECT_FALSE(readExactBlock(whole.substr(0, size), &root, &fault)) << size;
    }
  }
}

void appendNumber(std::string* bytes, uint64_t number, int size) {
  for (int shift = 8 * (size - 1); shift >= 0; shift -= 8) bytes->push_back(char(number >> shift));
}

// A binary list of `size` bytes, zeros but for the objects put in its object area: one-byte
// references, four-byte offsets, object 0 on top.
class SparseList {
 public:
  SparseList(std::size_t size, std::size_t objectCount)
      : _bytes(size, '\0'), _objectsEnd(size - 32 - 4 * objectCount) {
    _bytes.replace(0, 8, "bplist00");
    std::string trailer(6, '\0');
    trailer += {4, 1};
    appendNumber(&trailer, objectCount, 8);
    appendNumber(&trailer, 0, 8);
    appendNumber(&trailer, _objectsEnd, 8);
    _bytes.replace(size - 32, 32, trailer);
  }

  std::size_t objectsEnd() const { return _objectsEnd; }
  const std::string& bytes() const { return _bytes; }

  void put(std::size_t at, const std::string& bytes) { _bytes.replace(at, bytes.size(), bytes); }
  void putObject(std::size_t object, std::size_t at, const std::string& bytes) {
    std::string offset;
    appendNumber(&offset, at, 4);
    put(_objectsEnd + 4 * object, offset);
    put(at, bytes);
  }

  // An array (marker 0xA) or dictionary (0xD) counting `count` entries, with its first
  // reference; its other references are the bytes that follow.
  static std::string container(int kind, uint32_t count, uint8_t firstReference) {
    std::string bytes{char(kind << 4 | 0x0F), 0x12};
    appendNumber(&bytes, count, 4);
    bytes += char(firstReference);
    return bytes;
  }

 private:
  std::string _bytes;
  std::size_t _objectsEnd;
};

// Containers nested `levels` deep, each claiming `claim` entries (0: as many as the rest of
// the object area could hold) and holding the next as its first entry (a dictionary under the
// key "k"); the innermost holds the text "k" first, then object 0, a cycle. Each container's
// entries overlap those of the ones around it.
std::string nestedClaims(std::size_t size, std::size_t levels, bool dictionaries,
                         uint32_t claim = 0) {
  SparseList list(size, levels + 1);
  const uint8_t text = uint8_t(levels);
  for (std::size_t i = 0; i < levels; ++i) {
    const std::size_t at = 8 + 8 * i;
    const std::size_t references = at + 6;
    const std::size_t room = (list.objectsEnd() - references) / (dictionaries ? 2 : 1);
    const uint32_t count = claim ? claim : uint32_t(room);
    const uint8_t next = i + 1 < levels ? uint8_t(i + 1) : text;
    if (dictionaries) {
      list.putObject(i, at, SparseList::container(0xD, count, text));
      list.put(references + count, std::string(1, char(next)));
    } else {
      list.putObject(i, at, SparseList::container(0xA, count, next));
    }
  }
  list.putObject(levels, 8 + 8 * levels, "\x51k");
  return list.bytes();
}

// Containers `levels` deep, each holding the next twice (a dictionary under two keys): the
// innermost, a text, is reached 2^levels times.
std::string doublingContainers(std::size_t levels, bool dictionaries) {
  const std::size_t objectSize = dictionaries ? 5 : 3;
  SparseList list(8 + objectSize * levels + 9 + 4 * (levels + 3) + 32, levels + 3);
  const uint8_t keys[] = {uint8_t(levels + 1), uint8_t(levels + 2)};
  for (std::size_t i = 0; i < levels; ++i) {
    const char next = char(i + 1);
    list.putObject(i, 8 + objectSize * i,
                   dictionaries ? std::string{'\xD2', char(keys[0]), char(keys[1]), next, next}
                                : std::string{'\xA2', next, next});
  }
  const std::size_t texts = 8 + objectSize * levels;
  list.putObject(levels, texts, "\x54leaf");
  list.putObject(levels + 1, texts + 5,
                 "\x51"
                 "a");
  list.putObject(levels + 2, texts + 7,
                 "\x51"
                 "b");
  return list.bytes();
}

// What the heap holds while a list is read, against its budget: containers that claim more
// entries than they hold (each claim overlapping the others) and lists that expand through
// shared objects, read or refused, take no more than the budget, in all and at once.
TEST(BinaryPropertyListCost, ReadingTakesNoMoreMemoryThanTheBudgetOfTheList) {
  if (!test::AllocationProbe::available()) {
    GTEST_SKIP() << "the heap is measured in the sanitizer build only";
  }
  enum Outcome { kReads, kRefused, kEither };
  struct Case {
    std::string name;
    std::string list;
    Outcome outcome;
    const char* fault = nullptr;  // the refused list's, when it matters
  };
  const char* tooDeep = "object 64 nests containers deeper than 64 levels";
  std::vector<Case> cases = {
      {"65 dictionaries in 4 MiB, each claiming half", nestedClaims(4 << 20, 65, true), kRefused},
      {"65 dictionaries in 1 MiB, each claiming half", nestedClaims(1 << 20, 65, true), kRefused},
      {"8 arrays in 1 MiB, each claiming all", nestedClaims(1 << 20, 8, false), kRefused},
      {"65 dictionaries in 4 MiB, each claiming 16384 entries",
       nestedClaims(4 << 20, 65, true, 16384), kRefused, tooDeep},
      {"65 arrays in 1 MiB, each claiming 4096 entries", nestedClaims(1 << 20, 65, false, 4096),
       kRefused, tooDeep},
  };
  for (std::size_t levels = 1; levels <= 16; ++levels) {
    for (const bool dictionaries : {false, true}) {
      cases.push_back({(dictionaries ? "doubling dictionaries, " : "doubling arrays, ") +
                           std::to_string(levels) + " levels",
                       doublingContainers(levels, dictionaries),
                       levels <= 4    ? kReads
                       : levels == 16 ? kRefused
                                      : kEither});
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t budget =
        kite::kBinaryListCostPerByte * c.list.size() + kite::kBinaryListCostAllowance;
    Value root;
    std::string fault;
    test::AllocationProbe probe;
    const bool wasRead = kite::readBinaryPropertyList(c.list.data(), c.list.size(), &root, &fault);
    EXPECT_LE(probe.peakOfThread(), budget);
    EXPECT_LE(probe.allocatedByThread(), budget) << "the heap taken in all bounds the time too";
    if (c.outcome != kEither) {
      EXPECT_EQ(wasRead, c.outcome == kReads) << fault;
    }
    if (c.fault) {
      EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
    }
  }
}

}  // namespace
