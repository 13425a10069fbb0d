#include "kite/base/Console.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string_view>

#include "kite/2d/Node.h"
#include "kite/2d/Scene.h"
#include "kite/base/Clock.h"
#include "kite/base/Configuration.h"
#include "kite/base/Director.h"
#include "kite/base/Log.h"
#include "kite/base/Scheduler.h"
#include "kite/base/base64.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/GLView.h"
#include "kite/platform/linux/AtomicFile.h"
#include "kite/platform/linux/SocketQueues.h"
#include "kite/renderer/TextureCache.h"

namespace kite {

namespace {

std::mutex s_logTargetMutex;
Console* s_logTarget = nullptr;  // guarded by s_logTargetMutex

// Running consoles, which the static senders search for a client's descriptor. Taken before
// a console's client lock, never after it.
std::mutex s_runningMutex;
std::vector<Console*> s_running;  // guarded by s_runningMutex

constexpr char kPrompt[] = "> ";

// How often, by the process clock, the console looks how much of its output a client has read.
constexpr std::chrono::seconds kReadCheckInterval{1};

// Connections get identities from 1 up, never used again in the process.
std::atomic<uint64_t> s_nextSerial{1};

// The connection whose command is being answered on this thread: set while a command runs on
// the console thread, and while work it handed to the main thread runs there.
struct AnswerTarget {
  int fd = -1;
  uint64_t serial = 0;
  // Whether text for `to` may go to the connection `holder` that has that descriptor now.
  bool accepts(int to, uint64_t holder) const { return to != fd || holder == serial; }
};
thread_local AnswerTarget s_answering;

// Sets this thread's answer target for a scope.
class Answering {
 public:
  explicit Answering(AnswerTarget target) : _saved(s_answering) { s_answering = target; }
  ~Answering() { s_answering = _saved; }
  Answering(const Answering&) = delete;
  Answering& operator=(const Answering&) = delete;

 private:
  AnswerTarget _saved;
};

constexpr char kUnknownCommand[] = "Unknown command. Type 'help' for options\n";
constexpr char kInvalidFileName[] = "upload: invalid file name!\n";
constexpr char kCannotCreate[] = "can't create file!\n";
// Bytes an upload's name may not hold (the zero byte too).
constexpr std::string_view kBadNameBytes{":/\\?%*<>\"|\r\n\t\0", 14};

constexpr char kDirectorHelp[] =
    "available director directives:\n"
    "\tpause, pause all scheduled timers, the draw rate will be 4 FPS to reduce CPU "
    "consumption\n"
    "\tend, exit this app.\n"
    "\tresume, resume all scheduled timers\n"
    "\tstop, Stops the animation. Nothing will be drawn.\n"
    "\tstart, Restart the animation again, Call this function only if [director stop] was "
    "called earlier\n";

constexpr char kTouchHelp[] =
    "available touch directives:\n"
    "\ttap x y: simulate touch tap at (x,y)\n"
    "\tswipe x1 y1 x2 y2: simulate touch swipe from (x1,y1) to (x2,y2).\n";

// Fixed replies that go out with their terminating zero byte.
void sendWithZero(int fd, const char* text) {
  Console::sendText(fd, std::string_view(text, std::strlen(text) + 1));
}

std::string trim(std::string_view text) {
  const char* space = " \t\r\n\f\v";
  const size_t first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return "";
  const size_t last = text.find_last_not_of(space);
  return std::string(text.substr(first, last - first + 1));
}

// Splits at every single space: two spaces in a row give an empty word.
std::vector<std::string> split(std::string_view text) {
  std::vector<std::string> words;
  if (text.empty()) return words;
  size_t start = 0;
  while (true) {
    const size_t space = text.find(' ', start);
    words.emplace_back(text.substr(start, space - start));
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  return words;
}

// A coordinate reads completely as a finite float, without leading white space.
bool isFloat(const std::string& word, float* value) {
  if (word.empty() || std::isspace(static_cast<unsigned char>(word[0]))) return false;
  char* end = nullptr;
  errno = 0;
  const float parsed = std::strtof(word.c_str(), &end);
  if (*end != '\0' || errno == ERANGE || !std::isfinite(parsed)) return false;
  *value = parsed;
  return true;
}

struct TouchPoint {
  float x;
  float y;
};

// The straight line of a swipe and the moves on it between its begin and its end: one at each
// whole point along the longer axis short of the end, or, on a swipe longer than the cap, the
// cap's number spread evenly.
class SwipePath {
 public:
  SwipePath(TouchPoint from, TouchPoint to)
      : _from(from), _dx(double(to.x) - from.x), _dy(double(to.y) - from.y) {
    _length = std::max(std::fabs(_dx), std::fabs(_dy));
    const double points = _length > 1 ? std::ceil(_length - 1) : 0;
    _moves = int(std::min<double>(points, Console::kMaxSwipeMoves));
    // The distance between two moves along the longer axis.
    _step = std::max(1.0, _length / (_moves + 1));
  }

  int moveCount() const { return _moves; }
  // The `i`-th move, from 1.
  TouchPoint move(int i) const {
    const double t = i * _step / _length;
    return {float(_from.x + _dx * t), float(_from.y + _dy * t)};
  }

 private:
  TouchPoint _from;
  double _dx;
  double _dy;
  double _length;
  int _moves;
  double _step;
};

enum class TouchPhase { BEGIN, MOVE, END };

// Main thread.
void touchView(GLView* view, TouchPhase phase, intptr_t id, TouchPoint point) {
  intptr_t ids[1] = {id};
  float xs[1] = {point.x};
  float ys[1] = {point.y};
  switch (phase) {
    case TouchPhase::BEGIN:
      view->handleTouchesBegin(1, ids, xs, ys);
      break;
    case TouchPhase::MOVE:
      view->handleTouchesMove(1, ids, xs, ys);
      break;
    case TouchPhase::END:
      view->handleTouchesEnd(1, ids, xs, ys);
      break;
  }
}

}  // namespace

// The console's work on the main thread, which paces the touches it hands to the game as the
// header tells: a touch that does not fit in what is left of the frame waits, every touch
// after it waits behind it, and so does the other work of a client that has work waiting;
// anything else runs at once. Made by the console and shared with its jobs, which may outlive
// it. Main thread only, but for the clients' counters, which the console thread reads.
class Console::TouchQueue : public std::enable_shared_from_this<TouchQueue> {
 public:
  struct Work {
    std::function<void()> run;
    // The moves of the touch it hands to the game (0 for a tap), at most
    // kMaxTouchMovesPerFrame; none for work that hands the game no touch.
    std::optional<int> touchMoves;
    // Its client's work waiting here, shared with the console; null for work of no client.
    std::shared_ptr<std::atomic<int>> waiting;
  };

