// The network front and the network service against the demo game server: typed messages
// both ways, connection events, and every way the server can misbehave; and against peers
// written here that flood the client or never read.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game/dispatch/LuaAction.h"
#include "game/net/CCSocket.h"
#include "game/net/CFMessage.h"
#include "game/net/CFNetwork.h"
#include "game/net/DataDecoder.h"
#include "game/net/DataEncoder.h"
#include "game/net/FrameSplitter.h"
#include "game/net/NetService.h"
#include "kite/base/Scheduler.h"
#include "netcore/NetTestSupport.h"
#include "support/TestClock.h"

namespace {

using namespace std::chrono_literals;

// Records the service's reports, reading each received message by its id the way a game
// script would.
struct RecordingHandle : INetHandle {
  void onActionReceived(IAction* action) override {
    DataDecoder* d = action->getDecoder();
    std::string text = "action " + std::to_string(action->getMsgId());
    switch (action->getMsgId()) {
      case 1001: {
        // One read per statement: the fields come in order.
        text += " int=" + std::to_string(d->getInt());
        text += " string=" + d->getString();
        text += " bool=" + std::to_string(d->getBool());
        text += " long=" + d->getLong();
        break;
      }
      case 2002: {
        const int byte = d->getByte();
        const bool flag = d->getBool();
        const int shortValue = d->getShort();
        const int intValue = d->getInt();
        const std::string longValue = d->getLong();
        const float floatValue = d->getFloat();
        const std::string stringValue = d->getString();
        char line[512];
        std::snprintf(line, sizeof(line), " %d %d %d %d %s %.9g %s", byte, flag, shortValue,
                      intValue, longValue.c_str(), floatValue, stringValue.c_str());
        text += line;
        break;
      }
      case 1200:
      case -5:
      case 7777:
        text += " int=" + std::to_string(d->getInt());
        break;
      case 3001:
      case 3002:
        text += " string=" + std::to_string(d->getString().size());
        break;
      default:
        text += " body=" + std::to_string(d->getMessage()->getData()->getLength());
    }
    events.push_back(text);
  }
  void onNetReserved() override {}
  void onConnected() override { events.push_back("connected"); }
  void onConnectError() override { events.push_back("connect-error"); }
  void onClosed() override { events.push_back("closed"); }
  void onMessageDropped(int16_t msgId, const std::string& reason) override {
    events.push_back("dropped " + std::to_string(msgId) + " " + reason);
  }

