// The debug console talked to over loopback by a real client: prompt, help layout, commands
// that run on the main thread (driven here by running the director's frames), simulated
// touches and their pace over frames, uploads into the writable folder (whole or not at all) and
// the names refused, long lines, clients that go away, idle or never read, answers written before a
// close and through a burst (on a local stream socket, whose buffers hold little), each client's
// share of the main thread, how many may connect and how refusals are logged, log forwarding and
// where the console listens.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kite/2d/Node.h"
#include "kite/2d/Scene.h"
#include "kite/2d/actions/ActionTransform.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/base/Clock.h"
#include "kite/base/Configuration.h"
#include "kite/base/Console.h"
#include "kite/base/Director.h"
#include "kite/base/EventDispatcher.h"
#include "kite/base/EventListenerTouch.h"
#include "kite/base/Log.h"
#include "kite/base/Scheduler.h"
#include "kite/base/Touch.h"
#include "kite/base/base64.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/GLView.h"
#include "kite/platform/linux/AtomicFile.h"
#include "kite/platform/linux/CCEAGLView.h"
#include "kite/platform/linux/FileUtilsLinux.h"
#include "support/CapturedStdout.h"
#include "support/ChildProcess.h"
#include "support/GoldenImage.h"
#include "support/ScratchDir.h"
#include "support/SourcePath.h"
#include "support/TestClock.h"
#include "support/Waits.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

const std::string kPrompt("> \0", 3);
const std::string kUnknown = "Unknown command. Type 'help' for options\n"s + '\0';
const std::string kBadName = "upload: invalid file name!\n"s + '\0';

// The loopback address at `port` (0: any port, for a bind).
sockaddr_in loopbackAddress(int port = 0) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Connects `fd` to the loopback port `port`; the call's answer.
int connectLoopback(int fd, int port) {
  const sockaddr_in address = loopbackAddress(port);
  return ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
}

// A port nothing listens on right now.
int freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = loopbackAddress();
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  socklen_t length = sizeof(address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// A local stream socket's address in the abstract namespace, where no path length limit
// applies, and its length.
std::pair<sockaddr_un, socklen_t> localAddress(const std::string& name) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::copy(name.begin(), name.end(), address.sun_path + 1);
  return {address, socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size())};
}

// The bytes in Base64.
std::string encoded(const std::string& data) {
  char* text = nullptr;
  const int length = kite::base64Encode(reinterpret_cast<const unsigned char*>(data.data()),
                                        unsigned(data.size()), &text);
  std::string result(text, size_t(length));
  std::free(text);
  return result;
}

// Counts how often `text` occurs in `within`.
size_t occurrences(const std::string& within, const std::string& text) {
  size_t count = 0;
  for (size_t at = within.find(text); at != std::string::npos; at = within.find(text, at + 1)) {
    ++count;
  }
  return count;
}

// Tries to bind a fresh socket (without address reuse) to address:port.
bool canBind(const char* ip, int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, ip, &address.sin_addr);
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  ::close(fd);
  return bound;
}

class ConsoleTest : public ::testing::Test {
 protected:
  // A loopback client. Waiting for text runs the director's frames meanwhile, so that the
  // work the console hands to the main thread gets done.
  class Client {
   public:
    Client(ConsoleTest* test, int port) : Client(test) { connectTo(port); }
    // A client of a console listening on the local stream socket `local` (listenLocally).
    Client(ConsoleTest* test, const std::string& local) : _test(test) {
      _fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      const auto [address, length] = localAddress(local);
      _connected = ::connect(_fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    }
    // A socket not connected yet.
    explicit Client(ConsoleTest* test) : _test(test) { _fd = ::socket(AF_INET, SOCK_STREAM, 0); }
    void connectTo(int port) { _connected = connectLoopback(_fd, port) == 0; }
    ~Client() {
      if (_fd >= 0) ::close(_fd);
    }
    bool connected() const { return _connected; }

    void send(const std::string& text) {
      ASSERT_EQ(::send(_fd, text.data(), text.size(), MSG_NOSIGNAL), ssize_t(text.size()));
    }
    // Everything received up to and including the `count`-th prompt from now; what follows
    // stays for the next call. Empty on a time-out. Without `frames`, no work handed to the
    // main thread runs meanwhile.
    std::string untilPrompt(int count = 1, bool frames = true) {
      size_t end = 0;
      for (int i = 0; i < count; ++i) {
        size_t at = std::string::npos;
        if (!waitFor([&] { return (at = _buffer.find(kPrompt, end)) != std::string::npos; },
                     frames)) {
          return "";
        }
        end = at + kPrompt.size();
      }
      std::string text = _buffer.substr(0, end);
      _buffer.erase(0, end);
      return text;
    }
    // The answer to a command whose work runs on the main thread: the console's own prompt,
    // read before any frame runs so that the work cannot overtake it, then what the work sent.
    std::string queuedAnswer() {
      std::string answer = untilPrompt(1, false);
      return answer + untilPrompt();
    }
    // Everything received up to and including `text`; `frames` as above.
    std::string untilText(const std::string& text, bool frames = true) {
      size_t at = 0;
      if (!waitFor([&] { return (at = _buffer.find(text)) != std::string::npos; }, frames)) {
        return "";
      }
      std::string received = _buffer.substr(0, at + text.size());
      _buffer.erase(0, at + text.size());
      return received;
    }
    // True when the console closed the connection (after what was pending was read). Without
    // `frames`, no work handed to the main thread runs meanwhile.
    bool closedByConsole(bool frames = true) {
      return waitFor([&] { return _ended; }, frames);
    }
    void halfClose() { ::shutdown(_fd, SHUT_WR); }
    // Closes the connection at once, as a reset: the console sees it fail.
    void reset() {
      const linger abort{1, 0};
      ::setsockopt(_fd, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort));
      ::close(_fd);
      _fd = -1;
    }
    // What arrived and no wait has taken yet.
    const std::string& received() const { return _buffer; }
    // The same, after reading what has arrived meanwhile, without waiting.
    const std::string& arrived() {
      char bytes[4096];
      ssize_t n = 0;
      while ((n = ::recv(_fd, bytes, sizeof(bytes), MSG_DONTWAIT)) > 0)
        _buffer.append(bytes, size_t(n));
      return _buffer;
    }

   private:
    template <typename Done>
    bool waitFor(Done done, bool frames = true) {
      const auto deadline = std::chrono::steady_clock::now() + test::kHangGuard;
      while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (frames) _test->frame();
        pollfd wait{_fd, POLLIN, 0};
        if (::poll(&wait, 1, 5) > 0) {
          char bytes[4096];
          const ssize_t n = ::recv(_fd, bytes, sizeof(bytes), 0);
          if (n > 0) {
            _buffer.append(bytes, size_t(n));
          } else {
            _ended = true;
            if (!done()) return false;
          }
        }
      }
      return true;
    }

