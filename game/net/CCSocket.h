#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kite/base/Ref.h"

namespace kite {
class Scheduler;
}

class CCSocket;
class CFData;

// Receives the socket's events, always on the main thread, from `CCSocket::update`.
class CCSocketDelegate {
 public:
  virtual void onSocketConnecting(CCSocket* socket) = 0;
  virtual void onSocketConnected(CCSocket* socket, const char* host, uint16_t port) = 0;
  virtual void onSocketConnectError(CCSocket* socket) = 0;
  // The connection was lost (code -1: the server closed it, or a read or write failed).
  virtual void onSocketClosed(CCSocket* socket, int code) = 0;
  // `disconnect` closed the connection.
  virtual void onSocketClosed(CCSocket* socket) = 0;
  // One received frame body (possibly empty), autoreleased.
  virtual void onSocketData(CCSocket* socket, CFData* body) = 0;
  // The server closed the connection inside a frame; `partialBody` holds the body bytes
  // that arrived (possibly none), autoreleased. Comes just before the lost connection.
  virtual void onSocketFrameCut(CCSocket*, CFData* /*partialBody*/) {}
  virtual void onSocketReserved1(CCSocket*) {}
  virtual void onSocketReserved2(CCSocket*) {}
  virtual ~CCSocketDelegate() = default;
};

// The client's one TCP connection to the game server. Frames are a 2-byte big-endian body
// length followed by the body. A connect thread resolves and connects; once connected, a
// receive thread cuts the incoming stream into frames and queues them, and a send thread
// writes the send window (`send` writes what the socket takes at once itself while the
// send thread has nothing pending, which saves a thread wake-up). Everything reaches the delegate
// on the main thread in `update`, which runs every frame on the scheduler at priority 1 from
// `connect` until a reported disconnect. The client never reconnects by itself. The program's
// end (its server-connection step, kite/base/ProgramEnd.h) closes a connection still open, with
// one line naming it, and joins its threads; the delegate hears nothing of it.
//
// Threads never touch the reference count (it is not atomic); the object outlives them
// because `disconnect`, which the destructor runs, joins them.
// Main thread only, except what the threads do internally.
class CCSocket : public kite::Ref {
 public:
  static constexpr int kUpdatePriority = 1;
  // The receive thread waits this long at most for data before it checks its stop flag.
  static constexpr int kPollMilliseconds = 100;
  static constexpr int kReceiveBlock = 30720;
  static constexpr int kLargePoolBuffer = 61440;
  static constexpr int kPoolBuffers = 20;  // of 100, 200, ... 2000 bytes
  static constexpr int kSendWindow = 4096;
  // What a queued frame costs beyond its bytes: its buffer record, its allocations and its
  // queue slot. Both bounds below count it, so that many tiny frames weigh what they hold.
  static constexpr int kFrameCost = 128;
  // The receive thread stops reading while the frames waiting for `update` cost this much.
  static constexpr int kMaxQueuedBytes = 4 * 1024 * 1024;
  // One update hands the delegate frames costing at most this much (always at least one
  // frame); the rest follow, in order, on the next updates.
  static constexpr int kMaxDeliveredPerUpdate = 256 * 1024;
  // Outgoing bytes that may wait in the outbox.
  static constexpr size_t kMaxOutboxBytes = 64 * 1024 * 1024;
  // An emptied outbox keeps at most this much storage.
  static constexpr size_t kOutboxKeptCapacity = 64 * 1024;

  // Made on first use: no delegate, no connection.
  static CCSocket* getInstance();
  // Disconnects (silently) and destroys the instance; joins every thread.
  static void destroyInstance();

  ~CCSocket() override;

  void setDelegate(CCSocketDelegate* delegate) { _delegate = delegate; }
  CCSocketDelegate* getDelegate() const { return _delegate; }
  // The scheduler `connect` registers `update` with; the director's when none is set.
  // Retained while `update` is scheduled on it.
  void setScheduler(kite::Scheduler* scheduler);
  kite::Scheduler* getScheduler() const { return _scheduler; }

