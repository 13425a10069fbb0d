// Server messages: encoding and decoding throughput for a typical mix of fields, per message
// (objects made for each, as the scripts do) and as one long body, and the round trip of a
// small message through the socket client to an echo server on loopback, beside the same
// exchange over a bare socket.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "game/net/CCSocket.h"
#include "game/net/CFData.h"
#include "game/net/CFMessage.h"
#include "game/net/DataDecoder.h"
#include "game/net/DataEncoder.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/base/Scheduler.h"

namespace {

const std::string kName = "player-0042";
const std::string kText = "the quick brown fox jumps over the lazy dog";

// A typical message after its id: 84 bytes with the id.
void writeFields(DataEncoder* encoder) {
  encoder->putInt(123456);
  encoder->putString(kName);
  encoder->putShort(-300);
  encoder->putBool(true);
  encoder->putLong("9007199254740993");
  encoder->putFloat(0.75f);
  encoder->putByte(3);
  encoder->putInt(-1);
  encoder->putString(kText);
}

int64_t readFields(DataDecoder* decoder) {
  int64_t sum = decoder->getInt();
  sum += static_cast<int64_t>(decoder->getString().size());
  sum += decoder->getShort();
  sum += decoder->getBool();
  sum += static_cast<int64_t>(decoder->getLong().size());
  sum += static_cast<int64_t>(decoder->getFloat());
  sum += decoder->getByte();
  sum += decoder->getInt();
  sum += static_cast<int64_t>(decoder->getString().size());
  return sum;
}

int bodyLength() {
  kite::AutoreleasePool pool;
  DataEncoder* encoder = DataEncoder::create();
  encoder->putShort(1001);
  writeFields(encoder);
  return encoder->getData()->getData()->getLength();
}

void setThroughput(benchmark::State& state, int64_t bytesPerIteration) {
  state.SetBytesProcessed(int64_t(state.iterations()) * bytesPerIteration);
}

void BM_EncodeMessage(benchmark::State& state) {
  kite::AutoreleasePool pool;
  int count = 0;
  for (auto _ : state) {
    DataEncoder* encoder = DataEncoder::create();
    encoder->putShort(1001);
    writeFields(encoder);
    benchmark::DoNotOptimize(encoder->getData()->getData()->getBytes());
    if (++count == 256) {
      pool.clear();
      count = 0;
    }
  }
  setThroughput(state, bodyLength());
}
BENCHMARK(BM_EncodeMessage);

void BM_DecodeMessage(benchmark::State& state) {
  kite::AutoreleasePool pool;
  DataEncoder* encoder = DataEncoder::create();
  encoder->putShort(1001);
  writeFields(encoder);
  CFData* body = encoder->getData()->getData();
  body->retain();
  pool.clear();
  int count = 0;
  for (auto _ : state) {
    CFMessage* message = CFMessage::createWithData(body);
    message->setByteOrder(true);
    message->seek(0);
    DataDecoder* decoder = DataDecoder::create(message);
    decoder->getShort();
    benchmark::DoNotOptimize(readFields(decoder));
    if (++count == 256) {
      pool.clear();
      count = 0;
    }
  }
  body->release();
  setThroughput(state, bodyLength());
}
BENCHMARK(BM_DecodeMessage);

// The same fields repeated into one body of about 65000 bytes: the coder without
// per-message objects.
constexpr int kRepeats = 65000 / 82;

void BM_EncodeLongBody(benchmark::State& state) {
  kite::AutoreleasePool pool;
  int64_t length = 0;
  for (auto _ : state) {
    DataEncoder* encoder = DataEncoder::create();
    encoder->putShort(1001);
    for (int i = 0; i < kRepeats; ++i) writeFields(encoder);
    length = encoder->getData()->getData()->getLength();
    benchmark::DoNotOptimize(encoder->getData()->getData()->getBytes());
    pool.clear();
  }
  setThroughput(state, length);
}
BENCHMARK(BM_EncodeLongBody);

void BM_DecodeLongBody(benchmark::State& state) {
  kite::AutoreleasePool pool;
  DataEncoder* encoder = DataEncoder::create();
  encoder->putShort(1001);
  for (int i = 0; i < kRepeats; ++i) writeFields(encoder);
  CFMessage* message = encoder->getData();
  DataDecoder* decoder = DataDecoder::create(message);
  for (auto _ : state) {
    decoder->rewind();
    decoder->getShort();
    int64_t sum = 0;
    for (int i = 0; i < kRepeats; ++i) sum += readFields(decoder);
    benchmark::DoNotOptimize(sum);
  }
  setThroughput(state, message->getData()->getLength());
}
BENCHMARK(BM_DecodeLongBody);

// Serves one connection with plain blocking sockets: echoes every byte it receives, or,
// as a big-frame server, answers every read with one frame of the largest body (65535 bytes).
class EchoServer {
 public:
  explicit EchoServer(bool bigFrames = false) {
    _listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    bind(_listener, reinterpret_cast<sockaddr*>(&address), length);
    listen(_listener, 1);
    getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length);
    _port = ntohs(address.sin_port);
    _thread = std::thread([this, bigFrames] {
      const int connection = accept(_listener, nullptr, nullptr);
      if (connection < 0) return;
      const int on = 1;
      setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
      std::string big(65537, 'b');
      big[0] = char(0xFF);
      big[1] = char(0xFF);
      char buffer[4096];
      ssize_t count;
      while ((count = recv(connection, buffer, sizeof(buffer), 0)) > 0) {
        const char* reply = bigFrames ? big.data() : buffer;
        const size_t length = bigFrames ? big.size() : static_cast<size_t>(count);
        if (send(connection, reply, length, MSG_NOSIGNAL) != ssize_t(length)) break;
      }
      close(connection);
    });
  }
  ~EchoServer() {
    shutdown(_listener, SHUT_RDWR);
    close(_listener);
    _thread.join();
  }
  uint16_t port() const { return _port; }

