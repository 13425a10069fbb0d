/*
 * A raw-socket HTTP file server. The constructor binds a loopback listener on a port the kernel
 * picks and starts an accept thread. That thread gives each connection a thread of its own, which
 * reads one request head, decides the answer under the mutex and writes it without the lock.
 * Files, the request log and the version and answer counters share one mutex. Each answer copies
 * the file's entry, so it is built from a snapshot even if setFile or a replacement changes the
 * entry meanwhile. Validators come from the global version counter, and faults alter the reply
 * after it has been chosen. The destructor stops accepting before it joins every connection
 * thread.
 */
#include "network/RangedFileServer.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <sstream>
#include <utility>

namespace test {

namespace {

// send may write fewer bytes than asked, hence the loop. MSG_NOSIGNAL turns a closed peer into an
// error return instead of a SIGPIPE. The function returns false on the first error or zero-byte
// send.
bool sendAllBytes(int connection, const char* data, size_t length) {
  while (length > 0) {
    const ssize_t sent = ::send(connection, data, length, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data += sent;
    length -= size_t(sent);
  }
  return true;
}

// This finds the first line that starts with the name, compared case-insensitively, followed
// directly by a colon. So "Range" never matches "If-Range:" or "Range-X:", and "range: bytes=0-9"
// gives "bytes=0-9". Leading spaces are trimmed but trailing ones stay. Without a match the result
// is "".
std::string rangedHeaderValue(const std::string& head, const std::string& name) {
  std::istringstream lines(head);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > name.size() && strncasecmp(line.c_str(), name.c_str(), name.size()) == 0 &&
        line[name.size()] == ':') {
      std::string value = line.substr(name.size() + 1);
      value.erase(0, value.find_first_not_of(' '));
      return value;
    }
  }
  return "";
}

// An HTTP date `seconds` after a fixed one.
std::string httpDate(int seconds) {
  // gmtime_r keeps the date in UTC to fit the GMT suffix, and the reentrant form matters because
  // every connection runs on its own thread.
  const std::time_t when = 1700000000 + std::time_t(seconds);
  std::tm parts{};
  ::gmtime_r(&when, &parts);
  char date[64];
  std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", &parts);
  return date;
}

// The server's clock, in seconds after the fixed date.
constexpr int kServerClock = 30 * 24 * 3600;

// The validator header lines of a version (line ends included) in the `answer`th answer, and
// the texts of If-Range that match it (none for a weak ETag alone).
std::pair<std::string, std::vector<std::string>> versionValidator(RangedFileServer::Validator kind,
                                                                  int version, int answer) {
  using Validator = RangedFileServer::Validator;
  // The version number is quoted into the tag: version 3 gives "v3", quotes included, which is
  // also the If-Range text that matches a strong tag.
  const std::string tag = "\"v" + std::to_string(version) + "\"";
  switch (kind) {
    case Validator::StrongETag:
      return {"ETag: " + tag + "\r\n", {tag}};
    case Validator::WeakETag:
      // A weak tag gives no matching If-Range texts, so any If-Range against it misses and the
      // whole file is sent.
      return {"ETag: W/" + tag + "\r\n", {}};
    case Validator::LastModified: {
      // Versions are dated a minute apart: version 2 is 120 s after the fixed date.
      const std::string date = httpDate(version * 60);
      return {"Last-Modified: " + date + "\r\n", {date}};
    }
    case Validator::StrongETagAnswerDate:
      // The date follows the answer number, so two answers of one version differ in date but share
      // the tag, and only the tag matches If-Range.
      return {"ETag: " + tag + "\r\nLast-Modified: " + httpDate(answer) + "\r\n", {tag}};
    case Validator::StrongETagSameDate:
      // The date is the same for every version, so an If-Range holding that date matches whichever
      // bytes are current.
      return {"ETag: " + tag + "\r\nLast-Modified: " + httpDate(0) + "\r\n", {tag, httpDate(0)}};
    case Validator::WeakETagForEveryVersion:
      return {"ETag: W/\"same\"\r\n", {}};
    case Validator::LastModifiedForEveryVersion: {
      // The date equals the server's Date header, so it matches If-Range for every version of the
      // file.
      const std::string date = httpDate(kServerClock);
      return {"Last-Modified: " + date + "\r\n", {date}};
    }
    case Validator::None:
      break;
  }
  // Validator::None gives no validator lines and no If-Range match.
  return {"", {}};
}

}  // namespace