  // `clientFreed` is called once a client's last waiting work has run.
  explicit TouchQueue(std::function<void()> clientFreed);

  // Runs the work now when nothing it must follow waits, and its touch fits in what is left of
  // this frame; otherwise keeps it, counted in its client's `waiting`, for a later frame.
  void perform(Work work);

 private:
  // Whether `moves` more fit in the current frame.
  bool fits(int moves);
  void run(const Work& work);
  // Runs the waiting work that fits in this frame, in order.
  void drain();
  // Drains at the next update, once.
  void scheduleDrain();

  const std::function<void()> _clientFreed;
  std::deque<Work> _waiting;
  uint64_t _frame = 0;  // the scheduler update that _movesInFrame counts
  int _movesInFrame = 0;
  bool _drainScheduled = false;
};

Console::TouchQueue::TouchQueue(std::function<void()> clientFreed)
    : _clientFreed(std::move(clientFreed)) {}

void Console::TouchQueue::perform(Work work) {
  const bool clientWaits = work.waiting && *work.waiting > 0;
  // Nothing but touches is ever first in the queue: other work waits only behind its
  // client's touch.
  const bool touchWaits = work.touchMoves && (!_waiting.empty() || !fits(*work.touchMoves));
  if (!clientWaits && !touchWaits) {
    run(work);
    return;
  }
  if (work.waiting) ++*work.waiting;
  _waiting.push_back(std::move(work));
  scheduleDrain();
}

bool Console::TouchQueue::fits(int moves) {
  const uint64_t frame = Director::getInstance()->getScheduler()->getUpdateCount();
  if (frame != _frame) {
    _frame = frame;
    _movesInFrame = 0;
  }
  return _movesInFrame + moves <= kMaxTouchMovesPerFrame;
}

void Console::TouchQueue::run(const Work& work) {
  if (work.touchMoves) _movesInFrame += *work.touchMoves;
  work.run();
}

void Console::TouchQueue::drain() {
  _drainScheduled = false;
  while (!_waiting.empty()) {
    const Work& next = _waiting.front();
    if (next.touchMoves && !fits(*next.touchMoves)) break;
    const Work work = std::move(_waiting.front());
    _waiting.pop_front();
    run(work);
    if (work.waiting && --*work.waiting == 0) _clientFreed();
  }
  if (!_waiting.empty()) scheduleDrain();
}

void Console::TouchQueue::scheduleDrain() {
  if (_drainScheduled) return;
  _drainScheduled = true;
  Director::getInstance()->getScheduler()->performFunctionInMainThread(
      [self = shared_from_this()] { self->drain(); });
}

Console::Console()
    : _refusedLog([](int count, const std::string& last) {
        return "Console: " + std::to_string(count) +
               " connections refused since the last report; the last: " + last;
      }) {
  using namespace std::placeholders;
  const auto bind = [this](void (Console::*method)(int, const std::string&)) {
    return std::function<void(int, const std::string&)>(std::bind(method, this, _1, _2));
  };
  const Command commands[] = {
      {"config", "Print the Configuration object", bind(&Console::commandConfig)},
      {"debugmsg", "Whether or not to forward the debug messages on the console. Args: [on | off]",
       bind(&Console::commandDebugMsg)},
      {"director", "director commands, type -h or [director help] to list supported directives",
       bind(&Console::commandDirector)},
      {"exit", "Close connection to the console", bind(&Console::commandExit)},
      {"fileutils", "Flush or print the FileUtils info. Args: [flush | ] ",
       bind(&Console::commandFileUtils)},
      {"fps", "Turn on / off the FPS. Args: [on | off] ", bind(&Console::commandFps)},
      {"help", "Print this message", bind(&Console::commandHelp)},
      {"projection", "Change or print the current projection. Args: [2d | 3d]",
       bind(&Console::commandProjection)},
      {"resolution",
       "Change or print the window resolution. Args: [width height resolution_policy | ]",
       bind(&Console::commandResolution)},
      {"scenegraph", "Print the scene graph", bind(&Console::commandSceneGraph)},
      {"texture", "Flush or print the TextureCache info. Args: [flush | ] ",
       bind(&Console::commandTextures)},
      {"touch",
       "simulate touch event via console, type -h or [touch help] to list supported directives",
       bind(&Console::commandTouch)},
      {"upload", "upload file. Args: [filename base64_encoded_data]",
       bind(&Console::commandUploadArgs)},
  };
  for (const Command& command : commands) _commands[command.name] = command;
  // A client whose queued work has run is read at once.
  _touchQueue = std::make_shared<TouchQueue>([wakeup = _wakeup] { wakeup->signal(); });
}

Console::~Console() {
  {
    std::lock_guard<std::mutex> lock(s_logTargetMutex);
    if (s_logTarget == this) {
      s_logTarget = nullptr;
      setLogSink(nullptr);
    }
  }
  stop();
}

void Console::setLogTarget(Console* console) {
  std::lock_guard<std::mutex> lock(s_logTargetMutex);
  s_logTarget = console;
  if (!console) {
    setLogSink(nullptr);
    return;
  }
  setLogSink([console](const char* line) { console->log(line); });
}

bool Console::listenOnTCP(int port) {
  if (_running || _thread.joinable()) {
    kite::log("Console already started. 'stop' it before calling 'listen' again");
    return false;
  }

  char portText[16];
  std::snprintf(portText, sizeof(portText), "%d", port);

  addrinfo hints{};
  hints.ai_flags = AI_PASSIVE;
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* addresses = nullptr;
  const char* node = _bindAddress.empty() ? nullptr : _bindAddress.c_str();
  const int lookup = getaddrinfo(node, portText, &hints, &addresses);
  if (lookup != 0) {
    std::fprintf(stderr, "net_listen error for %s: %s\n", portText, gai_strerror(lookup));
    return false;
  }

  int listenfd = -1;
  const addrinfo* bound = nullptr;
  for (const addrinfo* address = addresses; address; address = address->ai_next) {
    listenfd =
        ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
    if (listenfd < 0) continue;
    const int on = 1;
    setsockopt(listenfd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    if (::bind(listenfd, address->ai_addr, address->ai_addrlen) == 0) {
      bound = address;
      break;
    }
    ::close(listenfd);
    listenfd = -1;
  }

  if (!bound) {
    std::perror("net_listen:");
    freeaddrinfo(addresses);
    return false;
  }
  if (::listen(listenfd, 50) != 0) {
    std::perror("net_listen:");
    ::close(listenfd);
    freeaddrinfo(addresses);
    return false;
  }

  char text[INET_ADDRSTRLEN];
  const auto* sin = reinterpret_cast<const sockaddr_in*>(bound->ai_addr);
  if (inet_ntop(AF_INET, &sin->sin_addr, text, sizeof(text))) {
    kite::log("Console: listening on  %s : %d", text, port);
  } else {
    std::perror("inet_ntop");
  }
  freeaddrinfo(addresses);

  if (!listenOnFileDescriptor(listenfd)) {
    ::close(listenfd);
    return false;
  }
  return true;
}

bool Console::listenOnFileDescriptor(int fd) {
  if (_running || _thread.joinable()) {
    kite::log("Console already started. 'stop' it before calling 'listen' again");
    return false;
  }
  // Taken when the console starts, so that building the director leaves the disk alone.
  if (FileUtils* fileUtils = FileUtils::getInstance()) {
    _writablePath = fileUtils->getWritablePath();
  }
  _endThread = false;
  _listenfd = fd;
  _running = true;
  {
    std::lock_guard<std::mutex> lock(s_runningMutex);
    s_running.push_back(this);
  }
  _thread = std::thread(&Console::loop, this);
  return true;
}

void Console::stop() {
  if (!_thread.joinable()) return;
  _endThread = true;
  _wakeup->signal();
  _thread.join();
  std::lock_guard<std::mutex> lock(s_runningMutex);
  s_running.erase(std::remove(s_running.begin(), s_running.end(), this), s_running.end());
}

void Console::addCommand(const Command& command) {
  std::lock_guard<std::mutex> lock(_commandsMutex);
  _commands[command.name] = command;
}

void Console::log(const char* text) {
  // Only a running console drains the list.
  if (!_sendDebugStrings || !_running) return;
  std::lock_guard<std::mutex> lock(_debugStringsMutex);
  _debugStrings.emplace_back(text);
}

void Console::sendFormatted(int fd, const char* format, ...) {
  char buffer[16386];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  sendText(fd, buffer);
}

void Console::sendText(int fd, std::string_view text) {
  Queued queued = Queued::NOT_A_CLIENT;
  {
    std::lock_guard<std::mutex> lock(s_runningMutex);
    for (Console* console : s_running) {
      queued = console->queueOutput(fd, text);
      if (queued != Queued::NOT_A_CLIENT) break;
    }
  }
  if (queued == Queued::OVERFLOWED) {
    kite::log("Console: client %d stopped reading its answers (%zu bytes waiting); disconnected",
              fd, kMaxPendingOutput);
  }
}

void Console::sendPrompt(int fd) { sendText(fd, std::string_view(kPrompt, sizeof(kPrompt))); }

void Console::performInMainThread(std::function<void()> work) {
  performInMainThread(std::move(work), std::nullopt);
}

void Console::performInMainThread(std::function<void()> work, std::optional<int> touchMoves) {
  std::shared_ptr<std::atomic<int>> clientJobs;
  std::shared_ptr<std::atomic<int>> touchQueued;
  {
    std::lock_guard<std::mutex> lock(_clientsMutex);
    if (const Client* client = findClientBySerial(s_answering.serial)) {
      clientJobs = client->mainThreadJobs;
      touchQueued = client->touchQueued;
    }
  }
  ++*_mainThreadJobs;
  if (clientJobs) ++*clientJobs;
  Director::getInstance()->getScheduler()->performFunctionInMainThread(
      [jobs = _mainThreadJobs, clientJobs, touchQueued, touches = _touchQueue, touchMoves,
       wakeup = _wakeup, target = s_answering, work = std::move(work)]() mutable {
        // Run now, or queued behind touches: either way the job's place is free.
        touches->perform({[target, work = std::move(work)] {
                            const Answering answering(target);
                            work();
                          },
                          touchMoves, std::move(touchQueued)});
        // Commands that waited for this job are read at once, not at the next poll's end.
        const bool freed = jobs->fetch_sub(1) == kMaxMainThreadJobs;
        const bool clientFreed =
            clientJobs && clientJobs->fetch_sub(1) == kMaxMainThreadJobsPerClient;
        if (freed || clientFreed) wakeup->signal();
      });
}

Console::Wakeup::Wakeup() : fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

Console::Wakeup::~Wakeup() {
  if (fd >= 0) ::close(fd);
}

void Console::Wakeup::signal() const {
  const uint64_t one = 1;
  if (::write(fd, &one, sizeof(one)) < 0) return;  // already signalled
}

void Console::Wakeup::clear() const {
  uint64_t count = 0;
  if (::read(fd, &count, sizeof(count)) < 0) return;  // nothing to clear
}

bool Console::waitsForMainThread(const Client& client) const {
  if (*_mainThreadJobs >= kMaxMainThreadJobs || *client.touchQueued > 0) return true;
  return *client.mainThreadJobs >= kMaxMainThreadJobsPerClient && othersHaveLinesWaiting(client);
}

bool Console::othersHaveLinesWaiting(const Client& client) const {
  return std::any_of(_clients.begin(), _clients.end(), [&client](const Client& other) {
    if (other.serial == client.serial || other.reading == Reading::DONE) return false;
    const std::string_view pending = other.pending();
    if (pending.find('\n') != std::string_view::npos || pending.size() >= size_t(kMaxLineLength)) {
      return true;
    }
    int unread = 0;
    return ::ioctl(other.fd, FIONREAD, &unread) == 0 && unread > 0;
  });
}

// --- The console thread ---

void Console::loop() {
  // The listening socket and the wake-up come before the clients.
  constexpr size_t kFirstClient = 2;
  std::vector<pollfd> watched;
  std::vector<uint64_t> serials;
  while (!_endThread) {
    closeDroppedClients();
    watched.clear();
    serials.clear();
    watched.push_back({_listenfd, POLLIN, 0});
    watched.push_back({_wakeup->fd, POLLIN, 0});
    {
      std::lock_guard<std::mutex> lock(_clientsMutex);
      for (const Client& client : _clients) {
        const bool waiting = client.output.size() > client.written;
        // While a client waits for the main thread, its commands wait in its socket.
        const bool reading = !waitsForMainThread(client);
        const bool room = client.input.size() < kMaxPendingInput;
        const bool takes = reading && room && !client.inputEnded && !outputPaused(client);
        const short events = short((takes ? POLLIN : 0) | (waiting ? POLLOUT : 0));
        watched.push_back({events ? client.fd : -1, events, 0});
        serials.push_back(client.serial);
      }
    }

    int ready = ::poll(watched.data(), watched.size(), int(_pollTimeout.load().count()));
    if (ready < 0) {
      if (errno != EINTR) log("Abnormal error in select()\n");
      continue;
    }
    flushOutput();

    if (watched[0].revents & POLLIN) acceptClient();
    if (watched[1].revents & POLLIN) _wakeup->clear();

    std::vector<int> failed;
    for (size_t i = kFirstClient; i < watched.size(); ++i) {
      const short revents = watched[i].revents;
      if (revents & (POLLERR | POLLNVAL)) {
        failed.push_back(watched[i].fd);
      } else if (!serveClient(serials[i - kFirstClient], (revents & (POLLIN | POLLHUP)) != 0)) {
        failed.push_back(watched[i].fd);
      }
    }
    for (int fd : failed) {
      if (isClient(fd)) removeClient(fd);
    }
    dropIdleClients();
    _refusedLog.logDue();

    sendDebugStrings();
  }
  _refusedLog.flush();

  {
    std::lock_guard<std::mutex> lock(_clientsMutex);
    for (Client& client : _clients) {
      abandonUpload(client);
      ::close(client.fd);
    }
    _clients.clear();
  }
  ::close(_listenfd);
  _listenfd = -1;
  _running = false;
}

void Console::acceptClient() {
  const int fd = ::accept4(_listenfd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return;
  bool accepted = false;
  {
    std::lock_guard<std::mutex> lock(_clientsMutex);
    accepted = _clients.size() < size_t(kMaxClients);
    if (accepted) {
      Client client;
      client.fd = fd;
      client.serial = s_nextSerial++;
      client.lastActivity = Clock::now();
      client.takenChecked = client.lastActivity;
      _clients.push_back(std::move(client));
    }
  }
  if (!accepted) {
    ::close(fd);
    _refusedLog.report("Console: refused a connection: " + std::to_string(kMaxClients) +
                       " clients are connected already");
    return;
  }
  sendPrompt(fd);
}

Console::Client* Console::findClient(int fd) {
  for (Client& client : _clients) {
    if (client.fd == fd) return &client;
  }
  return nullptr;
}

Console::Client* Console::findClientBySerial(uint64_t serial) {
  for (Client& client : _clients) {
    if (client.serial == serial) return &client;
  }
  return nullptr;
}

bool Console::isClient(int fd) const {
  std::lock_guard<std::mutex> lock(_clientsMutex);
  return std::any_of(_clients.begin(), _clients.end(), [fd](const Client& client) {
    return client.fd == fd && s_answering.accepts(client.fd, client.serial);
  });
}

Console::Sent Console::sendToClient(int fd, std::string_view text,
                                    std::optional<uint64_t> connection) {
  {
    std::lock_guard<std::mutex> lock(_clientsMutex);
    const Client* client = findClient(fd);
    if (!client) return Sent::NOT_A_CLIENT;
    if (!connection) {
      if (!s_answering.accepts(fd, client->serial)) return Sent::NOT_A_CLIENT;
    } else if (client->serial != *connection) {
      return Sent::ANOTHER_CONNECTION;
    }
  }
  // Should the descriptor change hands meanwhile, the text is dropped all the same.
  const Answering answering(connection ? AnswerTarget{fd, *connection} : s_answering);
  sendText(fd, text);
  return Sent::QUEUED;
}

uint64_t Console::answeredConnection() { return s_answering.serial; }

Console::Queued Console::queueOutput(int fd, std::string_view bytes) {
  std::lock_guard<std::mutex> lock(_clientsMutex);
  Client* client = findClient(fd);
  if (!client) return Queued::NOT_A_CLIENT;
  // Dropped too: the answer of a client that has gone, to one given its descriptor since.
  if (client->dropped || !s_answering.accepts(fd, client->serial)) return Queued::QUEUED;
  if (client->output.size() == client->written) {
    client->output.clear();
    client->written = 0;
    while (!bytes.empty()) {
      const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent < 0 && errno == EINTR) continue;
      if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        // The read side sees the failure and closes the client.
        client->dropped = true;
        return Queued::QUEUED;
      }
      if (sent <= 0) break;
      bytes.remove_prefix(size_t(sent));
      client->sent += size_t(sent);
    }
  }
  if (bytes.empty()) return Queued::QUEUED;
  if (client->output.size() - client->written + bytes.size() > kMaxPendingOutput) {
    client->dropped = true;
    std::string().swap(client->output);
    client->written = 0;
    return Queued::OVERFLOWED;
  }
  client->output.append(bytes);
  return Queued::QUEUED;
}

void Console::flushOutput() {
  std::lock_guard<std::mutex> lock(_clientsMutex);
  for (Client& client : _clients) {
    while (!client.dropped && client.written < client.output.size()) {
      const ssize_t sent =
          ::send(client.fd, client.output.data() + client.written,
                 client.output.size() - client.written, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent < 0 && errno == EINTR) continue;
      if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) client.dropped = true;
      if (sent <= 0) break;
      client.written += size_t(sent);
      client.sent += size_t(sent);
    }
    if (client.written == client.output.size()) {
      client.output.clear();
      client.written = 0;
    } else if (client.written > client.output.size() / 2) {
      client.output.erase(0, client.written);
      client.written = 0;
    }
  }
}

void Console::closeDroppedClients() {
  std::lock_guard<std::mutex> lock(_clientsMutex);
  const auto finished = [](const Client& client) {
    return client.reading == Reading::DONE && client.written == client.output.size();
  };
  for (Client& client : _clients) {
    if (client.dropped) {
      // What was waiting is given up: an abortive close frees the socket's buffers at once
      // instead of keeping them for a peer that does not read.
      const linger abort{1, 0};
      ::setsockopt(client.fd, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort));
    } else if (finished(client)) {
      // Bytes left unread would make the close reset the connection, and the answers still
      // in the socket could be lost on the way.
      char bytes[4096];
      for (size_t read = 0; read < kMaxPendingInput;) {
        const ssize_t n = ::recv(client.fd, bytes, sizeof(bytes), MSG_DONTWAIT);
        if (n <= 0) break;
        read += size_t(n);
      }
    } else {
      continue;
    }
    abandonUpload(client);
    ::close(client.fd);
  }
  _clients.erase(
      std::remove_if(_clients.begin(), _clients.end(),
                     [&](const Client& client) { return client.dropped || finished(client); }),
      _clients.end());
}

