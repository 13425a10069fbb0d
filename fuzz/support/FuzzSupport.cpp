/*
 * Gives every fuzz target its shared machinery: a failing check that prints a stack and aborts, a
 * reader that turns the input into big-endian numbers and length-prefixed pieces, an allocation
 * budget, a per-process scratch folder, one-time engine and headless-director set-up, and
 * comparison and compression helpers. The budget works through sanitizer malloc and free hooks
 * that update thread-local counters between its constructor and destructor, and the destructor
 * aborts when the peak passes the limit. The scratch folder, initEngine and initHeadlessDirector
 * create their state on the first call and reuse it afterwards.
 */
#include "support/FuzzSupport.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "kite/base/AutoreleasePool.h"
#include "kite/base/BuildSettings.h"
#include "kite/base/Director.h"
#include "kite/base/Value.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/GLView.h"
#include "kite/platform/linux/CCEAGLView.h"
#include "kite/platform/linux/FileUtilsLinux.h"
#include "kite/renderer/ShaderCache.h"

// The sanitizer runtime's interface (GCC ships no header for the allocator part). Weak: a
// build without sanitizers runs the targets without the allocation budget.
extern "C" {
// These are weak declarations, so each address is null when no sanitizer runtime is linked, and
// every use below tests it before calling.
__attribute__((weak)) int __sanitizer_install_malloc_and_free_hooks(
    void (*mallocHook)(const volatile void*, size_t), void (*freeHook)(const volatile void*));
__attribute__((weak)) size_t __sanitizer_get_allocated_size(const volatile void* pointer);
__attribute__((weak)) void __sanitizer_print_stack_trace();
}