RangedFileServer::RangedFileServer() {
  _listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  ::setsockopt(_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  // Port 0 in the zeroed address lets the kernel choose a free port, which getsockname reads back
  // after bind.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(_listener, 64);
  socklen_t length = sizeof address;
  ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length);
  _port = ntohs(address.sin_port);
  // The accept thread starts last, once the listener is bound and listening.
  _acceptThread = std::thread([this] { acceptLoop(); });
}

RangedFileServer::~RangedFileServer() {
  // Setting _stopping before shutdown lets the accept loop tell the failure that shutdown causes
  // in accept4 from an ordinary one, and return.
  _stopping = true;
  ::shutdown(_listener, SHUT_RDWR);
  _acceptThread.join();
  ::close(_listener);
  // The threads are moved out under the lock and joined outside it, because they take the same
  // mutex while answering. Threads holding a Stall or OtherVersionThenReset answer see _stopping
  // within their 100 ms poll and leave.
  std::vector<std::thread> connections;
  {
    std::lock_guard lock(_mutex);
    connections.swap(_connections);
  }
  for (std::thread& connection : connections) connection.join();
}

// Each call, even for an existing name, takes the next global version, so the validator changes.
// The entry's faults and validator kind are kept.
void RangedFileServer::setFile(const std::string& name, std::string bytes) {
  std::lock_guard lock(_mutex);
  File& file = _files[name];
  // The bytes are shared and const, so an answer copies the pointer rather than the file and keeps
  // the old bytes alive while a replacement goes in.
  file.bytes = std::make_shared<const std::string>(std::move(bytes));
  file.version = ++_version;
}

void RangedFileServer::replaceAfter(const std::string& name, std::string bytes, int requests) {
  std::lock_guard lock(_mutex);
  _files[name].replacement = std::make_shared<const std::string>(std::move(bytes));
  // answer counts this down on every request that reaches the file, and at zero the replacement
  // becomes the bytes.
  _files[name].requestsBeforeReplacement = requests;
}

void RangedFileServer::setRangeFault(const std::string& name, size_t first, Fault fault) {
  std::lock_guard lock(_mutex);
  _files[name].rangeFault = fault;
  // answer checks this beside the general fault, only for a GET whose Range starts exactly at
  // first, whether or not the range has an end.
  _files[name].rangeFaultFirst = first;
}

void RangedFileServer::setValidator(const std::string& name, Validator validator) {
  std::lock_guard lock(_mutex);
  _files[name].validator = validator;
}

// A count of 0 turns the fault off. A negative count is never decremented in answer, so the fault
// stays.
void RangedFileServer::setFault(const std::string& name, Fault fault, int times) {
  std::lock_guard lock(_mutex);
  _files[name].fault = fault;
  _files[name].faultTimes = times;
}

std::string RangedFileServer::url(const std::string& name) const {
  return "http://127.0.0.1:" + std::to_string(_port) + "/files/" + name;
}

std::vector<RangedFileServer::Request> RangedFileServer::requests(const std::string& method) const {
  std::lock_guard lock(_mutex);
  std::vector<Request> matching;
  for (const Request& request : _requests) {
    // An empty method matches every request.
    if (method.empty() || request.method == method) matching.push_back(request);
  }
  return matching;
}

void RangedFileServer::clearRequests() {
  std::lock_guard lock(_mutex);
  _requests.clear();
}

// This is an xorshift generator with shifts 13, 17 and 5, seeded by xoring the seed into a fixed
// start. Each step yields one byte, the low 8 bits of the state.
std::string RangedFileServer::pattern(size_t length, unsigned seed) {
  std::string bytes(length, '\0');
  uint32_t state = 2463534242u ^ seed;
  for (size_t i = 0; i < length; ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    bytes[i] = char(state & 0xff);
  }
  return bytes;
}

void RangedFileServer::acceptLoop() {
  while (!_stopping) {
    // accept4 fails once the destructor shuts the listener down. Any other failure just tries
    // again.
    const int connection = ::accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) {
      if (_stopping) return;
      continue;
    }
    // The lock guards _connections against the swap in the destructor, which joins every thread
    // kept here.
    std::lock_guard lock(_mutex);
    _connections.emplace_back([this, connection] {
      answer(connection);
      ::close(connection);
    });
  }
}

