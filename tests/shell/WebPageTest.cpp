#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "ShellTestSupport.h"
#include "shell/IOSGameShellAPI.h"
#include "shell/UrlOpener.h"
#include "shell/WebPage.h"
#include "support/ScratchDir.h"
#include "support/Waits.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

class NoDelegate : public ISDKDelegate {
 public:
  void loginSDK() override {}
  void paySDK(const kite::ValueMap&) override {}
};

std::string readWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeWhole(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The bytes an address of fileUrlOf's stands for.
std::string percentDecoded(std::string_view text) {
  std::string decoded;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      decoded += char(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

// The folder a page's <base href="file://..."> names, decoded.
std::string baseFolderOf(const std::string& page) {
  const std::string tag = "<base href=\"file://";
  const size_t start = page.find(tag);
  if (start == std::string::npos) return "";
  const size_t end = page.find('"', start + tag.size());
  return percentDecoded(
      std::string_view(page).substr(start + tag.size(), end - start - tag.size()));
}

class WebPageTest : public test::ShellTest {
 protected:
  void SetUp() override {
    test::ShellTest::SetUp();
    IOSGameShellAPI::getInstance()->setSDKDelegate(&_delegate);
    _pages = test::scratchDir() / "pages dir \"<&>'#?%ü";
    fs::create_directories(_pages);
  }
  void TearDown() override {
    IOSGameShellAPI::getInstance()->setSDKDelegate(nullptr);
    test::ShellTest::TearDown();
  }

  // Puts a stand-in for the desktop's opener first in PATH: it writes the argument it got, a
  // line, and the bytes of the file it names to `opened`.
  void useStandInOpener() {
    const fs::path dir = test::scratchDir("opener");
    fs::create_directories(dir);
    _opened = dir / "opened";
    {
      std::ofstream opener(dir / "xdg-open");
      opener << "#!/bin/sh\n{ printf '%s\\n' \"$1\"; cat -- \"$1\"; } >'" << _opened.string()
             << ".part' && mv '" << _opened.string() << ".part' '" << _opened.string() << "'\n";
    }
    fs::permissions(dir / "xdg-open", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    _path = std::make_unique<test::ScopedVariable>(
        "PATH", (dir.string() + ":" + (path ? path : "/usr/bin:/bin")).c_str());
  }
  // What the stand-in opener was given: the argument and the bytes of its file.
  std::pair<std::string, std::string> openedByStandIn() {
    EXPECT_TRUE(test::waitUntil([&] { return fs::exists(_opened); })) << "nothing was opened";
    const std::string written = readWhole(_opened);
    const size_t line = written.find('\n');
    if (line == std::string::npos) return {};
    return {written.substr(0, line), written.substr(line + 1)};
  }
  // Records what would be started instead of starting it.
  void recordLaunches() {
    shell::setProgramLauncher([this](const std::vector<std::string>& argv) {
      _launched.push_back(argv);
      return true;
    });
  }
  // The call as the scripts make it; answers the log it wrote.
  std::string openWebView(const std::string& text) {
    testing::internal::CaptureStdout();
    callShellFromLua("ToShell_OpenWebView", text);
    return testing::internal::GetCapturedStdout();
  }

  NoDelegate _delegate;
  fs::path _pages;
  fs::path _opened;
  std::unique_ptr<test::ScopedVariable> _path;
  std::vector<std::vector<std::string>> _launched;
};

TEST_F(WebPageTest, AFilesUtf8TextIsShownAsAPrivateHtmlCopyWhoseLinksResolveInItsFolder) {
  useStandInOpener();
  const std::string text = "<p>Grüße, 世界 <a href=\"next.txt\">next</a> <img src=\"i.png\"></p>\n";
  const fs::path file = _pages / "notice.txt";
  writeWhole(file, text);
  writeWhole(_pages / "next.txt", "the next page");
  EXPECT_EQ(openWebView(file.string()), "");

  const auto [argument, page] = openedByStandIn();
  const fs::path copy(argument);
  EXPECT_EQ(copy.extension(), ".html");
  EXPECT_EQ(copy.parent_path(), fs::path(shell::webPageCopiesFolder()));
  EXPECT_THAT(page, HasSubstr("<meta charset=\"utf-8\">"));
  EXPECT_TRUE(page.ends_with(text)) << page;
  // The base names the file's folder, so that "next.txt" is the file beside it.
  const std::string base = baseFolderOf(page);
  EXPECT_EQ(base, _pages.string() + "/");
  EXPECT_EQ(readWhole(base + "next.txt"), "the next page");
  // Private: the folder and the copy are the owner's alone.
  struct stat info {};
  ASSERT_EQ(::stat(copy.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(copy.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(WebPageTest, AnHtmlFileIsHandedOverItself) {
  useStandInOpener();
  const std::string text = "<!DOCTYPE html><title>Notice</title><a href=\"more.html\">more</a>";
  const fs::path file = _pages / "Notice.HTM";
  writeWhole(file, text);
  EXPECT_EQ(openWebView(file.string()), "");
  const auto [argument, page] = openedByStandIn();
  EXPECT_EQ(argument, file.string());
  EXPECT_EQ(page, text);
  EXPECT_FALSE(fs::exists(shell::webPageCopiesFolder())) << "no copy is needed";
}

TEST_F(WebPageTest, WhatIsNoPageIsNeitherReadNorOpened) {
  recordLaunches();
  const fs::path latin1 = _pages / "latin1.html";
  writeWhole(latin1, "<p>caf\xe9</p>");
  const fs::path folder = _pages / "folder.html";
  fs::create_directories(folder);
  // A sparse file of 64 GiB: reading it whole would take minutes and all the memory there is.
  const fs::path huge = _pages / "huge.html";
  writeWhole(huge, "");
  fs::resize_file(huge, 64ull << 30);
  struct Case {
    std::string text;
    std::string line;
  };
  const std::string notHttp = "\": only http and https addresses are opened";
  const Case cases[] = {
      {latin1.string(), "not opening \"" + latin1.string() +
                            "\": the file is not UTF-8 text, and as an address only http and "
                            "https ones are opened"},
      {"/dev/zero", "not opening \"/dev/zero\" as a web page: it is not a regular file"},
      {folder.string(),
       "not opening \"" + folder.string() + "\" as a web page: it is not a regular"},
      {huge.string(),
       "not opening \"" + huge.string() + "\" as a web page: it is larger than 4096 KiB"},
      {(_pages / "missing.html").string(),
       "not opening \"" + (_pages / "missing.html").string() + notHttp},
      {"file://" + latin1.string(), "not opening \"file://" + latin1.string() + notHttp},
      {"ftp://example.org/page.html", "not opening \"ftp://example.org/page.html" + notHttp},
      {"", "not opening \"" + notHttp},
  };
  for (const Case& c : cases) {
    const std::string log = openWebView(c.text);
    EXPECT_THAT(log, HasSubstr(c.line)) << c.text;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  }
  EXPECT_THAT(_launched, IsEmpty());
  EXPECT_FALSE(fs::exists(shell::webPageCopiesFolder()));
  // Web addresses open as they are.
  EXPECT_EQ(openWebView("https://example.org/news?id=1&x=2"), "");
  EXPECT_THAT(_launched, ElementsAre(std::vector<std::string>{
                             "xdg-open", "https://example.org/news?id=1&x=2"}));
}

// Opening a FIFO for reading would wait for a writer for ever.
TEST_F(WebPageTest, AFifoDoesNotHoldTheCall) {
  recordLaunches();
  const fs::path fifo = _pages / "page.html";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto call = std::async(std::launch::async, [&] { return shell::showWebPage(fifo.string()); });
  if (call.wait_for(test::kHangGuard) != std::future_status::ready) {
    // Lets the call go on: a writer ends the wait of its open.
    ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
    ADD_FAILURE() << "the FIFO held the call";
  }
  EXPECT_FALSE(call.get());
  EXPECT_THAT(_launched, IsEmpty());
}

TEST_F(WebPageTest, OnlyTheNewestCopiesAreKeptInAPrivateFolder) {
  recordLaunches();
  // A folder left open to others, holding something that is no copy.
  const fs::path copies = shell::webPageCopiesFolder();
  fs::create_directories(copies);
  fs::permissions(copies, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  writeWhole(copies / "stray.txt", "left behind");
  const fs::path file = _pages / "page.txt";
  for (int i = 0; i < 12; ++i) {
    writeWhole(file, "page " + std::to_string(i));
    ASSERT_TRUE(shell::showWebPage(file.string()));
  }
  ASSERT_EQ(_launched.size(), 12u);
  std::vector<std::string> kept;
  for (const auto& entry : fs::directory_iterator(copies)) kept.push_back(entry.path().string());
  EXPECT_EQ(kept.size(), shell::kKeptPageCopies);
  EXPECT_TRUE(readWhole(_launched.back()[1]).ends_with("page 11"));
  EXPECT_TRUE(readWhole(_launched[12 - shell::kKeptPageCopies][1]).ends_with("page 4"));
  EXPECT_FALSE(fs::exists(_launched[12 - shell::kKeptPageCopies - 1][1]));
  EXPECT_EQ(fs::status(copies).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST(WebPageText, Utf8IsCheckedByTheStandardsTable) {
  for (const char* good : {"", "plain", "é", "€ 世界", "\xF0\x9F\x98\x80", "\xEF\xBB\xBF<p>",
                           "\xED\x9F\xBF", "\xF4\x8F\xBF\xBF"}) {
    EXPECT_TRUE(shell::isUtf8Text(good)) << good;
  }
  for (const char* bad : {"\x80", "caf\xE9", "\xC0\x80", "\xC1\xBF", "\xE0\x80\x80", "\xED\xA0\x80",
                          "\xF0\x80\x80\x80", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xE2\x82",
                          "\xE2\x82 ", "\xFF"}) {
    EXPECT_FALSE(shell::isUtf8Text(bad)) << testing::PrintToString(std::string(bad));
  }
}

TEST(WebPageText, TheBaseComesAfterTheByteOrderMarkAndTheDocumentType) {
  const std::string head = "<html><head><meta charset=\"utf-8\"><base href=\"file:///d/\"></head>";
  struct Case {
    std::string text;
    std::string page;
  };
  const Case cases[] = {
      {"<p>x</p>", head + "<p>x</p>"},
      {"", head},
      {"\xEF\xBB\xBF<p>x</p>", "\xEF\xBB\xBF" + head + "<p>x</p>"},
      {"\xEF\xBB\xBF\n <!doctype HTML>\n<p>", "\xEF\xBB\xBF\n <!doctype HTML>" + head + "\n<p>"},
      {"<!DOCTYPE html", head + "<!DOCTYPE html"},
      {"<p>x</p><!DOCTYPE html>", head + "<p>x</p><!DOCTYPE html>"},
  };
  for (const Case& c : cases) EXPECT_EQ(shell::pageWithBase(c.text, "file:///d/"), c.page);

  const std::string path = "/a b/\"<>&'#?%ü/";
  const std::string url = shell::fileUrlOf(path);
  EXPECT_EQ(url, "file:///a%20b/%22%3C%3E%26%27%23%3F%25%C3%BC/");
  EXPECT_EQ(percentDecoded(url.substr(7)), path);
}

TEST(WebPageText, AFileIsReadToItsLimitOnly) {
  const fs::path dir = test::scratchDir();
  writeWhole(dir / "at", "12345678");
  writeWhole(dir / "over", "123456789");
  EXPECT_EQ(shell::readPageFile((dir / "at").string(), 8).status, shell::PageFile::Status::Page);
  EXPECT_EQ(shell::readPageFile((dir / "at").string(), 8).text, "12345678");
  EXPECT_EQ(shell::readPageFile((dir / "over").string(), 8).status,
            shell::PageFile::Status::TooLarge);
  EXPECT_EQ(shell::readPageFile((dir / "at").string() + std::string(1, '\0') + "x").status,
            shell::PageFile::Status::NoSuchFile);
}

}  // namespace
