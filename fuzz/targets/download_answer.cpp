// The answer to a ranged download as a part of a file takes it: status and header lines,
// then body pieces, then the transfer's end. Whatever the server sends, the part's temporary
// file never holds more than the part's range, and a part reported finished holds exactly it,
// beside a tag of no other version than the one the file was probed with, nor than the one
// the answers its other parts took named; an answer that names the probe's strong ETag is not
// taken for another version, whatever its dates, unless the other parts named theirs by a date
// alone. Once the part refuses the answer (when its
// headers end, or at a body piece), nothing more is written, and a transfer that then fails
// leaves no temporary file or tag. Bytes held from before are kept, whole or not, only beside
// a tag that names its version by a strong validator (a strong ETag, or no ETag and a date its
// answer's Date is a minute after) and that neither the probe's nor the other parts' version
// contradicts; beside such a tag they are always kept, and its version is given to the other
// parts before any answer is taken.
//
// Input: a mode byte (bit 0: above 5242880 bytes, one of three parts when the probe names a
// strong validator, bits 1-2: the part index, bits 3-5: the
// version the probe saw, bits 6-7: the tag beside the held bytes: that version, none, another
// one, that version as a record of two lines, without the Date), a 2-byte total (a one-part file)
// or a 4-byte total (three parts, above 5242880), a 2-byte word (bits 0-12: the count of bytes
// already held in the temporary file, bits 13-15: what the answers the other parts took named),
// then steps of a kind byte:
//   kind % 3 == 0: a header line (piece of up to 200 bytes, cut at a line feed, "\r\n" added;
//                  an empty line ends the headers);
//   kind % 3 == 1: body bytes (piece of up to 4096 bytes);
//   kind % 3 == 2: the transfer ends with the result code in the next byte (and stops).
#include <strings.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "game/download/CurlDownload.h"
#include "support/FuzzSupport.h"