  bool has(const std::string& event) const {
    return std::find(events.begin(), events.end(), event) != events.end();
  }
  bool hasPrefix(const std::string& prefix) const {
    return std::any_of(events.begin(), events.end(),
                       [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
  }

  std::vector<std::string> events;
};

class NetServiceTest : public test::PooledTest {
 protected:
  void SetUp() override {
    _scheduler = new kite::Scheduler();
    CCSocket::getInstance()->setScheduler(_scheduler);
    _service = new NetService();
    _service->setNetHandle(&_handle);
    _service->setActionFactory(&_factory);
    ASSERT_TRUE(_server.start());
  }

  void TearDown() override {
    CFNetwork::destroyInstance();
    CCSocket::destroyInstance();
    delete _service;
    _scheduler->release();
    _server.stop();
    test::PooledTest::TearDown();
  }

  bool pumpUntil(const std::function<bool()>& done,
                 std::chrono::milliseconds limit = test::kHangGuard) {
    return test::pumpUntil(
        [this] {
          _scheduler->update(0.016f);
          test::endFrame();
        },
        done, limit);
  }
  void pumpFor(std::chrono::milliseconds time) {
    pumpUntil([] { return false; }, time);
  }

  void connect() {
    _service->connect("127.0.0.1", static_cast<uint16_t>(_server.port()));
    ASSERT_TRUE(pumpUntil([this] { return _handle.has("connected"); }));
    ASSERT_TRUE(_service->isConnected());
    // The server has taken the connection (not only the kernel).
    ASSERT_FALSE(_server.waitForLine("CONNECTED").empty());
  }

  // Sends a message made by `write` through the service, as the dispatcher does.
  void send(const std::function<void(DataEncoder*)>& write) {
    DataEncoder* encoder = DataEncoder::create();
    write(encoder);
    LuaAction action(encoder);
    _service->send(&action);
  }

  // Asks for the fixture and waits for it: the connection still carries messages.
  void expectFixtureStillArrives() {
    const size_t before = _handle.events.size();
    ASSERT_TRUE(_server.command("fixture"));
    ASSERT_TRUE(pumpUntil([&] { return _handle.events.size() > before; }));
    EXPECT_EQ(_handle.events.back(), "action 1001 int=7 string=abc bool=1 long=-2");
  }

  kite::Scheduler* _scheduler = nullptr;
  NetService* _service = nullptr;
  RecordingHandle _handle;
  ActionFactory _factory;
  test::GameServer _server;
};

TEST_F(NetServiceTest, EveryFieldTypeBothWays) {
  connect();
  send([](DataEncoder* e) {
    e->putShort(2001);
    e->putByte(-7);
    e->putBool(true);
    e->putShort(-12345);
    e->putInt(2000000001);
    e->putLong("-9000000000000000001");
    e->putFloat(3.25f);
    e->putString("h\xC3\xA9llo");
  });
  // The server's own reader saw the values...
  EXPECT_EQ(_server.waitForLine("RECV 2001"),
            "RECV 2001 byte=-7 bool=1 short=-12345 int=2000000001 long=-9000000000000000001 "
            "float=3.25 string=68c3a96c6c6f");
  // ...and its own writer sent them back.
  ASSERT_TRUE(pumpUntil([this] { return _handle.hasPrefix("action 2002"); }));
  EXPECT_EQ(_handle.events.back(),
            "action 2002 -7 1 -12345 2000000001 -9000000000000000001 3.25 h\xC3\xA9llo");

  ASSERT_TRUE(_server.command("fixture"));
  ASSERT_TRUE(pumpUntil([this] { return _handle.hasPrefix("action 1001"); }));
  EXPECT_EQ(_handle.events.back(), "action 1001 int=7 string=abc bool=1 long=-2");
}

TEST_F(NetServiceTest, MessagesArriveInOrder) {
  connect();
  ASSERT_TRUE(_server.command("sequence 40"));
  ASSERT_TRUE(_server.command("merged 40"));
  ASSERT_TRUE(_server.command("split 4"));
  ASSERT_TRUE(pumpUntil([this] { return _handle.events.size() == 82; }));
  for (int i = 0; i < 80; ++i) {
    EXPECT_EQ(_handle.events[1 + i], "action 1200 int=" + std::to_string(i % 40));
  }
  EXPECT_EQ(_handle.events.back(), "action 1001 int=7 string=abc bool=1 long=-2");
}

// Ids of 0 or less, messages that could not be written in full, and empty messages never
// reach the wire.
TEST_F(NetServiceTest, OnlyWholeMessagesWithPositiveIdsAreSent) {
  connect();
  testing::internal::CaptureStdout();
  send([](DataEncoder*) {});
  send([](DataEncoder* e) { e->putShort(0); });
  send([](DataEncoder* e) { e->putShort(-1); });
  send([](DataEncoder* e) { e->putShort(40000); });
  send([](DataEncoder* e) { e->putByte(5); });
  send([](DataEncoder* e) {
    e->putShort(1001);
    e->putString(std::string(70000, 's'));
  });
  const std::string logged = testing::internal::GetCapturedStdout();
  EXPECT_NE(logged.find("id -25536"), std::string::npos) << logged;
  EXPECT_NE(logged.find("could not be written"), std::string::npos) << logged;

  send([](DataEncoder* e) {
    e->putShort(1001);
    e->putInt(1);
  });
  ASSERT_FALSE(_server.waitForLine("RECV 1001").empty());
  int frames = 0;
  int violations = 0;
  ASSERT_TRUE(_server.stats(&frames, &violations));
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(violations, 0);
}

struct Misbehaviour {
  const char* command;
  std::vector<std::string> reports;
};

// Each misbehaviour gives the reports listed and leaves the connection usable. A second
// passes between them, so that each drop is logged.
TEST_F(NetServiceTest, MalformedMessagesAreReportedAndSurvived) {
  test::TestClock clock;
  connect();
  const std::vector<Misbehaviour> cases = {
      {"empty", {"dropped 0 empty body"}},
      {"one", {"dropped 0 body shorter than a message id"}},
      {"negative", {"action -5 int=9"}},
      {"unknown", {"action 7777 int=1"}},
      {"truncated-field",
       {"action 1001 int=0 string= bool=0 long=0", "dropped 1001 field past the end of the body"}},
      {"string-beyond",
       {"action 1001 int=7 string= bool=1 long=0", "dropped 1001 field past the end of the body"}},
      {"big", {"action 3001 string=65531"}},
  };
  for (const Misbehaviour& c : cases) {
    clock.advance(1s);
    _handle.events.clear();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(_server.command(c.command));
    pumpUntil([&] { return _handle.events.size() >= c.reports.size(); });
    pumpFor(20ms);
    const std::string logged = testing::internal::GetCapturedStdout();
    EXPECT_EQ(_handle.events, c.reports) << c.command;
    if (c.reports.back().rfind("dropped", 0) == 0) {
      EXPECT_NE(logged.find("kite: "), std::string::npos) << c.command;
    }
    expectFixtureStillArrives();
  }
}

// A 70000-byte body behind a length field that wrapped: the client reads what the length
// says, treats the rest as further frames, and stays within its buffers.
TEST_F(NetServiceTest, OversizedFrameFromTheServer) {
  connect();
  testing::internal::CaptureStdout();
  ASSERT_TRUE(_server.command("oversize"));
  ASSERT_TRUE(pumpUntil([this] { return _handle.events.size() >= 5; }));
  pumpFor(300ms);
  EXPECT_LE(CCSocket::getInstance()->getReceiveCapacity(), 3 * CCSocket::kReceiveBlock);
  ASSERT_TRUE(_server.command("close"));
  ASSERT_TRUE(pumpUntil([this] { return _handle.has("closed"); }));
  const std::string logged = testing::internal::GetCapturedStdout();
  // The 4464-byte head (id 3002, its string cut short), two frames of 'o' bytes, then a
  // frame that never ends.
  EXPECT_EQ(_handle.events[1], "action 3002 string=0");
  EXPECT_EQ(_handle.events[2], "dropped 3002 field past the end of the body");
  EXPECT_EQ(_handle.events[3], "action 28527 body=28527");
  EXPECT_EQ(_handle.events[4], "action 28527 body=28527");
  EXPECT_EQ(_handle.events[5], "dropped 28527 frame cut by a close");
  EXPECT_EQ(_handle.events.back(), "closed");
  EXPECT_NE(logged.find("ended inside a frame (8478 of 28529 bytes)"), std::string::npos) << logged;
}

// A close inside a frame drops the frame once, before the close: with the id when two body
// bytes arrived, else 0.
TEST_F(NetServiceTest, TruncatedFrameThenClose) {
  struct Cut {
    const char* command;
    const char* report;
    const char* logged;
  };
  const Cut cuts[] = {
      {"truncated-frame", "dropped 257 frame cut by a close", "(52 of 102 bytes)"},
      {"truncated-id", "dropped 0 frame cut by a close", "(3 of 12 bytes)"},
  };
  for (const Cut& cut : cuts) {
    _handle.events.clear();
    connect();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(_server.command(cut.command));
    ASSERT_TRUE(pumpUntil([this] { return _handle.has("closed"); })) << cut.command;
    pumpFor(30ms);
    const std::string logged = testing::internal::GetCapturedStdout();
    EXPECT_EQ(_handle.events, (std::vector<std::string>{"connected", cut.report, "closed"}))
        << cut.command;
    EXPECT_NE(logged.find(std::string("ended inside a frame ") + cut.logged), std::string::npos)
        << logged;
    EXPECT_FALSE(_service->isConnected());
  }
}

TEST_F(NetServiceTest, ConnectionEvents) {
  // A closed port: a connect error, no close.
  const uint16_t nobody = static_cast<uint16_t>(test::closedPort());
  _service->connect("127.0.0.1", nobody);
  ASSERT_TRUE(pumpUntil([this] { return _handle.has("connect-error"); }));
  pumpFor(20ms);
  EXPECT_EQ(_handle.events, (std::vector<std::string>{"connect-error"}));

  // Connected once; a second connect while connected does nothing.
  _handle.events.clear();
  connect();
  _service->connect("127.0.0.1", nobody);
  pumpFor(50ms);
  EXPECT_EQ(_handle.events, (std::vector<std::string>{"connected"}));

  // Messages the server sent just before closing come before the close.
  ASSERT_TRUE(_server.command("fixture"));
  ASSERT_TRUE(_server.command("close"));
  ASSERT_TRUE(pumpUntil([this] { return _handle.has("closed"); }));
  EXPECT_EQ(_handle.events,
            (std::vector<std::string>{"connected", "action 1001 int=7 string=abc bool=1 long=-2",
                                      "closed"}));

  // Reconnect, then a close asked for by the game: no event, and sends are dropped.
  _handle.events.clear();
  connect();
  _service->close();
  EXPECT_FALSE(_service->isConnected());
  send([](DataEncoder* e) { e->putShort(1001); });
  pumpFor(100ms);
  EXPECT_EQ(_handle.events, (std::vector<std::string>{"connected"}));
  int frames = -1;
  int violations = -1;
  ASSERT_TRUE(_server.stats(&frames, &violations));
  EXPECT_EQ(frames, 0);
  EXPECT_EQ(violations, 0);
}

// A message sent without a connection is dropped with a line naming its id and why: the first
// at once, the rest at most once a second with their count, and the count not logged yet when
// the connection comes.
TEST_F(NetServiceTest, MessagesSentWithoutAConnectionAreLoggedAtMostOnceASecond) {
  test::TestClock clock;
  const auto sendIds = [this](std::initializer_list<int> ids) {
    for (int id : ids) {
      send([id](DataEncoder* e) {
        e->putShort(id);
        e->putInt(1);
      });
    }
  };
  testing::internal::CaptureStdout();
  sendIds({1201, 1202, 1203});
  std::string logged = testing::internal::GetCapturedStdout();
  EXPECT_EQ(logged,
            "kite: NetService: message 1201 was not sent: there is no connection to the game "
            "server\n");

  // Within the second: counted, not logged. A second after the line, the count of the four
  // since comes with the latest one.
  testing::internal::CaptureStdout();
  clock.advance(999ms);
  sendIds({1204});
  clock.advance(1ms);
  sendIds({1205});
  logged = testing::internal::GetCapturedStdout();
  EXPECT_EQ(logged,
            "kite: NetService: 4 messages not sent since the last report, for want of a "
            "connection; the last: NetService: message 1205 was not sent: there is no "
            "connection to the game server\n");

  // While the connection is being made the line says so; the count not logged yet comes
  // when it is made.
  testing::internal::CaptureStdout();
  clock.advance(1s);
  _service->connect("127.0.0.1", static_cast<uint16_t>(_server.port()));
  sendIds({1206});
  sendIds({1207});
  ASSERT_TRUE(pumpUntil([this] { return _handle.has("connected"); }));
  sendIds({1208});
  logged = testing::internal::GetCapturedStdout();
  EXPECT_EQ(logged,
            "kite: NetService: message 1206 was not sent: the connection is still being made "
            "(wait for event 12)\n"
            "kite: NetService: 1 message not sent since the last report, for want of a "
            "connection; the last: NetService: message 1207 was not sent: the connection is "
            "still being made (wait for event 12)\n");
  ASSERT_FALSE(_server.waitForLine("RECV 1208").empty());
  int frames = -1;
  int violations = -1;
  ASSERT_TRUE(_server.stats(&frames, &violations));
  EXPECT_EQ(frames, 1);
}

// Counts the lines of `logged` that contain `text`, and sums the number each starts with
// after "kite: CFNetwork: " (1 for a line without one).
std::pair<int, long> countLines(const std::string& logged, const std::string& text) {
  int lines = 0;
  long total = 0;
  size_t start = 0;
  while (start < logged.size()) {
    size_t end = logged.find('\n', start);
    if (end == std::string::npos) end = logged.size();
    const std::string line = logged.substr(start, end - start);
    if (line.find(text) != std::string::npos) {
      ++lines;
      long count = 1;
      std::sscanf(line.c_str(), "kite: CFNetwork: %ld", &count);
      total += count;
    }
    start = end + 1;
  }
  return {lines, total};
}

// A peer that sends 200,000 empty frames, then one message, then closes. The receive thread
// stops once the queue's cost (not only its 400,000 bytes) reaches its bound; each update
// hands over a bounded share; nothing is lost or reordered; and the drops are logged at most
// once a second, with their count.
TEST_F(NetServiceTest, AFloodOfEmptyFramesStaysBoundedAndInOrder) {
  constexpr int kEmpty = 200000;
  test::PlainPeer peer([](test::PlainPeer& self, int fd) {
    test::Bytes bytes(2 * kEmpty, 0);
    for (unsigned char byte : {0x00, 0x06, 0x1E, 0x61, 0x00, 0x00, 0x00, 0x01}) {
      bytes.push_back(byte);
    }
    self.writeAll(fd, bytes);
  });
  test::TestClock clock;
  CCSocket* socket = CCSocket::getInstance();
  _service->connect("127.0.0.1", peer.port());
  ASSERT_TRUE(pumpUntil([this] { return _handle.has("connected"); }));

  // No update runs: the queue fills until the receive thread waits.
  ASSERT_TRUE(test::waitUntil([socket] { return socket->isReceivePaused(); }));
  const int queueBound =
      CCSocket::kMaxQueuedBytes / (2 + CCSocket::kFrameCost) + FrameSplitter::kBlock / 2 + 1;
  EXPECT_LE(socket->getUnpooledFrameCount(), queueBound);

  testing::internal::CaptureStdout();
  size_t mostInOneUpdate = 0;
  int updates = 0;
  const bool closed = test::pumpUntil(
      [&] {
        const size_t before = _handle.events.size();
        _scheduler->update(0.016f);
        mostInOneUpdate = std::max(mostInOneUpdate, _handle.events.size() - before);
        // One second passes after the tenth update, no more.
        if (++updates == 10) clock.advance(1s);
        test::endFrame();
      },
      [this] { return _handle.has("closed"); });
  const std::string logged = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(closed);

  const int updateBound = CCSocket::kMaxDeliveredPerUpdate / (2 + CCSocket::kFrameCost) + 1;
  EXPECT_LE(mostInOneUpdate, size_t(updateBound));
  ASSERT_EQ(_handle.events.size(), size_t(kEmpty) + 3);
  for (int i = 1; i <= kEmpty; ++i) ASSERT_EQ(_handle.events[i], "dropped 0 empty body") << i;
  EXPECT_EQ(_handle.events[kEmpty + 1], "action 7777 int=1");
  EXPECT_EQ(_handle.events.back(), "closed");
  // The first drop, the count after the second passed, and the rest when the peer closed.
  const auto [lines, total] = countLines(logged, "empty frame");
  EXPECT_EQ(lines, 3) << logged.substr(0, 2000);
  EXPECT_EQ(total, kEmpty);
}

// A peer that sends frames of 3, 4 and 2 bytes by the thousand (a body of one byte, a message
// whose first field runs past its end, an empty body), then one message, then closes: each
// kind of drop is logged at most once a second, and the lines' counts add up to every drop.
TEST_F(NetServiceTest, EveryKindOfDroppedFrameIsLoggedAtMostOnceASecond) {
  constexpr int kEach = 5000;
  test::PlainPeer peer([](test::PlainPeer& self, int fd) {
    test::Bytes bytes;
    for (int i = 0; i < kEach; ++i) {
      for (unsigned char byte : {0x00, 0x01, 0x05, 0x00, 0x02, 0x03, 0xE9, 0x00, 0x00}) {
        bytes.push_back(byte);
      }
    }
    for (unsigned char byte : {0x00, 0x06, 0x1E, 0x61, 0x00, 0x00, 0x00, 0x01}) {
      bytes.push_back(byte);
    }
    self.writeAll(fd, bytes);
  });
  test::TestClock clock;
  _service->connect("127.0.0.1", peer.port());
  ASSERT_TRUE(pumpUntil([this] { return _handle.has("connected"); }));

  testing::internal::CaptureStdout();
  int updates = 0;
  const bool closed = test::pumpUntil(
      [&] {
        _scheduler->update(0.016f);
        if (++updates == 10) clock.advance(1s);
        test::endFrame();
      },
      [this] { return _handle.has("closed"); });
  const std::string logged = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(closed);
  ASSERT_EQ(_handle.events.size(), size_t(4 * kEach) + 3);
  EXPECT_EQ(_handle.events[4 * kEach + 1], "action 7777 int=1");
  for (const char* kind : {"no message id", "runs past the end", "empty frame"}) {
    const auto [lines, total] = countLines(logged, kind);
    EXPECT_GE(lines, 1) << kind;
    EXPECT_LE(lines, 3) << kind << "\n" << logged.substr(0, 2000);
    EXPECT_EQ(total, kEach) << kind;
  }
  // The count lines say what became of the frames: those without a message were dropped,
  // those whose fields ran past the end reached their handlers, which read zero values.
  struct Outcome {
    const char* kind;
    const char* said;
    const char* unsaid;
  };
  for (const Outcome& outcome :
       {Outcome{"(body shorter than a message id) dropped since", "no message id", "delivered"},
        Outcome{"(empty body) dropped since", "empty frame", "delivered"},
        Outcome{"(field past the end of the body) delivered with zero values past the end since",
                "runs past the end", " dropped"}}) {
    EXPECT_GE(countLines(logged, outcome.said).first, 1);
    std::istringstream lines(logged);
    for (std::string line; std::getline(lines, line);) {
      if (line.find(" frames from ") == std::string::npos ||
          line.find(outcome.said) == std::string::npos) {
        continue;
      }
      EXPECT_NE(line.find(outcome.kind), std::string::npos) << line;
      const std::string head = line.substr(0, line.find("; the last: "));
      EXPECT_EQ(head.find(outcome.unsaid), std::string::npos) << line;
    }
  }
}

// A peer that reads nothing until told to: the client queues what fits under the outbox's
// bound, refuses the next messages with a "message dropped" report each, and once the peer
// reads, every queued message arrives, in order, followed by one sent after.
TEST_F(NetServiceTest, SendsPastTheOutboxBoundAreRefusedAndNothingQueuedIsLost) {
  std::atomic<bool> reading{false};
  std::mutex receivedMutex;
  std::vector<int> received;  // the sequence numbers the peer read
  test::PlainPeer peer([&](test::PlainPeer& self, int fd) {
    while (!reading && !self.stopping()) std::this_thread::sleep_for(1ms);
    std::vector<unsigned char> stream;
    unsigned char bytes[65536];
    while (!self.stopping()) {
      pollfd waiting{fd, POLLIN, 0};
      if (poll(&waiting, 1, 10) <= 0) continue;
      const ssize_t n = recv(fd, bytes, sizeof(bytes), 0);
      if (n <= 0) return;
      stream.insert(stream.end(), bytes, bytes + n);
      size_t at = 0;
      while (stream.size() - at >= 2) {
        const size_t size = size_t((stream[at] << 8) | stream[at + 1]) + 2;
        if (stream.size() - at < size) break;
        const unsigned char* seq = &stream[at + 4];
        std::lock_guard<std::mutex> lock(receivedMutex);
        received.push_back((seq[0] << 24) | (seq[1] << 16) | (seq[2] << 8) | seq[3]);
        at += size;
      }
      stream.erase(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(at));
    }
  });
  _service->connect("127.0.0.1", peer.port());
  ASSERT_TRUE(pumpUntil([this] { return _handle.has("connected"); }));

  const std::string filler(60000, 'x');
  const auto sendNumbered = [&](int seq) {
    send([&](DataEncoder* e) {
      e->putShort(1200);
      e->putInt(seq);
      e->putString(filler);
    });
  };
  testing::internal::CaptureStdout();
  std::vector<int> queued;
  int seq = 0;
  // 64 MiB over 60 KB messages, and what the system's buffers hold: well under 2,000.
  for (; seq < 2000 && !_handle.hasPrefix("dropped"); ++seq) {
    sendNumbered(seq);
    if (!_handle.hasPrefix("dropped")) queued.push_back(seq);
  }
  for (int more = 0; more < 3; ++more) sendNumbered(seq++);
  const std::string logged = testing::internal::GetCapturedStdout();
  EXPECT_EQ(
      std::count(_handle.events.begin(), _handle.events.end(), "dropped 1200 send queue full"), 4);
  EXPECT_EQ(countLines(logged, "frames are refused").first, 1) << logged;
  ASSERT_LT(seq, 2000);

  reading = true;
  const auto receivedCount = [&] {
    std::lock_guard<std::mutex> lock(receivedMutex);
    return received.size();
  };
  ASSERT_TRUE(pumpUntil([&] { return receivedCount() == queued.size(); }));
  sendNumbered(seq);
  queued.push_back(seq);
  ASSERT_TRUE(pumpUntil([&] { return receivedCount() == queued.size(); }));
  std::lock_guard<std::mutex> lock(receivedMutex);
  EXPECT_TRUE(received == queued);
}

}  // namespace
