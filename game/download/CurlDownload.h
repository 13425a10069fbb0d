#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

typedef void CURL;
typedef void CURLM;
struct curl_slist;

// The transfer layer under the resource downloads: ranged HTTP(S) requests on libcurl easy
// handles, driven by one multi-transfer pump per worker thread, writing to temporary files
// that a later start resumes from. Everything of one pump (starts, callbacks, completions)
// runs on its worker thread; only `probeRemoteSize` is shared, and takes turns.
namespace curldownload {

class CFileGroupListener;
class DownloadMulti;

// The fields that name one version of a remote file, as an answer gives them.
struct FileVersion {
  std::string etag;          // weak ("W/...") or strong; "" when not given
  std::string lastModified;  // "" when not given
  // The Date of the answer that named the version, "" when not given. It names no version: it
  // tells whether `lastModified` is a strong validator.
  std::string date;

  bool known() const { return !etag.empty() || !lastModified.empty(); }
  // The validator If-Range may carry: the strong validator, else "" (a weak ETag or a weak date
  // may not go there).
  std::string ifRangeValidator() const;
  // The validator under which bytes of this version may be joined with bytes of a later answer:
  // a strong ETag; else, when no ETag is given at all, a Last-Modified date at least 60 seconds
  // before the answer's Date (the server had kept that version past the second the date names,
  // so no other version can share the date); else "". A weak ETag may stay while the bytes
  // change, and so may a date the answer came within a minute of.
  std::string strongValidator() const;
  // True when bytes held of this version may be joined with bytes of `current` (what the server
  // names now; unknown when it names nothing, and If-Range then decides): this version has a
  // strong validator, and `current` does not name the version otherwise: the same strong ETag,
  // or no ETag and the same date.
  bool joinsWith(const FileVersion& current) const;
  // True when the two name different versions, by the strongest validator both give: the
  // ETags when both give one (compared weakly, without "W/"; two strong ones as If-Range
  // compares them), else the dates as text. Nothing to compare is no difference.
  bool differsFrom(const FileVersion& other) const;
  // True when both give a validator to compare and it names the same version.
  bool sameAs(const FileVersion& other) const;
  // Takes the fields of `other` that this one lacks; false (nothing taken) when the two
  // differ. What the answers of one file's parts named gathers this way.
  bool merge(const FileVersion& other);

  // The version kept beside a temporary file: the ETag line, the Last-Modified line, then the
  // Date line (a tag written before the Date was kept has no such line: its date is not
  // strong). A missing or unreadable file, and anything but a regular file (a link, a FIFO),
  // gives an unknown version, without waiting.
  static FileVersion readTag(const std::string& path);
  // Writes the tag as a new file in place of whatever has the name (a link there is removed,
  // never written through); an unknown version removes it instead. A tag that cannot be
  // written is logged and left out: its bytes are then fetched again.
  void writeTag(const std::string& path) const;
};

// The length of the regular file at `path`, or -1 when there is none (a link is no file).
int64_t regularFileLength(const std::string& path);
// Opens a file of the download folder for writing without following a link at its name:
// `append` goes on with the regular file there, or makes one; otherwise whatever has the name
// is removed and a new file made (mode 0644). -1 (errno set) when the name holds anything
// but a regular file, or is taken again as the file is made.
int openDownloadFile(const std::string& path, bool append);
// Writes `bytes` as a new file made by openDownloadFile. False, with a log line naming the file
// and nothing left at the name, when it cannot be made or written. Any thread.
bool writeDownloadFile(const std::string& path, std::string_view bytes);

// One request for a byte range of a remote file.
class CEasyDownload {
 public:
  enum State { kIdle = 0, kTransferring = 2, kComplete = 3, kFailed = 4, kNotStarted = 5 };

  explicit CEasyDownload(DownloadMulti* pump);
  virtual ~CEasyDownload();
  CEasyDownload(const CEasyDownload&) = delete;
  CEasyDownload& operator=(const CEasyDownload&) = delete;

  // Arms and queues the transfer on the pump. Does nothing while `total` is 0; a part that
  // needs no request (already complete, or its file cannot be opened) reports at once.
  virtual void start(const std::string& url);

