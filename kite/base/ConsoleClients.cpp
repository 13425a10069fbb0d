// The console thread's loop over its sockets, and its clients: accepting them, the output
// that waits for each and its senders, closing them, and the idle ones.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "kite/base/Clock.h"
#include "kite/base/Console.h"
#include "kite/base/ConsoleInternal.h"
#include "kite/base/Log.h"
#include "kite/platform/linux/AtomicFile.h"
#include "kite/platform/linux/SocketQueues.h"

namespace kite {

namespace {

constexpr char kPrompt[] = "> ";

// How often, by the process clock, the console looks how much of its output a client has read.
constexpr std::chrono::seconds kReadCheckInterval{1};

// Connections get identities from 1 up, never used again in the process.
std::atomic<uint64_t> s_nextSerial{1};

}  // namespace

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
        const bool waiting = client.output.size() > client.written && !client.connectionFailed;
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
      if (revents & POLLNVAL) {
        failed.push_back(watched[i].fd);
      } else {
        // A reset still leaves the bytes received before it to be read.
        serveClient(serials[i - kFirstClient], (revents & (POLLIN | POLLHUP | POLLERR)) != 0);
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
    return client.fd == fd && console::s_answering.accepts(client.fd, client.serial);
  });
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
  int error = 0;
  {
    std::lock_guard<std::mutex> lock(console::s_runningMutex);
    for (Console* console : console::s_running) {
      queued = console->queueOutput(fd, text, error);
      if (queued != Queued::NOT_A_CLIENT) break;
    }
  }
  if (queued == Queued::OVERFLOWED) {
    kite::log("Console: client %d stopped reading its answers (%zu bytes waiting); disconnected",
              fd, kMaxPendingOutput);
  } else if (queued == Queued::FAILED) {
    logConnectionFailed(fd, error);
  }
}

void Console::sendPrompt(int fd) { sendText(fd, std::string_view(kPrompt, sizeof(kPrompt))); }

Console::Sent Console::sendToClient(int fd, std::string_view text,
                                    std::optional<uint64_t> connection) {
  {
    std::lock_guard<std::mutex> lock(_clientsMutex);
    const Client* client = findClient(fd);
    if (!client) return Sent::NOT_A_CLIENT;
    if (!connection) {
      if (!console::s_answering.accepts(fd, client->serial)) return Sent::NOT_A_CLIENT;
    } else if (client->serial != *connection) {
      return Sent::ANOTHER_CONNECTION;
    }
  }
  // Should the descriptor change hands meanwhile, the text is dropped all the same.
  const console::Answering answering(connection ? console::AnswerTarget{fd, *connection}
                                                : console::s_answering);
  sendText(fd, text);
  return Sent::QUEUED;
}

uint64_t Console::answeredConnection() { return console::s_answering.serial; }

Console::Queued Console::queueOutput(int fd, std::string_view bytes, int& error) {
  std::lock_guard<std::mutex> lock(_clientsMutex);
  Client* client = findClient(fd);
  if (!client) return Queued::NOT_A_CLIENT;
  // Dropped too: the answer of a client that has gone, to one given its descriptor since, and
  // answers that can no longer reach their client.
  if (client->dropped || client->connectionFailed ||
      !console::s_answering.accepts(fd, client->serial)) {
    return Queued::QUEUED;
  }
  if (client->output.size() == client->written) {
    client->output.clear();
    client->written = 0;
    while (!bytes.empty()) {
      const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent < 0 && errno == EINTR) continue;
      if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        // The read side still takes what the client sent before, then closes it.
        error = errno;
        return noteConnectionFailed(*client) ? Queued::FAILED : Queued::QUEUED;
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
  std::vector<std::pair<int, int>> failed;  // descriptors and their errors
  std::unique_lock<std::mutex> lock(_clientsMutex);
  for (Client& client : _clients) {
    while (!client.dropped && !client.connectionFailed && client.written < client.output.size()) {
      const ssize_t sent =
          ::send(client.fd, client.output.data() + client.written,
                 client.output.size() - client.written, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent < 0 && errno == EINTR) continue;
      if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && noteConnectionFailed(client)) {
        failed.emplace_back(client.fd, errno);
      }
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
  lock.unlock();
  for (const auto& [fd, error] : failed) logConnectionFailed(fd, error);
}

bool Console::noteConnectionFailed(Client& client) {
  if (client.connectionFailed) return false;
  client.connectionFailed = true;
  std::string().swap(client.output);
  client.written = 0;
  return true;
}

void Console::logConnectionFailed(int fd, int error) {
  kite::log(
      "Console: the connection of client %d failed (%s); the lines it sent before are run, "
      "their answers dropped",
      fd, std::strerror(error));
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

}  // namespace kite
