/*
 * Tests the text helpers and DataBundle by calling them directly and comparing with fixed
 * expectations: printf-style formatting into std::string, counting UTF-8 characters and their byte
 * offsets, reading JSON members from objects or arrays, and a bundle that keeps numbers and
 * booleans as text. The locale test works out its expected text and values in the "C" locale
 * first, then switches to a comma locale and checks that the bundle's output still matches them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/base/JsonUtils.h"
#include "game/base/TextUtils.h"
#include "game/dispatch/DataBundle.h"
#include "netcore/NetTestSupport.h"
#include "support/CommaLocale.h"
#include "support/SetUpPackages.h"

namespace {

TEST(TextUtilsTest, FormatText) {
  // The smallest long long is written as the largest negative literal minus one, because
  // 9223372036854775808 does not fit as a literal.
  EXPECT_EQ(formatText("%lld", -9223372036854775807LL - 1), "-9223372036854775808");
  EXPECT_EQ(formatText("%s-%d", "a", 5), "a-5");
  // A 1000-byte argument checks that a long result comes back whole rather than cut short.
  const std::string wide(1000, 'w');
  EXPECT_EQ(formatText("<%s>", wide.c_str()), "<" + wide + ">");
}

TEST(TextUtilsTest, Utf8Length) {
  struct Case {
    const char* name;
    const char* text;
    int length;
  };
  // A byte that cannot start or finish a valid sequence counts as one character. For example,
  // "\xE4\xBD" counts 2 because the sequence is cut, and "\xE4\x41\xA0" counts 3: the lead byte,
  // 'A' and the stray continuation byte.
  const std::vector<Case> cases = {
      {"null", nullptr, 0},
      {"empty", "", 0},
      {"ascii", "abc", 3},
      {"three Chinese characters", "\xE4\xBD\xA0\xE5\xA5\xBD\xE5\x90\x97", 3},
      {"stray continuation byte", "a\x80z", 3},
      {"3-byte sequence cut by the end", "\xE4\xBD", 2},
      {"3-byte sequence broken inside", "\xE4\x41\xA0", 3},
      {"4-byte emoji", "\xF0\x9F\x98\x80!", 2},
      {"old 5-byte form", "\xF8\x88\x80\x80\x80", 1},
      {"old 6-byte form", "\xFC\x84\x80\x80\x80\x80", 1},
      {"lone lead bytes", "\xC3\xC3", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StringUtils::utf8Length(c.text), c.length) << c.name;
  }
  // Each offset is the byte just past a character: 'a' ends at 1, the 3-byte character at 4, and
  // 'z' at 5.
  EXPECT_EQ(utf8CharOffsets("a\xE4\xBD\xA0z"), (std::vector<size_t>{1, 4, 5}));
  EXPECT_TRUE(utf8CharOffsets(nullptr).empty());
  const unsigned char cut[] = {0xE4, 0xBD, 0xA0};
  EXPECT_EQ(utf8SequenceLength(cut, 3), 3);
  // When only 2 of the 3 bytes are available, the length is 1, so a reader advances one byte past
  // a cut sequence.
  EXPECT_EQ(utf8SequenceLength(cut, 2), 1);
}

TEST(TextUtilsTest, JsonMembers) {
  Json::Value value;
  // The parser accepts a C-style comment inside the text.
  ASSERT_TRUE(parseJsonText(R"({"Ver": "1.2", /* note */ "n": 3})", value));
  EXPECT_EQ(getJsonString(value, "Ver", -1), "1.2");
  // A member that is not a string reads as "" rather than as its number.
  EXPECT_EQ(getJsonString(value, "n", -1), "");
  EXPECT_TRUE(getJsonMember(value, "missing", -1).isNull());

  Json::Value array;
  ASSERT_TRUE(parseJsonText(R"([{"Ver": "1.2"}, {"Ver": "2.0"}, 5, null])", array));
  // On an array, index -1 and an index past the end (9) both read the first element.
  EXPECT_EQ(getJsonString(array, "Ver", -1), "1.2");
  EXPECT_EQ(getJsonString(array, "Ver", 1), "2.0");
  EXPECT_EQ(getJsonString(array, "Ver", 9), "1.2");
  // Array elements that are not objects, here the number 5 and null, yield null.
  EXPECT_TRUE(getJsonMember(array, "Ver", 2).isNull());
  EXPECT_TRUE(getJsonMember(array, "Ver", 3).isNull());

  Json::Value number;
  ASSERT_TRUE(parseJsonText(R"({"Ver": 3})", number));
  EXPECT_EQ(getJsonString(number, "Ver", -1), "");
  Json::Value scalar;
  ASSERT_TRUE(parseJsonText("\"text\"", scalar));
  EXPECT_TRUE(getJsonMember(scalar, "Ver", -1).isNull());
  EXPECT_TRUE(getJsonMember(Json::Value(), "Ver", 0).isNull());
  EXPECT_TRUE(getJsonMember(Json::Value(Json::arrayValue), "Ver", 0).isNull());

  Json::Value* kept = makeJsonValue();
  EXPECT_TRUE(kept->isNull());
  *kept = 4;
  testing::internal::CaptureStdout();
  // A failed parse prints a message containing "JSON" to stdout and leaves the target holding its
  // old value, 4.
  EXPECT_FALSE(parseJsonText("{not json", *kept));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("JSON"), std::string::npos);
  EXPECT_EQ(kept->asInt(), 4);
  freeJsonValue(kept);
}

