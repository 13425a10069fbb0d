// A client's input on the console thread: reading it, cutting it into command lines and
// running them, and when a client's lines wait for the main thread.
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "kite/base/Clock.h"
#include "kite/base/Console.h"
#include "kite/base/ConsoleInternal.h"

namespace kite {

namespace {

constexpr char kUnknownCommand[] = "Unknown command. Type 'help' for options\n";

}  // namespace

namespace console {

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

}  // namespace console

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

void Console::serveClient(uint64_t serial, bool readable) {
  // Lines already received come first: new bytes are read only once they are handled.
  if (!handleInput(serial)) return;
  Client* client = findClientBySerial(serial);
  if (!client) return;
  if (client->inputEnded) {
    // Every whole line received is handled: nothing more will come.
    client->reading = Reading::DONE;
    return;
  }
  if (!readable) return;
  char bytes[16 * 1024];
  const size_t room = std::min(sizeof(bytes), kMaxPendingInput - client->input.size());
  if (room == 0) return;
  ssize_t n = -1;
  do {
    n = ::recv(client->fd, bytes, room, MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
  if (n < 0) {
    // A reset: the system hands over every byte received before it, then the error.
    const int error = errno;
    client->inputEnded = true;
    bool first = false;
    {
      std::lock_guard<std::mutex> lock(_clientsMutex);
      first = noteConnectionFailed(*client);
    }
    if (first) logConnectionFailed(client->fd, error);
  } else if (n == 0) {
    client->inputEnded = true;
  } else {
    client->input.append(bytes, size_t(n));
    std::lock_guard<std::mutex> lock(_clientsMutex);
    client->lastActivity = Clock::now();
  }
  serveClient(serial, false);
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
    console::sendWithZero(client.fd, "upload: invalid args! Type 'help' for options\n");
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
  const std::vector<std::string> words = console::split(line);
  client.handled += taken;
  // Copied: the command may close the client.
  const int fd = client.fd;
  const uint64_t serial = client.serial;
  std::function<void(int, const std::string&)> callback;
  std::string args;
  if (!words.empty()) {
    const std::string name = console::trim(words[0]);
    {
      std::lock_guard<std::mutex> lock(_commandsMutex);
      const auto found = _commands.find(name);
      if (found != _commands.end()) callback = found->second.callback;
    }
    for (size_t i = 1; i < words.size(); ++i) {
      if (i > 1) args += ' ';
      args += console::trim(words[i]);
    }
  }
  if (callback) {
    const console::Answering answering({fd, serial});
    callback(fd, args);
  } else {
    console::sendWithZero(fd, kUnknownCommand);
  }

  // After "exit" nothing more is sent.
  const Client* after = findClientBySerial(serial);
  if (after && after->reading != Reading::DONE) sendPrompt(fd);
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

}  // namespace kite
