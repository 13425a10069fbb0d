// The socket client against the demo game server on loopback.
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "game/net/CCSocket.h"
#include "game/net/CFData.h"
#include "game/net/CFMessage.h"
#include "game/net/DataEncoder.h"
#include "kite/base/Scheduler.h"
#include "netcore/NetTestSupport.h"

namespace {

using namespace std::chrono_literals;
using test::Bytes;

struct RecordingDelegate : CCSocketDelegate {
  void onSocketConnecting(CCSocket*) override { events.push_back("connecting"); }
  void onSocketConnected(CCSocket*, const char*, uint16_t) override {
    events.push_back("connected");
  }
  void onSocketConnectError(CCSocket*) override { events.push_back("connect-error"); }
  void onSocketClosed(CCSocket*, int code) override {
    events.push_back("closed " + std::to_string(code));
  }
  void onSocketClosed(CCSocket*) override { events.push_back("closed"); }
  void onSocketData(CCSocket*, CFData* body) override {
    events.push_back("data " + std::to_string(body->getLength()));
    bodies.push_back(test::bytesOf(body));
    updates.push_back(updateCount);
  }

  bool has(const std::string& event) const {
    return std::find(events.begin(), events.end(), event) != events.end();
  }

  std::vector<std::string> events;
  std::vector<Bytes> bodies;
  std::vector<int> updates;  // the update each body came in
  int updateCount = 0;
};

using test::kFixtureBody;

Bytes frameOf(const Bytes& body) {
  Bytes frame = {static_cast<unsigned char>(body.size() >> 8),
                 static_cast<unsigned char>(body.size())};
  frame.insert(frame.end(), body.begin(), body.end());
  return frame;
}

class SocketTest : public test::PooledTest {
 protected:
  void SetUp() override {
    _scheduler = new kite::Scheduler();
    _socket = CCSocket::getInstance();
    _socket->setScheduler(_scheduler);
    _socket->setDelegate(&_delegate);
    ASSERT_TRUE(_server.start());
  }

  void TearDown() override {
    CCSocket::destroyInstance();
    _scheduler->release();
    _server.stop();
    test::PooledTest::TearDown();
  }

  bool pumpUntil(const std::function<bool()>& done,
                 std::chrono::milliseconds limit = test::kHangGuard) {
    return test::pumpUntil(
        [this] {
          ++_delegate.updateCount;
          _scheduler->update(0.016f);
          test::endFrame();
        },
        done, limit);
  }

  void connect() {
    _socket->connect("127.0.0.1", static_cast<uint16_t>(_server.port()), true);
    ASSERT_TRUE(pumpUntil([this] { return _delegate.has("connected"); }));
    ASSERT_FALSE(_server.waitForLine("CONNECTED").empty());
  }

  void sendFrame(const Bytes& frame) {
    _socket->send(CFData::create(frame.data(), static_cast<int>(frame.size())));
  }

  size_t bodyCount() const { return _delegate.bodies.size(); }