namespace fuzz {

namespace {

void printStack() {
  if (__sanitizer_print_stack_trace) __sanitizer_print_stack_trace();
}

}  // namespace

void fail(const char* file, int line, const char* what) {
  std::fprintf(stderr, "\nfuzz check failed at %s:%d: %s\n", file, line, what);
  printStack();
  std::fflush(stderr);
  std::abort();
}

// --- InputReader ---

uint8_t InputReader::byte() { return _position < _size ? _data[_position++] : 0; }

// The first byte is the high one. It is read into its own variable so the two byte() calls happen
// in order, since the operands of | are unsequenced. Bytes 0x12 0x34 give 0x1234, and a lone 0x12
// at the end gives 0x1200.
uint16_t InputReader::u16() {
  const uint16_t high = byte();
  return uint16_t(high << 8 | byte());
}

uint32_t InputReader::u32() {
  const uint32_t high = u16();
  return high << 16 | u16();
}

// The count is clamped to what is left, so a request past the end returns a shorter or empty view.
// The view points into the caller's buffer.
std::string_view InputReader::take(size_t count) {
  const size_t length = count < remaining() ? count : remaining();
  std::string_view piece(reinterpret_cast<const char*>(_data + _position), length);
  _position += length;
  return piece;
}

// The length is a u16 taken modulo max + 1. With max 80 and length bytes 0x01 0x00, 256 % 81 gives
// 13 bytes. With max 0, no length bytes are consumed.
std::string_view InputReader::piece(size_t max) { return take(max == 0 ? 0 : u16() % (max + 1)); }

std::string_view InputReader::rest() { return take(remaining()); }

// --- AllocationBudget ---

namespace {

// Counters of the thread being measured. The hooks run inside malloc and free: they only
// touch these plain thread-locals (static TLS of the program, which never allocates).
thread_local bool t_tracking = false;
// Allocated minus freed bytes since the budget began. t_peak keeps its highest value and t_largest
// the biggest single request.
thread_local size_t t_live = 0;
thread_local size_t t_peak = 0;
thread_local size_t t_largest = 0;
thread_local size_t t_traceLimit = 0;  // 0: no trace
thread_local bool t_traced = false;

void onMalloc(const volatile void* /*pointer*/, size_t size) {
  if (!t_tracking) return;
  t_live += size;
  if (t_live > t_peak) t_peak = t_live;
  if (size > t_largest) t_largest = size;
  // Tracking is off while the stack prints, so the printer's own allocations are not counted and
  // cannot re-enter this trace.
  if (t_traceLimit != 0 && !t_traced && t_live > t_traceLimit) {
    t_traced = true;
    t_tracking = false;
    std::fprintf(stderr, "fuzz: %zu live bytes pass the unbacked budget of %zu here:\n", t_live,
                 t_traceLimit);
    printStack();
    t_tracking = true;
  }
}

// The free hook gets only the pointer, so the size is asked of the runtime. A block allocated
// before tracking began can be freed during it, hence the clamp: live 100 minus an earlier
// 300-byte block leaves 0, not a wrapped value.
void onFree(const volatile void* pointer) {
  if (!t_tracking || pointer == nullptr) return;
  const size_t size = __sanitizer_get_allocated_size(pointer);
  t_live = size < t_live ? t_live - size : 0;
}

// Both the installer and the size query are required, because onFree cannot work without the size
// query. A nonzero return from the installer counts as installed.
bool installHooks() {
  if (__sanitizer_install_malloc_and_free_hooks == nullptr ||
      __sanitizer_get_allocated_size == nullptr) {
    std::fprintf(stderr, "fuzz: no sanitizer runtime: allocation budgets are not checked\n");
    return false;
  }
  return __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
}

bool s_hooksInstalled = false;

}  // namespace

// Static locals install the hooks and read FUZZ_BUDGET_TRACE once per process. All budgets on a
// thread share the thread-local counters, so keep one budget per thread at a time: a second one
// resets the counters, and destroying either stops tracking. The trace limit leaves out produced
// bytes: input 100 and allowance 65536 give 64 × 100 + 65536 = 71936.
AllocationBudget::AllocationBudget(size_t inputSize, size_t allowance)
    : _input(inputSize), _allowance(allowance) {
  static const bool installed = installHooks();
  s_hooksInstalled = installed;
  static const bool trace = std::getenv("FUZZ_BUDGET_TRACE") != nullptr;
  t_live = 0;
  t_peak = 0;
  t_largest = 0;
  t_traced = false;
  t_traceLimit = trace ? kRatio * _input + _allowance : 0;
  t_tracking = true;
}

// Tracking stops first, so the report's own allocations are not counted. Input 1000, produced 5000
// and allowance 65536 give 64 × 6000 + 65536 = 449536.
AllocationBudget::~AllocationBudget() {
  t_tracking = false;
  const size_t budget = kRatio * (_input + _produced) + _allowance;
  if (s_hooksInstalled && t_peak > budget) {
    std::fprintf(stderr,
                 "\nfuzz: allocation budget passed: %zu bytes live at the peak (largest single "
                 "request %zu) for %zu input bytes and %zu bytes produced; the budget is %zu "
                 "(%zu x (input + produced) + %zu). Run again with FUZZ_BUDGET_TRACE=1 for the "
                 "stack.\n",
                 t_peak, t_largest, _input, _produced, budget, kRatio, _allowance);
    std::fflush(stderr);
    std::abort();
  }
}

size_t AllocationBudget::peak() const { return t_peak; }
size_t AllocationBudget::largest() const { return t_largest; }

// --- Scratch folder ---

namespace {

std::string s_scratch;

void removeScratch() {
  std::error_code error;
  if (!s_scratch.empty()) std::filesystem::remove_all(s_scratch, error);
}

}  // namespace

const std::string& scratchDir() {
  if (s_scratch.empty()) {
    // Memory-backed when the machine has it: every input writes files.
    std::error_code error;
    // /dev/shm is used only when TMPDIR is unset and /dev/shm is writable; otherwise the standard
    // temporary folder is used.
    const bool shm = std::getenv("TMPDIR") == nullptr && access("/dev/shm", W_OK) == 0;
    const std::string base =
        shm ? std::string("/dev/shm") : std::filesystem::temp_directory_path(error).string();
    std::string pattern = base + "/tavrin-fuzz-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern then names the created folder.
    if (mkdtemp(pattern.data()) == nullptr) fail(__FILE__, __LINE__, "mkdtemp");
    s_scratch = pattern + "/";
    std::atexit(removeScratch);
  }
  return s_scratch;
}

// The name may contain subfolders, but fopen creates none, so they must already exist. An existing
// file is truncated.
std::string writeScratchFile(const std::string& name, std::string_view bytes) {
  const std::string path = scratchDir() + name;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) fail(__FILE__, __LINE__, "cannot write a scratch file");
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  return path;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// --- Engine ---

void initEngine() {
  static bool done = false;
  if (done) return;
  done = true;
  if (std::getenv("FUZZ_LOG") == nullptr) {
    // Pending output is flushed to the real stdout before descriptor 1 is pointed at /dev/null.
    // stderr keeps its target, so fuzz messages still show.
    std::fflush(stdout);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      close(null);
    }
  }
  kite::FileUtilsLinux::setWritablePath(scratchDir() + "writable/");
  kite::FileUtils* files = kite::FileUtils::getInstance();
  if (files == nullptr) fail(__FILE__, __LINE__, "no file layer");
  const std::string& key = kite::build::scriptCipherKey();
  const std::string& sign = kite::build::signatureTag();
  files->setXXTEAKeyAndSign(key.data(), int(key.size()), sign.data(), int(sign.size()));
  kite::FileUtils::setResourceCodeKey(kite::build::resourceCodeKey());
}