void Console::removeClient(int fd) {
  std::lock_guard<std::mutex> lock(_clientsMutex);
  if (Client* client = findClient(fd)) abandonUpload(*client);
  ::close(fd);
  _clients.erase(std::remove_if(_clients.begin(), _clients.end(),
                                [fd](const Client& client) { return client.fd == fd; }),
                 _clients.end());
}

void Console::abandonUpload(Client& client) {
  if (!client.upload) return;
  kite::log("Console: client %d went before the end of its upload; %s is left as it was", client.fd,
            client.upload->path().c_str());
  client.upload.reset();
}

bool Console::outputPaused(const Client& client) {
  return client.output.size() - client.written > kMaxOutputBeforePause;
}

void Console::sendDebugStrings() {
  std::vector<std::string> pending;
  {
    std::lock_guard<std::mutex> lock(_debugStringsMutex);
    pending.swap(_debugStrings);
  }
  std::vector<int> fds;
  {
    std::lock_guard<std::mutex> lock(_clientsMutex);
    for (const Client& client : _clients) fds.push_back(client.fd);
  }
  for (const std::string& text : pending) {
    for (int fd : fds) sendText(fd, text);
  }
}

bool Console::serveClient(uint64_t serial, bool readable) {
  // Lines already received come first: new bytes are read only once they are handled.
  if (!handleInput(serial)) return true;
  Client* client = findClientBySerial(serial);
  if (!client) return true;
  if (client->inputEnded) {
    // Every whole line received is handled: nothing more will come.
    client->reading = Reading::DONE;
    return true;
  }
  if (!readable) return true;
  char bytes[16 * 1024];
  const size_t room = std::min(sizeof(bytes), kMaxPendingInput - client->input.size());
  if (room == 0) return true;
  ssize_t n = -1;
  do {
    n = ::recv(client->fd, bytes, room, MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
  if (n == 0) {
    client->inputEnded = true;
  } else {
    client->input.append(bytes, size_t(n));
    std::lock_guard<std::mutex> lock(_clientsMutex);
    client->lastActivity = Clock::now();
  }
  return serveClient(serial, false);
}

bool Console::handleInput(uint64_t serial) {
  while (true) {
    Client* client = findClientBySerial(serial);
    if (!client) return false;
    {
      // Other threads mark a client dropped.
      std::lock_guard<std::mutex> lock(_clientsMutex);
      if (client->dropped || outputPaused(*client)) return false;
    }
    if (waitsForMainThread(*client)) return false;
    bool handled = false;
    switch (client->reading) {
      case Reading::LINE:
        handled = takeLine(*client);
        break;
      case Reading::UPLOAD_DATA:
        handled = takeUploadData(*client);
        break;
      case Reading::SKIP_LINE:
        handled = skipLine(*client);
        break;
      case Reading::DONE:
        break;
    }
    if (!handled) {
      client->input.erase(0, client->handled);
      client->handled = 0;
      return true;
    }
  }
}

bool Console::takeLine(Client& client) {
  const std::string_view input = client.pending().substr(0, kMaxLineLength);
  const size_t newline = input.find('\n');
  // A newline among the first 6 bytes ends a short line.
  if (newline < std::min<size_t>(input.size(), 6)) {
    runLine(client, newline, newline + 1);
    return true;
  }
  if (input.size() < 6) return false;

  if (input.substr(0, 6) == "upload") {
    if (input.size() < 7) return false;
    const char next = input[6];
    if (next == ' ') return takeUploadName(client);
    client.handled += 7;
    sendWithZero(client.fd, "upload: invalid args! Type 'help' for options\n");
    if (next == '\n') {
      endLine(client);
    } else {
      client.reading = Reading::SKIP_LINE;
    }
    return true;
  }

  // A line ends with its newline, or is cut after kMaxLineLength bytes.
  size_t length = newline;
  if (newline != std::string_view::npos) {
    ++length;
  } else if (input.size() == size_t(kMaxLineLength)) {
    length = kMaxLineLength;
  } else {
    return false;
  }
  runLine(client, length, length);
  return true;
}

void Console::runLine(Client& client, size_t length, size_t taken) {
  // A zero byte ends the line.
  std::string_view line = client.pending().substr(0, length);
  line = line.substr(0, line.find('\0'));
  const std::vector<std::string> words = split(line);
  client.handled += taken;
  // Copied: the command may close the client.
  const int fd = client.fd;
  const uint64_t serial = client.serial;
  std::function<void(int, const std::string&)> callback;
  std::string args;
  if (!words.empty()) {
    const std::string name = trim(words[0]);
    {
      std::lock_guard<std::mutex> lock(_commandsMutex);
      const auto found = _commands.find(name);
      if (found != _commands.end()) callback = found->second.callback;
    }
    for (size_t i = 1; i < words.size(); ++i) {
      if (i > 1) args += ' ';
      args += trim(words[i]);
    }
  }
  if (callback) {
    const Answering answering({fd, serial});
    callback(fd, args);
  } else {
    sendWithZero(fd, kUnknownCommand);
  }

  // After "exit" nothing more is sent.
  const Client* after = findClientBySerial(serial);
  if (after && after->reading != Reading::DONE) sendPrompt(fd);
}

bool Console::takeUploadName(Client& client) {
  const std::string_view input = client.pending();
  // The name follows "upload ": at most kMaxLineLength bytes up to a space.
  constexpr size_t kStart = 7;
  const size_t limit = std::min(input.size(), kStart + size_t(kMaxLineLength));
  size_t end = kStart;
  while (end < limit && input[end] != ' ' && kBadNameBytes.find(input[end]) == std::string::npos) {
    ++end;
  }
  if (end == limit && limit < kStart + size_t(kMaxLineLength)) return false;
  const std::string name(input.substr(kStart, end - kStart));
  const bool refused = end < limit && input[end] != ' ';
  const bool lineEnded = end < limit && input[end] == '\n';
  client.handled += end < limit ? end + 1 : end;

  const std::string path = refused ? "" : uploadPath(name);
  auto file = std::make_unique<AtomicFileWriter>();
  if (path.empty()) {
    sendWithZero(client.fd, kInvalidFileName);
  } else if (!file->open(path, kUsualFileMode)) {
    sendWithZero(client.fd, kCannotCreate);
  }
  if (file->isOpen()) {
    client.upload = std::move(file);
    client.reading = Reading::UPLOAD_DATA;
  } else if (lineEnded) {
    endLine(client);
  } else {
    // The rest of the line is data, never a command.
    client.reading = Reading::SKIP_LINE;
  }
  return true;
}

bool Console::takeUploadData(Client& client) {
  const std::string_view input = client.pending();
  const size_t newline = input.find('\n');
  size_t at = 0;
  bool lineEnded = false;
  std::string data;  // written at once
  while (true) {
    // A group of four, or fewer before the newline: an unfinished group is dropped.
    if (newline != std::string_view::npos && newline < at + 4) {
      at = newline + 1;
      lineEnded = true;
      break;
    }
    if (input.size() - at < 4) break;
    unsigned char* decoded = nullptr;
    const int length =
        base64Decode(reinterpret_cast<const unsigned char*>(input.data() + at), 4, &decoded);
    if (length > 0) data.append(reinterpret_cast<const char*>(decoded), size_t(length));
    std::free(decoded);
    at += 4;
  }
  client.upload->write(data.data(), data.size());
  client.handled += at;
  if (!lineEnded) return false;
  if (!client.upload->commit()) sendWithZero(client.fd, kCannotCreate);
  client.upload.reset();
  endLine(client);
  return true;
}

bool Console::skipLine(Client& client) {
  const size_t newline = client.pending().find('\n');
  if (newline == std::string_view::npos) {
    client.handled = client.input.size();
    return false;
  }
  client.handled += newline + 1;
  endLine(client);
  return true;
}

void Console::endLine(Client& client) {
  client.reading = Reading::LINE;
  sendPrompt(client.fd);
}

void Console::dropIdleClients() {
  const auto now = Clock::now();
  std::vector<int> idle;
  {
    std::lock_guard<std::mutex> lock(_clientsMutex);
    for (Client& client : _clients) {
      if (now - client.takenChecked >= kReadCheckInterval ||
          now - client.lastActivity >= kIdleTimeout) {
        noteOutputRead(client, now);
      }
      // While the console reads nothing from a client, its lines may be waiting in its socket.
      if (now - client.lastActivity >= kIdleTimeout && !waitsForMainThread(client)) {
        idle.push_back(client.fd);
      }
    }
  }
  for (int fd : idle) {
    removeClient(fd);
    kite::log("Console: client %d neither sent nor read anything for %d minutes; disconnected", fd,
              int(kIdleTimeout.count()));
  }
}

void Console::noteOutputRead(Client& client, std::chrono::steady_clock::time_point now) {
  // It read at some moment since the last look: the idle time counts from that look.
  const auto lastLook = client.takenChecked;
  client.takenChecked = now;
  if (client.taken == int64_t(client.sent)) return;  // nothing left to read
  const std::optional<uint64_t> unread = unreadOutput(client.fd);
  if (!unread) return;
  const int64_t taken = int64_t(client.sent) - int64_t(*unread);
  if (taken <= client.taken) return;
  client.taken = taken;
  client.lastActivity = std::max(client.lastActivity, lastLook);
}

// --- Commands ---

void Console::commandConfig(int fd, const std::string&) {
  performInMainThread([fd] {
    sendFormatted(fd, "%s", Configuration::getInstance()->getInfo().c_str());
    sendPrompt(fd);
  });
}

void Console::commandDebugMsg(int fd, const std::string& args) {
  if (args == "on" || args == "off") {
    _sendDebugStrings = args == "on";
  } else {
    sendFormatted(fd, "Debug message is: %s\n", _sendDebugStrings ? "on" : "off");
  }
}

void Console::commandDirector(int fd, const std::string& args) {
  if (args == "help" || args == "-h") {
    sendText(fd, kDirectorHelp);
  } else if (args == "pause") {
    performInMainThread([] { Director::getInstance()->pause(); });
  } else if (args == "resume") {
    performInMainThread([] { Director::getInstance()->resume(); });
  } else if (args == "stop") {
    performInMainThread([] { Director::getInstance()->stopAnimation(); });
  } else if (args == "start") {
    performInMainThread([] { Director::getInstance()->startAnimation(); });
  } else if (args == "end") {
    performInMainThread([] { Director::getInstance()->end(); });
  }
}

void Console::commandExit(int fd, const std::string&) {
  // Answers still waiting are written before the connection closes.
  Client* client = findClient(fd);
  if (!client) return;
  client->inputEnded = true;
  client->reading = Reading::DONE;
  client->input.clear();
  client->handled = 0;
}

void Console::commandFileUtils(int fd, const std::string& args) {
  if (args == "flush") {
    performInMainThread([] {
      if (FileUtils* fileUtils = FileUtils::getInstance()) fileUtils->purgeCachedEntries();
    });
  } else if (args.empty()) {
    performInMainThread([fd] { printFileUtils(fd); });
  } else {
    sendFormatted(fd, "Unsupported argument: '%s'. Supported arguments: 'flush' or nothing",
                  args.c_str());
  }
}

void Console::commandFps(int fd, const std::string& args) {
  if (args == "on" || args == "off") {
    const bool on = args == "on";
    performInMainThread([on] { Director::getInstance()->setDisplayStats(on); });
  } else {
    // Read on the main thread, which owns the director; the answer brings its own prompt.
    performInMainThread([fd] {
      sendFormatted(fd, "FPS is: %s\n", Director::getInstance()->isDisplayStats() ? "on" : "off");
      sendPrompt(fd);
    });
  }
}

void Console::commandHelp(int fd, const std::string&) {
  sendWithZero(fd, "\nAvailable commands:\n");
  std::lock_guard<std::mutex> lock(_commandsMutex);
  for (const auto& [name, command] : _commands) {
    sendFormatted(fd, "\t%s", name.c_str());
    for (int tabs = 3 - static_cast<int>(name.size() / 8); tabs > 0; --tabs) sendText(fd, "\t");
    sendFormatted(fd, "%s\n", command.help.c_str());
  }
}

void Console::commandProjection(int fd, const std::string& args) {
  if (args == "2d" || args == "3d") {
    const auto projection = args == "2d" ? Director::Projection::_2D : Director::Projection::_3D;
    performInMainThread([projection] { Director::getInstance()->setProjection(projection); });
  } else if (!args.empty()) {
    sendFormatted(fd, "Unsupported argument: '%s'. Supported arguments: '2d' or '3d'\n",
                  args.c_str());
  } else {
    performInMainThread([fd] {
      const char* names[] = {"2d", "3d", "custom"};
      const int kind = static_cast<int>(Director::getInstance()->getProjection());
      sendFormatted(fd, "Current projection: %s\n",
                    kind >= 0 && kind <= 2 ? names[kind] : "unknown");
      sendPrompt(fd);
    });
  }
}

void Console::commandResolution(int fd, const std::string& args) {
  if (!args.empty()) {
    int width = 0;
    int height = 0;
    int policy = 0;
    std::sscanf(args.c_str(), "%d %d %d", &width, &height, &policy);
    performInMainThread([width, height, policy] {
      if (GLView* view = Director::getInstance()->getOpenGLView()) {
        view->setDesignResolutionSize(static_cast<float>(width), static_cast<float>(height),
                                      static_cast<ResolutionPolicy>(policy));
      }
    });
    return;
  }
  performInMainThread([fd] {
    Director* director = Director::getInstance();
    const GLView* view = director->getOpenGLView();
    const Size points = director->getWinSize();
    const Size pixels = director->getWinSizeInPixels();
    const Size design = view ? view->getDesignResolutionSize() : Size::ZERO;
    const int policy = view ? static_cast<int>(view->getResolutionPolicy()) : 0;
    const Rect visible = view ? view->getVisibleRect() : Rect::ZERO;
    sendFormatted(fd,
                  "Window Size:\n\t%d x %d (points)\n\t%d x %d (pixels)\n\t%d x %d (design "
                  "resolution)\nResolution Policy: %d\nVisible Rect:\n\torigin: %d x %d\n\tsize: "
                  "%d x %d\n",
                  int(points.width), int(points.height), int(pixels.width), int(pixels.height),
                  int(design.width), int(design.height), policy, int(visible.origin.x),
                  int(visible.origin.y), int(visible.size.width), int(visible.size.height));
    sendPrompt(fd);
  });
}

void Console::commandSceneGraph(int fd, const std::string&) {
  performInMainThread([fd] { printSceneGraphBoot(fd); });
}

void Console::commandTextures(int fd, const std::string& args) {
  if (args == "flush") {
    performInMainThread([] {
      if (TextureCache* cache = Director::getInstance()->getTextureCache())
        cache->removeAllTextures();
    });
  } else if (args.empty()) {
    performInMainThread([fd] {
      TextureCache* cache = Director::getInstance()->getTextureCache();
      sendFormatted(fd, "%s", cache ? cache->getCachedTextureInfo().c_str() : "");
      sendPrompt(fd);
    });
  } else {
    sendFormatted(fd, "Unsupported argument: '%s'. Supported arguments: 'flush' or nothing",
                  args.c_str());
  }
}

void Console::commandTouch(int fd, const std::string& args) {
  if (args == "help" || args == "-h") {
    sendText(fd, kTouchHelp);
    return;
  }
  const std::vector<std::string> words = split(args);
  if (words.empty()) return;

  if (words[0] == "tap") {
    TouchPoint point{};
    if (words.size() != 3 || !isFloat(words[1], &point.x) || !isFloat(words[2], &point.y)) {
      sendText(fd, "touch: invalid arguments.\n");
      return;
    }
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    _touchId = std::rand();
    const intptr_t id = _touchId;
    performInMainThread(
        [id, point] {
          GLView* view = Director::getInstance()->getOpenGLView();
          if (!view) return;
          touchView(view, TouchPhase::BEGIN, id, point);
          touchView(view, TouchPhase::END, id, point);
        },
        0);
  } else if (words[0] == "swipe") {
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (words.size() != 5 || !isFloat(words[1], &x1) || !isFloat(words[2], &y1) ||
        !isFloat(words[3], &x2) || !isFloat(words[4], &y2)) {
      sendText(fd, "touch: invalid arguments.\n");
      return;
    }
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    _touchId = std::rand();
    const intptr_t id = _touchId;
    const TouchPoint begin{x1, y1};
    const TouchPoint end{x2, y2};
    const SwipePath path(begin, end);
    // One job, which the console counts like any other command's.
    performInMainThread(
        [id, begin, end, path] {
          GLView* view = Director::getInstance()->getOpenGLView();
          if (!view) return;
          touchView(view, TouchPhase::BEGIN, id, begin);
          for (int i = 1; i <= path.moveCount(); ++i) {
            touchView(view, TouchPhase::MOVE, id, path.move(i));
          }
          touchView(view, TouchPhase::END, id, end);
        },
        path.moveCount());
  }
}

std::string Console::uploadPath(const std::string& name) const {
  // Plain names only: the bytes refused include "/".
  if (name.empty() || name.find_first_of(kBadNameBytes) != std::string::npos) return "";
  return FileUtils::pathInsideFolder(_writablePath, name);
}

void Console::commandUploadArgs(int fd, const std::string& args) {
  const size_t space = args.find(' ');
  const std::string name = args.substr(0, space);
  const std::string path = uploadPath(name);
  if (path.empty()) {
    sendWithZero(fd, kInvalidFileName);
    return;
  }
  unsigned char* decoded = nullptr;
  int length = 0;
  if (space != std::string::npos) {
    const std::string text = args.substr(space + 1);
    length = base64Decode(reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<unsigned>(text.size()), &decoded);
  }
  if (!writeFileAtomically(path, decoded, static_cast<size_t>(std::max(length, 0)),
                           kUsualFileMode)) {
    sendWithZero(fd, kCannotCreate);
  }
  std::free(decoded);
}

// --- Main thread ---

void Console::printFileUtils(int fd) {
  FileUtils* fileUtils = FileUtils::getInstance();
  if (fileUtils) {
    sendText(fd, "\nSearch Paths:\n");
    for (const std::string& path : fileUtils->getSearchPaths())
      sendFormatted(fd, "%s\n", path.c_str());
    sendText(fd, "\nResolution Order:\n");
    for (const std::string& order : fileUtils->getSearchResolutionsOrder()) {
      sendFormatted(fd, "%s\n", order.c_str());
    }
    sendText(fd, "\nWriteble Path:\n");
    sendFormatted(fd, "%s\n", fileUtils->getWritablePath().c_str());
    sendText(fd, "\nFull Path Cache:\n");
    for (const auto& [name, fullPath] : fileUtils->getFullPathCache()) {
      sendFormatted(fd, "%s -> %s\n", name.c_str(), fullPath.c_str());
    }
  }
  sendPrompt(fd);
}

void Console::printSceneGraphBoot(int fd) {
  sendText(fd, "\n");
  Scene* scene = Director::getInstance()->getRunningScene();
  const int total = scene ? printSceneGraph(fd, scene, 0) : 0;
  sendFormatted(fd, "Total Nodes: %d\n", total);
  sendPrompt(fd);
}

int Console::printSceneGraph(int fd, Node* node, int level) {
  for (int i = 0; i < level; ++i) sendText(fd, "-");
  sendFormatted(fd, " %s\n", node->getDescription().c_str());
  int total = 1;
  for (Node* child : node->getChildren()) total += printSceneGraph(fd, child, level + 1);
  return total;
}

}  // namespace kite