 private:
  int _listener;
  uint16_t _port = 0;
  std::thread _thread;
};

struct CountingDelegate : CCSocketDelegate {
  void onSocketConnecting(CCSocket*) override {}
  void onSocketConnected(CCSocket*, const char*, uint16_t) override { connected = true; }
  void onSocketConnectError(CCSocket*) override { failed = true; }
  void onSocketClosed(CCSocket*, int) override { failed = true; }
  void onSocketClosed(CCSocket*) override {}
  void onSocketData(CCSocket*, CFData*) override { ++received; }
  bool connected = false;
  bool failed = false;
  int received = 0;
};

// A small request out, and back either the same message (the round trip) or a frame of
// 65537 bytes. The main thread runs the socket's update every 20 us while it waits (its
// timer slack cut to 1 ns: the system's default of 50 us would stretch every pause to about
// 70 us), so the figure is the socket threads' and the loopback's, not a frame loop's.
void runExchanges(benchmark::State& state, bool bigFrames) {
  const int slack = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
  prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
  kite::AutoreleasePool pool;
  EchoServer server(bigFrames);
  auto* scheduler = new kite::Scheduler();
  CountingDelegate delegate;
  CCSocket* socket = CCSocket::getInstance();
  socket->setScheduler(scheduler);
  socket->setDelegate(&delegate);
  socket->connect("127.0.0.1", server.port(), true);
  while (!delegate.connected && !delegate.failed) {
    scheduler->update(0.0f);
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  if (delegate.failed) {
    state.SkipWithError("cannot connect to the echo server");
  } else {
    DataEncoder* encoder = DataEncoder::create();
    encoder->putShort(1001);
    encoder->putInt(7);
    encoder->putString("ping");
    CFData* frame = encoder->getData()->toFrame();
    frame->retain();
    // Besides the mean, the median exchange: on a shared machine a few exchanges wait for a
    // processor and pull the mean up.
    std::vector<double> exchanges;
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      const int before = delegate.received;
      socket->send(frame);
      while (delegate.received == before && !delegate.failed) {
        std::this_thread::sleep_for(std::chrono::microseconds(20));
        scheduler->update(0.0f);
        pool.clear();
      }
      exchanges.push_back(
          std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
              .count());
    }
    if (!exchanges.empty()) {
      std::nth_element(exchanges.begin(), exchanges.begin() + exchanges.size() / 2,
                       exchanges.end());
      state.counters["median_us"] = exchanges[exchanges.size() / 2];
    }
    frame->release();
  }
  CCSocket::destroyInstance();
  scheduler->release();
  if (slack > 0) prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(slack), 0, 0, 0);
}

void BM_RoundTripLoopback(benchmark::State& state) { runExchanges(state, false); }
BENCHMARK(BM_RoundTripLoopback)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(500);

// The peer of the round trip: the same frame to the same echo server over a bare blocking
// socket, written and read back by this thread, with no client threads or updates between.
void BM_RoundTripBareSocket(benchmark::State& state) {
  EchoServer server;
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(server.port());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    state.SkipWithError("cannot connect to the echo server");
    close(fd);
    return;
  }
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
  kite::AutoreleasePool pool;
  DataEncoder* encoder = DataEncoder::create();
  encoder->putShort(1001);
  encoder->putInt(7);
  encoder->putString("ping");
  CFData* frame = encoder->getData()->toFrame();
  const std::string request(reinterpret_cast<const char*>(frame->getBytes()),
                            size_t(frame->getLength()));
  std::string reply(request.size(), '\0');
  std::vector<double> exchanges;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    size_t received = 0;
    while (received < reply.size()) {
      const ssize_t n = recv(fd, reply.data() + received, reply.size() - received, 0);
      if (n <= 0) break;
      received += size_t(n);
    }
    exchanges.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::nth_element(exchanges.begin(), exchanges.begin() + exchanges.size() / 2, exchanges.end());
  state.counters["median_us"] = exchanges[exchanges.size() / 2];
  close(fd);
}
BENCHMARK(BM_RoundTripBareSocket)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(500);

void BM_LargestFrameArrives(benchmark::State& state) { runExchanges(state, true); }
BENCHMARK(BM_LargestFrameArrives)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
