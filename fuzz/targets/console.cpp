// The debug console reading its clients: command lines cut anywhere, uploads (whole, cut by
// the client's end, two clients writing one name at once), answers piling up while a client
// does not read, and a client's end of input or "exit". Two clients of a console on a local
// stream socket (whose small buffers fill with a few answers) send the input's steps; then
// each ends its input and reads to the end. Checked:
//   - the console closes every connection once its input has ended, after its last answer:
//     the stream ends with a prompt (or with the refusal of a line that never ended);
//   - a file uploaded to holds the data of one upload to its name whose line ended (or is
//     absent), never a mixture or a part; no temporary file stays behind.
// The commands that hand work to the main thread are replaced by ones that answer at once
// with their argument text repeated 32 times, so that every answer comes from the console
// thread and the stream's end is known.
//
// Input: steps, each an operation byte then its operands; a piece is a big-endian 2-byte
// length (taken modulo 4097) and that many bytes.
//   op & 1        the client (0 or 1);
//   (op >> 1) & 3 0: raw bytes: a piece sent as it is, its '.' made '_' so that it never
//                    names a file the uploads below write;
//                 1: an upload to "a.bin" (op & 8 clear) or "b.bin" begins with a piece of
//                    data, sent in Base64 after "upload NAME ";
//                 2: more data (a piece) for the client's open upload, else raw bytes;
//                 3: the client's open upload ends (newline), else the client reads what
//                    has come.
//   op & 16       after the last step, this client types "exit" before it ends its input.
// A raw step or a new upload first ends the client's open upload, and a new upload first
// ends a line left open by raw bytes. An upload still open at the end is cut by the end.
#include "kite/base/Console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "kite/base/base64.h"
#include "kite/platform/FileUtils.h"
#include "support/FuzzSupport.h"

namespace {

namespace fs = std::filesystem;

// The text with its terminating zero byte, as the console sends its fixed replies.
std::string withZero(const char* text) { return std::string(text, std::strlen(text) + 1); }

const std::string kPrompt = withZero("> ");
// What a line that never ends may be answered with last, instead of a prompt.
const std::string kUnendedAnswers[] = {
    withZero("upload: invalid file name!\n"),
    withZero("upload: invalid args! Type 'help' for options\n"),
    withZero("can't create file!\n"),
};
const char* const kNames[] = {"a.bin", "b.bin"};

std::pair<sockaddr_un, socklen_t> localAddress() {
  const std::string name = "tavrin-fuzz-console-" + std::to_string(::getpid());
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::copy(name.begin(), name.end(), address.sun_path + 1);
  return {address, socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size())};
}

