#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "ShellTestSupport.h"
#include "kite/base/Log.h"
#include "shell/IOSGameShellAPI.h"
#include "shell/UrlOpener.h"
#include "shell/WebPage.h"
#include "support/CommaLocale.h"
#include "support/ScratchDir.h"
#include "support/SetUpPackages.h"
#include "support/Waits.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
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

// What is in the folder, each file's name with its bytes.
std::map<std::string, std::string> filesIn(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] = readWhole(entry.path());
  }
  return files;
}

// Makes every thread the calling thread starts from now on fail to start, as at the process
// limit (EAGAIN), while processes still start; the rest of the program is left as it was. Empty
// when it does, else why the kernel takes no such filter.
std::string refuseNewThreadsOnThisThread() {
  return test::installSystemCallFilter({
      // The C library falls back to clone when clone3 is missing; clone's flags can be read.
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone3, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, CLONE_THREAD, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAGAIN),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  });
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

// A script's text in a refusal line stays one line, shows no byte a terminal acts on, and is cut.
TEST_F(WebPageTest, ARefusalLineShowsTheScriptsTextEscapedAndCut) {
  recordLaunches();
  const std::string forged = "x\nkite: forged line\x1B[31m\xC2\x9B";
  const fs::path latin1 = _pages / ("latin1" + forged + ".html");
  writeWhole(latin1, "caf\xe9");
  const fs::path folder = _pages / ("folder" + forged + ".html");
  fs::create_directories(folder);
  const fs::path large = _pages / ("large" + forged + ".html");
  writeWhole(large, "");
  fs::resize_file(large, shell::kMaxPageBytes + 1);
  const std::string longAddress = "ftp://" + std::string(2000, 'a');
  struct Case {
    std::string text;
    std::string shown;  // empty: as the logged text's own test says (a path of any length)
  };
  const Case cases[] = {
      {forged, "\"x\\10kite: forged line\\27[31m\\194\\155\""},
      {longAddress,
       "\"ftp://" + std::string(kite::kLoggedTextBytes - 6, 'a') + "...(2006 bytes)\""},
      {latin1.string(), ""},
      {folder.string(), ""},
      {large.string(), ""},
  };
  for (const Case& c : cases) {
    const std::string log = openWebView(c.text);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_EQ(log.find_first_of("\x1B\x9B"), std::string::npos) << log;
    EXPECT_THAT(log, HasSubstr(c.shown.empty() ? '"' + kite::loggedText(c.text) + '"' : c.shown));
  }
  EXPECT_THAT(_launched, IsEmpty());
}

// The call works from the start-up event that follows the main script; before, it is one line.
TEST_F(WebPageTest, BeforeTheSdkDelegateIsSetTheCallIsALineAndNothingMore) {
  recordLaunches();
  IOSGameShellAPI::getInstance()->setSDKDelegate(nullptr);
  EXPECT_EQ(openWebView("https://example.org/early\n"),
            "kite: not opening \"https://example.org/early\\10\" as a web page: the SDK delegate "
            "is not set yet (the web page opens from the scripts' ToGame_StartUp@BR@ event on)\n");
  EXPECT_THAT(_launched, IsEmpty());
  IOSGameShellAPI::getInstance()->setSDKDelegate(&_delegate);
  EXPECT_EQ(openWebView("https://example.org/later"), "");
  EXPECT_THAT(_launched,
              ElementsAre(std::vector<std::string>{"xdg-open", "https://example.org/later"}));
}

// The copies' folder is this user's own: a link there, to a folder of the user's own, is refused
// whole, and nothing is written or removed where it leads.
TEST_F(WebPageTest, ACopiesFolderThatIsALinkIsNeitherWrittenNorPruned) {
  recordLaunches();
  const fs::path elsewhere = test::scratchDir() / "elsewhere";
  fs::create_directories(elsewhere);
  writeWhole(elsewhere / "stray.txt", "kept");
  writeWhole(elsewhere / "page-1-1.html", "kept too");
  fs::create_directory_symlink(elsewhere, shell::webPageCopiesFolder());
  const fs::path file = _pages / "page.txt";
  writeWhole(file, "a page");
  const std::string log = openWebView(file.string());
  EXPECT_THAT(log, HasSubstr("WebPages is not a folder of this user's own"));
  EXPECT_THAT(log, HasSubstr("its copy for the browser cannot be written"));
  EXPECT_THAT(_launched, IsEmpty());
  EXPECT_EQ(filesIn(elsewhere), (std::map<std::string, std::string>{{"page-1-1.html", "kept too"},
                                                                    {"stray.txt", "kept"}}));
  EXPECT_EQ(fs::status(elsewhere).permissions() & fs::perms::all,
            fs::status(_pages).permissions() & fs::perms::all);
}

