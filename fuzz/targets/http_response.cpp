// What the scripts' XMLHttpRequest reads from an answer: the raw header block (fields and
// status lines) and a gzip or zlib body, inflated under a cap.
//
// Input: one flag byte, a header piece (2-byte length first), then the body.
//   flag & 1: gzip the body first and expect it back whole.
#include <zlib.h>

#include <map>
#include <vector>

#include "kite/scripting/lua/manual/LuaMinXmlHttpRequest.h"
#include "support/FuzzSupport.h"

namespace {

constexpr size_t kFuzzInflateCap = 256 * 1024;

std::string gzipForFuzz(std::string_view data) {
  z_stream stream{};
  FUZZ_CHECK(deflateInit2(&stream, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) == Z_OK);
  std::string out(deflateBound(&stream, uLong(data.size())) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = uInt(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = uInt(out.size());
  FUZZ_CHECK(deflate(&stream, Z_FINISH) == Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::initEngine();
  // zlib's own state: about 40 KiB to inflate, about 260 KiB to make a gzip stream.
  fuzz::AllocationBudget budget(size, 384 * 1024);
  fuzz::InputReader in(data, size);
  const uint8_t flags = in.byte();
  const std::string_view header = in.piece(4096);
  const std::string_view body = in.rest();

  std::map<std::string, std::string> fields;
  std::string statusText;
  LuaMinXmlHttpRequest::parseResponseHeaders(header, fields, statusText);
  for (const auto& [name, value] : fields) {
    FUZZ_CHECK(name.find('\n') == std::string::npos && name.find(':') == std::string::npos);
    FUZZ_CHECK(value.find('\n') == std::string::npos);
    FUZZ_CHECK(value.empty() || (value.front() != ' ' && value.back() != ' ' && value.back() != '\r'));
  }
  FUZZ_CHECK(statusText.size() <= header.size() + 1);

  const std::string stream = (flags & 1) ? gzipForFuzz(body) : std::string(body);
  std::optional<std::string> inflated = LuaMinXmlHttpRequest::inflateBody(stream, kFuzzInflateCap);
  if (inflated) {
    FUZZ_CHECK(inflated->size() <= kFuzzInflateCap);
    budget.backedBy(inflated->size());
  }
  if ((flags & 1) && body.size() <= kFuzzInflateCap) {
    FUZZ_CHECK(inflated && *inflated == body);
  }
  return 0;
}