  // Length of the whole remote file; -1 when the server did not say (one plain request).
  void setTotal(int64_t total) { _total = total; }
  int64_t total() const { return _total; }
  // Bytes asked for: "start-end" (an end equal to `total` stands for the end of the file).
  void setRange(int64_t start, int64_t end) {
    _rangeStart = start;
    _rangeEnd = end;
  }
  int64_t rangeStart() const { return _rangeStart; }
  int64_t rangeEnd() const { return _rangeEnd; }
  // A transfer that receives nothing for this many seconds fails with the time-out code (28).
  void setStallSeconds(long seconds) { _stallSeconds = seconds; }
  int result() const { return _result; }
  int state() const { return _state; }
  const std::string& url() const { return _url; }

  // The pump's report of the transfer's end.
  void complete(int code);

 protected:
  virtual void prepare() {}
  // Bytes of the body; answers the bytes taken (fewer stop the transfer).
  virtual size_t onData(const char* /*bytes*/, size_t length) { return length; }
  // One header line as received, line end included; false stops the transfer (libcurl then
  // reports a write error).
  virtual bool onHeader(const char* /*line*/, size_t /*length*/) { return true; }
  virtual void onComplete() {}
  virtual void onError(int /*code*/) {}
  // The code of an answer this object refused, or 0. A transfer that fails after a refusal
  // (whatever ends it: the write error of the refusal, a reset, a stall) fails with this code.
  virtual int refusal() const { return 0; }
  // Sets an extra request header line (If-Range) for the next start.
  void setExtraHeader(const std::string& line) { _extraHeader = line; }

  std::string _url;
  int64_t _total = 0;
  int64_t _rangeStart = 0;
  int64_t _rangeEnd = 0;
  int _result = 0;
  int _state = kIdle;
  // False for a request of the whole file without a range.
  bool _ranged = true;
  long _stallSeconds = 60;

 private:
  static size_t writeCallback(char* bytes, size_t size, size_t count, void* self);
  static size_t headerCallback(char* bytes, size_t size, size_t count, void* self);

  CURL* _easy;
  DownloadMulti* _pump;
  curl_slist* _headers = nullptr;
  std::string _extraHeader;
};

// Reports of the parts of one file.
class CFileGroupListener {
 public:
  virtual ~CFileGroupListener() = default;
  virtual void onPartFinished(class CFileDownload* part) = 0;
  virtual void onPartFailed(class CFileDownload* part) = 0;
  virtual void onPartProgress(class CFileDownload* part, int64_t bytes) = 0;
  // What the bytes the file's parts kept and the answers they took named, gathered
  // (FileVersion::merge) by the parts as they start and take them; null for a part on its own.
  // A part whose answer differs from it fails with kFileChanged: the file changed on the
  // server between the parts' answers (or since kept bytes came), even when the probe named no
  // ETag to compare them with. Reset before the parts start.
  virtual FileVersion* partsVersion() { return nullptr; }
};

// One part of a file, written to its temporary file: destination + ".mfp" for a file moved in
// one part, destination + ".mfp" + part index for one of three. A file is moved in three parts
// only when it is larger than kSinglePartLimit and its probe named a strong validator
// (partCount); under a weak ETag, a weak date or none, ranges of two versions could not be
// told apart, and the file is asked for in one request. A link at a temporary file or its tag
// holds nothing: it is removed, never followed. The version of the file (ETag,
// Last-Modified and the answer's Date) its bytes belong to is kept beside the temporary file
// ("<temporary>.tag"), and a started part keeps what its temporary file holds only when that tag
// names its version by a strong validator, the probe's version does not name it otherwise
// (FileVersion::joinsWith), and the file's other kept parts agree with it: ranges are joined only
// under a strong validator. A temporary file without a tag, under a weak ETag or a weak date, or
// of another version, is deleted and the part starts from its first byte. A kept part, whole or
// not, gives its tag's version to the file's parts
// (CFileGroupListener::partsVersion) as it starts, before any answer is taken; a resumed part
// asks for the tag's version (with what the probe adds to it). Requests carry If-Range when the
// version has a strong ETag or a date. An answer that names another version than the one asked
// for (see FileVersion::differsFrom), or than the file's other parts kept or took, means the
// file changed on the server: the part fails with kFileChanged, deletes its temporary file, and
// the file is fetched again from byte 0.
//
// The answer is decided on when its headers end, before any of its body: 206 with a
// Content-Range of the asked start and the probed total, and no more bytes than the range
// holds. A 200 (the whole file) is taken only by a one-part file, which then starts again from
// byte 0 with the answer's version as its tag. Anything else fails the part with
// kRangeRefused. A refused answer writes nothing, and a transfer that fails after a refusal
// deletes the temporary file and its tag, so the next batch starts the part afresh.
class CFileDownload : public CEasyDownload {
 public:
  // Largest file moved in one part.
  static constexpr int64_t kSinglePartLimit = 5242880;
  // Result codes of refused answers (libcurl's numbers for the same faults).
  static constexpr int kRangeRefused = 33;  // the range was not delivered as asked
  static constexpr int kFileUnwritable = 23;
  // Not a libcurl code: the file changed on the server while its parts were fetched.
  static constexpr int kFileChanged = -1;