bool initHeadlessDirector() {
  // The outcome is kept, so a machine without a surface is reported once and every later call
  // returns false at once.
  static int state = 0;  // 0: not tried, 1: ready, 2: unavailable
  if (state == 0) {
    initEngine();
    kite::CCEAGLView::setHeadless(true);
    kite::Director* director = kite::Director::getInstance();
    kite::GLView* view = kite::GLView::createWithRect("fuzz", kite::Rect(0, 0, 64, 64));
    if (view == nullptr) {
      std::fprintf(stderr, "fuzz: no headless OpenGL ES 2.0 surface on this machine\n");
      state = 2;
    } else {
      director->setOpenGLView(view);
      director->setProjection(kite::Director::Projection::_2D);
      // The built-in shaders are compiled on first use; that memory is the renderer's, not
      // any input's.
      kite::ShaderCache::getInstance();
      state = 1;
    }
  }
  return state == 1;
}

void drainAutoreleasePool() { kite::PoolManager::getInstance()->getCurrentPool()->clear(); }

// A FLOAT/DOUBLE pair passes the type test only with floatsAsReals, and only with the FLOAT in
// read. The DOUBLE is narrowed to float before comparing, so a read 0.1f matches a written-back
// 0.1.
bool sameValue(const kite::Value& read, const kite::Value& back, bool floatsAsReals) {
  using Type = kite::Value::Type;
  const bool floatAsReal =
      floatsAsReals && read.getType() == Type::FLOAT && back.getType() == Type::DOUBLE;
  if (read.getType() != back.getType() && !floatAsReal) return false;
  switch (read.getType()) {
    case Type::DOUBLE:
    case Type::FLOAT: {
      // A float is written with the digits that give it back as a float.
      const double x = floatAsReal ? read.asFloat() : read.asDouble();
      const double y = floatAsReal ? double(float(back.asDouble())) : back.asDouble();
      return x == y || (std::isnan(x) && std::isnan(y));
    }
    case Type::VECTOR: {
      const auto& u = read.asValueVector();
      const auto& v = back.asValueVector();
      if (u.size() != v.size()) return false;
      for (size_t i = 0; i < u.size(); ++i) {
        if (!sameValue(u[i], v[i], floatsAsReals)) return false;
      }
      return true;
    }
    case Type::MAP: {
      const auto& u = read.asValueMap();
      const auto& v = back.asValueMap();
      if (u.size() != v.size()) return false;
      for (const auto& [key, value] : u) {
        auto it = v.find(key);
        if (it == v.end() || !sameValue(value, it->second, floatsAsReals)) return false;
      }
      return true;
    }
    default:
      return read == back;
  }
}

std::string sourcePath(const std::string& relative) {
  return std::string(kSourceDir) + "/" + relative;
}

// Counts each byte that is not of the form 10xxxxxx. "é" as C3 A9 counts 1, and a lone
// continuation byte counts 0.
int utf8CodePoints(std::string_view text) {
  int count = 0;
  for (char byte : text) {
    if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) ++count;
  }
  return count;
}

std::string deflated(std::string_view data, bool gzip, int level) {
  z_stream stream{};
  // windowBits 31 is 15 plus 16, which asks zlib for a gzip wrapper; 15 alone gives a zlib one. A
  // level deflateInit2 rejects fails the check.
  FUZZ_CHECK(deflateInit2(&stream, level, Z_DEFLATED, gzip ? 31 : 15, 8, Z_DEFAULT_STRATEGY) ==
             Z_OK);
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

}  // namespace fuzz
