/*
 * Keeps one TCP connection to a game server for the main loop. connect resolves and connects, on a
 * thread or inline. A scheduled update on the main thread then starts a receive thread and a send
 * thread and passes events to the delegate. The receive thread splits incoming bytes into frames
 * with FrameSplitter and queues them in pooled buffers, which update delivers in bounded batches.
 * Outgoing frames collect in an outbox, are written directly while the sender is idle, and
 * otherwise pass through a fixed send window that the send thread drains. Threads signal the main
 * thread only through flags that update consumes, and a generation counter shows whether a
 * delegate call connected again.
 */
#include "game/net/CCSocket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include "game/net/CFData.h"
#include "game/net/FrameSplitter.h"
#include "kite/base/Director.h"
#include "kite/base/Log.h"
#include "kite/base/ProgramEnd.h"
#include "kite/base/Scheduler.h"

namespace {

// The one instance; stopAtExit and destroyInstance read it, and destroyInstance clears it.
CCSocket* s_instance = nullptr;

// The receive block size must match the splitter's block size.
static_assert(FrameSplitter::kBlock == CCSocket::kReceiveBlock);

// Full frame size with its 2 header bytes; deliverFrames subtracts 2 to get the body length.
int frameSizeAt(const unsigned char* bytes) { return FrameSplitter::frameSizeAt(bytes); }

}  // namespace

// At exit the threads of a connection still open are stopped and joined before static
// objects go away; the scheduler and the delegate are left alone, as they may be gone.
void CCSocket::stopAtExit() {
  if (s_instance == nullptr) return;
  if (s_instance->hasDescriptor()) {
    kite::log("CCSocket: the connection to %s port %u is closed at the end",
              kite::loggedText(s_instance->_host).c_str(), s_instance->_port);
  }
  // Only threads and the descriptor are stopped; stopConnection itself calls no delegate.
  s_instance->stopConnection();
}

CCSocket* CCSocket::getInstance() {
  if (s_instance == nullptr) {
    // The exit hook is registered once, when the instance is first made.
    kite::atProgramEnd(kite::EndStep::kServerConnection, stopAtExit);
    s_instance = new CCSocket();
  }
  return s_instance;
}

void CCSocket::destroyInstance() {
  if (s_instance == nullptr) return;
  CCSocket* instance = s_instance;
  s_instance = nullptr;
  // The delegate is cleared before release, so the destructor's disconnect reports to nobody.
  instance->_delegate = nullptr;
  instance->release();
}

CCSocket::~CCSocket() {
  // Threads and the descriptor go first, then the scheduler, then queued frames, so no thread can
  // queue a frame after the drop.
  disconnect();
  unschedule();
  dropQueuedFrames();
}

void CCSocket::setScheduler(kite::Scheduler* scheduler) {
  // A new scheduler takes effect at the next schedule; the old one is let go now.
  if (scheduler == _scheduler) return;
  unschedule();
  _scheduler = scheduler;
}

void CCSocket::schedule() {
  // Falls back to the Director's scheduler when none was set. The scheduler in use is retained
  // while scheduled and released in unschedule.
  kite::Scheduler* scheduler =
      _scheduler != nullptr ? _scheduler : kite::Director::getInstance()->getScheduler();
  if (scheduler != _scheduledOn) {
    unschedule();
    scheduler->retain();
    _scheduledOn = scheduler;
  }
  // Scheduling again on the same scheduler only registers the update once more.
  _scheduledOn->scheduleUpdate(this, kUpdatePriority, false);
}

void CCSocket::unschedule() {
  if (_scheduledOn == nullptr) return;
  _scheduledOn->unscheduleUpdate(this);
  _scheduledOn->release();
  _scheduledOn = nullptr;
}