  kite::Scheduler* _scheduler = nullptr;
  CCSocket* _socket = nullptr;
  RecordingDelegate _delegate;
  test::GameServer _server;
};

TEST_F(SocketTest, EchoesAFrameAndReportsTheServersClose) {
  connect();
  EXPECT_EQ(_delegate.events.front(), "connecting");
  sendFrame(frameOf(kFixtureBody));
  ASSERT_TRUE(pumpUntil([this] { return bodyCount() == 1; }));
  EXPECT_EQ(test::hex(_delegate.bodies[0]), test::hex(kFixtureBody));
  EXPECT_EQ(_server.waitForLine("RECV 1001"), "RECV 1001 20");

  ASSERT_TRUE(_server.command("close"));
  ASSERT_TRUE(pumpUntil([this] { return _delegate.has("closed"); }));
  const std::vector<std::string> ending(_delegate.events.end() - 2, _delegate.events.end());
  EXPECT_EQ(ending, (std::vector<std::string>{"closed -1", "closed"}));
  EXPECT_FALSE(_socket->hasDescriptor());
  // The update is no longer scheduled: nothing more is reported.
  const size_t count = _delegate.events.size();
  pumpUntil([] { return false; }, 50ms);
  EXPECT_EQ(_delegate.events.size(), count);
}

TEST_F(SocketTest, FramesSplitOverWritesOrMergedInOne) {
  connect();
  ASSERT_TRUE(_server.command("split 6"));
  ASSERT_TRUE(pumpUntil([this] { return bodyCount() == 1; }));
  EXPECT_EQ(test::hex(_delegate.bodies[0]), test::hex(kFixtureBody));

  // Two 8-byte frames come in one read and are delivered in the same update.
  ASSERT_TRUE(_server.command("merged 2"));
  ASSERT_TRUE(pumpUntil([this] { return bodyCount() == 3; }));
  EXPECT_EQ(_delegate.updates[1], _delegate.updates[2]);
  EXPECT_EQ(test::hex(_delegate.bodies[2]), "04 B0 00 00 00 01");

  ASSERT_TRUE(_server.command("merged 200"));
  ASSERT_TRUE(pumpUntil([this] { return bodyCount() == 203; }));
  for (int i = 0; i < 200; ++i) {
    const Bytes& body = _delegate.bodies[3 + i];
    ASSERT_EQ(body.size(), 6u);
    EXPECT_EQ((body[4] << 8) | body[5], i);
  }
}

TEST_F(SocketTest, LargestFramesBothWays) {
  connect();
  ASSERT_TRUE(_server.command("big"));
  ASSERT_TRUE(pumpUntil([this] { return bodyCount() == 1; }));
  const Bytes& big = _delegate.bodies[0];
  ASSERT_EQ(big.size(), 65535u);
  EXPECT_EQ(test::hex(Bytes(big.begin(), big.begin() + 5)), "0B B9 FF FB 62");
  EXPECT_EQ(std::count(big.begin() + 4, big.end(), 'b'), 65531);
  // 65537 bytes do not fit the largest pooled buffer: the receive buffer grew to three
  // blocks and the frame had a buffer of its own, freed after delivery.
  EXPECT_EQ(_socket->getReceiveCapacity(), 3 * CCSocket::kReceiveBlock);
  EXPECT_EQ(_socket->getUnpooledFrameCount(), 0);

  // The client's 65537-byte frame leaves through the 4096-byte window, window by window.
  Bytes body(65535);
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<unsigned char>(i * 7);
  body[0] = 0x0F;
  body[1] = 0xA1;
  sendFrame(frameOf(body));
  ASSERT_TRUE(pumpUntil([this] { return bodyCount() == 2; }));
  EXPECT_TRUE(_delegate.bodies[1] == body);
  EXPECT_EQ(_server.waitForLine("RECV 4001"), "RECV 4001 65535");
}

TEST_F(SocketTest, FramesBeyondThePoolGetBuffersOfTheirOwn) {
  connect();
  ASSERT_TRUE(_server.command("merged 30"));
  // Without an update the 30 frames wait in the queue: 21 in pooled buffers, 9 outside.
  for (int i = 0; i < 2000 && _socket->getUnpooledFrameCount() < 9; ++i) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(_socket->getUnpooledFrameCount(), 9);
  ++_delegate.updateCount;
  _scheduler->update(0.016f);
  ASSERT_EQ(bodyCount(), 30u);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(_delegate.bodies[i][5], i);
  EXPECT_EQ(_socket->getUnpooledFrameCount(), 0);
}

TEST_F(SocketTest, ConnectFailures) {
  _socket->connect("127.0.0.1", static_cast<uint16_t>(test::closedPort()), true);
  ASSERT_TRUE(pumpUntil([this] { return _delegate.has("closed"); }));
  EXPECT_EQ(_delegate.events, (std::vector<std::string>{"connecting", "connect-error", "closed"}));

  _delegate.events.clear();
  _socket->connect("no-such-host.invalid", 80, true);
  ASSERT_TRUE(pumpUntil([this] { return _delegate.has("closed"); }));
  EXPECT_EQ(_delegate.events, (std::vector<std::string>{"connecting", "connect-error", "closed"}));
}

// The threads of this process, by task id.
std::set<int> socketTestTasks() {
  std::set<int> tasks;
  if (DIR* folder = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(folder)) {
      if (entry->d_name[0] != '.') tasks.insert(std::atoi(entry->d_name));
    }
    closedir(folder);
  }
  return tasks;
}

