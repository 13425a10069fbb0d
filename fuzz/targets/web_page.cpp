// The web page's reader and the page it makes for the browser. Input: a 16-bit read limit, a
// piece (16-bit length, at most 64 bytes) that is the page's folder, then the file's bytes.
// The file is read to the limit only, and is a page exactly when it is UTF-8 by the C
// library's decoder; the folder's address holds nothing an HTML attribute would need escaped
// and decodes back to the folder; the page is the text with the head put in once, after no
// more than a byte order mark, white space, comments, processing instructions, document types,
// other "<!" pieces and "</" pieces that are no end tag, and before any more of them that ends;
// the page is in the document mode of the text.
#include <iconv.h>

#include <algorithm>
#include <optional>
#include <string>

#include "kite/base/StringUtils.h"
#include "shell/WebPage.h"
#include "support/FuzzSupport.h"

namespace {

// Whether glibc's decoder takes the bytes as UTF-8, whole.
bool decodesAsUtf8(std::string_view text) {
  static const iconv_t decoder = iconv_open("UTF-32LE", "UTF-8");
  FUZZ_CHECK(decoder != iconv_t(-1));
  iconv(decoder, nullptr, nullptr, nullptr, nullptr);
  std::string in(text), out(text.size() * 4 + 4, '\0');
  char* from = in.data();
  char* to = out.data();
  size_t left = in.size(), room = out.size();
  return iconv(decoder, &from, &left, &to, &room) != size_t(-1) && left == 0;
}

std::string percentDecoded(std::string_view text) {
  std::string decoded;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      FUZZ_CHECK(i + 2 < text.size());
      decoded += char(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

std::string_view trimmedStart(std::string_view text) {
  while (!text.empty() && std::string_view(" \t\n\r\f").find(text[0]) != std::string_view::npos) {
    text.remove_prefix(1);
  }
  return text;
}

// Whether the text starts with a piece an HTML tokenizer ends at the first ">": a document type,
// or what it reads as a comment, a "<?", any other "<!" that starts no comment, or a "</" and a
// byte that is no ASCII letter ("</>" too, which is no token at all).
bool endsAtFirstGreaterThan(std::string_view text) {
  if (text.starts_with("<!--")) return false;
  if (text.starts_with("<?") || text.starts_with("<!")) return true;
  if (!text.starts_with("</") || text.size() < 3) return false;
  const char next = text[2];
  return !((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z'));
}

// Where the comment that starts the text ends as an HTML tokenizer ends it: at once ("<!-->",
// "<!--->"), or after the first "-->" or "--!>" past its start; npos when it does not end.
size_t commentEnd(std::string_view text) {
  if (text.substr(4).starts_with(">")) return 5;
  if (text.substr(4).starts_with("->")) return 6;
  const size_t close = text.find("-->", 4);
  const size_t wrongClose = text.find("--!>", 4);
  return std::min(close == std::string_view::npos ? close : close + 3,
                  wrongClose == std::string_view::npos ? wrongClose : wrongClose + 4);
}

// The document type that sets the text's document mode as an HTML parser reads it: the first
// token other than white space and comments, where it is a document type that ends (one that
// does not forces quirks mode); none, which is quirks mode, otherwise. Two texts with the same
// one are in the same mode.
std::optional<std::string_view> modeSettingDoctype(std::string_view text) {
  // The decoder takes the byte order mark away.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  for (;;) {
    text = trimmedStart(text);
    size_t end = std::string_view::npos;
    if (text.starts_with("<!--")) {
      end = commentEnd(text);
    } else if (kite::StringUtils::startsWithAsciiFolded(text, "<!doctype")) {
      end = text.find('>');
      if (end == std::string_view::npos) return std::nullopt;
      return text.substr(0, end + 1);
    } else if (endsAtFirstGreaterThan(text)) {
      end = text.find('>');
      if (end != std::string_view::npos) ++end;
    }
    // Text, a tag, or a comment to the end of the text.
    if (end == std::string_view::npos) return std::nullopt;
    text.remove_prefix(end);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::initEngine();
  fuzz::AllocationBudget budget(size, 64 * 1024);
  fuzz::InputReader input(data, size);
  const size_t limit = input.u16();
  const std::string folder = "/" + std::string(input.piece(64)) + "/";
  const std::string_view text = input.rest();

  const bool utf8 = shell::isUtf8Text(text);
  FUZZ_CHECK(utf8 == decodesAsUtf8(text));

  const shell::PageFile page = shell::readPageFile(fuzz::writeScratchFile("page", text), limit);
  using Status = shell::PageFile::Status;
  if (text.size() > limit) {
    FUZZ_CHECK(page.status == Status::TooLarge && page.text.empty());
  } else if (utf8) {
    FUZZ_CHECK(page.status == Status::Page && page.text == text);
  } else {
    FUZZ_CHECK(page.status == Status::NotUtf8 && page.text.empty());
  }

  const std::string url = shell::fileUrlOf(folder);
  FUZZ_CHECK(url.starts_with("file:///") &&
             url.find_first_of("\"'<>& \t\r\n", 0) == std::string::npos);
  FUZZ_CHECK(percentDecoded(std::string_view(url).substr(7)) == folder);

  const std::string made = shell::pageWithBase(text, url);
  const std::string head = "<html><head><meta charset=\"utf-8\"><base href=\"" + url + "\"></head>";
  FUZZ_CHECK(made.size() == text.size() + head.size());
  // Where the head went: the first place the page holds the head with the text on both sides
  // of it (an earlier match of the head's text is the text's own, in a leading comment for one).
  size_t at = made.find(head);
  while (at != std::string::npos &&
         (made.compare(0, at, text, 0, at) != 0 ||
          made.compare(at + head.size(), std::string::npos, text, at) != 0)) {
    at = made.find(head, at + 1);
  }
  FUZZ_CHECK(at != std::string::npos);
  // Before the head: a byte order mark, then white space and markup that may come before the
  // first element (each piece a comment, or one of those ended at the first ">");
  // after it, no such piece that ends.
  std::string_view before = std::string_view(made).substr(0, at);
  if (before.starts_with("\xEF\xBB\xBF")) before.remove_prefix(3);
  before = trimmedStart(before);
  FUZZ_CHECK(before.empty() || ((before.starts_with("<!--") || endsAtFirstGreaterThan(before)) &&
                                before.back() == '>'));
  const std::string_view after = trimmedStart(std::string_view(made).substr(at + head.size()));
  if (after.starts_with("<!--")) {
    FUZZ_CHECK(commentEnd(after) == std::string_view::npos);
  } else if (endsAtFirstGreaterThan(after)) {
    FUZZ_CHECK(after.find('>') == std::string_view::npos);
  }
  // The head leaves the browser in the mode the file alone gets.
  FUZZ_CHECK(modeSettingDoctype(made) == modeSettingDoctype(text));
  if (utf8) FUZZ_CHECK(shell::isUtf8Text(made));
  return 0;
}