int CCSocket::connect(const char* host, uint16_t port, bool threaded) {
  // A connection still open here would leave running threads behind.
  if (_fd.load() >= 0 || _connectThread.joinable() || _receiveThread.joinable() ||
      _sendThread.joinable()) {
    // Any connection or thread left from before is stopped and its buffers dropped before a new
    // one starts.
    stopConnection();
    resetBuffers();
  }
  // A new generation makes update and deliverFrames treat the old connection's frames and reports
  // as stale.
  ++_generation;
  dropQueuedFrames();
  clearFlags();
  // Reset after stopConnection, which set it to cut off the old attempt.
  _connectCancelled = false;
  _host = host != nullptr ? host : "";
  _port = port;

  if (_delegate != nullptr) _delegate->onSocketConnecting(this);
  // The update is scheduled first so that it picks up the connect's outcome flags.
  schedule();
  if (threaded) {
    // std::thread copies host and port, so a later change to _host does not touch a running
    // attempt.
    _connectThread = std::thread(&CCSocket::connectProcedure, this, _host, _port);
  } else {
    // Inline, the call blocks until connected, failed or cancelled; the outcome is still reported
    // by the next update.
    connectProcedure(_host, _port);
  }
  return 0;
}

// Runs on the connect thread or inline. It only sets flags and _fd and leaves every delegate call
// to update.
void CCSocket::connectProcedure(std::string host, uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // Only the first address returned is tried.
  const int resolved = getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (resolved != 0 || found == nullptr) {
    kite::log("CCSocket: cannot resolve \"%s\": %s", kite::loggedText(host).c_str(),
              gai_strerror(resolved));
    _connectFailed = true;
    return;
  }
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> results(found, &freeaddrinfo);

  sockaddr_storage address{};
  socklen_t addressLength = 0;
  const int family = found->ai_family;
  // The address is copied by family and the port written in network order, since getaddrinfo was
  // asked for no service.
  if (family == AF_INET6) {
    sockaddr_in6 ipv6{};
    std::memcpy(&ipv6, found->ai_addr, sizeof(ipv6));
    ipv6.sin6_port = htons(port);
    std::memcpy(&address, &ipv6, sizeof(ipv6));
    addressLength = sizeof(ipv6);
  } else if (family == AF_INET) {
    sockaddr_in ipv4{};
    std::memcpy(&ipv4, found->ai_addr, sizeof(ipv4));
    ipv4.sin_port = htons(port);
    std::memcpy(&address, &ipv4, sizeof(ipv4));
    addressLength = sizeof(ipv4);
  } else {
    kite::log("CCSocket: \"%s\" has no IPv4 or IPv6 address", kite::loggedText(host).c_str());
    _connectFailed = true;
    return;
  }

  const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    kite::log("failed to create socket");
    _connectFailed = true;
    return;
  }
  // _fd is published before the connect, so stopConnection can shut down and close it even
  // mid-attempt.
  _fd = fd;

  // Connect without blocking so that `disconnect` can call off a slow attempt; the
  // system's own connect time-out still applies.
  const int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  int error = 0;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), addressLength) != 0) {
    error = errno;
    // EINPROGRESS is the normal answer of a non-blocking connect; any other error fails at once.
    if (error == EINPROGRESS) {
      // Waits in slices so that a disconnect is noticed; a signal only cuts a slice short.
      pollfd waiting{fd, POLLOUT, 0};
      int ready = 0;
      while (!_connectCancelled) {
        // Each slice is 10 ms, so a cancel set by stopConnection is seen within one slice.
        ready = poll(&waiting, 1, 10);
        if (ready > 0 || (ready < 0 && errno != EINTR)) break;
      }
      // On cancel no flag is raised, and the descriptor is left for stopConnection to close.
      if (_connectCancelled) return;
      // Once the socket is writable, SO_ERROR gives the connect's outcome; 0 means connected.
      socklen_t errorLength = sizeof(error);
      if (ready < 0) {
        error = errno;
      } else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &errorLength) != 0) {
        error = errno;
      }
    }
  }
  if (error != 0) {
    kite::log("failed to connect socket");
    kite::log("CCSocket: %s port %u: %s", kite::loggedText(host).c_str(), port,
              std::strerror(error));
    _connectFailed = true;
    return;
  }
  // Blocking mode is restored before the receive and send threads use the descriptor.
  fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  _connected = true;
}

