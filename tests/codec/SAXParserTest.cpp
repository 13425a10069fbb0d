/*
 * Checks the engine's SAX parser by recording each callback it makes as one line of text, so that
 * a whole parse compares as a list of strings. Strings go through parse(), which builds a fresh
 * parser and delegator for each call. Files go through the SAXParserFiles fixture, which points
 * the file layer's bundle and writable paths at a temporary folder so the parser can open them by
 * name. Successes check the exact events in document order. Failures check both the false result
 * and that no event reached the delegate.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kite/base/SAXParser.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/linux/FileUtilsLinux.h"

namespace {

using kite::SAXParser;

// Writes every event as one line of text, checking the context is the parser.
class RecordingDelegator : public kite::SAXDelegator {
 public:
  explicit RecordingDelegator(SAXParser* parser) : _parser(parser) {}

  // Attributes come as a null-terminated array of alternating names and values, joined here with
  // commas: x="1" y="2" records as "[x,1,y,2]", and an element without attributes records as "[]".
  void startElement(void* ctx, const char* name, const char** atts) override {
    EXPECT_EQ(ctx, _parser);
    std::string event = std::string("start ") + name + " [";
    for (const char** a = atts; *a; ++a) event += std::string(a == atts ? "" : ",") + *a;
    events.push_back(event + "]");
  }
  void endElement(void* ctx, const char* name) override {
    EXPECT_EQ(ctx, _parser);
    events.push_back(std::string("end ") + name);
  }
  void textHandler(void* ctx, const char* s, int len) override {
    EXPECT_EQ(ctx, _parser);
    // The text is not null-terminated, so only len bytes are copied; the length is recorded too,
    // so multi-byte characters show up counted in bytes.
    events.push_back("text " + std::string(s, size_t(len)) + " " + std::to_string(len));
  }

  std::vector<std::string> events;

 private:
  SAXParser* _parser;
};

struct Parse {
  bool ok;
  std::vector<std::string> events;
};

Parse parse(const std::string& xml) {
  SAXParser parser;
  RecordingDelegator delegator(&parser);
  // Only this helper calls init; the tests below that build their own parser call parse without
  // it.
  EXPECT_TRUE(parser.init("UTF-8"));
  parser.setDelegator(&delegator);
  bool ok = parser.parse(xml.data(), xml.size());
  return {ok, delegator.events};
}

using Events = std::vector<std::string>;

TEST(SAXParser, ReportsAttributesTextAndEndsInDocumentOrder) {
  Parse p = parse("<a x=\"1\" y=\"2\">hi</a>");
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(p.events, (Events{"start a [x,1,y,2]", "text hi 2", "end a"}));

  p = parse("<b/>");
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(p.events, (Events{"start b []", "end b"}));
}

TEST(SAXParser, KeepsWhitespaceExpandsEntitiesAndSkipsOtherNodes) {
  Parse p = parse(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!-- a map -->\n"
      "<map v=\"1&amp;2\">\n"
      " <t>&lt;x&gt;  caf\xC3\xA9\n</t><![CDATA[a<b]]>\n"
      "</map>");
  EXPECT_TRUE(p.ok);
  // Whitespace-only text between elements (after <map>, after the CDATA section) yields no event,
  // while spaces inside other text are kept; <t>'s text is 11 bytes because é takes two bytes in
  // UTF-8, and the CDATA section arrives as plain text.
  EXPECT_EQ(p.events, (Events{"start map [v,1&2]", "start t []", "text <x>  caf\xC3\xA9\n 11",
                              "end t", "text a<b 3", "end map"}));
}

TEST(SAXParser, ReadsOnlyTheGivenLength) {
  std::string xml = "<a/><b>";
  SAXParser parser;
  RecordingDelegator delegator(&parser);
  parser.setDelegator(&delegator);
  // Only the first 4 bytes, "<a/>", are parsed; the unclosed "<b>" after them would otherwise make
  // the document fail.
  EXPECT_TRUE(parser.parse(xml.data(), 4));
  EXPECT_EQ(delegator.events, (Events{"start a []", "end a"}));
}

TEST(SAXParser, EmptyInputIsADocumentWithoutEvents) {
  SAXParser parser;
  RecordingDelegator delegator(&parser);
  parser.setDelegator(&delegator);
  EXPECT_TRUE(parser.parse("", 0));
  // A null pointer with length 0 counts as an empty document, just as the empty string does.
  EXPECT_TRUE(parser.parse(nullptr, 0));
  EXPECT_TRUE(delegator.events.empty());
}

TEST(SAXParser, MalformedXmlFailsWithoutEvents) {
  std::string deep;
  for (int i = 0; i < 1000; ++i) deep += "<d>";
  for (int i = 0; i < 1000; ++i) deep += "</d>";
  const std::string cases[] = {
      "<a>",
      "<a></b>",
      "<a><b></a>",
      "<a x=1/>",
      "<a x=\"1\" x=\"2\"/>",
      "<a x=\"1/>",
      "<",
      "<a><![CDATA[open</a>",
      "   \n",
      std::string("<a>\0</a>", 8),
      "<map><layer name=\"ground\"><data encoding=\"base64\">QUJD</da",
      deep,
  };
  // Even when the error comes late, as in "<a><b></a>" or the cut-off map, no event is delivered,
  // so a delegate never sees part of a failing document.
  for (const std::string& xml : cases) {
    Parse p = parse(xml);
    EXPECT_FALSE(p.ok) << xml.substr(0, 60);
    EXPECT_TRUE(p.events.empty()) << xml.substr(0, 60);
  }
}

TEST(SAXParser, WithoutADelegateOnlyChecksTheXml) {
  SAXParser parser;
  EXPECT_TRUE(parser.parse("<a>t</a>", 8));
  EXPECT_FALSE(parser.parse("<a>", 3));
}

// XML files come through the file layer, from a bundle folder of the test's own.
class SAXParserFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, so pattern becomes the new folder's path;
    // TearDown removes that folder.
    std::string pattern = (std::filesystem::temp_directory_path() / "tavrin-sax-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    _bundle = pattern + "/";
    kite::FileUtilsLinux::setBundlePath(_bundle);
    kite::FileUtilsLinux::setWritablePath(_bundle);
    _files = kite::FileUtils::getInstance();
    ASSERT_NE(_files, nullptr);
  }
  void TearDown() override {
    // Clearing the cipher key and destroying the FileUtils singleton gives the next test a fresh
    // file layer with no key set.
    _files->setXXTEAKeyAndSign(nullptr, 0, nullptr, 0);
    kite::FileUtils::destroyInstance();
    kite::FileUtilsLinux::setWritablePath("");
    std::filesystem::remove_all(_bundle);
  }
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(_bundle + name, std::ios::binary) << bytes;
  }
  Parse parseFile(const std::string& name) {
    SAXParser parser;
    RecordingDelegator delegator(&parser);
    parser.setDelegator(&delegator);
    bool ok = parser.parse(name);
    return {ok, delegator.events};
  }

  std::string _bundle;
  kite::FileUtils* _files = nullptr;
};

TEST_F(SAXParserFiles, PlainAndEncipheredFilesParseAlike) {
  const std::string xml = "<map><layer name=\"ground\">QUJD</layer></map>";
  const Events events{"start map []", "start layer [name,ground]", "text QUJD 4", "end layer",
                      "end map"};
  write("plain.tmx", xml);
  Parse p = parseFile("plain.tmx");
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(p.events, events);

  const std::string sign = "TEST-SIGN-TAG";
  const std::string key = "test-cipher-key";
  _files->setXXTEAKeyAndSign(key.data(), int(key.size()), sign.data(), int(sign.size()));
  kite::Data stored = _files->encipherData(reinterpret_cast<const unsigned char*>(xml.data()),
                                           ssize_t(xml.size()), _bundle + "secret.tmx");
  ASSERT_FALSE(stored.isNull());
  // The enciphered bytes become the file's contents; parsing it by name must give the same events
  // as the plain file, so the file layer deciphers before the parser sees the bytes.
  write("secret.tmx",
        std::string(reinterpret_cast<const char*>(stored.getBytes()), size_t(stored.getSize())));
  p = parseFile("secret.tmx");
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(p.events, events);
}

TEST_F(SAXParserFiles, MissingEmptyOrMalformedFilesFailWithoutEvents) {
  write("empty.xml", "");
  write("broken.xml", "<map><layer></map>");
  for (const char* name : {"missing.xml", "empty.xml", "broken.xml"}) {
    Parse p = parseFile(name);
    EXPECT_FALSE(p.ok) << name;
    EXPECT_TRUE(p.events.empty()) << name;
  }
}

}  // namespace
