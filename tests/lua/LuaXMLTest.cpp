/*
 * Tests the LuaXML module. Each element becomes a table with the tag at [0], attributes as string
 * keys and children at 1..n. The tests cover entity decoding, malformed and truncated input,
 * encoding with registered codes, and loading from a file path. SetUp defines xml.str, which every
 * element uses as __tostring, and a Lua shape function, so each parse case compares against one
 * rendered string.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "LuaTestSupport.h"
#include "kite/scripting/lua/LuaXML_lib.h"

namespace {

using test::LuaTest;

class LuaXMLTest : public LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    // Opening the module may leave values on the stack, which the next line clears.
    luaopen_LuaXML_lib(L);
    lua_settop(L, 0);
    // The scripts' own printing function, which every element gets as __tostring.
    expectLua(R"(
      function xml.str(element)
        local parts = {}
        for k, v in pairs(element) do
          if type(k) == 'string' then parts[#parts + 1] = k .. '=' .. v end
        end
        table.sort(parts)
        local out = '<' .. element[0] .. (#parts > 0 and ' ' .. table.concat(parts, ' ') or '') .. '>'
        for i = 1, #element do
          out = out .. (type(element[i]) == 'table' and xml.str(element[i]) or '[' .. element[i] .. ']')
        end
        return out .. '</>'
      end
      function shape(text)
        local root = xml.eval(text)
        return root and tostring(root) or 'nil'
      end
    )");
  }

  // Passes the text with its length so every byte reaches Lua. A raised error is answered with an
  // "error: " prefix, which keeps it distinct from the string "nil". The stack is emptied on both
  // paths.
  std::string shape(const std::string& text) {
    lua_getglobal(L, "shape");
    lua_pushlstring(L, text.data(), text.size());
    if (lua_pcall(L, 1, 1, 0) != 0) {
      std::string error = lua_tostring(L, -1);
      lua_settop(L, 0);
      return "error: " + error;
    }
    std::string result = lua_tostring(L, -1);
    lua_settop(L, 0);
    return result;
  }
};

// The cases show several rules. Attribute values stay raw. The prolog, comments and DOCTYPE are
// skipped. Text is trimmed at its ends and split around child elements. CDATA is kept verbatim.
// "&#065;" decodes but "&#65;" stays as written. Content after the root is ignored. Unclosed
// elements end at the input's end. An attribute without "=" is dropped, and a mismatched closing
// tag ends the element.
TEST_F(LuaXMLTest, ElementsBecomeTables) {
  struct Case {
    const char* xml;
    const char* shape;
  };
  const Case cases[] = {
      {R"(<a x="1 2">hi</a>)", "<a x=1 2>[hi]</>"},
      {R"(<?xml version="1.0"?><!-- note --><!DOCTYPE a><a x="1 2">hi</a>)", "<a x=1 2>[hi]</>"},
      {"<a><b><c/></b></a>", "<a><b><c></></></>"},
      {"<a>  hi there \n </a>", "<a>[hi there]</>"},
      {"<a>one<b/>two</a>", "<a>[one]<b></>[two]</>"},
      {"<a y='single' z=\"a > b\"/>", "<a y=single z=a > b></>"},
      {R"(<a v="&lt;&amp;&quot;">&lt;tag&gt; &amp;amp;</a>)", "<a v=<&\">[<tag> &amp;]</>"},
      {"<a><![CDATA[a&amp;b <raw>]]>a&amp;b</a>", "<a>[a&amp;b <raw>][a&b]</>"},
      {"<a>&#065;&#066;</a>", "<a>[AB]</>"},
      {"<a>&#65;&#066;&amp;</a>", "<a>[&#65;&#066;&]</>"},
      {"<a>x<!-- <b>not</b> --></a>", "<a>[x]</>"},
      {"<a/>after the root<b/>", "<a></>"},
      {"<a><b>unclosed", "<a><b>[unclosed]</></>"},
      {"<a noequals>t</a>", "<a>[t]</>"},
      {"<a></wrong>", "<a></>"},
  };
  for (const Case& c : cases) EXPECT_EQ(shape(c.xml), c.shape) << c.xml;

  // Empty or comment-only input returns no values at all, not nil.
  expectLua(R"(
    local root = xml.eval('<a x="1">hi</a>')
    assert(root[0] == 'a' and root.x == '1' and root[1] == 'hi')
    assert(root.encode == xml.encode, 'elements answer the module functions as methods')
    assert(select('#', xml.eval('')) == 0)
    assert(select('#', xml.eval('   <!-- only a comment -->')) == 0)
  )");
}

// Spaces around "=", unquoted or mismatched quotes, a stray closing tag and a bare "<" each give
// nil rather than an error.
TEST_F(LuaXMLTest, MalformedInputGivesNil) {
  const char* cases[] = {
      "text before the root <a/>",
      "<a x = \"1\"/>",
      "<a x=/>",
      "<a x=1/>",
      "<a x=\"1'/>",
      "</a>",
      "<",
      "< />",
      "<>",
  };
  for (const char* text : cases) EXPECT_EQ(shape(text), "nil") << text;
}

// Every prefix from length 0 to the full size must parse without raising. The full document shows
// that CDATA ends only at "]]>", not at "]] >".
TEST_F(LuaXMLTest, EveryPrefixOfADocumentParsesWithinBounds) {
  const std::string document =
      "<?xml version=\"1.0\"?>\n<!-- c --><root a=\"1\" b='x y'>\n"
      "  <item id=\"&#065;&amp;\">text &lt;here&gt;</item>\n"
      "  <![CDATA[raw ]] > data]]><empty/><x:y z=\"w\"></x:y>\n</root>";
  for (size_t length = 0; length <= document.size(); ++length) {
    std::string result = shape(document.substr(0, length));
    EXPECT_EQ(result.rfind("error", 0), std::string::npos) << length << ": " << result;
  }
  EXPECT_EQ(shape(document),
            "<root a=1 b=x y><item id=A&>[text <here>]</>[raw ]] > data]<empty></><x:y z=w></></>");
}

// The cases show five characters escaped by name, bytes above 127 written as decimal codes such as
// "\195" becoming "&#195;", numbers converted, and zero or two arguments returning nothing. A
// registered code works in both directions, and registering it again or without a second argument
// raises an error.
TEST_F(LuaXMLTest, EncodingAndCodes) {
  expectLua(R"(
    assert(xml.encode('a<b&c') == 'a&lt;b&amp;c')
    assert(xml.encode('"quoted" \'x\' >') == '&quot;quoted&quot; &apos;x&apos; &gt;')
    assert(xml.encode('\195\169') == '&#195;&#169;', xml.encode('\195\169'))
    assert(xml.encode(12) == '12')
    assert(select('#', xml.encode()) == 0)
    assert(select('#', xml.encode('a', 'b')) == 0)
    assert(not pcall(xml.encode, {}))

    xml.registerCode('~', '&tilde;')
    assert(xml.encode('a~b') == 'a&tilde;b')
    assert(xml.eval('<a>x&tilde;y</a>')[1] == 'x~y')
    local ok, message = pcall(xml.registerCode, '~', '&other;')
    assert(not ok and message:find('LuaXML ERROR: code already exists.', 1, true), message)
    assert(not pcall(xml.registerCode, '~'))
  )");
  // Opening the module again keeps the registered codes.
  luaopen_LuaXML_lib(L);
  lua_settop(L, 0);
  expectLua("assert(xml.encode('~') == '&tilde;')");
}

TEST_F(LuaXMLTest, LoadReadsAFileByPath) {
  // writeBundleFile returns the full path, and xml.load takes it as given; a missing file raises
  // an error that quotes that path.
  std::string path = writeBundleFile("data/doc.xml", "<doc><p>one</p></doc>");
  lua_pushstring(L, path.c_str());
  lua_setglobal(L, "path");
  expectLua(R"(
    local doc = xml.load(path)
    assert(doc[0] == 'doc' and doc[1][1] == 'one')
    local ok, message = pcall(xml.load, path .. '.missing')
    assert(not ok and message:find('LuaXML ERROR: "' .. path .. '.missing" file error or file not found!', 1, true), message)
  )");
}

}  // namespace