void CCSocket::receiveLoop() {
  using namespace std::chrono_literals;
  FrameSplitter splitter;
  // _receiveCapacity mirrors the splitter's capacity for other threads to read.
  _receiveCapacity = splitter.capacity();
  {
    std::lock_guard<std::mutex> lock(_receiveMutex);
    // Pooled buffer i holds 100 * i bytes, plus one of kLargePoolBuffer. Marking them pooled keeps
    // them out of the unpooled count in unreference.
    for (int i = 1; i <= kPoolBuffers; ++i) _pool.push_back(new FrameBuffer(100 * i));
    _pool.push_back(new FrameBuffer(kLargePoolBuffer));
    for (FrameBuffer* frame : _pool) frame->pooled = true;
  }

  const int fd = _fd.load();
  while (_receiveRunning) {
    bool backlog = false;
    {
      std::lock_guard<std::mutex> lock(_receiveMutex);
      // While queued frames cost more than kMaxQueuedBytes, reading pauses in 1 ms sleeps and
      // unread bytes stay in the socket.
      backlog = _queuedCost > size_t(kMaxQueuedBytes);
    }
    _receivePaused = backlog;
    if (backlog) {
      std::this_thread::sleep_for(1ms);
      continue;
    }
    // `stopConnection` shuts the descriptor down, which ends the wait at once; the time-out
    // only bounds how long a stop flag could go unseen.
    pollfd waiting{fd, POLLIN, 0};
    const int ready = poll(&waiting, 1, kPollMilliseconds);
    // A time-out or a signal just loops again, rechecking _receiveRunning.
    if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
    int room = 0;
    unsigned char* space = splitter.freeSpace(room);
    _receiveCapacity = splitter.capacity();
    // A poll error is handled like a closed connection.
    const ssize_t received = ready < 0 ? -1 : recv(fd, space, static_cast<size_t>(room), 0);
    if (received < 0 && errno == EINTR) continue;
    if (received <= 0) {
      // Only an end not caused by stopConnection is reported, because a stop clears
      // _receiveRunning first.
      if (_receiveRunning) {
        if (splitter.pending() > 0) {
          kite::log("CCSocket: connection to %s ended inside a frame (%d of %d bytes)",
                    kite::loggedText(_host).c_str(), splitter.pending(),
                    splitter.pendingFrameSize());
          std::lock_guard<std::mutex> lock(_receiveMutex);
          _frameCut = true;
          // The cut body is kept only when more than the 2 header bytes arrived, and it leaves
          // those 2 out. Example: 10 pending bytes keep bytes 2 to 9.
          if (splitter.pending() > 2) {
            _cutBody.assign(splitter.pendingBytes() + 2,
                            splitter.pendingBytes() + splitter.pending());
          }
        }
        _receiveRunning = false;
        _sendRunning = false;
        _connectionLost = true;
        // The sender is woken so it sees _sendRunning false and exits.
        wakeSender();
      }
      break;
    }
    // commit passes each complete frame to queueFrame; bytes of an unfinished frame stay in the
    // splitter.
    const int frames =
        splitter.commit(static_cast<int>(received),
                        [this](const unsigned char* frame, int size) { queueFrame(frame, size); });
    _receiveCapacity = splitter.capacity();
    if (frames > 0) _framesReady = true;
  }

  _receiveRunning = false;
  _receivePaused = false;
  _receiveCapacity = 0;
  std::lock_guard<std::mutex> lock(_receiveMutex);
  // The pool drops its hold on each buffer, so a buffer still queued lives on until it is
  // delivered or dropped.
  for (FrameBuffer* frame : _pool) unreference(frame);
  _pool.clear();
}

void CCSocket::queueFrame(const unsigned char* bytes, int size) {
  std::lock_guard<std::mutex> lock(_receiveMutex);
  FrameBuffer* target = nullptr;
  for (FrameBuffer* frame : _pool) {
    // Takes the first idle (used 0) pooled buffer big enough. Example: a 150-byte frame skips a
    // 100-byte buffer and takes the 200-byte one if it is idle.
    if (frame->used == 0 && frame->capacity >= size) {
      target = frame;
      ++target->references;
      break;
    }
  }
  if (target == nullptr) {
    // Otherwise a buffer sized to the frame is made and counted as unpooled.
    target = new FrameBuffer(size);
    ++_unpooledFrames;
  }
  std::memcpy(target->bytes.get(), bytes, static_cast<size_t>(size));
  target->used = size;
  _receiveQueue.push_back(target);
  // Each frame costs its size plus kFrameCost against kMaxQueuedBytes; delivery subtracts the same
  // amount.
  _queuedCost += size_t(size) + kFrameCost;
}