    ConsoleTest* _test;
    int _fd = -1;
    bool _connected = false;
    bool _ended = false;
    std::string _buffer;
  };

  void SetUp() override {
    _writable = test::scratchDir();
    kite::FileUtilsLinux::setWritablePath(_writable.string() + "/");

    kite::CCEAGLView::setHeadless(true);
    _director = kite::Director::getInstance();
    _view = kite::GLView::createWithRect("console", kite::Rect(0, 0, 64, 64));
    if (_view) _director->setOpenGLView(_view);
    _director->startAnimation();

    _console = _director->getConsole();
    ASSERT_NE(_console, nullptr);
    for (int attempt = 0; attempt < 5 && !_console->isRunning(); ++attempt) {
      _port = freePort();
      _console->listenOnTCP(_port);
    }
    ASSERT_TRUE(_console->isRunning());
  }

  void TearDown() override {
    if (_console) _console->stop();
    kite::PoolManager::getInstance()->getCurrentPool()->clear();
    _director->end();
    _director->mainLoop();
    kite::FileUtilsLinux::setWritablePath("");
    fs::remove_all(_writable);
  }

  // One frame: with a GL view the whole frame, 1/60 s after the last, otherwise the
  // scheduler's update, which is where work sent to the main thread runs.
  void frame() {
    if (_view) {
      _clock.advance(std::chrono::microseconds(16667));
      _director->mainLoop();
    } else {
      _director->getScheduler()->update(1.0f / 60);
    }
  }

  // Moves the console onto a local stream socket, which listenOnFileDescriptor takes. Such a
  // socket carries each piece of an answer as a message of its own, so that a few hundred
  // answers fill its buffers.
  void listenLocally() {
    _console->stop();
    static int count = 0;
    _local = "tavrin-console-test-" + std::to_string(::getpid()) + "-" + std::to_string(++count);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto [address, length] = localAddress(_local);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), length), 0);
    ASSERT_EQ(::listen(fd, 50), 0);
    ASSERT_TRUE(_console->listenOnFileDescriptor(fd));
  }

  // Runs frames until `done` answers true; false after the hang guard.
  bool framesUntil(const std::function<bool()>& done) {
    return test::pumpUntil([this] { frame(); }, done);
  }

  // The names in the writable folder, sorted.
  std::vector<std::string> folderNames() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(_writable))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // A connected client that has read its first prompt.
  std::unique_ptr<Client> connect() {
    auto client = std::make_unique<Client>(this, _port);
    EXPECT_TRUE(client->connected());
    EXPECT_EQ(client->untilPrompt(), kPrompt);
    return client;
  }

  std::string fileText(const std::string& name) {
    std::ifstream in(_writable / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path _writable;
  kite::Director* _director = nullptr;
  kite::GLView* _view = nullptr;
  kite::Console* _console = nullptr;
  int _port = 0;
  std::string _local;
  test::TestClock _clock;
};

TEST_F(ConsoleTest, HelpListsTheCommandsInTableOrderWithTabs) {
  auto client = connect();
  client->send("help\r\n");
  const std::string expected =
      "\nAvailable commands:\n"s + '\0' +
      "\tconfig\t\t\tPrint the Configuration object\n"
      "\tdebugmsg\t\tWhether or not to forward the debug messages on the console. Args: [on | "
      "off]\n"
      "\tdirector\t\tdirector commands, type -h or [director help] to list supported "
      "directives\n"
      "\texit\t\t\tClose connection to the console\n"
      "\tfileutils\t\tFlush or print the FileUtils info. Args: [flush | ] \n"
      "\tfps\t\t\tTurn on / off the FPS. Args: [on | off] \n"
      "\thelp\t\t\tPrint this message\n"
      "\tprojection\t\tChange or print the current projection. Args: [2d | 3d]\n"
      "\tresolution\t\tChange or print the window resolution. Args: [width height "
      "resolution_policy | ]\n"
      "\tscenegraph\t\tPrint the scene graph\n"
      "\ttexture\t\t\tFlush or print the TextureCache info. Args: [flush | ] \n"
      "\ttouch\t\t\tsimulate touch event via console, type -h or [touch help] to list "
      "supported directives\n"
      "\tupload\t\t\tupload file. Args: [filename base64_encoded_data]\n" +
      kPrompt;
  EXPECT_EQ(client->untilPrompt(), expected);

  // An added command replaces one of the same name and shows in the list.
  _console->addCommand({"help", "Mine", [](int fd, const std::string& args) {
                          kite::Console::sendFormatted(fd, "args=[%s]\n", args.c_str());
                        }});
  client->send("help  one two\n");
  EXPECT_EQ(client->untilPrompt(), "args=[ one two]\n" + kPrompt);
}

TEST_F(ConsoleTest, FixedReplies) {
  auto client = connect();
  const struct {
    const char* line;
    std::string reply;
  } cases[] = {
      {"   \n", kUnknown + kPrompt},
      {"\n", kUnknown + kPrompt},
      {"nosuch thing\n", kUnknown + kPrompt},
      {"director foo\n", kPrompt},
      {"touch foo\n", kPrompt},
      {"touch tap 100\n", "touch: invalid arguments.\n" + kPrompt},
      {"touch tap 1x 2\n", "touch: invalid arguments.\n" + kPrompt},
      {"touch tap inf 2\n", "touch: invalid arguments.\n" + kPrompt},
      {"touch swipe 0 0 10\n", "touch: invalid arguments.\n" + kPrompt},
      {"projection 4d\n",
       "Unsupported argument: '4d'. Supported arguments: '2d' or '3d'\n" + kPrompt},
      {"texture x\n",
       "Unsupported argument: 'x'. Supported arguments: 'flush' or nothing" + kPrompt},
      {"fileutils x\n",
       "Unsupported argument: 'x'. Supported arguments: 'flush' or nothing" + kPrompt},
      {"debugmsg\n", "Debug message is: off\n" + kPrompt},
      {"uploadx\n", "upload: invalid args! Type 'help' for options\n"s + '\0' + kPrompt},
  };
  for (const auto& c : cases) {
    client->send(c.line);
    EXPECT_EQ(client->untilPrompt(), c.reply) << "line: " << c.line;
  }

  client->send("director -h\n");
  const std::string directorHelp = client->untilPrompt();
  EXPECT_EQ(directorHelp.size(), 329u + kPrompt.size());
  EXPECT_EQ(directorHelp.rfind("available director directives:\n\tpause, ", 0), 0u);
  client->send("touch help\n");
  const std::string touchHelp = client->untilPrompt();
  EXPECT_EQ(touchHelp.size(), 132u + kPrompt.size());
  EXPECT_EQ(touchHelp.rfind("available touch directives:\n\ttap x y", 0), 0u);
}

TEST_F(ConsoleTest, LinesAreCutAt511Bytes) {
  auto client = connect();
  // 511 bytes make one unknown command, the other 89 and the newline the next one.
  client->send(std::string(600, 'a') + "\n");
  EXPECT_EQ(client->untilPrompt(2), kUnknown + kPrompt + kUnknown + kPrompt);
  // The next line starts exactly at byte 512.
  client->send(std::string(511, 'a') + "debugmsg\n");
  EXPECT_EQ(client->untilPrompt(2), kUnknown + kPrompt + "Debug message is: off\n" + kPrompt);
}

TEST_F(ConsoleTest, FpsRunsOnTheMainThread) {
  auto client = connect();
  ASSERT_FALSE(_director->isDisplayStats());
  client->send("fps on\n");
  EXPECT_EQ(client->untilPrompt(), kPrompt);
  client->send("fps\n");
  // The question is answered from the main thread, after the immediate prompt.
  EXPECT_EQ(client->queuedAnswer(), kPrompt + "FPS is: on\n" + kPrompt);
  EXPECT_TRUE(_director->isDisplayStats());

  client->send("fps off\n");
  EXPECT_EQ(client->untilPrompt(), kPrompt);
  client->send("fps\n");
  EXPECT_EQ(client->queuedAnswer(), kPrompt + "FPS is: off\n" + kPrompt);
  EXPECT_FALSE(_director->isDisplayStats());
}

// How a client finds the end of each kind of answer: what a line gets at once, before any
// frame runs, and what its work sends later from the main thread. Each case is followed by a
// marker whose answer comes from the main thread behind the case's work, so that what arrives
// before the marker is all that work sent.
TEST_F(ConsoleTest, EachKindOfAnswerEndsAsAClientReadsIt) {
  _console->addCommand(
      {"now", "", [](int fd, const std::string&) { kite::Console::sendText(fd, "at once\n"); }});
  _console->addCommand({"later", "", [this](int fd, const std::string&) {
                          _console->performInMainThread(
                              [fd] { kite::Console::sendText(fd, "from the main thread\n"); });
                        }});
  _console->addCommand({"mark", "", [this](int fd, const std::string&) {
                          _console->performInMainThread([fd] {
                            kite::Console::sendText(fd, "marked\n");
                            kite::Console::sendPrompt(fd);
                          });
                        }});
  const std::string marked = "marked\n" + kPrompt;
  auto client = connect();
  const struct {
    const char* line;
    std::string atOnce;
    std::string later;
  } cases[] = {
      // Answered on the console thread: the text, then the prompt; fixed replies carry a zero
      // byte of their own before it.
      {"now\n", "at once\n" + kPrompt, ""},
      {"nosuch\n", kUnknown + kPrompt, ""},
      // Work on the main thread: the bare prompt at once; a built-in command's answer later,
      // with a prompt of its own, an added command's answer without one.
      {"fps\n", kPrompt, "FPS is: off\n" + kPrompt},
      {"fileutils flush\n", kPrompt, ""},
      {"later\n", kPrompt, "from the main thread\n"},
  };
  for (const auto& c : cases) {
    client->send(c.line);
    EXPECT_EQ(client->untilPrompt(1, false), c.atOnce) << c.line;
    client->send("mark\n");
    EXPECT_EQ(client->untilPrompt(1, false), kPrompt) << c.line;
    EXPECT_EQ(client->untilText(marked), c.later + marked) << c.line;
  }
}

TEST_F(ConsoleTest, EngineCommands) {
  if (!_view) GTEST_SKIP() << "no headless OpenGL ES 2.0 surface on this machine";
  auto client = connect();

  client->send("projection 2d\n");
  EXPECT_EQ(client->untilPrompt(), kPrompt);
  client->send("projection\n");
  EXPECT_EQ(client->queuedAnswer(), kPrompt + "Current projection: 2d\n" + kPrompt);
  EXPECT_EQ(_director->getProjection(), kite::Director::Projection::_2D);

  client->send("resolution 640 960 4\n");
  EXPECT_EQ(client->untilPrompt(), kPrompt);
  client->send("resolution\n");
  const std::string resolution = client->queuedAnswer();
  // The fixed-width policy fits the height to the 64 × 64 surface.
  const kite::Size design = _view->getDesignResolutionSize();
  EXPECT_EQ(design.width, 640);
  EXPECT_NE(resolution.find("\t640 x " + std::to_string(int(design.height)) +
                            " (design resolution)\nResolution Policy: 4\n"),
            std::string::npos)
      << resolution;
  EXPECT_EQ(_view->getResolutionPolicy(), kite::ResolutionPolicy::FIXED_WIDTH);

  client->send("config\n");
  EXPECT_EQ(client->queuedAnswer(),
            kPrompt + kite::Configuration::getInstance()->getInfo() + kPrompt);

  client->send("fileutils\n");
  const std::string files = client->queuedAnswer();
  EXPECT_NE(files.find("\nWriteble Path:\n" + _writable.string() + "/\n\nFull Path Cache:\n"),
            std::string::npos)
      << files;

  auto* scene = kite::Scene::create();
  auto* child = kite::Node::create();
  child->setTag(7);
  scene->addChild(child);
  _director->runWithScene(scene);
  frame();  // the first frame after a start is skipped
  frame();
  client->send("scenegraph\n");
  EXPECT_EQ(client->queuedAnswer(), kPrompt + "\n " + scene->getDescription() + "\n- " +
                                        child->getDescription() + "\nTotal Nodes: 2\n" + kPrompt);

  client->send("director pause\n");
  EXPECT_EQ(client->untilPrompt(), kPrompt);
  frame();
  EXPECT_TRUE(_director->isPaused());
}

TEST_F(ConsoleTest, SimulatedTouches) {
  if (!_view) GTEST_SKIP() << "no headless OpenGL ES 2.0 surface on this machine";
  struct Seen {
    char phase;
    int id;
    float x, y;
  };
  std::vector<Seen> seen;
  auto* listener = kite::EventListenerTouchOneByOne::create();
  const auto record = [&seen](char phase) {
    return [&seen, phase](kite::Touch* touch, kite::Event*) {
      const kite::Point p = touch->getLocationInView();
      seen.push_back({phase, touch->getId(), p.x, p.y});
    };
  };
  listener->onTouchBegan = [record](kite::Touch* touch, kite::Event* event) {
    record('b')(touch, event);
    return true;
  };
  listener->onTouchMoved = record('m');
  listener->onTouchEnded = record('e');
  _director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);

  auto client = connect();
  client->send("touch swipe 0 0 10 0\n");
  EXPECT_EQ(client->untilPrompt(), kPrompt);
  frame();
  ASSERT_EQ(seen.size(), 11u);
  EXPECT_EQ(seen.front().phase, 'b');
  EXPECT_EQ(seen.front().x, 0);
  for (int i = 1; i <= 9; ++i) {
    EXPECT_EQ(seen[i].phase, 'm');
    EXPECT_FLOAT_EQ(seen[i].x, float(i));
    EXPECT_FLOAT_EQ(seen[i].y, 0);
    EXPECT_EQ(seen[i].id, seen.front().id);
  }
  EXPECT_EQ(seen.back().phase, 'e');
  EXPECT_FLOAT_EQ(seen.back().x, 10);

  seen.clear();
  client->send("touch tap 20 30\n");
  EXPECT_EQ(client->untilPrompt(), kPrompt);
  frame();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].phase, 'b');
  EXPECT_EQ(seen[1].phase, 'e');
  EXPECT_FLOAT_EQ(seen[1].x, 20);
  EXPECT_FLOAT_EQ(seen[1].y, 30);

  // Every swipe's moves lie on its straight line, one at each whole point along the longer
  // axis; a very long swipe gets a bounded number of moves spread evenly, still ending where it
  // was asked to.
  struct Swipe {
    double x1, y1, x2, y2;
    int moves;
  };
  const Swipe swipes[] = {
      {100, 800, 500, 600, 399}, {300, 100, 200, 120, 99},
      {0, 0, 0, -10, 9},         {0.5, 0, 3, 10.5, 10},
      {5, 5, 5.5, 5, 0},         {0, 0, 0, 1e9, kite::Console::kMaxSwipeMoves},
  };
  for (const Swipe& swipe : swipes) {
    std::ostringstream line;
    line << "touch swipe " << swipe.x1 << ' ' << swipe.y1 << ' ' << swipe.x2 << ' ' << swipe.y2;
    SCOPED_TRACE(line.str());
    seen.clear();
    client->send(line.str() + "\n");
    EXPECT_EQ(client->untilPrompt(), kPrompt);
    frame();
    ASSERT_EQ(seen.size(), size_t(swipe.moves) + 2);
    const double dx = swipe.x2 - swipe.x1;
    const double dy = swipe.y2 - swipe.y1;
    const double length = std::max(std::fabs(dx), std::fabs(dy));
    // Along the longer axis: one point apart, or evenly spread when capped.
    const double step = swipe.moves + 1 < length ? length / (swipe.moves + 1) : 1;
    // Within half a point of its place on the line (a float's precision on the longest).
    double farthest = 0;
    int moves = 0;
    for (int i = 1; i <= swipe.moves; ++i) {
      const Seen& move = seen[size_t(i)];
      moves += move.phase == 'm';
      const double t = i * step / length;
      farthest = std::max({farthest, std::fabs(move.x - (swipe.x1 + dx * t)),
                           std::fabs(move.y - (swipe.y1 + dy * t))});
    }
    EXPECT_EQ(moves, swipe.moves);
    EXPECT_LE(farthest, std::max(0.5, length * 1e-7));
    EXPECT_EQ(seen.front().phase, 'b');
    EXPECT_EQ(seen.back().phase, 'e');
    EXPECT_FLOAT_EQ(seen.back().x, float(swipe.x2));
    EXPECT_FLOAT_EQ(seen.back().y, float(swipe.y2));
  }
  _director->getEventDispatcher()->removeEventListener(listener);
}

