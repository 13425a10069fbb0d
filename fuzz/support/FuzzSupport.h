#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kite {
class Value;
}  // namespace kite

// What every fuzz target shares: failing a check, reading choices out of the input, the
// allocation budget, a scratch folder and the engine set-up.

#define FUZZ_CHECK(condition)                                       \
  do {                                                              \
    if (!(condition)) ::fuzz::fail(__FILE__, __LINE__, #condition); \
  } while (0)

namespace fuzz {

// Prints the failed check with the stack and aborts, which libFuzzer reports as a crash
// and keeps the input.
[[noreturn]] void fail(const char* file, int line, const char* what);

// Takes choices and pieces from the front of an input; past the end every value is 0 and
// every piece empty.
class InputReader {
 public:
  InputReader(const uint8_t* data, size_t size) : _data(data), _size(size) {}

  uint8_t byte();
  uint16_t u16();
  uint32_t u32();
  // Up to `count` bytes.
  std::string_view take(size_t count);
  // A piece whose length (0..max) is read first.
  std::string_view piece(size_t max);
  std::string_view rest();
  bool empty() const { return _position >= _size; }
  size_t remaining() const { return _size - _position; }

 private:
  const uint8_t* _data;
  size_t _size;
  size_t _position = 0;
};

// The allocation budget of one input: from construction to destruction, the bytes live
// on this thread (allocated minus freed, at their highest) may not pass
//   kRatio × (input size + bytes the reader produced) + allowance.
// Bytes produced are what the reader handed back and checked (inflated text, decoded pixels,
// parsed cells), declared with `backedBy`: a reader may hold what it proved it has, but
// must not allocate for a header's claim before the data is there. Passing the budget
// fails the input. With FUZZ_BUDGET_TRACE=1 in the environment, the stack of the
// allocation that first passes the unbacked budget is printed.
class AllocationBudget {
 public:
  static constexpr size_t kRatio = 64;

  AllocationBudget(size_t inputSize, size_t allowance);
  ~AllocationBudget();
  AllocationBudget(const AllocationBudget&) = delete;
  AllocationBudget& operator=(const AllocationBudget&) = delete;

  void backedBy(size_t producedBytes) { _produced += producedBytes; }
  // Memory the format may ask for within the engine's own caps whatever the data (a
  // particle system's capacity), added to the allowance.
  void allow(size_t bytes) { _allowance += bytes; }
  // Highest live bytes so far and the largest single request.
  size_t peak() const;
  size_t largest() const;

 private:
  size_t _input;
  size_t _allowance;
  size_t _produced = 0;
};

// A folder of this process under the system's temporary folder, removed at exit. An abort
// skips that: fuzz.sh and the replay entries run each target in a folder of its own
// (support/in_scratch_folder.sh), which they remove however the target ends.
const std::string& scratchDir();
// Writes the bytes to scratchDir()/name and answers the full path.
std::string writeScratchFile(const std::string& name, std::string_view bytes);
// The bytes of a file, "" when it cannot be read.
std::string readFile(const std::string& path);

// Once per process: the engine's log goes to /dev/null unless FUZZ_LOG=1 is set, the file
// layer gets a writable folder inside scratchDir() and the build's cipher keys.
void initEngine();
// Once per process: a director with a headless GL view (kite textures need a context).
// False, saying why on standard error, when the machine has none.
bool initHeadlessDirector();
// Releases the autoreleased objects of one input.
void drainAutoreleasePool();

// The code points of UTF-8 text, counted independently of the engine: the bytes that do not
// continue a sequence.
int utf8CodePoints(std::string_view text);

// `data` compressed whole by zlib at `level` (0..9), in a gzip wrapper when `gzip`, else a
// zlib one.
std::string deflated(std::string_view data, bool gzip, int level);

// Value equality in which a NaN equals a NaN. With `floatsAsReals`, a FLOAT in `read` also
// equals a DOUBLE in `back` that gives the same float: a property list written as XML stores
// both as a real (a float with the digits that give it back), which reads back as a DOUBLE.
bool sameValue(const kite::Value& read, const kite::Value& back, bool floatsAsReals = false);

// Where the test fixtures live.
std::string sourcePath(const std::string& relative);

// The source tree, for sourcePath. Defined in a unit the build writes (SourceDir.cpp in the
// build tree), so that no other unit's compile line carries an absolute path and a checkout in
// another folder compiles to the same objects.
extern const char* const kSourceDir;

}  // namespace fuzz
