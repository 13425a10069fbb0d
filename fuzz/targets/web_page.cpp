// The web page's reader and the page it makes for the browser. Input: a 16-bit read limit, a
// piece (16-bit length, at most 64 bytes) that is the page's folder, then the file's bytes.
// The file is read to the limit only, and is a page exactly when it is UTF-8 by the C
// library's decoder; the folder's address holds nothing an HTML attribute would need escaped
// and decodes back to the folder; the page is the text with the head put in once, after no
// more than a byte order mark, white space, comments, processing instructions, document types
// and other "<!" pieces, and before any more of them that ends.
#include <iconv.h>

#include <string>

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
  // first element (each piece a "<!" or "<?" up to a ">"); after it, no such piece that ends.
  std::string_view before = std::string_view(made).substr(0, at);
  if (before.starts_with("\xEF\xBB\xBF")) before.remove_prefix(3);
  before = trimmedStart(before);
  FUZZ_CHECK(before.empty() ||
             ((before.starts_with("<!") || before.starts_with("<?")) && before.back() == '>'));
  const std::string_view after = trimmedStart(std::string_view(made).substr(at + head.size()));
  if (after.starts_with("<!--")) {
    FUZZ_CHECK(after.find("-->", 2) == std::string_view::npos &&
               after.find("--!>", 4) == std::string_view::npos);
  } else if (after.starts_with("<!") || after.starts_with("<?")) {
    FUZZ_CHECK(after.find('>') == std::string_view::npos);
  }
  if (utf8) FUZZ_CHECK(shell::isUtf8Text(made));
  return 0;
}