// A swipe (its begin, moves and end) is one job for the main thread, counted like any other
// command's: 2,000 swipe lines sent at once put no more than kMaxMainThreadJobs swipes into one
// frame, and every swipe arrives whole.
TEST_F(ConsoleTest, ASwipeIsOneJob) {
  if (!_view) GTEST_SKIP() << "no headless OpenGL ES 2.0 surface on this machine";
  constexpr int kSwipes = 2000;
  constexpr int kMovesEach = 9;  // from 0 to 10
  int swipes = 0;
  std::map<unsigned, int> movesByFrame;
  int movesInSwipe = -1;  // -1 between swipes
  bool whole = true;
  auto* listener = kite::EventListenerTouchOneByOne::create();
  listener->onTouchBegan = [&](kite::Touch*, kite::Event*) {
    whole = whole && movesInSwipe < 0;
    movesInSwipe = 0;
    return true;
  };
  listener->onTouchMoved = [&](kite::Touch*, kite::Event*) {
    ++movesByFrame[_director->getTotalFrames()];
    ++movesInSwipe;
  };
  listener->onTouchEnded = [&](kite::Touch*, kite::Event*) {
    whole = whole && movesInSwipe == kMovesEach;
    movesInSwipe = -1;
    ++swipes;
  };
  _director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);

  auto swiper = connect();
  auto other = connect();
  std::string lines;
  for (int i = 0; i < kSwipes; ++i) lines += "touch swipe 0 0 0 10\n";
  swiper->send(lines);
  // The other client is answered while the swiper's lines go on; frames run meanwhile, as in a
  // game, for the swiper alone may have taken every place among the jobs.
  other->send("debugmsg\n");
  ASSERT_EQ(other->untilPrompt(), "Debug message is: off\n" + kPrompt);

  EXPECT_TRUE(framesUntil([&] { return swipes == kSwipes; })) << swipes << " swipes";
  int mostInAFrame = 0;
  for (const auto& [drawn, moves] : movesByFrame) mostInAFrame = std::max(mostInAFrame, moves);
  EXPECT_LE(mostInAFrame, kite::Console::kMaxMainThreadJobs * kMovesEach);
  EXPECT_TRUE(whole);
  _director->getEventDispatcher()->removeEventListener(listener);
}

// Swipes flooded by one client, and by seven at once: no frame hands the game more than
// kMaxTouchMovesPerFrame moves, and every swipe arrives whole within one frame, never mixed
// with another, each client's in the order it sent them.
TEST_F(ConsoleTest, FloodedSwipesKeepEveryFrameWithinTheBound) {
  if (!_view) GTEST_SKIP() << "no headless OpenGL ES 2.0 surface on this machine";
  // Swipes along y, of lengths that fill a frame alone (capped), or fit a few to a frame.
  constexpr int kLengths[] = {1001, 2500, 100000, 7};
  const auto movesOf = [](int length) {
    return std::min(length - 1, kite::Console::kMaxSwipeMoves);
  };
  // A swipe's x tells its client (thousands) and its place among the client's swipes.
  struct Open {
    int x;
    unsigned frame;
    int moves;
  };
  std::optional<Open> open;
  std::map<unsigned, int> movesByFrame;
  std::vector<std::vector<int>> arrived;  // by client, the places in the order they came
  int strays = 0;                         // begins, moves and ends outside their swipe
  int broken = 0;                         // swipes cut short or spread over frames
  auto* listener = kite::EventListenerTouchOneByOne::create();
  listener->onTouchBegan = [&](kite::Touch* touch, kite::Event*) {
    if (open) ++strays;
    open = Open{int(touch->getLocationInView().x), _director->getTotalFrames(), 0};
    return true;
  };
  listener->onTouchMoved = [&](kite::Touch* touch, kite::Event*) {
    ++movesByFrame[_director->getTotalFrames()];
    if (open && int(touch->getLocationInView().x) == open->x) {
      ++open->moves;
    } else {
      ++strays;
    }
  };
  listener->onTouchEnded = [&](kite::Touch*, kite::Event*) {
    if (!open) {
      ++strays;
      return;
    }
    const int place = open->x % 1000;
    if (open->moves != movesOf(kLengths[place % 4]) || open->frame != _director->getTotalFrames()) {
      ++broken;
    }
    arrived[size_t(open->x / 1000)].push_back(place);
    open.reset();
  };
  _director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);

  // Not a structured binding: the lambda below uses both, which clang 14 refuses.
  for (const auto& flood : {std::pair{1, 72}, std::pair{7, 12}}) {
    const int clients = flood.first;
    const int swipesEach = flood.second;
    SCOPED_TRACE(std::to_string(clients) + " clients");
    arrived.assign(size_t(clients), {});
    movesByFrame.clear();
    std::vector<std::unique_ptr<Client>> flooders;
    for (int c = 0; c < clients; ++c) flooders.push_back(connect());
    for (int c = 0; c < clients; ++c) {
      std::string lines;
      for (int place = 0; place < swipesEach; ++place) {
        const std::string x = std::to_string(1000 * c + place);
        lines += "touch swipe " + x + " 0 " + x + " " + std::to_string(kLengths[place % 4]) + "\n";
      }
      flooders[size_t(c)]->send(lines);
    }
    const auto all = [&] {
      size_t count = 0;
      for (const auto& places : arrived) count += places.size();
      return count == size_t(clients * swipesEach);
    };
    EXPECT_TRUE(framesUntil(all));

    int mostInAFrame = 0;
    for (const auto& [drawn, moves] : movesByFrame) mostInAFrame = std::max(mostInAFrame, moves);
    EXPECT_LE(mostInAFrame, kite::Console::kMaxTouchMovesPerFrame);
    std::vector<int> inOrder(static_cast<size_t>(swipesEach));
    std::iota(inOrder.begin(), inOrder.end(), 0);
    for (const auto& places : arrived) EXPECT_EQ(places, inOrder);
    EXPECT_EQ(strays, 0);
    EXPECT_EQ(broken, 0);
  }
  _director->getEventDispatcher()->removeEventListener(listener);
}