// A copy the disk cannot hold whole (here: past the file size limit) is not opened cut.
TEST_F(WebPageTest, ACopyWrittenShortIsRefusedAndRemoved) {
  recordLaunches();
  const fs::path file = _pages / "page.txt";
  writeWhole(file, std::string(64 * 1024, 'p'));
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  const rlimit small{16 * 1024, old.rlim_max};
  const auto oldAction = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string log = openWebView(file.string());
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldAction);
  EXPECT_THAT(log, HasSubstr("cannot write " + shell::webPageCopiesFolder() + "/page-1-"));
  EXPECT_THAT(log, HasSubstr(std::strerror(EFBIG)));
  EXPECT_THAT(log, HasSubstr("its copy for the browser cannot be written"));
  EXPECT_THAT(_launched, IsEmpty());
  EXPECT_THAT(filesIn(shell::webPageCopiesFolder()), IsEmpty());
}

// A planted copy numbered at the top leaves no number to follow: the newest copies are numbered
// again, so that each page still gets a copy of its own and the newest are the ones kept.
TEST_F(WebPageTest, CopyNumbersNeverWrap) {
  recordLaunches();
  const fs::path copies = shell::webPageCopiesFolder();
  fs::create_directories(copies);
  constexpr auto kTop = std::numeric_limits<unsigned long long>::max();
  writeWhole(copies / ("page-" + std::to_string(kTop - 1) + "-1.html"), "planted 1");
  writeWhole(copies / ("page-" + std::to_string(kTop) + "-1.html"), "planted 2");
  const fs::path file = _pages / "page.txt";
  std::set<std::string> expected;
  for (int i = 0; i < 10; ++i) {
    writeWhole(file, "page " + std::to_string(i));
    ASSERT_TRUE(shell::showWebPage(file.string()));
    EXPECT_TRUE(readWhole(_launched.back()[1]).ends_with("page " + std::to_string(i)));
    if (i >= 10 - int(shell::kKeptPageCopies)) expected.insert("page " + std::to_string(i));
  }
  std::set<std::string> kept;
  for (const auto& [name, bytes] : filesIn(copies)) {
    EXPECT_THAT(name, Not(StartsWith("page-0-")));
    kept.insert(bytes.substr(bytes.find("</head>") + 7));
  }
  EXPECT_EQ(kept, expected);
}