void ignoreSocketTestSignal(int) {}

// A signal that cuts the connect thread's wait short does not fail the connect. The peer's
// accept queue is full, so the attempt stays in progress (its first handshake packet is
// dropped) while signals arrive; then the queue is emptied and the attempt completes.
TEST_F(SocketTest, ASignalDuringTheConnectIsNotAFailure) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(listen(listener, 0), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&address), length), 0);

  struct sigaction quiet {};
  quiet.sa_handler = ignoreSocketTestSignal;
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGUSR1, &quiet, &previous), 0);

  const std::set<int> before = socketTestTasks();
  _socket->connect("127.0.0.1", ntohs(address.sin_port), true);
  std::set<int> connectThread;
  for (int task : socketTestTasks()) {
    if (!before.count(task)) connectThread.insert(task);
  }
  EXPECT_FALSE(connectThread.empty());
  for (int i = 0; i < 40 && !_delegate.has("connect-error"); ++i) {
    for (int task : connectThread) syscall(SYS_tgkill, getpid(), task, SIGUSR1);
    std::this_thread::sleep_for(5ms);
    _scheduler->update(0.016f);
  }
  EXPECT_FALSE(_delegate.has("connected"));  // still waiting for the peer
  const int accepted = accept(listener, nullptr, nullptr);
  EXPECT_TRUE(pumpUntil([this] { return _delegate.has("connected"); }));
  EXPECT_EQ(_delegate.events, (std::vector<std::string>{"connecting", "connected"}));

  sigaction(SIGUSR1, &previous, nullptr);
  _socket->disconnect();
  close(accepted);
  close(filler);
  close(listener);
}

// A disconnect followed by a connect leaves nothing of the old connection behind: neither
// its undelivered frames nor the loss its receive thread noticed.
TEST_F(SocketTest, ReconnectStartsClean) {
  connect();
  ASSERT_TRUE(_server.command("merged 3"));
  std::this_thread::sleep_for(200ms);
  _socket->disconnect();
  EXPECT_EQ(_delegate.events.back(), "closed");
  ASSERT_FALSE(_server.waitForLine("DISCONNECTED").empty());

  _delegate.events.clear();
  connect();
  ASSERT_TRUE(_server.command("close"));
  std::this_thread::sleep_for(200ms);  // the receive thread sees the close
  _socket->disconnect();
  _delegate.events.clear();
  connect();
  pumpUntil([] { return false; }, 100ms);
  EXPECT_EQ(_delegate.events, (std::vector<std::string>{"connecting", "connected"}));
  EXPECT_EQ(bodyCount(), 0u);

  ASSERT_TRUE(_server.command("fixture"));
  ASSERT_TRUE(pumpUntil([this] { return bodyCount() == 1; }));
  EXPECT_EQ(test::hex(_delegate.bodies[0]), test::hex(kFixtureBody));
}

// A connect while the previous attempt is still running calls that attempt off.
TEST_F(SocketTest, ConnectWhileConnecting) {
  for (int i = 0; i < 5; ++i) {
    _socket->connect("127.0.0.1", static_cast<uint16_t>(_server.port()), true);
  }
  ASSERT_TRUE(pumpUntil([this] { return _delegate.has("connected"); }));
  pumpUntil([] { return false; }, 50ms);
  EXPECT_EQ(std::count(_delegate.events.begin(), _delegate.events.end(), "connected"), 1);
  sendFrame(frameOf(kFixtureBody));
  ASSERT_TRUE(pumpUntil([this] { return bodyCount() == 1; }));
}

// Threads of an open connection are joined when the socket goes away.
TEST_F(SocketTest, DestroyingTheSocketJoinsItsThreads) {
  connect();
  ASSERT_TRUE(_server.command("merged 5"));
  std::this_thread::sleep_for(20ms);
  CCSocket::destroyInstance();
  ASSERT_FALSE(_server.waitForLine("DISCONNECTED").empty());
  _socket = CCSocket::getInstance();
  EXPECT_FALSE(_socket->hasDescriptor());
}

}  // namespace
