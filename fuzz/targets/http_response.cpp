// What the scripts' XMLHttpRequest reads from an answer: the raw header block (fields and
// status lines) and a gzip or zlib body, inflated under a cap.
//
// Input: one flag byte, a header piece (2-byte length first), then the body.
//   flag & 1: gzip the body first and expect it back whole.
#include <map>
#include <vector>

#include "kite/scripting/lua/manual/LuaMinXmlHttpRequest.h"
#include "support/FuzzSupport.h"

namespace {

constexpr size_t kFuzzInflateCap = 256 * 1024;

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
    FUZZ_CHECK(value.empty() ||
               (value.front() != ' ' && value.back() != ' ' && value.back() != '\r'));
  }
  FUZZ_CHECK(statusText.size() <= header.size() + 1);

  const std::string stream = (flags & 1) ? fuzz::deflated(body, true, 6) : std::string(body);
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