// Touches waiting for later frames keep only their own client waiting: with a swiper's swipes
// queued for frames to come, another client's command is taken at once and answered at the
// next frame, while the swiper's own command after its swipes is answered after them. Another
// client's touch comes after the touches queued before it.
TEST_F(ConsoleTest, WaitingTouchesKeepOnlyTheirClientWaiting) {
  if (!_view) GTEST_SKIP() << "no headless OpenGL ES 2.0 surface on this machine";
  // Three swipes that fill a frame each, then short ones, and a command: all the places among
  // the jobs.
  constexpr int kLong = 3;
  constexpr int kSwipes = kite::Console::kMaxMainThreadJobs - 1;
  int swipes = 0;
  int swipesBeforeTap = -1;
  std::map<unsigned, int> movesByFrame;
  auto* listener = kite::EventListenerTouchOneByOne::create();
  listener->onTouchBegan = [](kite::Touch*, kite::Event*) { return true; };
  listener->onTouchMoved = [&](kite::Touch*, kite::Event*) {
    ++movesByFrame[_director->getTotalFrames()];
  };
  listener->onTouchEnded = [&](kite::Touch* touch, kite::Event*) {
    if (touch->getLocationInView().x == 7) {
      swipesBeforeTap = swipes;
    } else {
      ++swipes;
    }
  };
  _director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);

  auto swiper = connect();
  auto other = connect();
  std::string lines;
  std::string prompts;
  for (int i = 0; i <= kSwipes; ++i) prompts += kPrompt;
  for (int i = 0; i < kSwipes; ++i)
    lines += i < kLong ? "touch swipe 0 0 0 100000\n" : "touch swipe 0 0 0 10\n";
  swiper->send(lines + "fps\n");
  // Alone, it takes every place among the jobs; one frame runs them all, and has room for the
  // first swipe only.
  ASSERT_EQ(swiper->untilPrompt(kSwipes + 1, false), prompts);
  frame();
  EXPECT_EQ(swipes, 1);

  other->send("fps\n");
  ASSERT_EQ(other->untilPrompt(1, false), kPrompt);
  frame();
  EXPECT_EQ(other->untilPrompt(1, false), "FPS is: off\n" + kPrompt);
  EXPECT_EQ(swipes, 2);
  other->send("touch tap 7 7\n");
  ASSERT_EQ(other->untilPrompt(1, false), kPrompt);

  EXPECT_EQ(swiper->untilText("FPS is: off\n"), "FPS is: off\n");
  EXPECT_EQ(swipes, kSwipes);
  EXPECT_TRUE(framesUntil([&] { return swipesBeforeTap >= 0; }));
  EXPECT_EQ(swipesBeforeTap, kSwipes);
  for (const auto& [drawn, moves] : movesByFrame) {
    EXPECT_LE(moves, kite::Console::kMaxTouchMovesPerFrame) << "frame " << drawn;
  }
  _director->getEventDispatcher()->removeEventListener(listener);
}

// A client whose touch waits for a later frame has its further lines wait in its socket, however
// many frames go by: with swipes that fill a frame each, the console takes no more of the
// swiper's lines than it had places for among the jobs, and the one it may take while the first
// frame runs them, until the swipes taken have run; then the rest go on. After each frame
// another client is answered, so that the console thread has had its turn before the lines
// taken are counted (by their prompts, which it sends as it takes each line).
TEST_F(ConsoleTest, AClientWhoseTouchWaitsHasItsFurtherLinesWait) {
  if (!_view) GTEST_SKIP() << "no headless OpenGL ES 2.0 surface on this machine";
  constexpr int kPlaces = kite::Console::kMaxMainThreadJobs;
  constexpr int kSwipes = kPlaces + 16;
  constexpr int kFrames = 40;  // fewer than the swipes taken at first: some still wait
  int swipes = 0;
  auto* listener = kite::EventListenerTouchOneByOne::create();
  listener->onTouchBegan = [](kite::Touch*, kite::Event*) { return true; };
  listener->onTouchEnded = [&swipes](kite::Touch*, kite::Event*) { ++swipes; };
  _director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);

  auto swiper = connect();
  auto other = connect();
  std::string lines;
  for (int i = 0; i < kSwipes; ++i) lines += "touch swipe 0 0 0 100000\n";
  swiper->send(lines);
  ASSERT_NE(swiper->untilPrompt(kPlaces, false), "");
  int mostTaken = kPlaces;
  for (int frames = 1; frames <= kFrames; ++frames) {
    frame();
    other->send("debugmsg\n");
    ASSERT_EQ(other->untilPrompt(1, false), "Debug message is: off\n" + kPrompt);
    const int taken = kPlaces + int(occurrences(swiper->arrived(), kPrompt));
    mostTaken = std::max(mostTaken, taken);
  }
  EXPECT_LE(mostTaken, kPlaces + 1) << "lines taken within " << kFrames << " frames";
  // One swipe a frame, but for the first frame's and the last's.
  EXPECT_GE(swipes, kFrames - 1);
  EXPECT_LE(swipes, kFrames);
  EXPECT_NE(swiper->untilPrompt(kSwipes - kPlaces), "");
  EXPECT_TRUE(framesUntil([&] { return swipes == kSwipes; }));
  _director->getEventDispatcher()->removeEventListener(listener);
}

TEST_F(ConsoleTest, UploadWritesIntoTheWritableFolderOnly) {
  auto client = connect();
  client->send("upload a.txt QUJD\n");
  EXPECT_EQ(client->untilPrompt(), kPrompt);
  EXPECT_EQ(fileText("a.txt"), "ABC");

  // A link inside the folder that leads out of it.
  const fs::path outside = _writable.parent_path() / (_writable.filename().string() + "-outside");
  { std::ofstream(outside) << "keep"; }
  fs::create_symlink(outside, _writable / "link.txt");

  // The rest of a refused line is data: it never runs as a command.
  for (const char* line :
       {"upload /x QUJD\n", "upload .. QUJD\n", "upload . QUJD\n", "upload  QUJD\n",
        "upload ../x QUJD\n", "upload a\\b QUJD\n", "upload .. fps on\n", "upload a.txt\n"}) {
    client->send(line);
    EXPECT_EQ(client->untilPrompt(), kBadName + kPrompt) << line;
  }
  // The link's name is a plain one, but the file is never written through the link: the
  // upload takes the link's place.
  client->send("upload link.txt QUJD\n");
  EXPECT_EQ(client->untilPrompt(), kPrompt);
  frame();
  EXPECT_FALSE(_director->isDisplayStats());
  EXPECT_FALSE(fs::exists(_writable.parent_path() / "x"));
  EXPECT_FALSE(fs::exists(_writable / "x"));
  EXPECT_EQ(fileText("a.txt"), "ABC");
  EXPECT_FALSE(fs::is_symlink(_writable / "link.txt"));
  EXPECT_EQ(fileText("link.txt"), "ABC");
  std::ifstream outsideFile(outside);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(outsideFile), {}), "keep");
  fs::remove(outside);

  // A folder in the target's place stays; the client is told, and nothing is left behind.
  fs::create_directory(_writable / "folder");
  for (const char* line : {"upload folder QUJD\n", "\tupload folder QUJD\n"}) {
    client->send(line);
    EXPECT_EQ(client->untilPrompt(), "can't create file!\n"s + '\0' + kPrompt) << line;
  }
  EXPECT_TRUE(fs::is_directory(_writable / "folder"));
  EXPECT_EQ(folderNames(), (std::vector<std::string>{"a.txt", "folder", "link.txt"}));

  // Data in groups of four; an unfinished group at the end of the line is dropped.
  client->send("upload b.bin QUJDREVG\n");
  EXPECT_EQ(client->untilPrompt(), kPrompt);
  EXPECT_EQ(fileText("b.bin"), "ABCDEF");
  client->send("upload c.bin QUJDRA\n");
  EXPECT_EQ(client->untilPrompt(), kPrompt);
  EXPECT_EQ(fileText("c.bin"), "ABC");

  // The command table's form takes the data from the argument text.
  client->send("\tupload d.txt QUJD\n");
  EXPECT_EQ(client->untilPrompt(), kPrompt);
  EXPECT_EQ(fileText("d.txt"), "ABC");
  client->send("\tupload .. QUJD\n");
  EXPECT_EQ(client->untilPrompt(), kBadName + kPrompt);
}

// The size of a file in `folder`, named or not, that the process `pid` holds open; -1 when it
// holds none.
long long heldFileSize(pid_t pid, const fs::path& folder) {
  const std::string prefix = fs::canonical(folder).string() + "/";
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    std::error_code unreadable;
    const std::string target = fs::read_symlink(entry.path(), unreadable).string();
    struct stat info {};
    if (!unreadable && target.rfind(prefix, 0) == 0 && ::stat(entry.path().c_str(), &info) == 0 &&
        S_ISREG(info.st_mode)) {
      return info.st_size;
    }
  }
  return -1;
}