  CFileDownload(DownloadMulti* pump, CFileGroupListener* listener);
  ~CFileDownload() override;

  void setDestination(const std::string& path) { _destination = path; }
  const std::string& destination() const { return _destination; }
  void setPartIndex(int index) { _partIndex = index; }
  // The version the file was probed with; unknown when the server named none.
  void setVersion(const FileVersion& version) { _fileVersion = version; }
  int partIndex() const { return _partIndex; }
  const std::string& temporaryPath() const { return _temporaryPath; }
  // Deletes the temporary file and its tag.
  void discardTemporaryFile();

  // How many parts a file of `total` bytes (-1: unknown) is moved in, given the version its
  // probe named: 3 or 1.
  static int partCount(int64_t total, const FileVersion& probed);
  // The temporary file's name for a destination: ".mfp" for a file of one part, ".mfp0" to
  // ".mfp2" for one of three.
  static std::string temporaryPathFor(const std::string& destination, int parts, int part);

 protected:
  void prepare() override;
  size_t onData(const char* bytes, size_t length) override;
  bool onHeader(const char* line, size_t length) override;
  void onComplete() override;
  void onError(int code) override;
  int refusal() const override { return _refusal; }

 private:
  bool singlePart() const { return partCount(_total, _fileVersion) == 1; }
  // One past the last byte of the part, or -1 when the length is unknown.
  int64_t partEnd() const;
  // Decides on the answer, once: its status, range and version; false (with the refusal set)
  // when it is refused.
  bool decideOnAnswer();
  bool acceptAnswer();
  // Logs the change and sets the refusal; answers false.
  bool refuseChangedFile(const FileVersion& was);
  // The temporary file for appending: kept (`append`) or made anew; null (errno set) when its
  // name holds anything but a regular file.
  std::FILE* openTemporaryFile(bool append);
  void closeFile();

  std::string _destination;
  std::string _temporaryPath;
  FileVersion _fileVersion;
  // The version the request asked for (If-Range carries its validator when it has one).
  FileVersion _askedVersion;
  int _partIndex = 0;
  // The first byte of the part (before what the temporary file held was skipped).
  int64_t _partStart = 0;
  std::FILE* _file = nullptr;
  CFileGroupListener* _listener;

  // The answer in progress.
  long _status = 0;
  int64_t _answerStart = -1;
  int64_t _answerTotal = -1;
  FileVersion _answer;
  bool _answerDecided = false;
  int64_t _received = 0;
  int _refusal = 0;
};

// The multi-transfer pump of one worker thread.
class DownloadMulti {
 public:
  DownloadMulti();
  ~DownloadMulti();
  DownloadMulti(const DownloadMulti&) = delete;
  DownloadMulti& operator=(const DownloadMulti&) = delete;

  // One step: runs the transfers, waits for activity (at most the time libcurl asks for when
  // that is 0 to 1999 ms, else 1 s) and reports finished ones. True while some still run.
  bool perform();
  int running() const { return _running; }

  // Used by CEasyDownload.
  bool add(CURL* easy);

 private:
  CURLM* _multi;
  int _running = 0;
};

// The program's end: every transfer and size probe under way stops at once (with libcurl's
// "aborted by callback"), and every later one as soon as it begins. Any thread.
void cutTransfers();

// The size of a remote file: answers 0 with `size` (-1 when the server sends no length), the
// HTTP status and the file's version (unknown when the server names none), or libcurl's result
// code (22 for a status other than 200). An unresolved host is asked four times in all, 5 ms
// apart. Any thread; probes take turns.
int probeRemoteSize(const std::string& url, double* size, long* status, FileVersion* version);

}  // namespace curldownload
