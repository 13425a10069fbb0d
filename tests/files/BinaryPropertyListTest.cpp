// Binary property lists: lists written by plistlib read equal to their XML twins, objects
// plistlib never writes follow the value table, and broken lists are refused with one log
// line naming the file and the fault, reading nothing outside the list. The fixtures are made
// by tools/fixtures/make_bplist_fixtures.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "FileTestSupport.h"
#include "kite/base/Value.h"
#include "kite/platform/linux/BinaryPropertyList.h"
#include "kite/platform/linux/PropertyList.h"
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
  ASSERT_EQ(odd.size(), 5u) << "null, the set and the UID are left out";
  EXPECT_EQ(odd[0].getType(), Value::Type::FLOAT);
  EXPECT_EQ(odd[0].asFloat(), 1.5f);
  EXPECT_EQ(odd[1], Value("a"));
  EXPECT_EQ(odd[2], Value("x"));
  EXPECT_EQ(odd[3], Value(-1)) << "the low 32 bits of 2^64 - 1";
  EXPECT_EQ(odd[4], Value(65535));
}

struct BrokenList {
  const char* file;
  const char* fault;
};

const BrokenList kBrokenLists[] = {
    {"bad_short.plist", "28 bytes cannot hold a header, an object, an offset and the trailer"},
    {"bad_version.plist", "version \"15\" is not read"},
    {"bad_offset_size.plist", "offset size of 0 bytes"},
    {"bad_reference_size.plist", "object reference size of 0 bytes"},
    {"bad_no_objects.plist", "its trailer gives no objects"},
    {"bad_object_count_64bit.plist",
     "offset table (18446744073709551615 offsets of 1 bytes at 11) does not lie"},
    {"bad_table_64bit.plist", "at 9223372036854775808) does not lie"},
    {"bad_table_in_header.plist", "at 4) does not lie"},
    {"bad_top_past.plist", "its top object 5 is past its 1 objects"},
    {"bad_offset_past.plist", "object 0 lies outside the object area (offset 240)"},
    {"bad_reference_past.plist", "object 0 refers to object 9, past the 2 objects"},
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

}  // namespace