// Two uploads to one name at once leave one of them whole, the one that ended last; an upload
// cut by a reset or by the client's end leaves the file as it was, with one log line each.
// Nothing but the file is left in the folder.
TEST_F(ConsoleTest, AnUploadIsWrittenWholeOrNotAtAll) {
  { std::ofstream(_writable / "same.bin") << "old"; }
  // Larger than a file stream's buffer, so that a part of it reaches the disk before its end.
  const std::string first(30000, 'a');
  const std::string second(2000, 'b');
  // Whatever the console has taken of an upload shows in the file it holds open.
  const auto uploadStarted = [this] { return heldFileSize(::getpid(), _writable) > 0; };

  auto slow = connect();
  auto quick = connect();
  slow->send("upload same.bin " + encoded(first).substr(0, 20000));
  EXPECT_TRUE(framesUntil(uploadStarted));
  quick->send("upload same.bin " + encoded(second) + "\n");
  EXPECT_EQ(quick->untilPrompt(), kPrompt);
  EXPECT_EQ(fileText("same.bin"), second);
  slow->send(encoded(first).substr(20000) + "\n");
  EXPECT_EQ(slow->untilPrompt(), kPrompt);
  EXPECT_EQ(fileText("same.bin"), first);

  test::CapturedStdout captured;
  auto reset = connect();
  auto ending = connect();
  reset->send("upload same.bin " + encoded(second).substr(0, 1000));
  EXPECT_TRUE(framesUntil(uploadStarted));
  reset->reset();
  ending->send("upload same.bin " + encoded(second).substr(0, 1000));
  ending->halfClose();
  EXPECT_TRUE(ending->closedByConsole());
  EXPECT_TRUE(framesUntil([&] { return folderNames().size() == 1; }));
  EXPECT_EQ(fileText("same.bin"), first);
  EXPECT_EQ(folderNames(), std::vector<std::string>{"same.bin"});
  const std::string out = captured.take();
  EXPECT_EQ(occurrences(out, "went before the end of its upload; "), 2u) << out;
  EXPECT_EQ(occurrences(out, "same.bin is left as it was"), 2u) << out;
}

// A process killed in the middle of an upload leaves the folder as it was: the data written so
// far has no name. Run by a console in a child process, which is killed once the file it
// holds open has data in it and before the upload's line ends.
TEST_F(ConsoleTest, AnUploadCutByAKillLeavesNothingBehind) {
  const int probe = ::open(_writable.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (probe < 0) GTEST_SKIP() << "the scratch folder's file system keeps no unnamed files";
  ::close(probe);
  if (!fs::exists("/proc/self/fd")) GTEST_SKIP() << "no /proc to see what a process holds open";
  { std::ofstream(_writable / "big.bin") << "old"; }
  const std::string local = "tavrin-console-kill-" + std::to_string(::getpid());
  const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const auto [address, length] = localAddress(local);
  ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), length), 0);
  ASSERT_EQ(::listen(listening, 1), 0);

  // The console runs in a program of its own: a bare fork of this one, whose threads may hold
  // a lock at the fork, can hang in the child.
  test::ChildSetUp setUp;
  setUp.descriptors = {{listening, 3}};
  const pid_t child =
      test::startTied({test::buildPath("tests/console_holder"), "3", _writable.string() + "/"},
                      test::currentEnvironment(), setUp);
  ASSERT_GT(child, 0) << std::strerror(errno);
  ::close(listening);
  Client uploader(this, local);
  ASSERT_TRUE(uploader.connected());
  ASSERT_EQ(uploader.untilPrompt(1, false), kPrompt);
  const std::string text = encoded(std::string(150000, 'n'));
  uploader.send("upload big.bin " + text.substr(0, text.size() / 2));
  const bool writing = test::waitUntil([&] { return heldFileSize(child, _writable) > 0; });
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  const int status = test::waitForChild(child, "the console holder");
  ASSERT_TRUE(writing) << "the upload never reached its file";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  EXPECT_EQ(folderNames(), std::vector<std::string>{"big.bin"});
  EXPECT_EQ(fileText("big.bin"), "old");
}

// An upload's file gets what a plain create gives, 0666 less the umask, with or without
// unnamed temporary files and in both forms of the command.
TEST_F(ConsoleTest, AnUploadGetsTheModeOfAPlainCreate) {
  if (::getxattr(_writable.c_str(), "system.posix_acl_default", nullptr, 0) > 0) {
    GTEST_SKIP() << "the scratch folder gives new files a default access list";
  }
  struct Restore {
    mode_t umask = ::umask(022);
    ~Restore() {
      ::umask(umask);
      kite::setUnnamedTemporaryFilesForTesting(true);
    }
  } restore;
  auto client = connect();
  for (const bool unnamed : {true, false}) {
    kite::setUnnamedTemporaryFilesForTesting(unnamed);
    for (const mode_t mask : {mode_t(077), mode_t(027), mode_t(022)}) {
      ::umask(mask);
      for (const std::string form : {"upload", "\tupload"}) {
        const std::string name =
            "f" + std::to_string(mask) + (unnamed ? "u" : "n") + (form == "upload" ? "l" : "a");
        client->send(form + " " + name + " QUJD\n");
        EXPECT_EQ(client->untilPrompt(), kPrompt) << name;
        struct stat info {};
        ASSERT_EQ(::stat((_writable / name).c_str(), &info), 0) << name;
        EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask) << name;
      }
    }
  }
}

// A client that stops inside a line, or inside an upload's data, holds up neither the other
// clients nor new ones; its line is handled once it ends. An upload larger than what the
// console keeps of one client's input at once arrives whole.
TEST_F(ConsoleTest, AClientStoppedInsideALineHoldsUpNoOne) {
  auto stalled = connect();
  auto other = connect();
  stalled->send("conf");
  other->send("debugmsg\n");
  EXPECT_EQ(other->untilPrompt(), "Debug message is: off\n" + kPrompt);
  auto late = connect();
  stalled->send("ig\n");
  EXPECT_EQ(stalled->queuedAnswer(),
            kPrompt + kite::Configuration::getInstance()->getInfo() + kPrompt);

  // 3 × 40,000 bytes of data, 160,000 bytes of Base64, sent in two parts.
  std::string data;
  for (int i = 0; i < 120000; ++i) data += char(i * 7 + i / 256);
  const std::string line = "upload big.bin " + encoded(data) + "\n";
  ASSERT_GT(line.size(), kite::Console::kMaxPendingInput * 2);
  stalled->send(line.substr(0, line.size() / 2 + 1));
  late->send("debugmsg\n");
  EXPECT_EQ(late->untilPrompt(), "Debug message is: off\n" + kPrompt);
  stalled->send(line.substr(line.size() / 2 + 1));
  EXPECT_EQ(stalled->untilPrompt(), kPrompt);
  EXPECT_EQ(fileText("big.bin"), data);
}

// A client accepted first that floods the console with commands answered on the main thread
// keeps no one else waiting: another client's four commands are answered within a second.
TEST_F(ConsoleTest, AFlooderAcceptedFirstKeepsNoOneWaiting) {
  if (!_view) GTEST_SKIP() << "no headless OpenGL ES 2.0 surface on this machine";
  auto flooder = connect();
  auto other = connect();
  std::string lines;
  for (int i = 0; i < 10000; ++i) lines += "fps\n";
  flooder->send(lines);
  const auto sent = kite::Clock::now();
  other->send("fps\nfps\nfps\nfps\n");
  const std::string answers = other->untilPrompt(8);
  EXPECT_LE(kite::Clock::now() - sent, std::chrono::seconds(1));
  EXPECT_EQ(occurrences(answers, "FPS is: off\n"), 4u) << answers;
}

// A loopback connection to `port` that reads nothing unless told to.
int bareConnection(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  EXPECT_EQ(connectLoopback(fd, port), 0);
  return fd;
}

// A client alone may fill the whole main-thread queue in one frame (a tool driving the game
// by its lines); two busy clients get their share each, one frame after the other.
TEST_F(ConsoleTest, TheShareOfTheMainThreadHoldsOnlyWhileAnotherClientWaits) {
  std::map<std::string, int> ran;  // jobs run, by the name on their line; main thread
  _console->addCommand({"job", "", [this, &ran](int, const std::string& name) {
                          _console->performInMainThread([&ran, name] { ++ran[name]; });
                        }});
  const auto lines = [](const std::string& name) {
    std::string text;
    for (int i = 0; i < kite::Console::kMaxMainThreadJobs; ++i) text += "job " + name + "\n";
    return text;
  };
  auto alone = connect();
  const int busy[2] = {bareConnection(_port), bareConnection(_port)};
  alone->send(lines("alone"));
  // No frame runs meanwhile: every one of its lines is taken at once.
  std::string prompts;
  for (int i = 0; i < kite::Console::kMaxMainThreadJobs; ++i) prompts += kPrompt;
  ASSERT_EQ(alone->untilPrompt(kite::Console::kMaxMainThreadJobs, false), prompts);

  // The queue is full: the two busy clients' lines wait in the console's sockets.
  for (int i = 0; i < 2; ++i) {
    const std::string text = lines(std::to_string(i));
    ASSERT_EQ(::send(busy[i], text.data(), text.size(), MSG_NOSIGNAL), ssize_t(text.size()));
  }
  ASSERT_TRUE(test::waitUntil([&] {
    int unsent[2] = {1, 1};
    for (int i = 0; i < 2; ++i) ::ioctl(busy[i], SIOCOUTQ, &unsent[i]);
    return unsent[0] == 0 && unsent[1] == 0;
  }));
  EXPECT_TRUE(framesUntil([&] { return ran["alone"] > 0; }));
  EXPECT_EQ(ran["alone"], kite::Console::kMaxMainThreadJobs) << "in one frame";

  // Each runs at most its share in a frame while the other has lines waiting: surely so
  // while the other has more than a share of jobs still to run after the frame.
  constexpr int kShare = kite::Console::kMaxMainThreadJobsPerClient;
  int most[2] = {0, 0};
  EXPECT_TRUE(test::pumpUntil(
      [&] {
        const int before[2] = {ran["0"], ran["1"]};
        frame();
        const int after[2] = {ran["0"], ran["1"]};
        for (int i = 0; i < 2; ++i) {
          if (after[1 - i] < kite::Console::kMaxMainThreadJobs - kShare) {
            most[i] = std::max(most[i], after[i] - before[i]);
          }
        }
      },
      [&] {
        return ran["0"] == kite::Console::kMaxMainThreadJobs &&
               ran["1"] == kite::Console::kMaxMainThreadJobs;
      }))
      << ran["0"] << " and " << ran["1"] << " jobs";
  EXPECT_LE(most[0], kShare);
  EXPECT_LE(most[1], kShare);
  for (const int fd : busy) ::close(fd);
}

