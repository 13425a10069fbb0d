// The network front and the network service against the demo game server: typed messages
// both ways, connection events, and every way the server can misbehave.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "game/dispatch/LuaAction.h"
#include "game/net/CCSocket.h"
#include "game/net/CFMessage.h"
#include "game/net/CFNetwork.h"
#include "game/net/DataDecoder.h"
#include "game/net/DataEncoder.h"
#include "game/net/NetService.h"
#include "kite/base/Scheduler.h"
#include "netcore/NetTestSupport.h"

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

  bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
    return test::pumpUntil([this] { _scheduler->update(0.016f); }, done, timeout);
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

// Each misbehaviour gives the reports listed and leaves the connection usable.
TEST_F(NetServiceTest, MalformedMessagesAreReportedAndSurvived) {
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

}  // namespace