// One thread waits for every browser started, so that starting one needs no thread of its own:
// at the process limit the call answers what happened, and no program stays a zombie.
TEST_F(WebPageTest, EveryProgramStartedIsWaitedForAlsoWhenNoThreadCanStart) {
  // A stand-in opener that writes down its process id and address; the one opening the first
  // address waits for a file.
  const fs::path dir = test::scratchDir("opener");
  fs::create_directories(dir);
  {
    std::ofstream opener(dir / "xdg-open");
    opener << "#!/bin/sh\necho \"${1##*/} $$\" >>'" << (dir / "started").string() << "'\n"
           << "case \"$1\" in *first) while [ ! -e '" << (dir / "go").string()
           << "' ]; do sleep 0.05; done;; esac\n";
  }
  fs::permissions(dir / "xdg-open", fs::perms::owner_all);
  const char* path = std::getenv("PATH");
  const test::ScopedVariable inPath("PATH", (dir.string() + ":" + (path ? path : "/bin")).c_str());
  // Each opener started, by the last part of its address.
  const auto started = [&] {
    std::map<std::string, pid_t> pids;
    std::ifstream in(dir / "started");
    std::string address;
    for (pid_t pid = 0; in >> address >> pid;) pids[address] = pid;
    return pids;
  };
  const auto ended = [](pid_t pid) { return !fs::exists("/proc/" + std::to_string(pid)); };
  // However the test ends, the first opener does not wait for ever.
  struct Go {
    fs::path file;
    ~Go() { writeWhole(file, ""); }
  } go{dir / "go"};
  // Opens the address from a thread that can start no other; answers whether it opened.
  std::string noFilter;
  const auto openWithoutThreads = [&](const std::string& address) {
    bool opened = false;
    std::thread([&] {
      noFilter = refuseNewThreadsOnThisThread();
      if (!noFilter.empty()) return;
      ASSERT_THROW(std::thread([] {}).join(), std::system_error) << "threads still start";
      try {
        opened = shell::openURL(address);
      } catch (const std::exception& error) {
        ADD_FAILURE() << "opening " << address << " threw: " << error.what();
      }
    }).join();
    return opened;
  };

  // Whether this program has started a browser before decides whether the waiting thread runs.
  const bool firstOpened = openWithoutThreads("https://example.org/first");
  if (!noFilter.empty()) GTEST_SKIP() << "the kernel takes no system call filter: " << noFilter;
  EXPECT_TRUE(shell::openURL("https://example.org/second"));
  EXPECT_TRUE(openWithoutThreads("https://example.org/third"));
  const size_t count = firstOpened ? 3 : 2;
  ASSERT_TRUE(test::waitUntil([&] { return started().size() == count; })) << started().size();
  // The later ones end and are waited for while the first still runs.
  const std::map<std::string, pid_t> pids = started();
  for (const char* address : {"second", "third"}) {
    ASSERT_EQ(pids.count(address), 1u) << address;
    const pid_t pid = pids.at(address);
    EXPECT_TRUE(test::waitUntil([&] { return ended(pid); })) << "a zombie: " << address;
  }
  ASSERT_EQ(pids.count("first"), firstOpened ? 1u : 0u) << "answered " << firstOpened;
  if (firstOpened) {
    EXPECT_FALSE(ended(pids.at("first")));
    writeWhole(go.file, "");
    EXPECT_TRUE(test::waitUntil([&] { return ended(pids.at("first")); })) << "a zombie: first";
  }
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

TEST(WebPageText, TheHeadComesAfterWhatMayPrecedeTheDocumentsFirstElement) {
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
      // XHTML's first line, comments and white space before or after the document type.
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n<html>",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>" + head + "\n<html>"},
      {"<!-- a > b -->\n<!doctype html><!-- c --><p>",
       "<!-- a > b -->\n<!doctype html><!-- c -->" + head + "<p>"},
      {"\xEF\xBB\xBF<!-- c --><p>", "\xEF\xBB\xBF<!-- c -->" + head + "<p>"},
      // Comments as the browser ends them: at once, at "--!>", or never.
      {"<!--><p>", "<!-->" + head + "<p>"},
      {"<!---><p>", "<!--->" + head + "<p>"},
      {"<!-- x --!><p>", "<!-- x --!>" + head + "<p>"},
      {"<!-- open <p>", head + "<!-- open <p>"},
      {"<?php open", head + "<?php open"},
      {"<!--x-->text<!--y-->", "<!--x-->" + head + "text<!--y-->"},
      // Any other "<!" is a comment that ends at the first ">", or never.
      {"<![CDATA[x]]><!DOCTYPE html><p>", "<![CDATA[x]]><!DOCTYPE html>" + head + "<p>"},
      {"<!ELEMENT note (#PCDATA)>\n<!doctype html>\n<p>",
       "<!ELEMENT note (#PCDATA)>\n<!doctype html>" + head + "\n<p>"},
      {"<![CDATA[a>b]]><p>", "<![CDATA[a>" + head + "b]]><p>"},
      {"<!><!-x>", "<!><!-x>" + head},
      {"<!ELEMENT open", head + "<!ELEMENT open"},
      // "</" and no ASCII letter is a comment that ends at the first ">" ("</>" is nothing); "</"
      // and a letter is an end tag, and a "</" at the end is text.
      {"</1><!DOCTYPE html><p>", "</1><!DOCTYPE html>" + head + "<p>"},
      {"</ x>\n</\xC3\xA9>\n</>\n<!doctype html>\n",
       "</ x>\n</\xC3\xA9>\n</>\n<!doctype html>" + head + "\n"},
      {"</<p>x", "</<p>" + head + "x"},
      {"</p><!DOCTYPE html>", head + "</p><!DOCTYPE html>"},
      {"</Z><!DOCTYPE html>", head + "</Z><!DOCTYPE html>"},
      {"<!doctype html></", "<!doctype html>" + head + "</"},
      {"</1 open", head + "</1 open"},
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
  // A file whose size says 0 (procfs), as one that grows after its size was read, is read to
  // the limit and no further, and refused rather than shown cut.
  const shell::PageFile maps = shell::readPageFile("/proc/self/maps", 64);
  EXPECT_EQ(maps.status, shell::PageFile::Status::TooLarge);
  EXPECT_THAT(maps.text, IsEmpty());
}

// A folder's address takes ASCII letters and digits as they are and escapes every other byte,
// whatever the locale a game set: a single-byte one takes UTF-8's bytes for letters.
TEST(WebPageText, AFoldersAddressDoesNotDependOnTheLocale) {
  std::string why;
  const std::string latin1 = test::latin1Locale(&why);
  if (latin1.empty()) TEST_SKIP_WITHOUT_PACKAGE("locales") << "no Latin-1 locale: " << why;
  const test::ScopedLocale scoped(latin1);
  ASSERT_TRUE(scoped.active()) << latin1;
  ASSERT_TRUE(std::isalnum(0xC3)) << "the locale takes the byte 0xC3 for no letter";
  EXPECT_EQ(shell::fileUrlOf("/Renée/Zoë 2/"), "file:///Ren%C3%A9e/Zo%C3%AB%202/");
}

}  // namespace