// Work handed to the main thread answers the connection whose command made it: once that
// client has gone, its answer is dropped, even though the next client was given the same
// descriptor by the console. Text sent later naming a connection reaches that one only.
TEST_F(ConsoleTest, AnAnswerNeverReachesTheNextClientOnTheSameDescriptor) {
  auto connection = std::make_shared<std::atomic<uint64_t>>(0);
  _console->addCommand({"whoami", "", [connection](int fd, const std::string&) {
                          *connection = kite::Console::answeredConnection();
                          kite::Console::sendFormatted(fd, "%d\n", fd);
                        }});
  auto first = connect();
  first->send("whoami\n");
  const std::string firstAnswer = first->untilPrompt();
  const uint64_t firstConnection = *connection;
  // Made now, so that the descriptor the console frees next is the lowest free one.
  Client second(this);
  first->send("config\n");
  first->halfClose();
  // The console notices the end; meanwhile no frame runs the config answer.
  ASSERT_TRUE(first->closedByConsole(false));

  second.connectTo(_port);
  ASSERT_TRUE(second.connected());
  EXPECT_EQ(second.untilPrompt(), kPrompt);
  frame();
  second.send("whoami\n");
  ASSERT_EQ(second.untilPrompt(), firstAnswer) << "the console gave another descriptor";
  const uint64_t secondConnection = *connection;
  frame();
  second.send("debugmsg\n");
  EXPECT_EQ(second.untilPrompt(), "Debug message is: off\n" + kPrompt);

  EXPECT_NE(firstConnection, 0u);
  EXPECT_NE(firstConnection, secondConnection);
  const int fd = std::stoi(firstAnswer);
  using Sent = kite::Console::Sent;
  EXPECT_EQ(_console->sendToClient(fd, "stale\n", firstConnection), Sent::ANOTHER_CONNECTION);
  EXPECT_EQ(_console->sendToClient(fd, "yours\n", secondConnection), Sent::QUEUED);
  EXPECT_EQ(_console->sendToClient(fd, "anyone's\n"), Sent::QUEUED);
  EXPECT_EQ(second.untilText("anyone's\n"), "yours\nanyone's\n");
}

// A client that neither sends nor reads for five minutes is disconnected, with one log line;
// one that sends any byte (an upload's data, a group a minute) or takes what it is sent (the
// log lines it asked for) stays, however long it goes without a whole line.
TEST_F(ConsoleTest, ClientsThatNeitherSendNorReadForFiveMinutesAreDisconnected) {
  if (!_view) GTEST_SKIP() << "no headless OpenGL ES 2.0 surface on this machine";
  auto silent = connect();
  auto uploading = connect();
  test::CapturedStdout captured;
  uploading->send("upload slow.bin ");
  for (int minute = 1; minute <= 7; ++minute) {
    _clock.advanceSeconds(60);
    uploading->send("QUJD");
    // Taken before the clock moves on: bytes that wait unread are not yet a sign of life.
    EXPECT_TRUE(test::waitUntil([&] { return heldFileSize(::getpid(), _writable) == 3 * minute; }));
    if (minute == 5) {
      EXPECT_TRUE(silent->closedByConsole());
    }
  }
  uploading->send("\n");
  EXPECT_EQ(uploading->untilPrompt(), kPrompt);
  EXPECT_EQ(fileText("slow.bin"), "ABCABCABCABCABCABCABC");
  uploading.reset();  // from here on it would be idle

  auto watching = connect();
  watching->send("debugmsg on\n");
  EXPECT_EQ(watching->untilPrompt(), kPrompt);
  for (int minute = 1; minute <= 7; ++minute) {
    _clock.advanceSeconds(60);
    kite::log("minute %d", minute);
    const std::string line = "minute " + std::to_string(minute) + "\n";
    EXPECT_EQ(watching->untilText(line), line);
  }
  watching->send("debugmsg off\n");
  EXPECT_EQ(watching->untilPrompt(), kPrompt);
  const std::string out = captured.take();
  EXPECT_EQ(occurrences(out, "neither sent nor read anything for 5 minutes; disconnected"), 1u)
      << out;
}

// Whether the system's socket monitor answers this process (a sandbox may refuse it), asked
// once for the IPv4 TCP sockets of this machine: it names at least the console's.
bool socketMonitorAnswers() {
  static const bool answers = [] {
    const int monitor = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (monitor < 0) return false;
    struct {
      nlmsghdr header;
      inet_diag_req_v2 body;
    } request{};
    request.header = {sizeof(request), SOCK_DIAG_BY_FAMILY, NLM_F_REQUEST | NLM_F_DUMP, 0, 0};
    request.body = {AF_INET, IPPROTO_TCP, 0, 0, ~0u, {}};  // in every state
    alignas(nlmsghdr) char answer[16384];
    pollfd ready{monitor, POLLIN, 0};
    ssize_t size = 0;
    if (::send(monitor, &request, sizeof(request), 0) == ssize_t(sizeof(request)) &&
        ::poll(&ready, 1, 10000) == 1) {
      size = ::recv(monitor, answer, sizeof(answer), MSG_DONTWAIT);
    }
    ::close(monitor);
    const auto* header = reinterpret_cast<const nlmsghdr*>(answer);
    return size > 0 && NLMSG_OK(header, size_t(size)) && header->nlmsg_type == SOCK_DIAG_BY_FAMILY;
  }();
  return answers;
}

// While log lines are forwarded, a client that reads none of them (not even its first prompt)
// is still dropped after five minutes, and one that reads them stays.
TEST_F(ConsoleTest, ForwardedLinesKeepOnlyAClientThatReadsThem) {
  if (!socketMonitorAnswers()) GTEST_SKIP() << "the system's socket monitor does not answer";
  test::CapturedStdout captured;
  const int silent = bareConnection(_port);
  const auto dropped = [silent] {
    pollfd state{silent, POLLRDHUP, 0};
    return ::poll(&state, 1, 0) > 0 && (state.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
  };
  auto watching = connect();
  watching->send("debugmsg on\n");
  EXPECT_EQ(watching->untilPrompt(), kPrompt);
  for (int minute = 1; minute <= 7; ++minute) {
    _clock.advanceSeconds(60);
    kite::log("minute %d", minute);
    // The line of the silent client's drop may come first.
    EXPECT_NE(watching->untilText("minute " + std::to_string(minute) + "\n"), "") << minute;
    if (minute < 5) {
      EXPECT_FALSE(dropped()) << minute;
    } else if (minute == 5) {
      EXPECT_TRUE(test::waitUntil(dropped));
    }
  }
  watching->send("debugmsg off\n");
  EXPECT_EQ(watching->untilPrompt(), kPrompt);
  ::close(silent);
  const std::string out = captured.take();
  EXPECT_EQ(occurrences(out, "neither sent nor read anything for 5 minutes; disconnected"), 1u)
      << out;
}

TEST_F(ConsoleTest, ClientsThatGoAwayAreClosed) {
  auto leaving = connect();
  auto staying = connect();

  // Closing without "exit": the console notices the end and closes its side.
  leaving->halfClose();
  EXPECT_TRUE(leaving->closedByConsole());

  staying->send("exit\n");
  EXPECT_TRUE(staying->closedByConsole());

  // The console serves new clients as before.
  auto next = connect();
  next->send("debugmsg\n");
  EXPECT_EQ(next->untilPrompt(), "Debug message is: off\n" + kPrompt);
}

// A client that sends its lines and closes at once, leaving answers unread (its first prompt is
// enough), ends its connection with a reset; every whole line it sent before is run all the
// same, with one log line saying that their answers are lost. The console thread is held in a
// command until the reset has come, so that the lines wait unread in the console's socket, as
// they do whenever the reset overtakes the console's reading: held by the client itself, the
// console reads on after that command; held by another client, its next poll reports the reset
// (an error and a hang-up) together with the lines still to read.
TEST_F(ConsoleTest, EveryLineReceivedBeforeAResetIsRun) {
  struct Seen {
    std::mutex mutex;
    std::vector<std::string> marks;
    std::atomic<int> watched{-1};  // the descriptor of the client that resets
    std::atomic<bool> holding{false};
    std::atomic<bool> reset{false};
  };
  const auto seen = std::make_shared<Seen>();
  _console->addCommand({"mark", "", [seen](int, const std::string& args) {
                          std::lock_guard<std::mutex> lock(seen->mutex);
                          seen->marks.push_back(args);
                        }});
  _console->addCommand({"watch", "", [seen](int fd, const std::string&) { seen->watched = fd; }});
  _console->addCommand({"hold", "", [seen](int, const std::string&) {
                          seen->holding = true;
                          const int fd = seen->watched;
                          seen->reset = test::waitUntil([fd] {
                            pollfd state{fd, 0, 0};
                            return ::poll(&state, 1, 0) > 0 && (state.revents & POLLHUP);
                          });
                        }});
  const auto marks = [seen] {
    std::lock_guard<std::mutex> lock(seen->mutex);
    return seen->marks;
  };
  const auto send = [](int fd, const std::string& text) {
    ASSERT_EQ(::send(fd, text.data(), text.size(), MSG_NOSIGNAL), ssize_t(text.size()));
  };

  const struct {
    const char* name;
    std::function<void(int fd)> close;
  } cases[] = {
      {"closes with answers unread", [](int fd) { ::close(fd); }},
      {"ends its input, then closes with answers unread",
       [](int fd) {
         ::shutdown(fd, SHUT_WR);
         ::close(fd);
       }},
      {"closes abortively",
       [](int fd) {
         const linger abort{1, 0};
         ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort));
         ::close(fd);
       }},
  };
  for (const bool heldByAnother : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (heldByAnother ? ", held by another client" : ""));
      _director->setDisplayStats(false);
      {
        std::lock_guard<std::mutex> lock(seen->mutex);
        seen->marks.clear();
      }
      seen->watched = -1;
      seen->holding = false;
      test::CapturedStdout captured;
      const int fd = bareConnection(_port);
      // Sent at once: held back behind a line not yet acknowledged, the lines would be thrown
      // away by the close instead of reaching the console.
      const int noDelay = 1;
      ASSERT_EQ(::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof(noDelay)), 0);
      pollfd prompt{fd, POLLIN, 0};
      ASSERT_EQ(::poll(&prompt, 1, int(std::chrono::milliseconds(test::kHangGuard).count())), 1);
      send(fd, "watch\n");
      ASSERT_TRUE(test::waitUntil([&] { return seen->watched >= 0; }));
      const auto holder = heldByAnother ? connect() : nullptr;
      if (holder) {
        holder->send("hold\n");
      } else {
        send(fd, "hold\n");
      }
      ASSERT_TRUE(test::waitUntil([&] { return seen->holding.load(); }));
      send(fd, "mark 1\nfps on\nmark 2\nmark 3");  // the last line never ends
      c.close(fd);

      EXPECT_TRUE(framesUntil([&] {
        return _console->sendToClient(seen->watched, "") == kite::Console::Sent::NOT_A_CLIENT;
      })) << "the console kept the connection";
      EXPECT_TRUE(seen->reset) << "no reset came";
      frame();
      EXPECT_EQ(marks(), (std::vector<std::string>{"1", "2"}));
      EXPECT_TRUE(_director->isDisplayStats());
      const std::string out = captured.take();
      EXPECT_EQ(occurrences(out, "kite: Console: the connection of client " +
                                     std::to_string(seen->watched) + " failed ("),
                1u)
          << out;
      // Read to its prompt, the holder closes without a reset of its own.
      if (holder) {
        EXPECT_EQ(holder->untilPrompt(), kPrompt);
      }
    }
  }
  _director->setDisplayStats(false);
}

