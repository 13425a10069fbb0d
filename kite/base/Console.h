#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "kite/base/ThrottledLog.h"

namespace kite {

class AtomicFileWriter;
class Node;

// The debug console: a line-oriented TCP text service for a developer's terminal. Once
// started it accepts several clients, reads one command line at a time (at most 511 bytes),
// runs the command, answers with text and the prompt "> ", takes uploaded files into the
// writable folder, and can forward every engine log line to its clients.
//
// No client waits for another: the console thread reads every client without blocking into
// a buffer of its own (at most kMaxPendingInput bytes) and handles a line once it is whole,
// an upload's data as it comes. Answers never wait for a client either: each client has an
// output buffer that the console thread writes out as the client reads. While more than
// kMaxOutputBeforePause bytes wait for a client, its lines wait too, and go on as it reads.
// A client that lets more than kMaxPendingOutput bytes pile up is disconnected (one log
// line), as is one that neither sends a byte nor reads any output for kIdleTimeout by the
// process clock (kite::Clock). Output counts as read once it has left the client's socket
// and, for a client on this machine, the client's own socket too: bytes that only wait
// there unread (forwarded log lines to a client that never reads) are no sign of life. At
// most kMaxClients clients are served at once, further connections are closed at once (the
// first logged at once, then at most one line a second with their count). After "exit", or
// once the client has ended its input and the lines it sent before are handled, nothing more
// is read: the connection is closed once the waiting output is written. A connection that fails
// (a client that closes with answers unread resets it) is read to its end all the same: every
// whole line received before the failure is run, and the answers are dropped (one log line).
// Every client gets its share of the main thread: while another client has lines waiting, at most
// kMaxMainThreadJobsPerClient of its commands' jobs wait there at once; a client alone may
// use all kMaxMainThreadJobs.
//
// Simulated touches reach the game at most kMaxTouchMovesPerFrame moves a frame, from all
// clients together. Each touch (a tap, or a swipe's begin, moves and end) comes whole within
// one frame, never mixed with another's; one that does not fit in what is left of a frame
// comes in the next, and touches come in the order their commands were run. A client whose
// touch waits for a later frame has its further commands wait behind it (on the main thread,
// then in its socket), which frees its places among the jobs for the other clients.
//
// An upload is written whole or not at all: its data goes to a temporary file of its own
// (nameless where the file system allows, so that a killed process leaves nothing), which
// takes the target's place when the upload's line ends, with the mode a plain create gives
// (0666 less the umask), and is removed (one log line) when the client goes before that.
//
// Every connection has an identity that is never used again. Work that a command hands to
// the main thread remembers it: what the work sends to its client's descriptor once that
// client has gone is dropped, even when a new client has been given the same descriptor.
// Work that answers later still can name the connection (answeredConnection, sendToClient).
//
// The director owns one console (Director::getConsole). Threads: `listenOnTCP`,
// `listenOnFileDescriptor`, `stop`, `addCommand` and the setters are called from the main
// thread; the console's own thread owns the sockets and runs the commands' callbacks. Work
// that touches the engine is handed to the main thread through the director's scheduler
// (Scheduler::performFunctionInMainThread) and runs at its next update. `log` may be called
// from any thread.
class Console {
 public:
  // A command: its name, its line in "help", and the callback run on the console thread with
  // the client's socket and the argument text (the words after the name, trimmed and joined
  // by single spaces).
  struct Command {
    std::string name;
    std::string help;
    std::function<void(int fd, const std::string& args)> callback;
  };

