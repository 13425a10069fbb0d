// The JSON accessors of editor data: members, defaults, kinds and indices, on small
// documents written here, and a table of hostile documents.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstring>
#include <string>

#include "kite/editor-data/DictionaryHelper.h"

namespace {

using studio::DictionaryHelper;

// Each test parses into one shared member document, so every reference that parse returns names
// that same object, and a later parse fills the object an earlier reference still names.
class DictionaryHelperTest : public ::testing::Test {
 protected:
  const rapidjson::Document& parse(const std::string& text) {
    // EXPECT, not ASSERT: a text that fails to parse is reported with the text itself, and the
    // test goes on reading whatever the document then holds.
    EXPECT_TRUE(studio::parseJsonDocument(_document, text.data(), text.size())) << text;
    return _document;
  }
  // Taken once per test from the singleton; the singleton test reassigns it after destroying the
  // instance.
  DictionaryHelper* helper = DictionaryHelper::getInstance();
  rapidjson::Document _document;
};

TEST_F(DictionaryHelperTest, IntegersByKindWithDefaults) {
  struct Case {
    const char* document;
    int expected;
  };
  // Only numbers count: null, strings, booleans and arrays give the default -1. Doubles truncate
  // toward zero, so 2.9 gives 2 and -2.9 gives -2. Values past int's range clamp: 1e20 and
  // 4294967295 give INT_MAX, and -1e20 and -9223372036854775808 give INT_MIN. With a repeated key
  // the first is read, the key must match exactly in case and spelling, and a root that is not an
  // object gives the default.
  const Case cases[] = {
      {R"({"tag": 7})", 7},
      {R"({})", -1},
      {R"({"tag": null})", -1},
      {R"({"tag": "7"})", -1},
      {R"({"tag": true})", -1},
      {R"({"tag": [7]})", -1},
      {R"({"tag": 2.9})", 2},
      {R"({"tag": -2.9})", -2},
      {R"({"tag": 1e20})", INT_MAX},
      {R"({"tag": -1e20})", INT_MIN},
      {R"({"tag": 4294967295})", INT_MAX},
      {R"({"tag": -9223372036854775808})", INT_MIN},
      {R"({"tag": 1, "tag": 2})", 1},
      {R"({"Tag": 5, "tags": 6})", -1},
      {R"([7])", -1},
      {R"(null)", -1},
  };
  for (const Case& c : cases) {
    // The case's own text labels each mismatch.
    EXPECT_EQ(helper->getIntValue(parse(c.document), "tag", -1), c.expected) << c.document;
  }
}

TEST_F(DictionaryHelperTest, FloatsBooleansAndStringsByKind) {
  struct Case {
    const char* document;
    float number;
    bool flag;
    const char* text;
  };
  // Each row reads one member through three accessors, with defaults 9, true and "default". Floats
  // take any number and clamp to plus or minus FLT_MAX, so 1e300 gives FLT_MAX. Strings take only
  // strings, the empty one included. Booleans differ: the default true comes back only for null or
  // a missing key, while a present value of another kind, 1 or "true" among them, reads as false.
  const Case cases[] = {
      {R"({"v": 3})", 3.0f, false, "default"},
      {R"({"v": -2.5})", -2.5f, false, "default"},
      {R"({"v": 1e300})", FLT_MAX, false, "default"},
      {R"({"v": -1e300})", -FLT_MAX, false, "default"},
      {R"({"v": true})", 9.0f, true, "default"},
      {R"({"v": false})", 9.0f, false, "default"},
      {R"({"v": 1})", 1.0f, false, "default"},
      {R"({"v": "true"})", 9.0f, false, "true"},
      {R"({"v": ""})", 9.0f, false, ""},
      {R"({"v": null})", 9.0f, true, "default"},
      {R"({})", 9.0f, true, "default"},
      {R"({"v": {"v": 1}})", 9.0f, false, "default"},
  };
  for (const Case& c : cases) {
    const rapidjson::Document& document = parse(c.document);
    EXPECT_EQ(helper->getFloatValue(document, "v", 9.0f), c.number) << c.document;
    EXPECT_EQ(helper->getBooleanValue(document, "v", true), c.flag) << c.document;
    EXPECT_STREQ(helper->getStringValue(document, "v", "default"), c.text) << c.document;
  }
  // Strings point into the document.
  const rapidjson::Document& document = parse(R"({"name": "panel"})");
  // Pointer equality: the returned text is the document's own storage, not a copy, so it is valid
  // only while the document holds that value.
  EXPECT_EQ(helper->getStringValue(document, "name"), document["name"].GetString());
  // Without a default argument, a missing string comes back as nullptr.
  EXPECT_EQ(helper->getStringValue(document, "missing"), nullptr);
}

TEST_F(DictionaryHelperTest, PresenceAndValidity) {
  const rapidjson::Document& document = parse(R"({"scaleX": null, "child": {"a": 1}})");
  // A member present with null counts as present, yet the float read below still falls back to
  // 1.5.
  EXPECT_TRUE(helper->hasMember(document, "scaleX"));
  EXPECT_EQ(helper->getFloatValue(document, "scaleX", 1.5f), 1.5f);
  EXPECT_FALSE(helper->hasMember(document, "scaleY"));
  // Null members and missing members both give a sub-dictionary that isValid rejects.
  EXPECT_FALSE(helper->isValid(helper->getSubDictionary(document, "scaleX")));
  EXPECT_FALSE(helper->isValid(helper->getSubDictionary(document, "missing")));
  const rapidjson::Value& child = helper->getSubDictionary(document, "child");
  EXPECT_TRUE(helper->isValid(child));
  EXPECT_EQ(helper->getIntValue(child, "a"), 1);
  // A null value answers with defaults everywhere.
  const rapidjson::Value& null = helper->getSubDictionary(document, "missing");
  EXPECT_FALSE(helper->hasMember(null, "a"));
  EXPECT_EQ(helper->getIntValue(null, "a", 3), 3);
  EXPECT_EQ(helper->getArrayCount(null, "a", 4), 4);
  // A null key is answered with the default instead of being looked up.
  EXPECT_EQ(helper->getIntValue(document, nullptr, 5), 5);
}

TEST_F(DictionaryHelperTest, IndexFormsCheckTheArrayAndTheIndex) {
  const rapidjson::Document& document = parse(
      R"({"list": [{"id": 1}, 2.5, "text", null], "empty": [], "notList": "abc", "obj": {"0": 1}})");
  // Only a real array has a count: an empty one gives 0, while a missing member, a string and an
  // object keyed "0" give the default -1.
  EXPECT_EQ(helper->getArrayCount(document, "list", -1), 4);
  EXPECT_EQ(helper->getArrayCount(document, "empty", -1), 0);
  EXPECT_EQ(helper->getArrayCount(document, "missing", -1), -1);
  EXPECT_EQ(helper->getArrayCount(document, "notList", -1), -1);
  EXPECT_EQ(helper->getArrayCount(document, "obj", -1), -1);

  EXPECT_EQ(helper->getIntValue(helper->getSubDictionaryAt(document, "list", 0), "id"), 1);
  // Both index forms reach the object at index 0 of "list".
  EXPECT_EQ(helper->getIntValue(helper->getDictionaryAt(document, "list", 0), "id"), 1);
  const rapidjson::Value& list = helper->getSubDictionary(document, "list");
  // getArrayElement works on the array value itself, not on a member of it.
  EXPECT_EQ(helper->getArrayElement(list, 1).GetDouble(), 2.5);
  EXPECT_FLOAT_EQ(helper->getFloatValueAt(document, "list", 1, -1), 2.5f);
  EXPECT_STREQ(helper->getStringValueAt(document, "list", 2, "d"), "text");

  struct Case {
    const char* key;
    int index;
  };
  // Out-of-range indices, INT_MIN and INT_MAX among them, an empty array and members that are not
  // arrays must all give an invalid value or the default, from every index accessor alike.
  for (const Case& c :
       {Case{"list", -1}, Case{"list", 4}, Case{"list", INT_MAX}, Case{"list", INT_MIN},
        Case{"empty", 0}, Case{"notList", 0}, Case{"obj", 0}, Case{"missing", 0}}) {
    SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.index));
    EXPECT_FALSE(helper->isValid(helper->getSubDictionaryAt(document, c.key, c.index)));
    EXPECT_FALSE(helper->isValid(helper->getDictionaryAt(document, c.key, c.index)));
    EXPECT_EQ(helper->getFloatValueAt(document, c.key, c.index, -7), -7);
    EXPECT_STREQ(helper->getStringValueAt(document, c.key, c.index, "d"), "d");
    EXPECT_FALSE(helper->hasIndex(helper->getSubDictionary(document, c.key), c.index));
    EXPECT_FALSE(helper->isValid(
        helper->getArrayElement(helper->getSubDictionary(document, c.key), c.index)));
  }
  // Elements of other kinds or null give the default.
  EXPECT_EQ(helper->getFloatValueAt(document, "list", 2, -7), -7);
  EXPECT_EQ(helper->getFloatValueAt(document, "list", 3, -7), -7);
  EXPECT_STREQ(helper->getStringValueAt(document, "list", 1, "d"), "d");
  // hasIndex checks only the position: index 3 exists though its element is null.
  EXPECT_TRUE(helper->hasIndex(list, 3));
  // The root is an object, so it has no index at all.
  EXPECT_FALSE(helper->hasIndex(document, 0));
}