// "director pause" and "director resume" from clients that send the line and close at once: the
// pause holds the game's timers and actions, and the resume, run on a paused frame, lets them
// go on. Each line is taken (its client gone) before the frames it must act within run.
TEST_F(ConsoleTest, DirectorResumeTakesEffectWhilePaused) {
  if (!_view) GTEST_SKIP() << "no headless OpenGL ES 2.0 surface on this machine";
  auto* scene = kite::Scene::create();
  auto* node = kite::Node::create();
  scene->addChild(node);
  node->runAction(kite::MoveBy::create(1000, kite::Point(1000, 0)));
  _director->runWithScene(scene);
  int ticks = 0;
  _director->getScheduler()->schedulePerFrame([&ticks](float) { ++ticks; }, &ticks, 0, false);
  // Sends the line and closes without reading; true once the console has taken the line and
  // let the client go. "note" tells the console's descriptor for the client.
  std::atomic<int> noted{-1};
  _console->addCommand({"note", "", [&noted](int fd, const std::string&) { noted = fd; }});
  const auto sendAndClose = [&](const std::string& line) {
    noted = -1;
    const int fd = bareConnection(_port);
    const std::string lines = "note\n" + line;
    EXPECT_EQ(::send(fd, lines.data(), lines.size(), MSG_NOSIGNAL), ssize_t(lines.size()));
    ::close(fd);
    return test::waitUntil([&] {
      return noted >= 0 && _console->sendToClient(noted, "") == kite::Console::Sent::NOT_A_CLIENT;
    });
  };
  ASSERT_TRUE(framesUntil([&] { return node->getPosition().x > 0; }));

  ASSERT_TRUE(sendAndClose("director pause\n"));
  frame();
  ASSERT_TRUE(_director->isPaused());
  const int ticksPaused = ticks;
  const float xPaused = node->getPosition().x;
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_EQ(ticks, ticksPaused);
  EXPECT_EQ(node->getPosition().x, xPaused);

  ASSERT_TRUE(sendAndClose("director resume\n"));
  frame();
  EXPECT_FALSE(_director->isPaused()) << "the resume did not run on a paused frame";
  // The first frame after a resume is skipped.
  frame();
  frame();
  EXPECT_GT(ticks, ticksPaused);
  EXPECT_GT(node->getPosition().x, xPaused);
  _director->getScheduler()->unscheduleUpdate(&ticks);
}

// A client that sends 20,000 commands (and more, if need be) answered from the main thread
// and never reads: once its answers pile up, its commands wait, and once it has neither sent
// (what the console reads) nor read anything for five minutes it is dropped; the frames and
// the other client go on meanwhile. Should a frame hang in a send to that client, a watchdog
// reads the client's socket after ten seconds without a frame, which lets the frame finish
// and fails the test.
TEST_F(ConsoleTest, AClientThatNeverReadsIsDroppedWhileFramesGoOn) {
  auto good = connect();
  const int hostile = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  connectLoopback(hostile, _port);

  std::atomic<int> frames{0};
  std::atomic<bool> watchdogRead{false};
  std::mutex doneMutex;
  std::condition_variable doneChanged;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(doneMutex);
    int seen = -1;
    while (!doneChanged.wait_for(lock, std::chrono::seconds(10), [&] { return done; })) {
      if (frames.load() != seen) {
        seen = frames.load();
        continue;
      }
      watchdogRead = true;
      lock.unlock();
      char bytes[65536];
      while (::recv(hostile, bytes, sizeof(bytes), MSG_DONTWAIT) > 0) {
      }
      lock.lock();
    }
  });

  test::CapturedStdout captured;
  std::string lines;
  for (int i = 0; i < 20000; ++i) lines += "config\n";
  size_t sent = 0;
  bool dropped = false;
  int goodAnswers = 0;
  while (!dropped && frames < 100000) {
    // The lines go round again should the system's buffers take all the answers.
    const ssize_t n = ::send(hostile, lines.data() + sent, lines.size() - sent, MSG_NOSIGNAL);
    if (n > 0) sent = (sent + size_t(n)) % lines.size();
    frame();
    ++frames;
    // Each frame is 1/60 s of the test clock: the good client speaks once a minute of it, as
    // one that stays must within the idle time-out, and is answered despite the flood.
    if (frames % 3600 == 0) {
      good->send("debugmsg\n");
      if (good->untilPrompt() == "Debug message is: off\n" + kPrompt) ++goodAnswers;
    }
    // The console ends the connection abortively: the client sees it without reading.
    pollfd state{hostile, 0, 0};
    dropped = ::poll(&state, 1, 0) > 0 && (state.revents & (POLLERR | POLLHUP));
  }
  {
    std::lock_guard<std::mutex> lock(doneMutex);
    done = true;
  }
  doneChanged.notify_all();
  watchdog.join();
  ::close(hostile);

  good->send("debugmsg\n");
  EXPECT_EQ(good->untilPrompt(), "Debug message is: off\n" + kPrompt);
  const std::string out = captured.take();
  EXPECT_FALSE(watchdogRead) << "a frame waited for the client to read";
  EXPECT_TRUE(dropped);
  EXPECT_EQ(goodAnswers, frames / 3600);
  EXPECT_EQ(occurrences(out, "neither sent nor read anything"), 1u) << out;
  EXPECT_EQ(occurrences(out, "stopped reading"), 0u) << out;
}

// A client that asks for the log and does not read it is dropped once a megabyte waits for it,
// with one log line.
TEST_F(ConsoleTest, AClientThatDoesNotReadTheLogItAskedForIsDropped) {
  listenLocally();
  Client hostile(this, _local);
  ASSERT_EQ(hostile.untilPrompt(), kPrompt);
  hostile.send("debugmsg on\n");
  ASSERT_EQ(hostile.untilPrompt(), kPrompt);
  test::CapturedStdout captured;
  const std::string text(4000, 'x');
  for (int i = 0; i < 500; ++i) kite::log("%s", text.c_str());
  EXPECT_TRUE(hostile.closedByConsole());
  _console->setSendDebugStrings(false);
  const std::string out = captured.take();
  EXPECT_EQ(occurrences(out, "stopped reading its answers"), 1u) << out;
}

// `count` "help" lines in one text, and the answers they get (the client's first "help" is
// answered here, to learn the answer).
template <typename Client>
std::pair<std::string, std::string> helpBurst(Client& client, int count) {
  client.send("help\n");
  const std::string help = client.untilPrompt();
  std::string lines;
  std::string answers;
  for (int i = 0; i < count; ++i) {
    lines += "help\n";
    answers += help;
  }
  return {lines, answers};
}

// Answers waiting when a client types "exit" or ends its input are written before the
// connection closes: a few hundred answers fill a local socket's buffers many times over.
// Nothing after "exit" is handled.
TEST_F(ConsoleTest, AnswersAreWrittenBeforeTheConnectionCloses) {
  listenLocally();
  for (const bool typesExit : {true, false}) {
    Client client(this, _local);
    ASSERT_EQ(client.untilPrompt(), kPrompt);
    const auto [lines, answers] = helpBurst(client, 200);
    if (typesExit) {
      client.send(lines + "exit\nhelp\n");
    } else {
      client.send(lines);
      client.halfClose();
    }
    EXPECT_TRUE(client.closedByConsole()) << "exit: " << typesExit;
    EXPECT_EQ(client.received().size(), answers.size()) << "exit: " << typesExit;
    EXPECT_TRUE(client.received() == answers) << "exit: " << typesExit;
  }
}

