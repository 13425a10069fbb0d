/*
 * Turns XML text into nested Lua tables, and escapes text, for the scripts' "xml" module. A
 * Tokenizer cuts the text into text, CDATA and tag-marker tokens. A Parser consumes them one at a
 * time, keeping each open element's table on the Lua stack with a per-element child counter, and
 * leaves only the root behind. Entity handling uses one process-wide code table shared by decode,
 * encode and registerCode, which gets five defaults when the module is first opened. Every module
 * function is a closure whose first upvalue is the module table, which the Parser reads to build
 * each element's metatable.
 */
#include "kite/scripting/lua/LuaXML_lib.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kite/scripting/lua/LuaCFunction.h"

namespace {

// (decoded, encoded) pairs in registration order.
std::vector<std::pair<std::string, std::string>>& codeTable() {
  // Shared by every Lua state in the process: codes registered in one state are seen by all states
  // that open the module, and they outlive the state that added them.
  static std::vector<std::pair<std::string, std::string>> codes;
  return codes;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  // An empty pattern would match at every position and the loop would never advance.
  if (from.empty()) return;
  for (size_t pos = text.find(from); pos != std::string::npos;
       pos = text.find(from, pos + to.size())) {
    // The search resumes after the inserted text, so replacement text is never rescanned: "&" to
    // "&amp;" turns "a&b" into "a&amp;b" once instead of expanding forever.
    text.replace(pos, from.size(), to);
  }
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string decode(std::string text) {
  // Numeric references of exactly three digits; the scan stops at the first other "&#".
  for (size_t pos = text.find("&#"); pos != std::string::npos; pos = text.find("&#", pos + 1)) {
    // The size test comes first so the digit and ';' reads stay inside the text; a trailing "&#12"
    // ends the scan.
    if (pos + 6 > text.size() || !isDigit(text[pos + 2]) || !isDigit(text[pos + 3]) ||
        !isDigit(text[pos + 4]) || text[pos + 5] != ';') {
      break;
    }
    int value = (text[pos + 2] - '0') * 100 + (text[pos + 3] - '0') * 10 + (text[pos + 4] - '0');
    // Three digits give 0 to 999 and only the low byte is kept: "&#065;" becomes 'A' (65),
    // "&#300;" becomes byte 44. The next search starts one past the single inserted byte.
    text.replace(pos, 6, 1, char(value % 256));
  }
  const auto& codes = codeTable();
  // Reverse registration order decodes "&amp;" last, so "&amp;lt;" becomes "&lt;", not "<".
  // Numeric references are decoded before any named one.
  for (auto code = codes.rbegin(); code != codes.rend(); ++code) {
    replaceAll(text, code->second, code->first);
  }
  return text;
}

std::string encode(std::string text) {
  // Forward order escapes "&" first, so the "&" of entities inserted later, such as "&lt;", is not
  // escaped again. Codes added by registerCode run after the five defaults.
  for (const auto& [decoded, encoded] : codeTable()) replaceAll(text, decoded, encoded);
  std::string result;
  result.reserve(text.size());
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    // Bytes from 128 up, including each byte of a multibyte UTF-8 character, become three-digit
    // references that decode reverses: 0xE9 becomes "&#233;".
    if (byte >= 128) {
      char reference[8];
      // The longest reference, "&#255;", needs 7 of the 8 bytes including the terminator.
      std::snprintf(reference, sizeof reference, "&#%03u;", unsigned(byte));
      result += reference;
    } else {
      result += c;
    }
  }
  return result;
}

bool isSpace(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// Splits XML text into text tokens and the markers of tags; never reads outside the text.
class Tokenizer {
 public:
  // TAG_OPEN is the "<" of an opening tag and TAG_END its ">"; CLOSE is a closing tag or the "/>"
  // of an empty element. TEXT carries tag names, attribute tokens and content alike.
  enum class Kind { END, TEXT, CDATA, TAG_OPEN, TAG_END, CLOSE };
  struct Token {
    Kind kind;
    std::string text;
  };

  explicit Tokenizer(std::string_view text) : _text(text) {}

  // Scans until a token is queued; at the end of input the pending text is flushed, and END is
  // answered from then on.
  Token next() {
    while (_ready.empty() && _pos < _text.size()) scan();
    if (_ready.empty()) {
      flushText();
      if (_ready.empty()) return {Kind::END, {}};
    }
    Token token = std::move(_ready.front());
    _ready.pop_front();
    return token;
  }

 private:
  // Reads one character (or one construct starting at it).
  void scan() {
    char c = _text[_pos];
    // Outside quotes inside a tag, white space ends the current token, which separates the name
    // from the attributes. Elsewhere leading white space is dropped and inner white space is kept.
    if (isSpace(c)) {
      ++_pos;
      if (_inTag && !_quote) {
        flushText();
      } else if (!_token.empty()) {
        _token += c;
      }
    } else if ((c == '"' || c == '\'') && _inTag) {
      // Quotes only count inside a tag. Within a quoted run the other kind of quote is plain text,
      // and the quotes stay in the token for addAttribute to check.
      if (!_quote) {
        _quote = c;
      } else if (_quote == c) {
        _quote = 0;
      }
      _token += c;
      ++_pos;
    } else if (c == '/' && _inTag && !_quote) {
      if (startsWith("/>")) {
        _pos += 2;
        _inTag = false;
        marker(Kind::CLOSE);
      } else {
        // A "/" not followed by ">" ends the token, with the slash kept at its end.
        _token += c;
        ++_pos;
        flushText();
      }
    } else if (c == '<' && !_quote && startsWith("<!--")) {
      // Comments are skipped without flushing, so "a<!--x-->b" yields the single text "ab".
      skipPast("-->", 4);
    } else if (c == '<' && !_quote && startsWith("<![CDATA[")) {
      flushText();
      size_t begin = _pos + 9;
      size_t end = _text.find("]]>", begin);
      // An unterminated CDATA runs to the end of the text, and an empty one yields no token. The
      // min keeps the position inside the text when "]]>" is missing.
      if (end == std::string_view::npos) end = _text.size();
      if (end > begin)
        _ready.push_back({Kind::CDATA, std::string(_text.substr(begin, end - begin))});
      _pos = std::min(end + 3, _text.size());
    } else if (c == '<' && !_quote && (startsWith("<?") || startsWith("<!"))) {
      skipPast(">", 2);
    } else if (c == '<' && !_quote && !_inTag) {
      if (startsWith("</")) {
        // The closing tag's name is skipped unchecked, so "</b>" closes an open "a" element just
        // as "</a>" would.
        skipPast(">", 2);
        marker(Kind::CLOSE);
      } else {
        ++_pos;
        _inTag = true;
        marker(Kind::TAG_OPEN);
      }
    } else if (c == '>' && _inTag && !_quote) {
      ++_pos;
      _inTag = false;
      marker(Kind::TAG_END);
    } else {
      _token += c;
      ++_pos;
    }
  }

  // substr clamps at the end, so a prefix that runs past the text compares unequal instead of
  // reading beyond it.
  bool startsWith(std::string_view prefix) const {
    return _text.substr(_pos, prefix.size()) == prefix;
  }

  // Moves past the next `end` (searched from `skip` characters on), or to the end.
  void skipPast(std::string_view end, size_t skip) {
    // The min keeps the search start inside the text; an unterminated construct skips to the end.
    size_t found = _text.find(end, std::min(_pos + skip, _text.size()));
    _pos = found == std::string_view::npos ? _text.size() : found + end.size();
  }

  void marker(Kind kind) {
    flushText();
    _ready.push_back({kind, {}});
  }

  // Queues the pending text without its trailing white space, unless that leaves nothing.
  void flushText() {
    while (!_token.empty() && isSpace(_token.back())) _token.pop_back();
    // Together with scan dropping leading white space, "  a b \n" is queued as "a b".
    if (!_token.empty()) _ready.push_back({Kind::TEXT, std::move(_token)});
    _token.clear();
  }

  std::string_view _text;
  size_t _pos = 0;
  bool _inTag = false;
  // The quote character of the quoted run being read inside a tag, 0 outside one.
  char _quote = 0;
  std::string _token;
  // Tokens made but not yet returned; one scan step can queue two, the pending text and a marker.
  std::deque<Token> _ready;
};

// The "xml" module table is the first upvalue of every module function.
constexpr int kModuleTable = lua_upvalueindex(1);

// Builds the element tables on the Lua stack. Answers false for malformed input.
class Parser {
 public:
  explicit Parser(lua_State* L) : L(L) {}

  // Leaves the root element (or nothing when the text holds none) on the emptied stack.
  bool parse(std::string_view text) {
    // The stack is emptied first, so callers must copy their arguments beforehand. Index 1 then
    // holds the module's "str" field, possibly nil, used as every element's __tostring.
    lua_settop(L, 0);
    lua_getfield(L, kModuleTable, "str");
    _toString = lua_gettop(L);
    Tokenizer tokenizer(text);
    for (Tokenizer::Token token = tokenizer.next(); token.kind != Tokenizer::Kind::END;
         token = tokenizer.next()) {
      // Nothing after the root's close is read, so trailing text or a second root is ignored.
      if (!take(token)) return false;
      if (_rootClosed) break;
    }
    // Input that ends right after "<" leaves a tag with no name and counts as malformed.
    if (_expectName) return false;
    // The root lies just above "str". Elements left open by missing closing tags are dropped from
    // the stack but stay linked in the tree, so a partial tree is returned. Removing "str" puts
    // the root at index 1.
    lua_settop(L, _toString + (_root ? 1 : 0));
    lua_remove(L, _toString);
    return true;
  }

 private:
  bool take(Tokenizer::Token& token) {
    using Kind = Tokenizer::Kind;
    // The token right after TAG_OPEN must be the tag name, stored at key 0. "<>" gives TAG_END
    // there and fails.
    if (_expectName) {
      if (token.kind != Kind::TEXT) return false;
      lua_pushinteger(L, 0);
      lua_pushlstring(L, token.text.data(), token.text.size());
      lua_rawset(L, -3);
      _expectName = false;
      return true;
    }
    switch (token.kind) {
      case Kind::TEXT:
        // Attribute tokens arrive raw and are decoded in addAttribute; content text is decoded
        // here, and CDATA is kept verbatim.
        return _inOpeningTag ? addAttribute(token.text) : addContent(decode(std::move(token.text)));
      case Kind::CDATA:
        return addContent(token.text);
      case Kind::TAG_OPEN:
        return openElement();
      case Kind::TAG_END:
        _inOpeningTag = false;
        return true;
      case Kind::CLOSE:
        return closeElement();
      case Kind::END:
        return true;
    }
    return true;
  }

  // name="value" (either quote); a token without "=" is ignored.
  bool addAttribute(const std::string& token) {
    // id="7" gives key "id" and value "7". 'a = "b"' splits into three tokens: "a" is ignored, and
    // "=", having nothing before it, fails the parse.
    size_t equals = token.find('=');
    if (equals == std::string::npos) return true;
    std::string_view value = std::string_view(token).substr(equals + 1);
    if (equals == 0 || value.size() < 2 || (value.front() != '"' && value.front() != '\'') ||
        value.back() != value.front()) {
      return false;
    }
    // The element table is at -1, so after the key and value are pushed it sits at -3.
    lua_pushlstring(L, token.data(), equals);
    std::string decoded = decode(std::string(value.substr(1, value.size() - 2)));
    lua_pushlstring(L, decoded.data(), decoded.size());
    lua_rawset(L, -3);
    return true;
  }

  bool addContent(const std::string& text) {
    if (_counts.empty()) return false;  // text outside the root element
    lua_pushlstring(L, text.data(), text.size());
    // Content and child elements share one 1-based sequence per element, in document order.
    lua_rawseti(L, -2, ++_counts.back());
    return true;
  }

  bool openElement() {
    if (_root && _counts.empty()) return false;
    // Each open element keeps one table on the stack. If the stack cannot grow, the parse fails,
    // so nesting too deep gives nil.
    if (!lua_checkstack(L, 8)) return false;
    lua_newtable(L);
    // Each element gets its own metatable: __index is the module table, so element:method() calls
    // module functions, and __tostring is "str".
    lua_newtable(L);
    lua_pushvalue(L, kModuleTable);
    lua_setfield(L, -2, "__index");
    lua_pushvalue(L, _toString);
    lua_setfield(L, -2, "__tostring");
    lua_setmetatable(L, -2);
    if (!_counts.empty()) {
      // A copy of the new table is appended to the parent, which lies below the table and its
      // copy, at -3.
      lua_pushvalue(L, -1);
      lua_rawseti(L, -3, ++_counts.back());
    }
    _root = true;
    // _counts.size() is now the nesting depth, and the top of the stack is the innermost open
    // element.
    _counts.push_back(0);
    _expectName = true;
    _inOpeningTag = true;
    return true;
  }

  bool closeElement() {
    if (_counts.empty()) return false;  // a closing tag with nothing open
    // closeElement does not pop the root's table, so it stays for parse to return.
    _counts.pop_back();
    // A "/>" ends the opening tag without a TAG_END, so the flag is cleared here as well.
    _inOpeningTag = false;
    if (_counts.empty()) {
      _rootClosed = true;
    } else {
      lua_pop(L, 1);
    }
    return true;
  }

  lua_State* L;
  int _toString = 0;
  std::vector<int> _counts;  // per open element: the last array index used
  // Set once any element has been opened.
  bool _root = false;
  bool _rootClosed = false;
  // Set from TAG_OPEN until the name token arrives.
  bool _expectName = false;
  bool _inOpeningTag = false;
};

int pushParsed(lua_State* L, std::string_view text) {
  Parser parser(L);
  if (!parser.parse(text)) {
    // A failed parse may leave partial tables behind; they are dropped and a single nil is
    // returned.
    lua_settop(L, 0);
    lua_pushnil(L);
    return 1;
  }
  // One result, the root, or none when the text held no element.
  return lua_gettop(L);
}

int xmlEval(lua_State* L) {
  // Copied because parse empties the stack, which would release the Lua string while it is still
  // being read.
  std::string text = luaL_checkstring(L, 1);
  return pushParsed(L, text);
}

int xmlLoad(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  // The deleter closes the file on every return; reset below closes it before parsing.
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(name, "rb"), std::fclose);
  if (!file) return luaL_error(L, "LuaXML ERROR: \"%s\" file error or file not found!", name);
  std::string text;
  char buffer[8192];
  // Reads 8192-byte chunks until fread returns 0, which happens at end of file and on a read error
  // alike; what was read is then parsed.
  for (size_t count; (count = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) {
    text.append(buffer, count);
  }
  file.reset();
  return pushParsed(L, text);
}

int xmlEncode(lua_State* L) {
  // With any other number of arguments, no value is returned.
  if (lua_gettop(L) != 1) return 0;
  size_t length = 0;
  // Passing the length keeps embedded zero bytes.
  const char* text = luaL_checklstring(L, 1, &length);
  std::string encoded = encode(std::string(text, length));
  lua_settop(L, 0);
  lua_pushlstring(L, encoded.data(), encoded.size());
  return 1;
}

int xmlRegisterCode(lua_State* L) {
  // Only the decoded side must be unique, and both strings are cut at an embedded zero byte. A
  // duplicate raises a Lua error and leaves the table unchanged.
  std::string decoded = luaL_checkstring(L, 1);
  std::string encoded = luaL_checkstring(L, 2);
  for (const auto& code : codeTable()) {
    if (code.first == decoded) return luaL_error(L, "LuaXML ERROR: code already exists.");
  }
  // Added codes are applied after the defaults by encode and before them by decode.
  codeTable().emplace_back(std::move(decoded), std::move(encoded));
  return 0;
}

}  // namespace

int luaopen_LuaXML_lib(lua_State* L) {
  static const luaL_Reg functions[] = {
      {"load", kite::luaCFunction<xmlLoad>},
      {"eval", kite::luaCFunction<xmlEval>},
      {"encode", kite::luaCFunction<xmlEncode>},
      {"registerCode", kite::luaCFunction<xmlRegisterCode>},
  };
  // The defaults go in only while the table is empty, so opening the module in another state keeps
  // codes already registered.
  if (codeTable().empty()) {
    codeTable().reserve(8);
    codeTable() = {{"&", "&amp;"}, {"<", "&lt;"}, {">", "&gt;"}, {"\"", "&quot;"}, {"'", "&apos;"}};
  }
  // An existing global "xml" table is reused: the functions are added to it and its other fields
  // stay.
  lua_getglobal(L, "xml");
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setglobal(L, "xml");
  }
  for (const luaL_Reg& function : functions) {
    // Each function becomes a closure with the module table as upvalue 1, which is what
    // kModuleTable reads.
    lua_pushvalue(L, -1);
    lua_pushcclosure(L, function.func, 1);
    lua_setfield(L, -2, function.name);
  }
  // The module table, at the top of the stack, is the single result.
  return 1;
}