// Whatever a hot update brings: every accessor answers, none reads past a value.
TEST_F(DictionaryHelperTest, HostileDocumentsAreParsedOrRefusedAndReadSafely) {
  struct Case {
    const char* what;
    std::string text;
    int parses;  // 1 parsed, 0 refused, -1 either (the parser's own choice)
  };
  // The true and false written in this table convert to 1 and 0 in parses.
  const Case cases[] = {
      {"deeply nested arrays", std::string(200000, '[') + std::string(200000, ']'), true},
      {"deeply nested objects",
       [] {
         std::string text;
         for (int i = 0; i < 50000; ++i) text += "{\"a\":";
         text += "1";
         text += std::string(50000, '}');
         return text;
       }(),
       true},
      {"unclosed nesting", std::string(100000, '['), false},
      {"truncated", R"({"list": [1, 2, )", false},
      {"zero byte in a string", std::string("{\"v\": \"a\0b\"}", 12), 0},
      {"zero byte after the value", std::string("{\"v\": 1}\0", 9), -1},
      {"invalid UTF-8 in a key", "{\"\xff\xfe\": 1}", true},
      {"huge exponent", R"({"v": 1e999999})", false},
      {"huge integer", R"({"v": 123456789012345678901234567890})", true},
      {"empty", "", false},
      {"bare number", "42", true},
      {"trailing garbage", R"({"v": 1} x)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rapidjson::Document document;
    // The explicit length lets embedded zero bytes reach the parser instead of ending the text.
    const bool parsed = studio::parseJsonDocument(document, c.text.data(), c.text.size());
    if (c.parses >= 0) {
      EXPECT_EQ(parsed, c.parses == 1);
    }
    if (!parsed) continue;
    const rapidjson::Value& root = document;
    for (const char* key : {"v", "a", "list", ""}) {
      // Results are discarded: for each parsed document, whatever its root, these calls need only
      // return.
      helper->getIntValue(root, key);
      helper->getFloatValue(root, key);
      helper->getBooleanValue(root, key);
      helper->getStringValue(root, key);
      helper->getArrayCount(root, key);
      helper->hasMember(root, key);
      // 1 << 30 lies far past any array in these documents.
      for (int index : {-1, 0, 1, 1 << 30}) {
        helper->getFloatValueAt(root, key, index);
        helper->getStringValueAt(root, key, index);
        helper->isValid(helper->getSubDictionaryAt(root, key, index));
        helper->hasIndex(root, index);
        helper->isValid(helper->getArrayElement(root, index));
      }
    }
  }
  rapidjson::Document document;
  const std::string escapedZero = R"({"v": "a\u0000b"})";
  EXPECT_TRUE(studio::parseJsonDocument(document, escapedZero.data(), escapedZero.size()));
  EXPECT_EQ(std::strlen(helper->getStringValue(document, "v", "")), 1u);
  // An integer that the parser accepts but no int can hold reads as INT_MAX.
  EXPECT_EQ(helper->getIntValue(parse(R"({"v": 123456789012345678901234567890})"), "v"), INT_MAX);
}

TEST_F(DictionaryHelperTest, TheSingletonCanBeDroppedAndMadeAgain) {
  EXPECT_EQ(DictionaryHelper::getInstance(), helper);
  // After destroyInstance, getInstance must make a usable helper again; the fixture's pointer is
  // replaced so that later reads go through the new instance.
  DictionaryHelper::destroyInstance();
  helper = DictionaryHelper::getInstance();
  ASSERT_NE(helper, nullptr);
  EXPECT_EQ(helper->getIntValue(parse(R"({"x": 2})"), "x"), 2);
}

}  // namespace
