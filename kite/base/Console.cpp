// The console itself: its command table, listening, starting and stopping its thread, the
// engine log's way to it, and the hand-over of the commands' work to the main thread.
#include "kite/base/Console.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

#include "kite/base/ConsoleInternal.h"
#include "kite/base/ConsoleTouches.h"
#include "kite/base/Director.h"
#include "kite/base/Log.h"
#include "kite/base/ProgramEnd.h"
#include "kite/base/Scheduler.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/linux/AtomicFile.h"

namespace kite {

namespace {

// Guards s_logTarget so that setLogTarget and a console's destructor never race over which console
// the engine log reaches.
std::mutex s_logTargetMutex;
Console* s_logTarget = nullptr;  // guarded by s_logTargetMutex

}  // namespace

Console::Console()
    : _refusedLog([](int count, const std::string& last) {
        return "Console: " + std::to_string(count) +
               " connections refused since the last report; the last: " + last;
      }) {
  using namespace std::placeholders;
  // Binds a member function to this console, so the commands in the table live no longer than the
  // console.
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
  // Names are the keys, so a later command with the same name, including one given to addCommand,
  // replaces the earlier one.
  for (const Command& command : commands) _commands[command.name] = command;
  // A client whose queued work has run is read at once.
  _touchQueue = std::make_shared<TouchQueue>([wakeup = _wakeup] { wakeup->signal(); });
}

Console::~Console() {
  {
    std::lock_guard<std::mutex> lock(s_logTargetMutex);
    // The log sink holds this console's raw pointer, so it is removed before destruction, but only
    // when this console is still the target. Stopping comes after, joining the thread.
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
  // Refuses while running, and also while a thread is still unjoined; stop must come first.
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
  const char* shown = node ? node : "0.0.0.0";
  const int lookup = getaddrinfo(node, portText, &hints, &addresses);
  if (lookup != 0) {
    kite::log("Console: cannot listen on %s port %d: %s", shown, port, gai_strerror(lookup));
    return false;
  }

  int listenfd = -1;
  int error = 0;
  const addrinfo* bound = nullptr;
  // Tries each address in order until one binds. error keeps the last errno for the failure
  // message.
  for (const addrinfo* address = addresses; address; address = address->ai_next) {
    listenfd =
        ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
    if (listenfd < 0) {
      error = errno;
      continue;
    }
    const int on = 1;
    // Lets a restarted console bind a port whose old connections are still closing.
    setsockopt(listenfd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    if (::bind(listenfd, address->ai_addr, address->ai_addrlen) == 0) {
      bound = address;
      break;
    }
    error = errno;
    ::close(listenfd);
    listenfd = -1;
  }

  // A failed listen falls into the same failure path as a failed bind.
  if (bound && ::listen(listenfd, 50) != 0) {
    error = errno;
    ::close(listenfd);
    bound = nullptr;
  }
  if (!bound) {
    kite::log("Console: cannot listen on %s port %d: %s", shown, port, std::strerror(error));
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

  // listenOnFileDescriptor takes ownership only when it succeeds, so the socket is closed here
  // when it fails.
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
  // These are set before the thread starts, so that the loop does not end at once. The console
  // joins s_running before its thread exists, so stopEveryConsole can reach it.
  _endThread = false;
  _listenfd = fd;
  _running = true;
  {
    std::lock_guard<std::mutex> lock(console::s_runningMutex);
    console::s_running.push_back(this);
  }
  _thread = std::thread(&Console::loop, this);
  atProgramEnd(EndStep::kConsole, stopEveryConsole);
  return true;
}

void Console::stop() {
  // Does nothing when the console never started or has already stopped, which lets the destructor
  // call it.
  if (!_thread.joinable()) return;
  _endThread = true;
  // The signal wakes the thread from its wait so that it sees _endThread. The list entry is
  // removed only after the join.
  _wakeup->signal();
  _thread.join();
  std::lock_guard<std::mutex> lock(console::s_runningMutex);
  console::s_running.erase(std::remove(console::s_running.begin(), console::s_running.end(), this),
                           console::s_running.end());
}

void Console::stopEveryConsole() {
  // Copies the list and stops each console outside the lock, because stop itself takes
  // s_runningMutex.
  std::vector<Console*> running;
  {
    std::lock_guard<std::mutex> lock(console::s_runningMutex);
    running = console::s_running;
  }
  for (Console* each : running) each->stop();
}

void Console::addCommand(const Command& command) {
  // Locked because the console thread reads the table while commands run.
  std::lock_guard<std::mutex> lock(_commandsMutex);
  _commands[command.name] = command;
}

void Console::log(const char* text) {
  // Only a running console drains the list.
  if (!_sendDebugStrings || !_running) return;
  // Lines are only queued here; the console thread sends them.
  std::lock_guard<std::mutex> lock(_debugStringsMutex);
  _debugStrings.emplace_back(text);
}

void Console::performInMainThread(std::function<void()> work) {
  performInMainThread(std::move(work), std::nullopt);
}

void Console::performInMainThread(std::function<void()> work, std::optional<int> touchMoves) {
  std::shared_ptr<std::atomic<int>> clientJobs;
  std::shared_ptr<std::atomic<int>> touchQueued;
  {
    // Looks up the client whose command is being answered and copies its counters' shared handles.
    // The job can then count down even after that client is gone.
    std::lock_guard<std::mutex> lock(_clientsMutex);
    if (const Client* client = findClientBySerial(console::s_answering.serial)) {
      clientJobs = client->mainThreadJobs;
      touchQueued = client->touchQueued;
    }
  }
  // Counts go up before the job is queued, and the job takes them back down after it is handed to
  // the touch queue.
  ++*_mainThreadJobs;
  if (clientJobs) ++*clientJobs;
  // The job captures shared handles and the answering target, never this.
  Director::getInstance()->getScheduler()->performFunctionInMainThread(
      [jobs = _mainThreadJobs, clientJobs, touchQueued, touches = _touchQueue, touchMoves,
       wakeup = _wakeup, target = console::s_answering, work = std::move(work)]() mutable {
        // Run now, or queued behind touches: either way the job's place is free.
        touches->perform({[target, work = std::move(work)] {
                            // Makes the command's client the one answered while work runs, so that
                            // replies go back to it.
                            const console::Answering answering(target);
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

// A non-blocking counter: each write adds to it, and a read returns it and resets it to zero, so
// any number of signals wake the thread once.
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
  // A read with the counter at zero fails at once, because the descriptor is non-blocking.
  if (::read(fd, &count, sizeof(count)) < 0) return;  // nothing to clear
}

}  // namespace kite