namespace {

struct FuzzListener : curldownload::CFileGroupListener {
  int finished = 0;
  int failed = 0;
  curldownload::FileVersion otherParts;
  void onPartFinished(curldownload::CFileDownload*) override { ++finished; }
  void onPartFailed(curldownload::CFileDownload*) override { ++failed; }
  void onPartProgress(curldownload::CFileDownload*, int64_t) override {}
  curldownload::FileVersion* partsVersion() override { return &otherParts; }
};

class FuzzPart : public curldownload::CFileDownload {
 public:
  using CFileDownload::CFileDownload;
  void prepareForFuzz() { prepare(); }
  bool header(std::string_view line) { return onHeader(line.data(), line.size()); }
  size_t body(std::string_view bytes) { return onData(bytes.data(), bytes.size()); }
  int refused() const { return refusal(); }
};

constexpr const char* kDay1 = "Mon, 01 Jan 2024 00:00:00 GMT";
constexpr const char* kDay1Later = "Mon, 01 Jan 2024 00:05:00 GMT";
constexpr const char* kDay2 = "Tue, 02 Jan 2024 00:00:00 GMT";

// Versions a probe may see, and that answers name in the dictionary's header lines, with the
// Date of the answer that named them, and whether bytes of them may be joined with a later
// answer's: under a strong ETag, or under a date without an ETag that the Date is at least a
// minute after. A weak ETag may stay while the bytes change, and so may a date of the answer's
// own minute.
struct ModelVersion {
  curldownload::FileVersion version;
  bool joinable;
};
const ModelVersion kVersions[8] = {
    {{}, false},
    {{"\"v1\"", "", ""}, true},
    {{"W/\"v1\"", "", kDay1}, false},
    {{"", kDay1, kDay1Later}, true},
    {{"W/\"v1\"", kDay1, kDay1Later}, false},
    {{"\"v1\"", kDay1, kDay1}, true},
    {{"", kDay1, kDay1}, false},
    {{"\"v2\"", kDay2, kDay2}, true},
};

// What the answers of a file's other parts named.
const curldownload::FileVersion kOtherParts[8] = {
    {},                     // nothing yet
    {"\"v1\"", "", ""},     // a strong ETag
    {"\"v1\"", kDay2, ""},  // the same with a date of its answer's own (a server that stamps it)
    {"\"v2\"", "", ""},     // another strong ETag
    {"W/\"v1\"", "", ""},   // a weak ETag
    {"", kDay1, ""},        // a date alone
    {"", kDay2, ""},        // another date alone
    {"\"v2\"", kDay1, ""},  // another ETag with the date
};

int64_t fuzzFileLength(const std::string& path) {
  std::error_code error;
  const auto length = std::filesystem::file_size(path, error);
  return error ? -1 : int64_t(length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::initEngine();
  fuzz::InputReader in(data, size);
  const uint8_t mode = in.byte();
  const int index = (mode >> 1) % 3;
  const int64_t total = mode & 1 ? 5242881 + int64_t(in.u32() % 1000000) : int64_t(in.u16()) + 1;
  const ModelVersion& probedModel = kVersions[(mode >> 3) & 7];
  const curldownload::FileVersion& probed = probedModel.version;
  // A large file whose probe named no strong validator is fetched in one part.
  const bool split = (mode & 1) && probedModel.joinable;
  const std::string destination = fuzz::scratchDir() + "/part.bin";
  std::filesystem::remove(destination + ".mfp");
  std::filesystem::remove(destination + ".mfp" + std::to_string(index));
  std::filesystem::remove(destination + ".mfp.tag");
  std::filesystem::remove(destination + ".mfp" + std::to_string(index) + ".tag");

  FuzzListener listener;
  curldownload::DownloadMulti pump;
  FuzzPart part(&pump, &listener);
  part.setDestination(destination);
  part.setPartIndex(index);
  part.setTotal(total);
  const int64_t third = total / 3;
  int64_t first = 0, end = 0;
  for (int i = 0; i <= index; ++i) {
    end = std::min(total, third + first);
    if (i < index) first = end + 1;
  }
  part.setRange(split ? first : 0, split ? end : total);
  const int64_t partLength = split ? (end >= total ? total : end + 1) - first : total;
  const std::string temporary =
      curldownload::CFileDownload::temporaryPathFor(destination, split ? 3 : 1, index);
  part.setVersion(probed);
  const uint16_t heldWord = in.u16();
  const int64_t held = heldWord % 8192;
  const curldownload::FileVersion& otherParts = kOtherParts[heldWord >> 13];
  listener.otherParts = otherParts;
  enum { kProbedTag, kNoTag, kOtherTag, kTwoLineTag };
  const int tagKind = mode >> 6;
  const ModelVersion& tagModel = tagKind == kOtherTag ? kVersions[7] : probedModel;
  if (held > 0) {
    std::ofstream(temporary, std::ios::binary) << std::string(size_t(held), 'h');
    if (tagKind == kProbedTag || tagKind == kOtherTag) {
      tagModel.version.writeTag(temporary + ".tag");
    } else if (tagKind == kTwoLineTag) {
      std::ofstream(temporary + ".tag", std::ios::binary) << probed.etag << '\n'
                                                          << probed.lastModified << '\n';
    }
  }
  // Without its Date, a tag names its version strongly by a strong ETag alone.
  const bool tagJoinable = tagKind == kTwoLineTag
                               ? tagModel.joinable && tagModel.version.etag.starts_with('"')
                               : tagKind != kNoTag && tagModel.joinable;
  const bool keepable = held > 0 && held <= partLength && tagJoinable &&
                        (&tagModel == &probedModel || !probed.known()) &&
                        !otherParts.differsFrom(tagModel.version);

  part.prepareForFuzz();
  FUZZ_CHECK((fuzzFileLength(temporary) > 0) == keepable);
  if (fuzzFileLength(temporary) > 0) {
    const curldownload::FileVersion tag = curldownload::FileVersion::readTag(temporary + ".tag");
    FUZZ_CHECK(tag.known());
    FUZZ_CHECK(!tag.differsFrom(probed));
    FUZZ_CHECK(!tag.differsFrom(otherParts));
    FUZZ_CHECK(!listener.otherParts.differsFrom(tag));
    FUZZ_CHECK(tag.etag.empty() || !listener.otherParts.etag.empty());
    FUZZ_CHECK(tag.lastModified.empty() || !listener.otherParts.lastModified.empty());
  }
  if (part.state() == curldownload::CEasyDownload::kComplete) {
    FUZZ_CHECK(fuzzFileLength(temporary) == partLength);
    return 0;
  }
  FUZZ_CHECK(part.state() != curldownload::CEasyDownload::kNotStarted);
  FUZZ_CHECK(fuzzFileLength(temporary) <= partLength);
  // The temporary file's length when the answer was refused, or -2 before.
  int64_t lengthAtRefusal = -2;
  // Whether the answer in progress names the probe's strong ETag, which the other parts named too
  // or named nothing against: whatever its dates say, it is of the probed version. Other parts
  // that named their version by a date alone can be compared by dates only. Lines that name the
  // ETag in another spelling count as naming another.
  const bool strongProbe = !probed.etag.empty() && probed.etag[0] == '"' &&
                           (otherParts.etag == probed.etag || !otherParts.known());
  bool namesProbedVersion = false;
  while (!in.empty()) {
    const uint8_t kind = in.byte();
    if (kind % 3 == 0) {
      // A line as libcurl hands it over: nothing after a line feed.
      const std::string_view piece = in.piece(200);
      const std::string line(piece.substr(0, piece.find('\n')));
      if (line.starts_with("HTTP/") || strncasecmp(line.c_str(), "etag", 4) == 0) {
        namesProbedVersion = strongProbe && line == "ETag: " + probed.etag;
      }
      // libcurl stops at a refusing header line; going on checks that nothing more is taken.
      const bool taken = part.header(line + "\r\n");
      FUZZ_CHECK(taken == (part.refused() == 0));
    } else if (kind % 3 == 1) {
      const std::string_view bytes = in.piece(4096);
      const size_t taken = part.body(bytes);
      FUZZ_CHECK(taken == 0 || taken == bytes.size());
      FUZZ_CHECK(lengthAtRefusal == -2 || taken == 0);
      if (taken == 0 && !bytes.empty()) {
        part.complete(23);
        break;
      }
    } else {
      part.complete(in.byte() % 30);
      break;
    }
    if (lengthAtRefusal == -2 && part.refused() != 0) {
      FUZZ_CHECK(!namesProbedVersion ||
                 part.refused() != curldownload::CFileDownload::kFileChanged);
      lengthAtRefusal = fuzzFileLength(temporary);
    }
    FUZZ_CHECK(lengthAtRefusal == -2 || fuzzFileLength(temporary) == lengthAtRefusal);
    FUZZ_CHECK(fuzzFileLength(temporary) <= partLength);
  }
  const bool refusedAnswer = part.refused() == curldownload::CFileDownload::kRangeRefused ||
                             part.refused() == curldownload::CFileDownload::kFileChanged;
  if (refusedAnswer && listener.failed > 0) {
    FUZZ_CHECK(fuzzFileLength(temporary) < 0);
    FUZZ_CHECK(fuzzFileLength(temporary + ".tag") < 0);
  }
  if (listener.finished > 0) {
    FUZZ_CHECK(listener.failed == 0);
    FUZZ_CHECK(fuzzFileLength(temporary) == partLength);
    const curldownload::FileVersion tag = curldownload::FileVersion::readTag(temporary + ".tag");
    FUZZ_CHECK(!tag.differsFrom(probed));
    FUZZ_CHECK(!tag.differsFrom(otherParts));
    // What the parts took gathers the tag's version.
    FUZZ_CHECK(!listener.otherParts.differsFrom(tag));
    FUZZ_CHECK(tag.etag.empty() || !listener.otherParts.etag.empty());
  }
  return 0;
}
