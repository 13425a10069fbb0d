#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kite/base/SAXParser.h"

namespace {

using kite::SAXParser;

// Writes every event as one line of text, checking the context is the parser.
class RecordingDelegator : public kite::SAXDelegator {
 public:
  explicit RecordingDelegator(SAXParser* parser) : _parser(parser) {}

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
  EXPECT_EQ(p.events, (Events{"start map [v,1&2]", "start t []", "text <x>  caf\xC3\xA9\n 11",
                              "end t", "text a<b 3", "end map"}));
}

TEST(SAXParser, ReadsOnlyTheGivenLength) {
  std::string xml = "<a/><b>";
  SAXParser parser;
  RecordingDelegator delegator(&parser);
  parser.setDelegator(&delegator);
  EXPECT_TRUE(parser.parse(xml.data(), 4));
  EXPECT_EQ(delegator.events, (Events{"start a []", "end a"}));
}

TEST(SAXParser, EmptyInputIsADocumentWithoutEvents) {
  SAXParser parser;
  RecordingDelegator delegator(&parser);
  parser.setDelegator(&delegator);
  EXPECT_TRUE(parser.parse("", 0));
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

}  // namespace