// Bytes a client sends after "exit" stay unread, and a TCP connection closed with bytes unread
// is reset, which throws away what still waits in the console's socket for the client. The
// console reads them before the close: a client that reads slowly (its receive buffer holds a
// part of the last answer, and it reads only once the console has let it go) gets every answer
// and then the connection's end.
TEST_F(ConsoleTest, BytesSentAfterExitCostTheClientNoAnswer) {
  const std::string answer = std::string(12 * 1024, 'a') + "bye\n";
  // More than the console reads at once: a part is still in its socket when "exit" ends it.
  const std::string after = "exit\n" + std::string(32 * 1024, 'x');
  // "last" answers, then keeps the console thread until the bytes after it wait in the socket.
  struct Hold {
    std::atomic<int> fd{-1};
    std::atomic<bool> arrived{false};
  };
  const auto hold = std::make_shared<Hold>();
  _console->addCommand({"last", "", [hold, answer, after](int fd, const std::string&) {
                          kite::Console::sendText(fd, answer);
                          hold->fd = fd;
                          hold->arrived = test::waitUntil([&] {
                            int waiting = 0;
                            return ::ioctl(fd, FIONREAD, &waiting) == 0 &&
                                   size_t(waiting) >= after.size();
                          });
                        }});

  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const int small = 4096;
  ASSERT_EQ(::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small)), 0);
  const timeval guard{test::kHangGuard.count(), 0};
  ASSERT_EQ(::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof(guard)), 0);
  ASSERT_EQ(connectLoopback(fd, _port), 0);
  ASSERT_EQ(::send(fd, "last\n", 5, MSG_NOSIGNAL), 5);
  ASSERT_TRUE(test::waitUntil([&] { return hold->fd >= 0; }));
  EXPECT_EQ(::send(fd, after.data(), after.size(), MSG_NOSIGNAL), ssize_t(after.size()));
  EXPECT_TRUE(test::waitUntil([&] {
    return _console->sendToClient(hold->fd, "") == kite::Console::Sent::NOT_A_CLIENT;
  })) << "the console kept the connection";
  EXPECT_TRUE(hold->arrived);

  std::string received;
  char bytes[4096];
  ssize_t n = 0;
  while ((n = ::recv(fd, bytes, sizeof(bytes), 0)) > 0) received.append(bytes, size_t(n));
  const int error = n < 0 ? errno : 0;
  ::close(fd);
  EXPECT_EQ(n, 0) << "the connection ended with: " << std::strerror(error);
  EXPECT_EQ(received.size(), kPrompt.size() + answer.size() + kPrompt.size());
  EXPECT_TRUE(received == kPrompt + answer + kPrompt);
}

// The state letter of a thread of this process ('S' while it sleeps in a system call).
char threadState(pid_t thread) {
  std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/stat");
  const std::string stat(std::istreambuf_iterator<char>(in), {});
  // The state follows the thread's name, which is in parentheses.
  const size_t end = stat.rfind(')');
  return end != std::string::npos && end + 2 < stat.size() ? stat[end + 2] : '?';
}

// A main-thread job that frees a place wakes the console thread, which takes the client's next
// command at once, not at its poll's time-out (made longer here than the test waits). A client
// alone may fill the whole queue.
TEST_F(ConsoleTest, AFreedPlaceIsTakenWithoutWaitingForThePoll) {
  _console->setPollTimeout(std::chrono::hours(1));
  std::atomic<int> taken{0};
  std::atomic<pid_t> consoleThread{0};
  _console->addCommand({"job", "", [this, &taken, &consoleThread](int, const std::string&) {
                          consoleThread = ::gettid();
                          _console->performInMainThread([] {});
                          ++taken;
                        }});
  auto client = connect();
  constexpr int kPlaces = kite::Console::kMaxMainThreadJobs;
  std::string lines;
  for (int i = 0; i <= kPlaces; ++i) lines += "job\n";
  client->send(lines);
  // The queue is full and the client's last command waits while the console thread sleeps.
  ASSERT_TRUE(test::waitUntil([&] {
    return taken == kPlaces && threadState(consoleThread) == 'S';
  })) << taken
      << " commands taken";
  frame();
  EXPECT_TRUE(test::waitUntil([&] { return taken == kPlaces + 1; }, test::kPromptly))
      << "the waiting command was not taken when the jobs freed its place";
}

// 2,000 answers in a burst, more than a client may leave unread, reach a client that reads as
// they come: its lines wait while its answers pile up and go on as it reads.
TEST_F(ConsoleTest, AReadingClientIsNotDroppedForABurst) {
  listenLocally();
  Client client(this, _local);
  ASSERT_EQ(client.untilPrompt(), kPrompt);
  const auto [lines, answers] = helpBurst(client, 2000);
  test::CapturedStdout captured;
  client.send(lines);
  const std::string received = client.untilPrompt(2000);
  const std::string out = captured.take();
  EXPECT_GT(answers.size(), kite::Console::kMaxPendingOutput);
  EXPECT_EQ(received.size(), answers.size());
  EXPECT_TRUE(received == answers);
  EXPECT_EQ(occurrences(out, "stopped reading"), 0u) << out;
  client.send("debugmsg\n");
  EXPECT_EQ(client.untilPrompt(), "Debug message is: off\n" + kPrompt);
}

TEST_F(ConsoleTest, AtMostEightClientsAtOnce) {
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < kite::Console::kMaxClients; ++i) clients.push_back(connect());
  test::CapturedStdout captured;
  // One more is accepted by the system, then closed by the console without a prompt.
  Client refused(this, _port);
  ASSERT_TRUE(refused.connected());
  EXPECT_TRUE(refused.closedByConsole());
  EXPECT_EQ(refused.received(), "");

  // A place that frees up is taken by the next client.
  clients.front()->send("exit\n");
  EXPECT_TRUE(clients.front()->closedByConsole());
  auto next = connect();
  next->send("debugmsg\n");
  EXPECT_EQ(next->untilPrompt(), "Debug message is: off\n" + kPrompt);
  const std::string out = captured.take();
  EXPECT_EQ(occurrences(out, "refused a connection"), 1u) << out;
}

// Refused connections are logged like dropped frames: the first at once, then at most one
// line a second with the count since the last line.
TEST_F(ConsoleTest, RefusedConnectionsAreLoggedAtMostOnceASecond) {
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < kite::Console::kMaxClients; ++i) clients.push_back(connect());
  // The first client reads the log.
  Client& watcher = *clients.front();
  watcher.send("debugmsg on\n");
  EXPECT_EQ(watcher.untilPrompt(), kPrompt);
  const auto refuse = [this] {
    Client refused(this, _port);
    EXPECT_TRUE(refused.connected());
    EXPECT_TRUE(refused.closedByConsole(false));
  };
  const std::string refusal = "Console: refused a connection: 8 clients are connected already\n";
  refuse();
  // No frame runs meanwhile: the test clock stands still.
  EXPECT_EQ(watcher.untilText(refusal, false), refusal);

  // Within that second, a hundred more are counted; their line comes once the second is over.
  for (int i = 0; i < 100; ++i) refuse();
  _clock.advanceSeconds(1);
  EXPECT_EQ(watcher.untilText(refusal),
            "Console: 100 connections refused since the last report; the last: " + refusal);
  watcher.send("debugmsg off\n");
  EXPECT_EQ(watcher.untilPrompt(), kPrompt);
}

TEST_F(ConsoleTest, ForwardsLogLinesWhileAsked) {
  auto first = connect();
  auto second = connect();
  kite::log("before %d", 1);
  first->send("debugmsg on\n");
  EXPECT_EQ(first->untilPrompt(), kPrompt);
  kite::log("line %d", 2);
  kite::log("line %d", 3);
  // Every client gets each line once, in order.
  EXPECT_EQ(first->untilText("line 3\n"), "line 2\nline 3\n");
  EXPECT_EQ(second->untilText("line 3\n"), "line 2\nline 3\n");
  second->send("debugmsg off\n");
  EXPECT_EQ(second->untilPrompt(), kPrompt);
  kite::log("after %d", 4);
  first->send("debugmsg\n");
  EXPECT_EQ(first->untilPrompt(), "Debug message is: off\n" + kPrompt);
}

TEST_F(ConsoleTest, ListensOnLoopbackUnlessToldOtherwise) {
  EXPECT_EQ(_console->getBindAddress(), "127.0.0.1");
  // Another loopback address on the same port is free: only 127.0.0.1 is taken.
  EXPECT_TRUE(canBind("127.0.0.2", _port));

  // A second start is refused; a stopped console starts again.
  EXPECT_FALSE(_console->listenOnTCP(freePort()));
  _console->stop();
  EXPECT_FALSE(_console->isRunning());

  _console->setBindAddress("0.0.0.0");
  const int port = freePort();
  test::CapturedStdout captured;
  ASSERT_TRUE(_console->listenOnTCP(port));
  const std::string out = captured.take();
  EXPECT_NE(out.find("kite: Console: listening on  0.0.0.0 : " + std::to_string(port) + "\n"),
            std::string::npos)
      << out;
  EXPECT_FALSE(canBind("127.0.0.2", port));
  _port = port;
  auto client = connect();
  _console->stop();

  // A port another socket holds cannot be listened on: one log line names the address, the
  // port and why.
  const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = loopbackAddress();
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::listen(holder, 1), 0);
  socklen_t length = sizeof(address);
  ::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
  const int held = ntohs(address.sin_port);
  _console->setBindAddress("127.0.0.1");
  test::CapturedStdout refusal;
  EXPECT_FALSE(_console->listenOnTCP(held));
  const std::string refused = refusal.take();
  EXPECT_EQ(refused, "kite: Console: cannot listen on 127.0.0.1 port " + std::to_string(held) +
                         ": " + std::strerror(EADDRINUSE) + "\n");
  EXPECT_FALSE(_console->isRunning());
  ::close(holder);
}

}  // namespace
