/*
 * Checks the property list reader and writer, both called directly through kite::readPropertyList
 * and kite::writePropertyList and reached through the file layer's getValueMapFromFile,
 * getValueVectorFromFile and writeToFile. Reading keeps numbers, booleans, strings and containers
 * and drops dates and data; writing leaves out bytes, null values and integer-keyed maps, and the
 * tests check that what remains reads back equal. Malformed input, FIFOs and endless devices read
 * as empty, with one log line. writeToFile refuses a document that is past its size limit, holds a
 * zero byte or is nested deeper than the reader reads, and a refused write leaves the earlier file
 * unchanged.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "FileTestSupport.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/base/LegacyArray.h"
#include "kite/base/LegacyString.h"
#include "kite/platform/linux/PropertyList.h"
#include "support/CommaLocale.h"
#include "support/SetUpPackages.h"
#include "support/Waits.h"

namespace {

using kite::Value;
using kite::ValueMap;
using kite::ValueVector;

// Holds one entry of each element kind: the 32-bit integer minimum, an exponent real, escapes,
// surrounding spaces and non-ASCII text in a string, an empty string element and nested
// containers. Three tests read it.
const char kDocument[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
  <key>count</key><integer>5</integer>
  <key>big</key><integer>-2147483648</integer>
  <key>ratio</key><real>5.0</real>
  <key>small</key><real>-1.25e-3</real>
  <key>on</key><true/>
  <key>off</key><false/>
  <key>when</key><date>2024-01-02T03:04:05Z</date>
  <key>blob</key><data>AAEC</data>
  <key>name</key><string>  spaced &amp; &lt;escaped&gt; 名前 </string>
  <key>empty</key><string/>
  <key>list</key><array><integer>1</integer><date>2024-01-02T03:04:05Z</date><string>two</string></array>
  <key>nested</key><dict><key>inner</key><dict><key>deep</key><real>0.5</real></dict></dict>
</dict>
</plist>
)";

class PropertyListTest : public test::FileLayerTest {
 protected:
  // Writes `map` over the list at `path`, which must stay as it was; answers what was logged.
  std::string refusedWrite(const ValueMap& map, const std::string& path) {
    // The snapshot taken first is what the file must still hold, byte for byte, after the refused
    // write.
    const std::string before = readFile(path);
    testing::internal::CaptureStdout();
    // Log lines are captured only around the write, so the text returned holds what the refusal
    // printed.
    const bool written = _files->writeToFile(map, path);
    const std::string logged = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(written);
    EXPECT_EQ(readFile(path), before);
    return logged;
  }
};

TEST_F(PropertyListTest, ReadsEveryKindOfObject) {
  writeFile("bundle/sample.plist", kDocument);
  ValueMap map = _files->getValueMapFromFile("sample.plist");
  EXPECT_EQ(map.size(), 10u) << "date and data entries are left out";
  EXPECT_EQ(map["count"].getType(), Value::Type::INTEGER);
  EXPECT_EQ(map["count"].asInt(), 5);
  // -2147483647 - 1 spells the 32-bit minimum without an out-of-range literal.
  EXPECT_EQ(map["big"].asInt(), -2147483647 - 1);
  EXPECT_EQ(map["ratio"].getType(), Value::Type::DOUBLE);
  EXPECT_EQ(map["ratio"].asDouble(), 5.0);
  EXPECT_EQ(map["small"].asDouble(), -1.25e-3);
  EXPECT_EQ(map["on"].getType(), Value::Type::BOOLEAN);
  EXPECT_TRUE(map["on"].asBool());
  EXPECT_FALSE(map["off"].asBool());
  EXPECT_EQ(map.count("when"), 0u);
  EXPECT_EQ(map.count("blob"), 0u);
  // Entities are decoded while the leading and trailing spaces stay.
  EXPECT_EQ(map["name"].asString(), "  spaced & <escaped> 名前 ");
  EXPECT_EQ(map["empty"].getType(), Value::Type::STRING);
  EXPECT_EQ(map["empty"].asString(), "");
  const ValueVector& list = map["list"].asValueVector();
  // The list holds three elements in the document, but the date is dropped, so two remain and
  // "two" moves to index 1.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].asInt(), 1);
  EXPECT_EQ(list[1].asString(), "two");
  EXPECT_EQ(map["nested"].asValueMap().at("inner").asValueMap().at("deep").asDouble(), 0.5);
}

TEST_F(PropertyListTest, WritesAndReadsBack) {
  ValueMap inner{{"deep", Value("text")}, {"flag", Value(false)}};
  ValueMap map{
      {"integer", Value(-42)},
      {"float", Value(0.1f)},
      {"double", Value(0.1)},
      {"true", Value(true)},
      {"false", Value(false)},
      {"string", Value("a < b & \"c\"")},
      {"array", Value(ValueVector{Value(1), Value("x"), Value(ValueVector{})})},
      {"dict", Value(inner)},
      {"byte", Value(static_cast<unsigned char>(7))},
      {"none", Value()},
      {"intKeys", Value(kite::ValueMapIntKey{{1, Value(1)}})},
  };
  std::string path = _writable + "out.plist";
  ASSERT_TRUE(_files->writeToFile(map, path));
  ValueMap back = _files->getValueMapFromFile(path);
  EXPECT_EQ(back.size(), 8u) << "byte, none and integer-keyed maps are left out";
  EXPECT_EQ(back["integer"].asInt(), -42);
  // A float comes back as a DOUBLE, yet its text keeps enough digits that narrowing gives 0.1f
  // again; the writer emits 0.100000001 for it, as the locale test checks.
  EXPECT_EQ(back["float"].getType(), Value::Type::DOUBLE);
  EXPECT_EQ(back["float"].asFloat(), 0.1f);
  EXPECT_EQ(back["double"].asDouble(), 0.1);
  EXPECT_TRUE(back["true"].asBool());
  EXPECT_EQ(back["false"].getType(), Value::Type::BOOLEAN);
  EXPECT_EQ(back["string"].asString(), "a < b & \"c\"");
  EXPECT_EQ(back["array"].asValueVector().size(), 3u);
  // An empty nested array keeps its VECTOR type instead of vanishing.
  EXPECT_EQ(back["array"].asValueVector()[2].getType(), Value::Type::VECTOR);
  // The nested map is compared whole, the false flag included.
  EXPECT_EQ(back["dict"], Value(inner));
}

// Texts of white space only, as strings and as keys, survive a write and a read (the XML
// reader drops such text unless it is written as character data).
TEST_F(PropertyListTest, BlankTextsReadBackUnchanged) {
  for (const std::string blank : {" ", "   ", "\n", " \t\n "}) {
    // Each blank is used both as a value and as a key, beside an empty string that must stay a
    // string.
    Value root(ValueMap{{"blank", Value(blank)}, {blank, Value("key")}, {"empty", Value("")}});
    const std::string text = kite::writePropertyList(root);
    Value back;
    ASSERT_TRUE(kite::readPropertyList(text.data(), text.size(), &back)) << text;
    // The whole root compares equal, so no blank became empty or was dropped.
    EXPECT_EQ(back, root) << text;
  }
}

// A list read from a file may hold control characters, raw or as character references, in
// keys and strings (the XML reader takes vertical tab and form feed for white space, and a
// zero reference ends the text). Written and read again, it is the list that was read.
TEST_F(PropertyListTest, ControlCharactersReadBackAsRead) {
  // The first document uses character references, including a zero reference in the middle of a
  // key; the second uses raw control bytes, and the third has an array root.
  const std::string documents[] = {
      "<plist><dict><key>&#11;</key><string>&#12;</string><key>k&#12;&#0;x</key><string> "
      "&#11; </string><key>c</key><string>a&#1;&#31;&#13;b</string></dict></plist>",
      "<plist><dict><key>\v</key><string>\f</string><key>\x01</key><string>\x1f\r\n</string>"
      "</dict></plist>",
      "<plist><array><string>&#11;&#12;</string><string>&#9;&#10;&#13;</string></array></plist>",
  };
  for (const std::string& document : documents) {
    Value read;
    ASSERT_TRUE(kite::readPropertyList(document.data(), document.size(), &read)) << document;
    const std::string written = kite::writePropertyList(read);
    Value again;
    ASSERT_TRUE(kite::readPropertyList(written.data(), written.size(), &again)) << written;
    // The second read is compared with the first read, not with the document, since the reader may
    // already have changed the text; writing must not change it any further.
    EXPECT_EQ(again, read) << written;
  }

  // Every control character but the zero byte, alone and in a text, as key and as string.
  for (char c = 1; c < 0x20; ++c) {
    const std::string alone(1, c);
    // Each character stands alone and inside text, both as a key and as a value.
    const Value root(ValueMap{{alone, Value(alone)}, {"in" + alone + "text", Value("x" + alone)}});
    const std::string written = kite::writePropertyList(root);
    Value back;
    ASSERT_TRUE(kite::readPropertyList(written.data(), written.size(), &back)) << written;
    // int(c) prints the failing character's code instead of the raw byte.
    EXPECT_EQ(back, root) << int(c) << "\n" << written;
  }
}

TEST_F(PropertyListTest, ArrayRootsAreListsNotMaps) {
  writeFile("bundle/list.plist",
            "<plist><array><string>a</string><real>1.5</real><dict/></array></plist>");
  // The map reader answers an empty map for an array root, and below, the vector reader answers an
  // empty vector for a dict root.
  EXPECT_TRUE(_files->getValueMapFromFile("list.plist").empty());
  ValueVector list = _files->getValueVectorFromFile("list.plist");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].asString(), "a");
  EXPECT_EQ(list[1].asDouble(), 1.5);
  // The empty dict element reads as a MAP value.
  EXPECT_EQ(list[2].getType(), Value::Type::MAP);
  writeFile("bundle/map.plist", kDocument);
  EXPECT_TRUE(_files->getValueVectorFromFile("map.plist").empty());

  // Direct calls round-trip an array root too.
  Value root(ValueVector{Value(1), Value(true)});
  Value back;
  std::string text = kite::writePropertyList(root);
  ASSERT_TRUE(kite::readPropertyList(text.data(), text.size(), &back));
  EXPECT_EQ(back, root);
}

TEST_F(PropertyListTest, ScrambledAndEncipheredCopiesReadTheSame) {
  useBuildKeys();
  writeFile("bundle/plain.plist", kDocument);
  ValueMap plain = _files->getValueMapFromFile("plain.plist");
  ASSERT_FALSE(plain.empty());

  ssize_t size = 0;
  // encodeResourceData scrambles the document without its terminating NUL and returns a buffer
  // that the caller frees with std::free, with its length in size.
  unsigned char* scrambled = kite::FileUtils::encodeResourceData(
      reinterpret_cast<const unsigned char*>(kDocument), ssize_t(sizeof kDocument - 1), &size);
  std::string stored(reinterpret_cast<char*>(scrambled), std::size_t(size));
  std::free(scrambled);
  writeFile("bundle/scrambled.plist", stored);
  EXPECT_EQ(_files->getValueMapFromFile("scrambled.plist"), plain);

  std::string path = bundlePath("enciphered.plist");
  // encipherData takes the scrambled bytes and the path the result will be stored at, so the
  // reader must undo both layers.
  kite::Data both = _files->encipherData(reinterpret_cast<const unsigned char*>(stored.data()),
                                         ssize_t(stored.size()), path);
  writeFile(path, test::toString(both));
  EXPECT_EQ(_files->getValueMapFromFile("enciphered.plist"), plain);
}

TEST_F(PropertyListTest, MalformedFilesGiveEmptyResultsAndOneLogLine) {
  const char* broken[] = {
      "",
      "<plist><dict><key>a</key><integer>1</integer>",          // truncated
      "<plist><dict><key>a</key></dict></plist>",               // key without value
      "<plist><dict><string>a</string><true/></dict></plist>",  // value where a key belongs
      "<plist><dict><key>a</key><integer>12x</integer></dict></plist>",
      "<plist><dict><key>a</key><real>abc</real></dict></plist>",
      "<plist><dict><key>a</key><unknown/></dict></plist>",
      "<plist></plist>",
      "<plist><date>2024-01-02T03:04:05Z</date></plist>",  // nothing kept
      "\x01\x02\x03 not xml at all",
  };
  for (const char* text : broken) {
    std::string path = writeFile("bundle/broken.plist", text);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(_files->getValueMapFromFile("broken.plist").empty()) << text;
    EXPECT_TRUE(_files->getValueVectorFromFile("broken.plist").empty()) << text;
    std::string logged = testing::internal::GetCapturedStdout();
    // The empty file only has to read as empty; its log line is not checked.
    if (*text) {
      // The log line names the full path that writeFile returned.
      EXPECT_NE(logged.find("cannot read property list " + path), std::string::npos)
          << text << " logged: " << logged;
    }
  }
  // A missing file also reads as an empty map.
  EXPECT_TRUE(_files->getValueMapFromFile("missing.plist").empty());

  std::string deep;
  // Five thousand nested arrays, far past the nesting the reader accepts, must read as nothing.
  for (int i = 0; i < 5000; ++i) deep += "<array>";
  writeFile("bundle/deep.plist", "<plist>" + deep + "</plist>");
  EXPECT_TRUE(_files->getValueVectorFromFile("deep.plist").empty());
}

// A save whose name a FIFO or a link to an endless device has taken reads as missing, at once,
// with one line naming it; every reader of the file layer answers the same.
TEST_F(PropertyListTest, ASaveThatIsNoRegularFileReadsAsMissingAtOnce) {
  const std::string fifo = writablePath("fifo.plist");
  // Opening a FIFO for reading blocks until a writer opens it, so a reader that opened it
  // unguarded would hang.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string zero = writablePath("zero.plist");
  // /dev/zero never reaches an end, so a reader that reads until end of file would never finish.
  std::filesystem::create_symlink("/dev/zero", zero);
  // Each reader answers true when its result is the empty or null value of its kind.
  const std::function<bool(const std::string&)> readers[] = {
      [this](const std::string& path) { return _files->getValueMapFromFile(path).empty(); },
      [this](const std::string& path) { return _files->getValueVectorFromFile(path).empty(); },
      [this](const std::string& path) { return _files->getDataFromFile(path).isNull(); },
      [this](const std::string& path) { return _files->getStringFromFile(path).empty(); },
  };
  for (const std::string& path : {fifo, zero}) {
    for (size_t reader = 0; reader < std::size(readers); ++reader) {
      SCOPED_TRACE(path + " reader " + std::to_string(reader));
      testing::internal::CaptureStdout();
      // Each reader runs on its own thread, so a hang is caught by waiting at most
      // test::kPromptly.
      auto missing = std::async(std::launch::async, readers[reader], path);
      const bool answered = missing.wait_for(test::kPromptly) == std::future_status::ready;
      if (!answered) {
        // A reader waiting for a writer at the FIFO gets the end of the file once one came.
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
      }
      // get waits for the reader, which the writer above has released if it was stuck.
      const bool readAsMissing = missing.get();
      const std::string logged = testing::internal::GetCapturedStdout();
      EXPECT_TRUE(answered);
      EXPECT_TRUE(readAsMissing);
      // The log must be exactly one line naming the path.
      EXPECT_EQ(logged, "kite: cannot read " + path + ": not a regular file\n");
    }
  }
}

// A real's decimal point is "." whatever the C library's locale, written and read. A real
// written through a locale whose decimal point is a comma ("0,5") reads too, and only that
// form: any other text with a comma stays malformed.
TEST_F(PropertyListTest, RealsKeepTheirPointInAnyLocale) {
  struct Case {
    const char* text;
    bool reads;
    double number;
  };
  // Worked cases: 0,5 reads as 0.5 and +3,0E+2 as 300, while 1,2,3 with two commas, ,5 with no
  // digit before the comma and 1, with none after it stay malformed; 0,30000000000000004 reads as
  // exactly the double 0.1 + 0.2.
  const Case cases[] = {
      {"1.5", true, 1.5},         {" -2.5e-07\n", true, -2.5e-07},
      {"0x1p-2", true, 0.25},     {"inf", true, INFINITY},
      {"0,5", true, 0.5},         {"-2,5e-07", true, -2.5e-07},
      {" +3,0E+2 \n", true, 300}, {"0,30000000000000004", true, 0.1 + 0.2},
      {"1,2,3", false, 0},        {",5", false, 0},
      {"1,", false, 0},           {"1,5x", false, 0},
      {"1.5,5", false, 0},        {"1,5e", false, 0},
      {"1 ,5", false, 0},         {"0,5e1,0", false, 0},
  };
  std::string why;
  // commaLocale answers the name of an installed locale whose decimal point is a comma, or an
  // empty name with the reason in why.
  const std::string comma = test::commaLocale(&why);
  if (comma.empty()) {
    EXPECT_FALSE(test::missingPackageFails("locales"))
        << test::missingPackageText("locales") << "\nno locale with a decimal comma: " << why;
    std::printf("no locale with a decimal comma, read in \"C\" only: %s\n", why.c_str());
  }
  // Every case is read first in C and then, if such a locale was found, in the comma locale; an
  // empty name is skipped.
  for (const std::string& locale : {std::string("C"), comma}) {
    if (locale.empty()) continue;
    const test::ScopedLocale scoped(locale);
    ASSERT_TRUE(scoped.active()) << locale;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.text) + " in the locale " + locale);
      const std::string document = std::string("<plist><real>") + c.text + "</real></plist>";
      Value read;
      // Success or failure is compared for every case; the number is compared only where the text
      // reads.
      ASSERT_EQ(kite::readPropertyList(document.data(), document.size(), &read), c.reads);
      if (c.reads) {
        EXPECT_EQ(read.asDouble(), c.number);
      }
    }
    const std::string written = kite::writePropertyList(
        Value(ValueVector{Value(0.5), Value(0.1f), Value(1e-320), Value(-1.5e300)}));
    EXPECT_NE(written.find("<real>0.5</real>"), std::string::npos) << written;
    // A float is written with nine significant digits, enough to read back as the same float.
    EXPECT_NE(written.find("<real>0.100000001</real>"), std::string::npos) << written;
    // Doubles are written with seventeen significant digits, so the subnormal 1e-320 appears as
    // the value actually stored.
    EXPECT_NE(written.find("<real>9.9998886718268301e-321</real>"), std::string::npos) << written;
    EXPECT_NE(written.find("<real>-1.5000000000000001e+300</real>"), std::string::npos) << written;
    // No comma appears in the written text, even under the comma locale.
    EXPECT_EQ(written.find(','), std::string::npos) << written;
  }
}

TEST_F(PropertyListTest, WriteReportsTheRealOutcome) {
  ValueMap map{{"a", Value(1)}};
  // Writing into a folder that does not exist fails instead of creating it.
  EXPECT_FALSE(_files->writeToFile(map, _writable + "missing-folder/out.plist"));
  std::string path = _writable + "out.plist";
  ASSERT_TRUE(_files->writeToFile(map, path));
  ASSERT_TRUE(_files->writeToFile({{"b", Value(2)}}, path));
  ValueMap back = _files->getValueMapFromFile(path);
  // The second write replaced the file whole, so only b remains.
  EXPECT_EQ(back.size(), 1u);
  EXPECT_EQ(back["b"].asInt(), 2);
}

// A document larger than writeToFile's limit is refused before any of it is written: the
// writer keeps no more than the limit, and the file written before stays.
TEST_F(PropertyListTest, ADocumentPastTheLimitIsNotWritten) {
  const Value root(ValueMap{{"text", Value(std::string(100, 'x'))}});
  const std::string whole = kite::writePropertyList(root);
  std::string text;
  // A limit equal to the document's length still succeeds; one byte less fails, with at most the
  // limit kept in text.
  EXPECT_TRUE(kite::writePropertyList(root, whole.size(), &text));
  EXPECT_EQ(text, whole);
  EXPECT_FALSE(kite::writePropertyList(root, whole.size() - 1, &text));
  EXPECT_LE(text.size(), whole.size() - 1);

  const std::string path = _writable + "kept.plist";
  ASSERT_TRUE(_files->writeToFile({{"kept", Value(1)}}, path));
  const std::string before = readFile(path);
  const std::size_t limit = kite::FileUtils::kMaxWrittenPropertyList;
  ::testing::internal::CaptureStdout();
  // limit bytes of x plus the markup around them pass the limit.
  EXPECT_FALSE(_files->writeToFile({{"text", Value(std::string(limit, 'x'))}}, path));
  const std::string log = ::testing::internal::GetCapturedStdout();
  // One log line gives the limit and the key path of the entry being written.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_NE(log.find("larger than the 16777216 bytes a property list written may take, at text\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(readFile(path), before);
  // The place named is the entry being written when the document passed the limit.
  const Value nested(ValueMap{
      {"a", Value(ValueMap{{"list", Value(ValueVector{Value("x"), Value(std::string(200, 'y')),
                                                      Value("z")})}})},
      {"b", Value(1)}});
  const std::string full = kite::writePropertyList(nested);
  std::vector<std::string> where;
  // The limit falls 100 bytes into the 200-byte string of y, and where receives the path as keys
  // and array indexes, here a, list, 2.
  EXPECT_FALSE(
      kite::writePropertyList(nested, full.find(std::string(200, 'y')) + 100, &text, &where));
  EXPECT_EQ(where, (std::vector<std::string>{"a", "list", "2"}));
  EXPECT_EQ(kite::keyPathText(where), "a.list.2");
  EXPECT_EQ(kite::keyPathText({}), "the top level");
  // keyPathText escapes a newline as \10 and cuts the 100-byte key to its first 64 bytes, followed
  // by its length.
  EXPECT_EQ(kite::keyPathText({"line\nbreak", std::string(100, 'k')}),
            "line\\10break." + std::string(64, 'k') + "...(100 bytes)");
  // Leaving 1000 bytes for the markup keeps the document under the limit, so this write succeeds.
  EXPECT_TRUE(_files->writeToFile({{"text", Value(std::string(limit - 1000, 'x'))}}, path));
}

// A key or string holding a zero byte would read back cut there (two keys that differ after it
// becoming one): such a map is not written. Every other character reads back as written.
TEST_F(PropertyListTest, AMapWithAZeroByteIsNotWritten) {
  const std::string path = _writable + "kept.plist";
  ASSERT_TRUE(_files->writeToFile({{"kept", Value(1)}}, path));
  const std::string zero(1, '\0');
  // Each map holds a zero byte: in two keys that differ only after it, in a string, in an array
  // element, and in a nested key.
  const ValueMap refused[] = {
      {{"a" + zero + "b", Value(1)}, {"a" + zero + "c", Value(2)}},
      {{"text", Value("before" + zero + "after")}},
      {{"list", Value(ValueVector{Value(1), Value(zero)})}},
      {{"deep", Value(ValueMap{{"key" + zero, Value(true)}})}},
  };
  for (const ValueMap& map : refused) {
    SCOPED_TRACE(map.begin()->first);
    const std::string logged = refusedWrite(map, path);
    EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
    EXPECT_NE(logged.find("cannot write property list "), std::string::npos) << logged;
    EXPECT_NE(logged.find("kept.plist: a key or string holds a zero byte"), std::string::npos)
        << logged;
  }
  // After all the refusals, the file still holds the map written first.
  EXPECT_EQ(_files->getValueMapFromFile(path), (ValueMap{{"kept", Value(1)}}));

  // Entries that writing leaves out are not looked at; control characters, line ends, U+FFFE,
  // U+FFFF and other text pass.
  const ValueMap written{{zero, Value()},
                         {"a", Value(kite::ValueMapIntKey{{1, Value(zero)}})},
                         {"text", Value("tab\t line\r\n 名前 \xEF\xBF\xBD")},
                         {"deep", Value(ValueMap{{"key\x01", Value("\v\x1f")}})},
                         {"not a character \xEF\xBF\xBE", Value("\xEF\xBF\xBF")}};
  ASSERT_TRUE(_files->writeToFile(written, path));
  ValueMap expected = written;
  // The two entries that writing leaves out are removed from what the read must equal.
  expected.erase(zero);
  expected.erase("a");
  EXPECT_EQ(_files->getValueMapFromFile(path), expected);
}

// The XML reader reads nothing of a document nested deeper than its limit. The deepest list of
// each shape that it reads is written and reads back whole; one level more is not written, and
// would indeed not read back.
TEST_F(PropertyListTest, AMapNestedDeeperThanTheReaderReadsIsNotWritten) {
  // `levels` maps, the root one included, the innermost holding `leaf` (nothing for NONE).
  const auto maps = [](int levels, const Value& leaf) {
    // A null leaf makes the innermost map empty, so the empty-map case has no leaf element.
    Value inner(leaf.isNull() ? ValueMap{} : ValueMap{{"leaf", leaf}});
    // Each pass wraps the value in one more map under in; for three levels and the leaf x this
    // gives {in: {in: {leaf: x}}}.
    for (int i = 1; i < levels; ++i) inner = Value(ValueMap{{"in", inner}});
    return inner.asValueMap();
  };
  // `levels` arrays under the root map's key, the innermost holding `leaf` (nothing for NONE).
  const auto arrays = [](int levels, const Value& leaf) {
    Value inner(leaf.isNull() ? ValueVector{} : ValueVector{leaf});
    for (int i = 1; i < levels; ++i) inner = Value(ValueVector{inner});
    // The arrays sit under the root map's in key, so levels 2 with leaf 1 gives {in: [[1]]}.
    return ValueMap{{"in", inner}};
  };
  struct Case {
    const char* what;
    std::function<ValueMap(int, const Value&)> make;
    Value leaf;
    // The most levels of this shape that the reader still reads.
    int deepest;
  } cases[] = {
      {"maps around a string", maps, Value("x"), 96},
      {"maps around a boolean", maps, Value(true), 96},
      {"maps around an empty map", maps, Value(), 97},
      {"arrays around a number", arrays, Value(1), 95},
      {"arrays around an empty array", arrays, Value(), 97},
  };
  const std::string path = _writable + "kept.plist";
  ASSERT_TRUE(_files->writeToFile({{"kept", Value(1)}}, path));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ValueMap deepest = c.make(c.deepest, c.leaf);
    const std::string written = _writable + "deepest.plist";
    ASSERT_TRUE(_files->writeToFile(deepest, written));
    // The deepest form writes and reads back equal.
    EXPECT_EQ(_files->getValueMapFromFile(written), deepest);

    const ValueMap deeper = c.make(c.deepest + 1, c.leaf);
    // One level more is refused by writeToFile, and the kept file stays as it was.
    const std::string logged = refusedWrite(deeper, path);
    EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
    EXPECT_NE(logged.find("kept.plist: its objects are nested deeper than the XML reader reads"),
              std::string::npos)
        << logged;
    // writePropertyList called directly still produces text for the deeper map, and the reader
    // rejects that text.
    const std::string document = kite::writePropertyList(Value(deeper));
    Value back;
    EXPECT_FALSE(kite::readPropertyList(document.data(), document.size(), &back));
  }
}

}  // namespace

namespace {

TEST_F(PropertyListTest, LegacyContainersReadThroughTheFileLayer) {
  kite::AutoreleasePool pool("legacy readers");
  useBuildKeys();
  std::string text = "{\"Ver\":\"1.0.0.3\"}";
  ssize_t size = 0;
  // The JSON text is scrambled before it is stored, so the legacy string reader must undo the
  // scramble through the file layer.
  unsigned char* scrambled = kite::FileUtils::encodeResourceData(
      reinterpret_cast<const unsigned char*>(text.data()), ssize_t(text.size()), &size);
  writeFile("bundle/resList.json",
            std::string(reinterpret_cast<char*>(scrambled), std::size_t(size)));
  std::free(scrambled);
  writeFile("bundle/list.plist",
            "<plist><array><string>a</string><integer>2</integer></array></plist>");

  EXPECT_STREQ(kite::__String::createWithContentsOfFile("resList.json")->getCString(),
               text.c_str());
  // The legacy array reader reads an array root and holds both of its elements.
  EXPECT_EQ(kite::__Array::createWithContentsOfFile("list.plist")->count(), 2);
}

}  // namespace