void CCSocket::unreference(FrameBuffer* frame) {
  // Deletes on the last reference. Callers hold _receiveMutex, which guards the counts.
  if (--frame->references > 0) return;
  if (!frame->pooled) --_unpooledFrames;
  delete frame;
}

int CCSocket::getUnpooledFrameCount() {
  std::lock_guard<std::mutex> lock(_receiveMutex);
  return _unpooledFrames;
}

void CCSocket::sendLoop() {
  {
    std::lock_guard<std::mutex> lock(_sendMutex);
    // The window may already exist if fillSendWindow made it.
    if (!_window) _window.reset(new unsigned char[kSendWindow]);
  }
  const int fd = _fd.load();
  while (true) {
    int pending = 0;
    const unsigned char* window = nullptr;
    {
      std::unique_lock<std::mutex> lock(_sendMutex);
      // Waits for bytes or for the end; stopConnection and resetBuffers notify.
      _sendWake.wait(lock, [this] { return !_sendRunning || _pending > 0; });
      if (!_sendRunning) break;
      pending = _pending;
      window = _window.get();
    }
    // Sends outside the lock. fillSendWindow only appends past _pending, so the bytes being sent
    // stay where they are. MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
    const ssize_t sent = ::send(fd, window, static_cast<size_t>(pending), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    // A failure or a write of 0 bytes ends the connection, reported through _connectionLost unless
    // a stop came first.
    if (sent <= 0) {
      if (_sendRunning) {
        kite::log("CCSocket: sending to %s failed: %s", kite::loggedText(_host).c_str(),
                  sent < 0 ? std::strerror(errno) : "nothing written");
        _receiveRunning = false;
        _sendRunning = false;
        _connectionLost = true;
      }
      break;
    }
    std::lock_guard<std::mutex> lock(_sendMutex);
    // The sent prefix is dropped and the rest, including bytes appended meanwhile, moves to the
    // front. Example: _pending 500 with 200 sent leaves 300.
    const int rest = _pending - static_cast<int>(sent);
    if (rest == 0) {
      _pending = 0;
      // An empty window raises _sendDrained, and update refills it from the outbox.
      _sendDrained = true;
    } else {
      std::memmove(_window.get(), _window.get() + sent, static_cast<size_t>(rest));
      _pending = rest;
    }
  }
  _sendRunning = false;
  std::lock_guard<std::mutex> lock(_sendMutex);
  // The window is freed when the loop ends.
  _window.reset();
  _pending = 0;
}

void CCSocket::wakeSender() {
  { std::lock_guard<std::mutex> lock(_sendMutex); }
  _sendWake.notify_all();
}

bool CCSocket::send(CFData* frame) {
  // A null or empty frame counts as sent.
  if (frame == nullptr || frame->getLength() <= 0) return true;
  const size_t length = static_cast<size_t>(frame->getLength());
  const size_t waiting = _outbox.size() - _outboxStart;
  // Written as a subtraction so that adding the sizes cannot overflow. A run of refusals is logged
  // only at its first refusal.
  if (length > kMaxOutboxBytes - waiting) {
    if (!_outboxFull) {
      kite::log("CCSocket: %zu bytes wait to be sent to %s; frames are refused until they leave",
                waiting, kite::loggedText(_host).c_str());
    }
    _outboxFull = true;
    return false;
  }
  _outboxFull = false;
  // The bytes already sent go once they outweigh the rest, so that each byte moves at most
  // once more.
  if (_outboxStart > 0 && _outboxStart >= waiting) {
    // Example: 600 sent bytes ahead of 400 waiting are erased before the append.
    _outbox.erase(_outbox.begin(), _outbox.begin() + static_cast<std::ptrdiff_t>(_outboxStart));
    _outboxStart = 0;
  }
  _outbox.insert(_outbox.end(), frame->getBytes(), frame->getBytes() + length);
  fillSendWindow();
  return true;
}

void CCSocket::fillSendWindow() {
  const size_t waiting = _outbox.size() - _outboxStart;
  if (waiting == 0) return;
  const unsigned char* next = _outbox.data() + _outboxStart;
  size_t moved = 0;
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(_sendMutex);
    if (!_window) _window.reset(new unsigned char[kSendWindow]);
    const int pending = _pending;
    // With nothing pending the send thread is idle (it empties the window before it
    // waits), so what the socket takes at once is written from here, in order, without
    // waking it; the rest goes through the window. A failure leaves every byte to the
    // window, and the send thread meets and reports it as before.
    size_t direct = 0;
    // The descriptor is read under the send lock, next to the window state it is paired with.
    const int fd = _fd.load();
    if (pending == 0 && _sendRunning && fd >= 0) {
      // MSG_DONTWAIT makes the direct write take only what the socket accepts right now.
      const ssize_t sent = ::send(fd, next, waiting, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent > 0) direct = static_cast<size_t>(sent);
    }
    // The rest fills the window's free room, and anything more waits in the outbox for
    // _sendDrained. Example: 10000 waiting, 4000 written directly and 2048 of room leave 3952.
    const size_t windowed = std::min(waiting - direct, static_cast<size_t>(kSendWindow - pending));
    std::memcpy(_window.get() + pending, next + direct, windowed);
    _pending = pending + static_cast<int>(windowed);
    moved = direct + windowed;
    wake = windowed > 0;
  }
  if (moved == 0) return;
  // The sender is woken only when the window received bytes.
  if (wake) _sendWake.notify_all();
  _outboxStart += moved;
  // Once every byte has moved, the outbox is reset to its start.
  if (_outboxStart == _outbox.size()) {
    _outbox.clear();
    _outboxStart = 0;
    // A burst's storage is given back once it has left.
    if (_outbox.capacity() > kOutboxKeptCapacity) std::vector<unsigned char>().swap(_outbox);
  }
}