// The console every input talks to, started once.
void startConsole() {
  static kite::Console* console = nullptr;
  if (console) return;
  fs::create_directories(kite::FileUtils::getInstance()->getWritablePath());
  console = new kite::Console();
  const auto answerAtOnce = [](int fd, const std::string& args) {
    std::string text;
    for (int i = 0; i < 32; ++i) text += args;
    kite::Console::sendText(fd, text);
  };
  for (const char* name : {"config", "director", "fileutils", "fps", "projection", "resolution",
                           "scenegraph", "texture", "touch"}) {
    console->addCommand({name, "answers at once", answerAtOnce});
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const auto [address, length] = localAddress();
  FUZZ_CHECK(::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0);
  FUZZ_CHECK(::listen(fd, 50) == 0);
  FUZZ_CHECK(console->listenOnFileDescriptor(fd));
}

std::string encoded(std::string_view data) {
  char* text = nullptr;
  const int length = kite::base64Encode(reinterpret_cast<const unsigned char*>(data.data()),
                                        unsigned(data.size()), &text);
  std::string result(text, size_t(std::max(length, 0)));
  std::free(text);
  return result;
}

class Client {
 public:
  Client() {
    _fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const auto [address, length] = localAddress();
    FUZZ_CHECK(::connect(_fd, reinterpret_cast<const sockaddr*>(&address), length) == 0);
  }
  ~Client() { ::close(_fd); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Sends everything, reading meanwhile whenever the console does not take more; nothing
  // once the console has closed the connection (after an "exit" among raw bytes).
  void send(std::string_view bytes) {
    while (!bytes.empty() && !_closed) {
      const ssize_t sent = ::send(_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent > 0) {
        bytes.remove_prefix(size_t(sent));
      } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        pollfd wait{_fd, POLLIN | POLLOUT, 0};
        ::poll(&wait, 1, 1000);
        read();
      } else if (sent < 0 && errno != EINTR) {
        _closed = true;
      }
    }
  }
  // Reads what has come; true once the console has closed the connection.
  bool read() {
    char bytes[16384];
    while (!_ended) {
      const ssize_t n = ::recv(_fd, bytes, sizeof(bytes), 0);
      if (n > 0) {
        _tail.append(bytes, size_t(n));
        if (_tail.size() > 64) _tail.erase(0, _tail.size() - 64);
      } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        _ended = true;
      } else if (errno != EINTR) {
        break;
      }
    }
    return _ended;
  }
  void endInput() { ::shutdown(_fd, SHUT_WR); }
  int fd() const { return _fd; }
  // The last bytes received.
  const std::string& tail() const { return _tail; }

  // The upload this client has begun and not ended, and whether raw bytes may have left a
  // line open.
  bool uploading = false;
  int name = 0;
  std::string data;
  bool lineOpen = false;

 private:
  int _fd = -1;
  bool _closed = false;
  bool _ended = false;
  std::string _tail;
};

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::initEngine();
  startConsole();
  const fs::path folder = kite::FileUtils::getInstance()->getWritablePath();
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) fs::remove_all(entry, error);

  fuzz::AllocationBudget budget(size, 256 * 1024);
  fuzz::InputReader in(data, size);
  Client clients[2];
  // The data of every upload whose line ended, per name.
  std::set<std::string> ended[2];
  bool typesExit[2] = {false, false};
  const auto endUpload = [&](Client& client) {
    client.send("\n");
    ended[client.name].insert(client.data);
    client.uploading = false;
  };

  while (!in.empty()) {
    const uint8_t op = in.byte();
    Client& client = clients[op & 1];
    typesExit[op & 1] = (op & 16) != 0;
    int kind = (op >> 1) & 3;
    if (!client.uploading && kind == 2) kind = 0;
    if (kind == 0) {
      std::string raw(in.piece(4096));
      std::replace(raw.begin(), raw.end(), '.', '_');
      if (client.uploading) endUpload(client);
      client.send(raw);
      client.lineOpen = true;
    } else if (kind == 1) {
      const std::string_view piece = in.piece(4096);
      if (client.uploading) endUpload(client);
      if (client.lineOpen) client.send("\n");
      client.uploading = true;
      client.lineOpen = false;
      client.name = (op & 8) ? 1 : 0;
      client.data = piece;
      client.send("upload " + std::string(kNames[client.name]) + " " + encoded(piece));
    } else if (kind == 2) {
      const std::string_view piece = in.piece(4096);
      client.data += piece;
      client.send(encoded(piece));
    } else if (client.uploading) {
      endUpload(client);
    } else {
      client.read();
    }
  }

  for (int i = 0; i < 2; ++i) {
    Client& client = clients[i];
    if (typesExit[i] && !client.uploading) client.send(client.lineOpen ? "\nexit\n" : "exit\n");
    client.endInput();
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool closed = false;
  while (!closed && std::chrono::steady_clock::now() < deadline) {
    pollfd waits[2] = {{clients[0].fd(), POLLIN, 0}, {clients[1].fd(), POLLIN, 0}};
    ::poll(waits, 2, 100);
    const bool first = clients[0].read();
    const bool second = clients[1].read();
    closed = first && second;
  }
  FUZZ_CHECK(closed);
  for (const Client& client : clients) {
    const bool answered =
        endsWith(client.tail(), kPrompt) ||
        std::any_of(std::begin(kUnendedAnswers), std::end(kUnendedAnswers),
                    [&](const std::string& answer) { return endsWith(client.tail(), answer); });
    FUZZ_CHECK(answered);
  }

  for (const auto& entry : fs::directory_iterator(folder, error)) {
    FUZZ_CHECK(entry.path().filename().string().find(".tmp-") == std::string::npos);
  }
  for (int name = 0; name < 2; ++name) {
    const fs::path path = folder / kNames[name];
    if (fs::exists(path, error)) FUZZ_CHECK(ended[name].count(fuzz::readFile(path.string())) == 1);
  }
  return 0;
}