class DataBundleTest : public test::PooledTest {};

TEST_F(DataBundleTest, ValuesAreKeptAsText) {
  DataBundle* bundle = DataBundle::create();
  bundle->setNumber("event_id", 14);
  // Numbers are stored as "%f" text, so 14 becomes "14.000000", and 1e-7 rounds to "0.000000" and
  // reads back as 0 instead of the fallback.
  EXPECT_EQ(bundle->getString("event_id", ""), "14.000000");
  EXPECT_EQ(bundle->getNumber("event_id", 0), 14);
  bundle->setNumber("tiny", 0.0000001);
  EXPECT_EQ(bundle->getString("tiny", ""), "0.000000");
  EXPECT_EQ(bundle->getNumber("tiny", 5), 0);
  EXPECT_EQ(bundle->getNumber("absent", 2.5), 2.5);
  // The fallback also passes through the text form, so 0.0000001 comes back as 0.
  EXPECT_EQ(bundle->getNumber("absent", 0.0000001), 0);
  bundle->setString("word", "12abc");
  // Only the leading numeric prefix is read: "12abc" gives 12, and "abc" gives 0 rather than the
  // fallback 7.
  EXPECT_EQ(bundle->getNumber("word", 0), 12);
  bundle->setString("word", "abc");
  EXPECT_EQ(bundle->getNumber("word", 7), 0);

  bundle->setBoolean("yes", true);
  bundle->setBoolean("no", false);
  bundle->setString("text", "true");
  EXPECT_EQ(bundle->getString("yes", ""), "1");
  EXPECT_TRUE(bundle->getBoolean("yes", false));
  EXPECT_FALSE(bundle->getBoolean("no", true));
  // A stored "true" reads as false; only what setBoolean writes (for true, "1") reads as true.
  EXPECT_FALSE(bundle->getBoolean("text", true));
  EXPECT_TRUE(bundle->getBoolean("absent", true));
  EXPECT_EQ(bundle->getString("absent", "fallback"), "fallback");
}

// A game may choose a locale whose decimal point is a comma: numbers keep the text printf's
// "%f" gives them in the "C" locale, and that text reads back as strtod reads it there.
TEST_F(DataBundleTest, NumbersKeepTheirPointInAnyLocale) {
  std::string why;
  const std::string comma = test::commaLocale(&why);
  // An empty name means no comma locale could be found, and `why` says why.
  if (comma.empty())
    TEST_SKIP_WITHOUT_PACKAGE("locales") << "no locale with a decimal comma: " << why;
  struct Case {
    double number;
    std::string text = "";  // both as the "C" locale has them
    double read = 0;
  } cases[] = {{0.5}, {-2.25}, {1.0 / 3}, {0.0000005}, {1e300}, {-0.0}};
  for (Case& c : cases) {
    char text[400];
    // Computed before the locale switch at ScopedLocale, so the text has a point; 1e300 prints 301
    // digits plus ".000000", which is why the buffer is 400 bytes.
    std::snprintf(text, sizeof text, "%f", c.number);
    c.text = text;
    // Expected reads go through the rounded text, so 1.0 / 3 becomes 0.333333, not the exact
    // third.
    c.read = std::strtod(text, nullptr);
  }
  const test::ScopedLocale scoped(comma);
  ASSERT_TRUE(scoped.active()) << comma;
  DataBundle* bundle = DataBundle::create();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    bundle->setNumber("n", c.number);
    EXPECT_EQ(bundle->getString("n", ""), c.text);
    EXPECT_EQ(bundle->getNumber("n", 7), c.read);
  }
  // Text written with a point still parses as 0.5 under the comma locale.
  bundle->setString("t", "0.5");
  EXPECT_EQ(bundle->getNumber("t", 0), 0.5);
  EXPECT_EQ(bundle->getNumber("absent", 0.25), 0.25);
}

}  // namespace