// One pass, in this order: a failed connect, received frames, a drained send window, a
// completed connect, a lost connection (after the frames that came before it and a frame
// its close cut short). Delegate calls may disconnect or connect again.
void CCSocket::update(float /*dt*/) {
  // A delegate that connects again while hearing of a failure or a loss keeps the new
  // connection: the disconnect that follows the report is for the old one only.
  if (_connectFailed.exchange(false)) {
    // The generation is taken before the delegate call, so a changed value afterwards means the
    // delegate started a new connection.
    const unsigned int generation = _generation;
    if (_delegate != nullptr) _delegate->onSocketConnectError(this);
    if (generation == _generation) disconnect();
  }
  if (_framesReady.exchange(false)) deliverFrames();
  if (_sendDrained.exchange(false)) fillSendWindow();
  if (_connected.exchange(false)) {
    // The threads start here on the main thread, and only when none from before remain.
    if (!_receiveRunning && !_receiveThread.joinable()) {
      _receiveRunning = true;
      _receiveThread = std::thread(&CCSocket::receiveLoop, this);
    }
    if (!_sendRunning && !_sendThread.joinable()) {
      _sendRunning = true;
      _sendThread = std::thread(&CCSocket::sendLoop, this);
    }
    if (_delegate != nullptr) _delegate->onSocketConnected(this, _host.c_str(), _port);
  }
  // Frames that arrived before the connection ended come first, over as many updates as
  // they take.
  if (_connectionLost.load() && !hasQueuedFrames() && _connectionLost.exchange(false)) {
    // The cut-frame report comes before the close, and a reconnect inside it skips the rest.
    const unsigned int generation = _generation;
    reportCutFrame();
    if (generation == _generation) {
      // The close is reported with -1 for a loss, and skipped if the delegate already disconnected
      // (descriptor -1).
      if (_delegate != nullptr && _fd.load() >= 0) _delegate->onSocketClosed(this, -1);
      if (generation == _generation) disconnect();
    }
  } else if (_connectionLost.load()) {
    // Frames remain, so delivery is requested again and the loss waits for a later update.
    _framesReady = true;
  }
}

bool CCSocket::hasQueuedFrames() {
  std::lock_guard<std::mutex> lock(_receiveMutex);
  return !_receiveQueue.empty();
}

