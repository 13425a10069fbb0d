#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test {

// A plain HTTP/1.1 file server on a free loopback port, written on bare sockets so that it
// answers byte ranges itself and can misbehave on request. Files live under "/files/NAME";
// HEAD gives their length, GET "Range: bytes=a-b" gives 206 with exactly those bytes (the end
// held to the file), If-Range with a stale (or a weak) validator gives 200 and the whole file.
// Each version of a file has a validator of its own, a strong ETag unless set otherwise. Every
// answer carries the Date of the server's clock, which stands still 30 days after the fixed date
// that the Last-Modified dates below count from. Every connection is closed after one answer.
// Records every request.
class RangedFileServer {
 public:
  enum class Fault {
    None,
    NotFound,           // 404 for HEAD and GET
    NoLength,           // no Content-Length anywhere; the body ends with the connection
    DropMidBody,        // GET: half the asked bytes, then the connection closes
    IgnoreRange,        // GET: 200 and the whole file
    WrongContentRange,  // GET: 206 whose Content-Range starts one byte late
    ExtraBytes,         // GET: 206 with 16 bytes more than asked
    Slow,               // GET: the body in 16 KiB pieces 50 ms apart
    HugeLength,         // HEAD: a length of 3 GiB
    Stall,              // GET: the headers and 100 bytes, then nothing until the client leaves
    IgnoreIfRange,      // GET: the asked range whatever If-Range says
    NewValidatorEachRequest,  // every answer carries a validator of its own (and ignores If-Range)
    // GET: 206 of the asked range from another version of the file (its bytes inverted, its
    // own validator) whatever If-Range says; half of the bytes, then nothing until the client
    // leaves or `resetHeldConnections` resets the connection.
    OtherVersionThenReset,
    ProbeWithoutETag,  // HEAD: the answer leaves out the ETag (a date stays)
    Unavailable,       // GET: 503 Service Unavailable
  };
  // What names a version of a file in the answers.
  enum class Validator {
    StrongETag,    // ETag: "vN"
    WeakETag,      // ETag: W/"vN"
    LastModified,  // Last-Modified: a date N minutes after a fixed one
    // ETag: "vN", and a Last-Modified date of each answer's own (a server that stamps its
    // answers' time, or servers of a pool that share the ETag but not the date)
    StrongETagAnswerDate,
    // ETag: "vN", and one Last-Modified date for every version (replaced within a second)
    StrongETagSameDate,
    WeakETagForEveryVersion,  // ETag: W/"same" for every version
    // One Last-Modified date for every version: the second of the server's clock (replaced
    // within the second its answers come in)
    LastModifiedForEveryVersion,
    None,
  };
  struct Request {
    std::string method;
    std::string path;
    std::string range;    // the Range header, or ""
    std::string ifRange;  // the If-Range header, or ""
  };

  RangedFileServer();
  ~RangedFileServer();

  // Sets (or replaces, with a new validator) a file's bytes.
  void setFile(const std::string& name, std::string bytes);
  // The file becomes `bytes` (with a new validator) once `requests` more requests of it (HEAD
  // or GET) have been given the present bytes.
  void replaceAfter(const std::string& name, std::string bytes, int requests);
  // The fault applies to the next `times` GET requests of the file (HEAD ones too for the
  // faults of HEAD); negative: every request.
  void setFault(const std::string& name, Fault fault, int times = -1);
  // GET requests of a range from byte `first` meet `fault` in place of the file's own, every
  // time until set again (Fault::None: none).
  void setRangeFault(const std::string& name, size_t first, Fault fault);
  void setValidator(const std::string& name, Validator validator);
  // Resets (RST) the connections that an OtherVersionThenReset answer holds now.
  void resetHeldConnections() { ++_resets; }
  std::string url(const std::string& name) const;
  int port() const { return _port; }
  std::vector<Request> requests(const std::string& method = "") const;
  void clearRequests();

  // The pseudo-random bytes of the test files: the same for the same length and seed.
  static std::string pattern(size_t length, unsigned seed = 1);

 private:
  struct File {
    std::shared_ptr<const std::string> bytes = std::make_shared<const std::string>();
    int version = 0;
    Validator validator = Validator::StrongETag;
    Fault fault = Fault::None;
    int faultTimes = 0;
    Fault rangeFault = Fault::None;
    size_t rangeFaultFirst = 0;
    std::shared_ptr<const std::string> replacement;
    int requestsBeforeReplacement = 0;
  };

  void acceptLoop();
  void answer(int connection);

  int _listener = -1;
  int _port = 0;
  std::atomic<bool> _stopping{false};
  std::atomic<int> _resets{0};
  std::thread _acceptThread;
  mutable std::mutex _mutex;
  std::vector<std::thread> _connections;
  std::map<std::string, File> _files;
  std::vector<Request> _requests;
  int _version = 0;
  int _answers = 0;
};

}  // namespace test