  // The address the console binds to unless told otherwise: loopback only.
  static constexpr const char* kDefaultBindAddress = "127.0.0.1";
  // The longest command line read at once; the rest is read as the next line.
  static constexpr int kMaxLineLength = 511;
  // A simulated swipe queues at most this many moves between its begin and its end.
  static constexpr int kMaxSwipeMoves = 4096;
  // Touch moves handed to the game in one frame at most; a swipe always fits in one frame.
  static constexpr int kMaxTouchMovesPerFrame = 4096;
  static_assert(kMaxSwipeMoves <= kMaxTouchMovesPerFrame);
  // Clients served at once.
  static constexpr int kMaxClients = 8;
  // Bytes that may wait for one client before it is disconnected.
  static constexpr size_t kMaxPendingOutput = 1024 * 1024;
  // Bytes that may wait for one client before its lines wait to be handled.
  static constexpr size_t kMaxOutputBeforePause = 64 * 1024;
  // Bytes received from one client and not handled yet.
  static constexpr size_t kMaxPendingInput = 64 * 1024;
  // A client that neither sends nor reads output for this long is disconnected.
  static constexpr std::chrono::minutes kIdleTimeout{5};
  // Command jobs that may wait for the main thread before the console stops reading.
  static constexpr int kMaxMainThreadJobs = 64;
  // Command jobs of one client that may wait for the main thread before the console stops
  // reading that client's commands while another client has lines waiting: every client has
  // room for its own at the latest after the next frame.
  static constexpr int kMaxMainThreadJobsPerClient = kMaxMainThreadJobs / kMaxClients;

  // Fills the command table with the built-in commands and records the writable folder.
  Console();
  virtual ~Console();

  // Listens on `port` of the bind address and starts the console thread. False, with one log
  // line naming the address, the port and the system error, when no socket can listen there;
  // false when already running.
  bool listenOnTCP(int port);
  // Starts the console thread on an already listening socket, which the console then owns.
  bool listenOnFileDescriptor(int fd);
  // Stops the console thread and closes every socket; the console can be started again.
  void stop();
  // Stops every console running: the console's step of the program's end.
  static void stopEveryConsole();
  bool isRunning() const { return _running; }

  // Another IPv4 address to listen on (for example "0.0.0.0" for every interface). Only an
  // explicit call opens the console beyond loopback; it applies to the next `listenOnTCP`.
  void setBindAddress(const std::string& address) { _bindAddress = address; }
  const std::string& getBindAddress() const { return _bindAddress; }

  // How long the console thread waits at most for its sockets before it looks again at the
  // work that has no descriptor to wake it (log lines to forward, idle clients, the report of
  // refused connections); 16 ms unless set. Applies from the thread's next wait.
  void setPollTimeout(std::chrono::milliseconds timeout) { _pollTimeout = timeout; }

  // Adds a command, replacing one of the same name (built-in ones included).
  void addCommand(const Command& command);

  // Queues a copy of the text for every client while log forwarding is on and the console
  // runs.
  void log(const char* text);
  // Log forwarding ("debugmsg on|off"); off at start.
  void setSendDebugStrings(bool on) { _sendDebugStrings = on; }
  bool isSendDebugStrings() const { return _sendDebugStrings; }

  // Installs `console` as the log sink (the director's), so that engine log lines are
  // forwarded to it, or removes the sink with null. Safe against a console going away while
  // another thread logs.
  static void setLogTarget(Console* console);

