#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The web page screen on a desktop: the text the scripts give "ToShell_OpenWebView" is shown
// in the user's browser. A text that names a local regular file holding UTF-8 text is shown as
// an HTML page whose relative links resolve against the file's folder: a `.html` or `.htm`
// file is handed over itself; any other gets a private copy named `.html` with a head that
// declares UTF-8 and gives the folder as base address. Every other text is an address, opened
// only when it is an http or https one (UrlOpener). Nothing else reaches the desktop: a FIFO,
// a device or a file over kMaxPageBytes is not read (one log line), nor opened.
// Main thread; nothing here waits on anything but the local file system.
namespace shell {

// A page takes kilobytes: a file larger than this is not a page.
inline constexpr size_t kMaxPageBytes = 4 * 1024 * 1024;
// The copies made for the browser that are kept; older ones are removed as new ones come.
inline constexpr size_t kKeptPageCopies = 8;

// What reading a file as a page found.
struct PageFile {
  enum class Status {
    Page,        // a regular file of well-formed UTF-8 text, in `text`
    NoSuchFile,  // nothing at the path (or the text cannot be a path): an address
    NotRegular,  // a FIFO, a device, a socket or a folder: not opened, not read
    TooLarge,    // a regular file over the limit: read no further than the limit
    Unreadable,  // could not be opened or read; `error` holds the errno
    NotUtf8,     // bytes that are not UTF-8 text: an address
  };
  Status status = Status::NoSuchFile;
  std::string text;
  int error = 0;
};

// Reads the file the text names, at most `limit` bytes (and one more to know it is larger),
// without opening what is not a regular file and without waiting on a FIFO.
PageFile readPageFile(const std::string& path, size_t limit = kMaxPageBytes);

// Whether the bytes are well-formed UTF-8: no overlong forms, no surrogates, nothing above
// U+10FFFF, no sequence cut short.
bool isUtf8Text(std::string_view bytes);

// `file://` and the absolute path, each byte other than an ASCII letter or digit, `-._~` and
// `/` percent-encoded, whatever the C library's locale (so the address holds nothing an HTML
// attribute would need escaped, and a UTF-8 name stays whole).
std::string fileUrlOf(const std::string& absolutePath);

// The page as the browser gets it: the text with `<html><head>`, a UTF-8 declaration and
// `<base href="baseUrl">` put before its content, after what may lead a document without the
// browser leaving standards mode and so stays first: a byte order mark, white space, comments,
// processing instructions (XHTML's `<?xml ...?>`), any other `<!...>` and any `</...>` whose
// `</` an ASCII letter does not follow (which an HTML parser takes for a comment, or for
// nothing: `</>`) and the document type, each ended as an HTML parser ends it. `baseUrl`
// must hold no `"`, `<`, `>` or `&` (fileUrlOf's never does).
std::string pageWithBase(std::string_view text, const std::string& baseUrl);

// The web page screen: see above. Answers whether the browser was started. One log line for
// every text that is not shown.
bool showWebPage(const std::string& text);

// The private folder (mode 0700) holding the copies: `WebPages/` in the writable folder.
std::string webPageCopiesFolder();

}  // namespace shell