  // Reports connecting, schedules `update`, then connects on a new thread (or, when
  // `threaded` is false, on this one). Frames of an earlier connection not yet delivered
  // are dropped. Returns 0.
  int connect(const char* host, uint16_t port, bool threaded);
  // Queues a complete frame; null or empty frames are ignored. False, with a log line while
  // the outbox stays full, when the frame would take the outbox past kMaxOutboxBytes: the
  // frame is not queued, and the frames queued before it are kept.
  bool send(CFData* frame);
  // Closes the connection and joins the threads. With a delegate set, unschedules
  // `update` and reports the close (without a code).
  void disconnect();
  // Turns the threads' events into delegate calls; see the .cpp for the order.
  virtual void update(float dt);

  const std::string& getHost() const { return _host; }
  uint16_t getPort() const { return _port; }
  bool hasDescriptor() const { return _fd.load() >= 0; }

  // For tests: frame buffers made outside the pool and alive now, the receive buffer's
  // current capacity, and whether the receive thread waits for the queue to shrink.
  int getUnpooledFrameCount();
  int getReceiveCapacity() const { return _receiveCapacity.load(); }
  bool isReceivePaused() const { return _receivePaused.load(); }

 private:
  struct FrameBuffer {
    explicit FrameBuffer(int size) : bytes(new unsigned char[size]), capacity(size) {}
    std::unique_ptr<unsigned char[]> bytes;
    int capacity;
    int used = 0;  // 0: free
    int references = 1;
    bool pooled = false;
  };

  CCSocket() = default;

  static void stopAtExit();
  void connectProcedure(std::string host, uint16_t port);
  void receiveLoop();
  void sendLoop();
  // Wakes the send thread so it sees a cleared `_sendRunning`.
  void wakeSender();

  // Joins every thread and closes the descriptor; no delegate call.
  void stopConnection();
  void resetBuffers();
  void clearFlags();
  void dropQueuedFrames();
  // Delivers the queued frames, in order, up to kMaxDeliveredPerUpdate, unless a new connect
  // starts meanwhile; raises frames ready again when some are left.
  void deliverFrames();
  bool hasQueuedFrames();
  // Hands a frame cut short by the server's close, if one was recorded, to the delegate.
  void reportCutFrame();
  void fillSendWindow();
  void schedule();
  void unschedule();
  // Under the receive-queue lock.
  void unreference(FrameBuffer* frame);
  void queueFrame(const unsigned char* bytes, int size);

  std::string _host;
  uint16_t _port = 0;
  std::atomic<int> _fd{-1};
  CCSocketDelegate* _delegate = nullptr;
  kite::Scheduler* _scheduler = nullptr;
  kite::Scheduler* _scheduledOn = nullptr;  // retained
  unsigned int _generation = 0;             // counts connects (main thread)

  std::atomic<bool> _framesReady{false};
  std::atomic<bool> _sendDrained{false};
  std::atomic<bool> _connectionLost{false};
  std::atomic<bool> _connectFailed{false};
  std::atomic<bool> _connected{false};
  std::atomic<bool> _connectCancelled{false};

  std::thread _connectThread;
  std::thread _receiveThread;
  std::thread _sendThread;
  std::atomic<bool> _receiveRunning{false};
  std::atomic<bool> _sendRunning{false};

  std::mutex _disconnectMutex;

  // Receive side: the receive buffer belongs to the receive thread; the pool, the queue
  // and every frame's used length and references are under _receiveMutex.
  std::mutex _receiveMutex;
  std::vector<FrameBuffer*> _pool;
  std::deque<FrameBuffer*> _receiveQueue;
  size_t _queuedCost = 0;  // bytes plus kFrameCost per frame
  std::atomic<bool> _receivePaused{false};
  // The body bytes of a frame the server's close cut short, set before `_connectionLost`.
  bool _frameCut = false;
  std::vector<unsigned char> _cutBody;
  int _unpooledFrames = 0;
  std::atomic<int> _receiveCapacity{0};

  // Send side: the outbox belongs to the main thread; the window and its pending length
  // are under _sendMutex (the send thread reads the pending bytes unlocked while only the
  // main thread appends after them).
  std::mutex _sendMutex;
  std::condition_variable _sendWake;   // a frame was queued, or sending stops
  std::vector<unsigned char> _outbox;  // the bytes still to send start at _outboxStart
  size_t _outboxStart = 0;
  bool _outboxFull = false;  // a refusal was logged; cleared by the next accepted frame
  std::unique_ptr<unsigned char[]> _window;
  std::atomic<int> _pending{0};
};