  // Formats like printf into at most 16,385 characters and queues the text for the client
  // `fd` of whichever console serves it (nothing for any other descriptor). Any thread.
  static void sendFormatted(int fd, const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Queues the text as it is, likewise.
  static void sendText(int fd, std::string_view text);
  // Queues the prompt "> " with its terminating zero byte, likewise.
  static void sendPrompt(int fd);
  enum class Sent { QUEUED, NOT_A_CLIENT, ANOTHER_CONNECTION };
  // Queues the text for `fd` only while it is one of this console's connected clients
  // (NOT_A_CLIENT otherwise) and, given a connection's identity, only while that connection
  // holds `fd` (ANOTHER_CONNECTION otherwise). Any thread.
  Sent sendToClient(int fd, std::string_view text,
                    std::optional<uint64_t> connection = std::nullopt);
  // The identity of the connection whose command this thread runs now: in a command's
  // callback and in the work it hands to the main thread; 0 anywhere else.
  static uint64_t answeredConnection();

  // Runs a command's work on the main thread at its next update, or behind its client's
  // touches when they wait for a later frame (see above). While kMaxMainThreadJobs
  // of them wait, the console reads no further commands, and while
  // kMaxMainThreadJobsPerClient of one client's wait and another client has lines waiting,
  // none of that client's, so that a client can neither pile up work for a single frame nor
  // keep the others from their share. Called
  // from a command's callback, the work answers that connection only (see above). Any thread.
  void performInMainThread(std::function<void()> work);

 protected:
  // How the console thread takes a client's next received bytes.
  enum class Reading {
    LINE,         // the start of a command line
    UPLOAD_DATA,  // an upload's Base64 groups, up to the line's end
    SKIP_LINE,    // the rest of a refused line, which is never a command
    DONE,         // nothing more: the client typed "exit" or its input ended
  };
  struct Client {
    int fd = -1;
    uint64_t serial = 0;  // the connection's identity, never used again
    std::string output;   // waiting bytes start at `written`
    size_t written = 0;
    bool dropped = false;  // to be closed by the console thread; takes no more output
    // The connection failed (a reset): what the client sent before is still read and run, but
    // nothing more is written to it.
    bool connectionFailed = false;
    // Its commands' jobs waiting for the main thread; shared with the jobs.
    std::shared_ptr<std::atomic<int>> mainThreadJobs = std::make_shared<std::atomic<int>>(0);
    // Its commands' work that has left the jobs to wait on the main thread behind its touches
    // for a later frame (TouchQueue); shared likewise.
    std::shared_ptr<std::atomic<int>> touchQueued = std::make_shared<std::atomic<int>>(0);

    // Console thread only.
    std::string input;  // received; the bytes from `handled` on wait to be handled
    size_t handled = 0;
    std::string_view pending() const { return std::string_view(input).substr(handled); }
    Reading reading = Reading::LINE;
    bool inputEnded = false;                   // nothing more is received
    std::unique_ptr<AtomicFileWriter> upload;  // the file an upload's data goes to

    // When the client last sent a byte or read output; under _clientsMutex.
    std::chrono::steady_clock::time_point lastActivity;
    // Bytes handed to its socket, the most of them it was seen to have read, and when that
    // was last looked at; under _clientsMutex.
    uint64_t sent = 0;
    int64_t taken = 0;
    std::chrono::steady_clock::time_point takenChecked;
  };

  void loop();
  void acceptClient();
  // Reads what the client has sent (when `readable`) and handles it. At the end of its input,
  // or once its connection has failed and every byte received before is read, the client is
  // DONE when the lines received before are handled.
  void serveClient(uint64_t serial, bool readable);
  // Handles the client's received bytes: whole command lines, and an upload's data as it
  // comes. Stops when more bytes are needed, while the client waits for the main thread,
  // while more than kMaxOutputBeforePause bytes wait for the client, and when the client goes
  // (a command may close it). True when it stopped for want of bytes.
  bool handleInput(uint64_t serial);
  // Whether the client's commands wait for jobs on the main thread to finish: its own while
  // another client has lines waiting, or kMaxMainThreadJobs of all clients', or its work
  // queued behind its touches. Console thread.
  bool waitsForMainThread(const Client& client) const;
  // Whether a client other than `client` has a whole line received and not handled, or bytes
  // in its socket that the console has not read. Console thread.
  bool othersHaveLinesWaiting(const Client& client) const;
  // Takes the next step of the client's input in the LINE state: false when more bytes are
  // needed.
  bool takeLine(Client& client);
  // Runs the first `length` bytes of the client's pending input as a command line and takes
  // `taken` bytes (the newline too). Console thread; the client may be gone afterwards.
  void runLine(Client& client, size_t length, size_t taken);
  // After "upload ": the name, then the file to receive the data. False when more bytes
  // are needed.
  bool takeUploadName(Client& client);
  // Writes the whole Base64 groups received; false when more bytes are needed.
  bool takeUploadData(Client& client);
  // Drops the rest of a refused line; false when more bytes are needed.
  bool skipLine(Client& client);
  // A line ended: back to reading commands, and the prompt.
  void endLine(Client& client);
  // Closes the clients that neither sent nor read anything for kIdleTimeout (not while their
  // reading waits for the main thread).
  void dropIdleClients();
  // Looks how much of its output the client has read since the last look; when more, it was
  // active at the last look. Under _clientsMutex.
  static void noteOutputRead(Client& client, std::chrono::steady_clock::time_point now);
  // Closes the client and forgets it.
  void removeClient(int fd);
  // The client goes: an upload it has not finished is given up (one log line). Under
  // _clientsMutex.
  static void abandonUpload(Client& client);
  // Whether more than kMaxOutputBeforePause bytes wait for the client. Under _clientsMutex.
  static bool outputPaused(const Client& client);
  bool isClient(int fd) const;
  // Under _clientsMutex, or on the console thread.
  Client* findClient(int fd);
  Client* findClientBySerial(uint64_t serial);
  void sendDebugStrings();
  enum class Queued { NOT_A_CLIENT, QUEUED, OVERFLOWED, FAILED };
  // Writes what the client takes at once and keeps the rest; a client over its limit is
  // marked for disconnection. FAILED, with the system error in `error`, when the connection
  // is found failed now.
  Queued queueOutput(int fd, std::string_view bytes, int& error);
  // Notes that the client's connection failed: its output is given up. True the first time.
  // Under _clientsMutex.
  static bool noteConnectionFailed(Client& client);
  // The log line of a failed connection.
  static void logConnectionFailed(int fd, int error);
  // Writes what every client's socket takes of its waiting output (console thread).
  void flushOutput();
  // Closes the clients marked for disconnection, and those DONE whose output is written
  // (console thread).
  void closeDroppedClients();

  // performInMainThread for work that hands the game a touch of `touchMoves` moves (none for
  // other work).
  void performInMainThread(std::function<void()> work, std::optional<int> touchMoves);

  // The built-in commands.
  void commandConfig(int fd, const std::string& args);
  void commandDebugMsg(int fd, const std::string& args);
  void commandDirector(int fd, const std::string& args);
  void commandExit(int fd, const std::string& args);
  void commandFileUtils(int fd, const std::string& args);
  void commandFps(int fd, const std::string& args);
  void commandHelp(int fd, const std::string& args);
  void commandProjection(int fd, const std::string& args);
  void commandResolution(int fd, const std::string& args);
  void commandSceneGraph(int fd, const std::string& args);
  void commandTextures(int fd, const std::string& args);
  void commandTouch(int fd, const std::string& args);
  // From the command table: "name base64" as argument text.
  void commandUploadArgs(int fd, const std::string& args);

  // The full path inside the writable folder for an uploaded file's name, or "" when the
  // name is refused.
  std::string uploadPath(const std::string& name) const;

  // Main thread.
  static void printFileUtils(int fd);
  static void printSceneGraphBoot(int fd);
  static int printSceneGraph(int fd, Node* node, int level);

  int _listenfd = -1;
  std::map<std::string, Command> _commands;  // guarded by _commandsMutex
  mutable std::mutex _commandsMutex;
  // Clients in accepting order: added and removed on the console thread under
  // _clientsMutex, which every sender also takes.
  std::vector<Client> _clients;
  mutable std::mutex _clientsMutex;
  std::atomic<bool> _running{false};
  std::atomic<bool> _endThread{false};
  std::atomic<std::chrono::milliseconds> _pollTimeout{std::chrono::milliseconds(16)};
  std::thread _thread;
  std::string _writablePath;
  std::string _bindAddress = kDefaultBindAddress;

  // Jobs handed to the main thread and not yet run; shared with the jobs, which may run
  // after the console has gone.
  std::shared_ptr<std::atomic<int>> _mainThreadJobs = std::make_shared<std::atomic<int>>(0);
  // Wakes the console thread's poll when a job frees room for commands that wait; shared
  // with the jobs likewise.
  struct Wakeup {
    Wakeup();
    ~Wakeup();
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;
    void signal() const;
    void clear() const;
    const int fd;
  };
  std::shared_ptr<const Wakeup> _wakeup = std::make_shared<const Wakeup>();
  // The touches and the work waiting behind them on the main thread; shared with the jobs.
  class TouchQueue;
  std::shared_ptr<TouchQueue> _touchQueue;

  // Refused connections (console thread).
  ThrottledLog _refusedLog;

  std::atomic<bool> _sendDebugStrings{false};
  std::vector<std::string> _debugStrings;  // guarded by _debugStringsMutex
  std::mutex _debugStringsMutex;

  int _touchId = 0;
};

}  // namespace kite