void RangedFileServer::answer(int connection) {
  std::string head;
  char buffer[4096];
  // Reading stops at the blank line or at 64 KiB, and the request is then parsed from what has
  // arrived. Each wait lasts at most 5 s, and a timeout or a closed peer drops the connection
  // unanswered. Body bytes that arrive with the head are ignored.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    pollfd waiting{connection, POLLIN, 0};
    if (::poll(&waiting, 1, 5000) <= 0) return;
    const ssize_t received = ::recv(connection, buffer, sizeof buffer, 0);
    if (received <= 0) return;
    head.append(buffer, size_t(received));
  }
  std::istringstream firstLine(head.substr(0, head.find("\r\n")));
  Request request;
  // Only the method and the path are parsed; the HTTP version is skipped.
  firstLine >> request.method >> request.path;
  request.range = rangedHeaderValue(head, "Range");
  request.ifRange = rangedHeaderValue(head, "If-Range");

  File file;
  bool found = false;
  Fault fault = Fault::None;
  int answerNumber = 0;
  {
    std::lock_guard lock(_mutex);
    // Every request is logged, including those for unknown paths, and takes the next answer
    // number, which StrongETagAnswerDate puts into its date.
    _requests.push_back(request);
    answerNumber = ++_answers;
    const std::string prefix = "/files/";
    if (request.path.compare(0, prefix.size(), prefix) == 0) {
      auto entry = _files.find(request.path.substr(prefix.size()));
      if (entry != _files.end()) {
        found = true;
        File& stored = entry->second;
        // Faults that shape a HEAD answer apply to HEAD as well as GET. The others are drawn only
        // by GET, so a HEAD probe does not use up their count.
        const bool headFault = stored.fault == Fault::NotFound || stored.fault == Fault::NoLength ||
                               stored.fault == Fault::HugeLength ||
                               stored.fault == Fault::ProbeWithoutETag;
        if (stored.faultTimes != 0 && (request.method == "GET" || headFault)) {
          fault = stored.fault;
          // A positive count drops by one per use, and a negative one never changes.
          if (stored.faultTimes > 0) --stored.faultTimes;
        }
        unsigned long long rangeFirst = 0;
        // A matching range fault replaces the general fault for this request and is never counted
        // down.
        if (request.method == "GET" && stored.rangeFault != Fault::None &&
            std::sscanf(request.range.c_str(), "bytes=%llu-", &rangeFirst) == 1 &&
            rangeFirst == stored.rangeFaultFirst) {
          fault = stored.rangeFault;
        }
        // This fault takes a new version on every request, HEAD included, and sets IgnoreIfRange
        // for the answer.
        if (stored.fault == Fault::NewValidatorEachRequest) {
          stored.version = ++_version;
          fault = Fault::IgnoreIfRange;
        }
        // The answer serves this copy, so a replacement made just below is first seen by the next
        // request. With replaceAfter(..., 2), the first and second requests get the old bytes and
        // the third gets the new ones.
        file = stored;
        if (stored.replacement && --stored.requestsBeforeReplacement == 0) {
          stored.bytes = std::move(stored.replacement);
          stored.version = ++_version;
        }
      }
    }
  }
  // Unknown names and these two faults get an error body, which is left out for HEAD while
  // Content-Length still gives its size.
  if (!found || fault == Fault::NotFound || fault == Fault::Unavailable) {
    const bool missing = fault != Fault::Unavailable;
    const std::string body = missing ? "no such file" : "try later";
    const std::string reply =
        std::string(missing ? "HTTP/1.1 404 Not Found" : "HTTP/1.1 503 Service Unavailable") +
        "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
        (request.method == "HEAD" ? "" : body);
    sendAllBytes(connection, reply.data(), reply.size());
    return;
  }
  std::string other;
  // The other version is the bitwise inverse, so no byte equals the real one, and the raised
  // version number makes its validator differ from the stored version's.
  if (fault == Fault::OtherVersionThenReset) {
    other = *file.bytes;
    for (char& byte : other) byte = char(~byte);
    file.version += 1000000;
  }
  const std::string& bytes = other.empty() ? *file.bytes : other;
  const size_t size = bytes.size();
  auto [validatorLines, ifRangeMatches] =
      versionValidator(file.validator, file.version, answerNumber);
  // The ETag line is cut only when it leads the validator lines. A Last-Modified line after it
  // stays, and validators that start with Last-Modified stay whole.
  if (fault == Fault::ProbeWithoutETag && request.method == "HEAD" &&
      validatorLines.compare(0, 6, "ETag: ") == 0) {
    validatorLines.erase(0, validatorLines.find("\r\n") + 2);
  }
  // Every answer carries the same Date, the server's clock.
  std::string headers = validatorLines + "Date: " + httpDate(kServerClock) +
                        "\r\nAccept-Ranges: bytes\r\nConnection: close\r\n";
  if (request.method == "HEAD") {
    std::string reply = "HTTP/1.1 200 OK\r\n" + headers;
    if (fault == Fault::HugeLength) {
      // The length is stated without any body after it, as HEAD answers carry none.
      reply += "Content-Length: 3221225472\r\n";
    } else if (fault != Fault::NoLength) {
      reply += "Content-Length: " + std::to_string(size) + "\r\n";
    }
    reply += "\r\n";
    sendAllBytes(connection, reply.data(), reply.size());
    return;
  }

  // The default is the whole file. For an empty file, first and last are both 0 and the body below
  // is empty.
  size_t first = 0, last = size == 0 ? 0 : size - 1;
  bool ranged = false;
  unsigned long long askedFirst = 0, askedLast = 0;
  // A range is honoured only when it has both ends and If-Range is absent, matches one of the
  // version's texts, or is ignored by the fault. Otherwise the whole file comes back with 200. An
  // open-ended "bytes=100-" also gets 200, because sscanf finds one number. So does If-Range "v1"
  // once setFile has made version 2.
  if (!request.range.empty() && fault != Fault::IgnoreRange &&
      (request.ifRange.empty() ||
       std::find(ifRangeMatches.begin(), ifRangeMatches.end(), request.ifRange) !=
           ifRangeMatches.end() ||
       fault == Fault::IgnoreIfRange || fault == Fault::OtherVersionThenReset) &&
      std::sscanf(request.range.c_str(), "bytes=%llu-%llu", &askedFirst, &askedLast) == 2) {
    // A start at or past the end, or an end before the start, gets 416 with the real size. An
    // empty file makes every range unsatisfiable.
    if (askedFirst >= size || askedLast < askedFirst) {
      const std::string reply = "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" +
                                std::to_string(size) + "\r\nContent-Length: 0\r\n" + headers +
                                "\r\n";
      sendAllBytes(connection, reply.data(), reply.size());
      return;
    }
    ranged = true;
    first = askedFirst;
    // The end is held to the file: bytes=0-999999 of a 20000-byte file serves bytes 0 to 19999.
    last = std::min<size_t>(askedLast, size - 1);
  }
  std::string_view body =
      size == 0 ? std::string_view() : std::string_view(bytes).substr(first, last - first + 1);
  std::string extended;
  std::string reply;
  if (ranged) {
    // Only the shown start moves; the body and Content-Length stay those of the asked bytes.
    const size_t shownFirst = fault == Fault::WrongContentRange ? first + 1 : first;
    if (fault == Fault::ExtraBytes) {
      extended = std::string(body) + std::string(16, 'x');
      // Content-Length below follows the longer body, while Content-Range still names the asked
      // span.
      body = extended;
    }
    reply = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(shownFirst) +
            "-" + std::to_string(last) + "/" + std::to_string(size) + "\r\n";
  } else {
    reply = "HTTP/1.1 200 OK\r\n";
  }
  // Without Content-Length, the body ends only when the connection closes, which always follows
  // the answer.
  if (fault != Fault::NoLength) reply += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  reply += headers + "\r\n";
  if (!sendAllBytes(connection, reply.data(), reply.size())) return;
  if (fault == Fault::DropMidBody) {
    // Half the body is sent, rounded down, and the return then closes the connection short of
    // Content-Length.
    sendAllBytes(connection, body.data(), body.size() / 2);
    return;
  }
  if (fault == Fault::Stall || fault == Fault::OtherVersionThenReset) {
    const size_t sent =
        fault == Fault::Stall ? std::min<size_t>(100, body.size()) : body.size() / 2;
    const int resets = _resets;  // read first: a reset may be asked as soon as the bytes arrive
    sendAllBytes(connection, body.data(), sent);
    char ignored[256];
    for (;;) {
      pollfd waiting{connection, POLLIN, 0};
      const int ready = ::poll(&waiting, 1, 100);
      // This polls every 100 ms until the client closes (recv gives 0 or an error), the server
      // stops, or a reset is asked. Bytes the client sends meanwhile are read and dropped.
      if (_stopping || (ready > 0 && ::recv(connection, ignored, sizeof ignored, 0) <= 0)) return;
      if (fault == Fault::OtherVersionThenReset && _resets != resets) {
        // SO_LINGER with a zero timeout makes the close after the return send RST instead of FIN.
        const linger reset{1, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        return;
      }
    }
  }
  if (fault == Fault::Slow) {
    // The body goes out in 16384-byte pieces with 50 ms pauses. A stopping server breaks off
    // between pieces, and a failed send drops the rest.
    for (size_t offset = 0; offset < body.size() && !_stopping; offset += 16384) {
      if (!sendAllBytes(connection, body.data() + offset,
                        std::min<size_t>(16384, body.size() - offset))) {
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return;
  }
  sendAllBytes(connection, body.data(), body.size());
}

}  // namespace test