void CCSocket::deliverFrames() {
  std::vector<FrameBuffer*> frames;
  {
    std::lock_guard<std::mutex> lock(_receiveMutex);
    size_t cost = 0;
    while (!_receiveQueue.empty()) {
      const size_t next = size_t(_receiveQueue.front()->used) + kFrameCost;
      // Takes frames up to kMaxDeliveredPerUpdate of cost, but always at least one, so an
      // oversized frame cannot stall the queue.
      if (!frames.empty() && cost + next > size_t(kMaxDeliveredPerUpdate)) break;
      cost += next;
      frames.push_back(_receiveQueue.front());
      _receiveQueue.pop_front();
    }
    // Frames left over raise _framesReady again for the next update.
    if (!_receiveQueue.empty()) _framesReady = true;
  }
  const unsigned int generation = _generation;
  for (FrameBuffer* frame : frames) {
    // Once the delegate reconnects mid-batch, the remaining frames are stale and are released
    // undelivered.
    if (_delegate != nullptr && generation == _generation) {
      const int length = frameSizeAt(frame->bytes.get()) - 2;
      // The 2 header bytes are skipped, and the body length comes from the frame's own size.
      _delegate->onSocketData(this, CFData::create(frame->bytes.get() + 2, length));
    }
    std::lock_guard<std::mutex> lock(_receiveMutex);
    // Returning the cost under the lock lets a paused receive loop resume.
    _queuedCost -= size_t(frame->used) + kFrameCost;
    frame->used = 0;
    unreference(frame);
  }
}

void CCSocket::reportCutFrame() {
  std::vector<unsigned char> body;
  bool cut = false;
  {
    std::lock_guard<std::mutex> lock(_receiveMutex);
    // Taken and cleared together under the lock, so a cut is reported only once.
    cut = std::exchange(_frameCut, false);
    body.swap(_cutBody);
  }
  if (cut && _delegate != nullptr && _fd.load() >= 0) {
    _delegate->onSocketFrameCut(this, CFData::create(body.data(), static_cast<int>(body.size())));
  }
}

void CCSocket::dropQueuedFrames() {
  std::lock_guard<std::mutex> lock(_receiveMutex);
  for (FrameBuffer* frame : _receiveQueue) {
    // Each dropped frame returns its cost just as delivery would.
    _queuedCost -= size_t(frame->used) + kFrameCost;
    frame->used = 0;
    unreference(frame);
  }
  _receiveQueue.clear();
}

void CCSocket::clearFlags() {
  _framesReady = false;
  _sendDrained = false;
  _connectionLost = false;
  _connectFailed = false;
  _connected = false;
  std::lock_guard<std::mutex> lock(_receiveMutex);
  _frameCut = false;
  // Swapping with an empty vector frees the cut body's storage.
  std::vector<unsigned char>().swap(_cutBody);
}

void CCSocket::stopConnection() {
  // The mutex serializes stops from the main thread and from the exit hook.
  std::lock_guard<std::mutex> lock(_disconnectMutex);
  _receiveRunning = false;
  _sendRunning = false;
  _connectCancelled = true;
  wakeSender();
  if (_connectThread.joinable()) _connectThread.join();
  const int fd = _fd.load();
  // shutdown ends the receive thread's poll before the join. The descriptor is closed only after
  // both threads are gone, so neither can use a closed or reused number.
  if (fd >= 0) shutdown(fd, SHUT_RDWR);
  if (_receiveThread.joinable()) _receiveThread.join();
  if (_sendThread.joinable()) _sendThread.join();
  if (fd >= 0) {
    close(fd);
    _fd = -1;
  }
  // Whatever the threads of this connection raised no longer applies.
  clearFlags();
}

void CCSocket::resetBuffers() {
  {
    std::lock_guard<std::mutex> lock(_sendMutex);
    _sendRunning = false;
    // Every unsent byte in the window and, below, in the outbox is dropped.
    _pending = 0;
    _window.reset();
  }
  _sendWake.notify_all();
  std::vector<unsigned char>().swap(_outbox);
  _outboxStart = 0;
  _outboxFull = false;
  {
    std::lock_guard<std::mutex> lock(_receiveMutex);
    _receiveRunning = false;
  }
}

void CCSocket::disconnect() {
  stopConnection();
  resetBuffers();
  // Without a delegate, the update stays scheduled and no close is reported.
  if (_delegate != nullptr) {
    unschedule();
    _delegate->onSocketClosed(this);
  }
}
