// The script-facing OpenGL ES 2.0 table "gl", the node class "cc.GLNode" whose drawing is a
// Lua function, and their registration. Every entry tests all of its arguments before it
// converts any, and raises "#ferror in function '<GL function>'." on the first that fails.
// Entries that hand GL a buffer also check that the buffer covers what GL will read or
// write (the counts, formats, alignments and bindings GL uses), so no script can make GL
// read or write past it; the buffers are vectors, freed when the entry returns or raises.
#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kite/base/Director.h"
#include "kite/platform/GLView.h"
#include "kite/platform/linux/CCEAGLView.h"
#include "kite/renderer/GLProgram.h"
#include "kite/renderer/GLStateCache.h"
#include "kite/scripting/lua/GLNode.h"
#include "kite/scripting/lua/LuaCFunction.h"
#include "kite/scripting/lua/LuaModules.h"
#include "kite/scripting/lua/ScriptHandlerMgr.h"
#include "kite/scripting/lua/manual/LuaGLChecks.h"
#include "kite/scripting/lua/manual/LuaManual.h"
#include "kite/scripting/lua/tolua_fix.h"

namespace {

namespace checks = kite::lua::gl;

// A GL function's name as a template argument.
template <size_t N>
struct GLName {
  // Holds the literal with its terminating NUL, so `text` can be handed to snprintf as a C string.
  // N is deduced from the literal, so "glClear" gives N = 8.
  char text[N];
  // The constructor is constexpr and not explicit, so a string literal converts straight to a
  // GLName used as a class-type template argument, as in checkArguments<"glBufferData", ...>.
  constexpr GLName(const char (&name)[N]) { std::copy_n(name, N, text); }
};

// Formats into a fixed 96-byte buffer; snprintf truncates a longer name instead of writing past
// it. It is marked noreturn so callers can use it as a guard with no return after it.
[[noreturn]] void raise(lua_State* L, const char* glName, tolua_Error* error) {
  char message[96];
  std::snprintf(message, sizeof message, "#ferror in function '%s'.", glName);
  tolua_error(L, message, error);
  std::abort();  // tolua_error does not come back
}

// Raises the entry's error for argument `index`, naming what it had to be.
[[noreturn]] void raiseArgument(lua_State* L, const char* glName, int index, const char* expected) {
  // Value-initialised, so the fields other than index and type are zero when tolua_error reads
  // them.
  tolua_Error error{};
  error.index = index;
  error.type = expected;
  raise(L, glName, &error);
}

// ---- argument kinds ----------------------------------------------------------------------

double numberAt(lua_State* L, int lo) { return lua_tonumber(L, lo); }

// Saturates instead of wrapping. Fractions truncate toward zero, so 2.9 gives 2. Anything at or
// above 4294967295 gives 0xFFFFFFFF, and -1 gives 0 rather than 0xFFFFFFFF.
GLuint toUnsigned(double value) {
  if (!(value > 0)) return 0;  // negatives and NaN
  return value >= 4294967295.0 ? 0xFFFFFFFFu : GLuint(value);
}

// Truncates and clamps before converting, because converting an out-of-range double to an integer
// is undefined behaviour in C++. For example, 3e9 gives 2147483647 and -2.7 gives -2.
GLint toSigned(double value) {
  if (std::isnan(value)) return 0;
  return GLint(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

// Maps a kind letter to its tolua test: 'b' boolean, 's' string, 't' table. Every other letter
// ('u', 'n', 'i', 'f', 'z') is tested as a number.
template <char Kind>
bool isKind(lua_State* L, int lo, tolua_Error* error) {
  if constexpr (Kind == 'b') {
    return tolua_isboolean(L, lo, 0, error);
  } else if constexpr (Kind == 's') {
    return tolua_isstring(L, lo, 0, error);
  } else if constexpr (Kind == 't') {
    return tolua_istable(L, lo, 0, error);
  } else {
    return tolua_isnumber(L, lo, 0, error);
  }
}

// Converts argument `lo` according to its kind. 'u' and 'n' both saturate to GLuint. 'z' keeps the
// low byte of the signed value, so 1 gives 1 and 256 gives 0. 'b' follows Lua truthiness. 't' has
// no conversion here; entries that take a table read it themselves through elements.
template <char Kind>
auto valueOf(lua_State* L, int lo) {
  if constexpr (Kind == 'u' || Kind == 'n') {
    return toUnsigned(numberAt(L, lo));
  } else if constexpr (Kind == 'i') {
    return toSigned(numberAt(L, lo));
  } else if constexpr (Kind == 'f') {
    return GLfloat(numberAt(L, lo));
  } else if constexpr (Kind == 'z') {
    return GLboolean(toSigned(numberAt(L, lo)) & 0xFF);
  } else if constexpr (Kind == 'b') {
    return GLboolean(lua_toboolean(L, lo) ? 1 : 0);
  } else if constexpr (Kind == 's') {
    // After the 's' test the value is a string or a number. Turning a null into "" means GL is
    // never handed a null string pointer.
    const char* text = lua_tostring(L, lo);
    return text ? text : "";
  }
}

// Tests arguments 1..N against the kinds and that nothing follows; raises on a failure.
template <GLName Name, char... Kinds>
void checkArguments(lua_State* L) {
  tolua_Error error;
  // The fold runs left to right and stops at the first failing test, so `error` describes that
  // argument. When every test passes, lo has moved past the last kind and tolua_isnoobj rejects an
  // extra argument. With no kinds the fold is true, and only argument 1 must be absent.
  int lo = 1;
  const bool ok = (isKind<Kinds>(L, lo++, &error) && ...) && tolua_isnoobj(L, lo, &error);
  if (!ok) raise(L, Name.text, &error);
}

// Expands kinds and indices in step, so the I-th kind converts Lua argument I + 1. L is
// maybe_unused because an entry with no kinds never reads it.
template <auto Function, char... Kinds, size_t... I>
auto callWith([[maybe_unused]] lua_State* L, std::index_sequence<I...>) {
  return Function(valueOf<Kinds>(L, int(I) + 1)...);
}

// GLboolean results, such as glIsEnabled's, become Lua booleans. Every other result, enums and
// object names included, becomes a number.
template <class T>
void pushResult(lua_State* L, T value) {
  if constexpr (std::is_same_v<T, GLboolean>) {
    lua_pushboolean(L, value != 0);
  } else {
    lua_pushnumber(L, lua_Number(value));
  }
}

// An entry that passes its arguments to GL as they are and pushes GL's result, if any.
template <GLName Name, auto Function, char... Kinds>
int entry(lua_State* L) {
  // Every argument is tested before any is converted and before GL is touched.
  checkArguments<Name, Kinds...>(L);
  using Result =
      decltype(callWith<Function, Kinds...>(L, std::index_sequence_for<decltype(Kinds)...>()));
  // The result type comes from an unevaluated call, so GL is called exactly once, in whichever
  // branch applies.
  if constexpr (std::is_void_v<Result>) {
    callWith<Function, Kinds...>(L, std::index_sequence_for<decltype(Kinds)...>());
    return 0;
  } else {
    pushResult(L, callWith<Function, Kinds...>(L, std::index_sequence_for<decltype(Kinds)...>()));
    return 1;
  }
}

// ---- element buffers ---------------------------------------------------------------------

// The count n at `lo`: raises when it is negative or above the cap.
int64_t elementCount(lua_State* L, int lo, const char* glName) {
  // The test `!(n >= 0)` also rejects NaN. The cap bounds the vectors later sized from n and keeps
  // products such as 4 * n far inside 64 bits. The conversion truncates, so 2.5 gives 2.
  const double n = numberAt(L, lo);
  if (!(n >= 0)) raiseArgument(L, glName, lo, "number >= 0");
  if (n > double(checks::kMaxElements)) raiseArgument(L, glName, lo, "number <= 67108864");
  return int64_t(n);
}

// Raises unless the count n at `lo` covers `needed` elements.
void requireElements(lua_State* L, int lo, const char* glName, int64_t n, int64_t needed) {
  // `needed` is worked out from the sizes the GL call will use. For example, uniform3fv with count
  // 2 needs 6, so n = 5 raises with "number >= 6".
  if (n >= needed) return;
  char expected[48];
  std::snprintf(expected, sizeof expected, "number >= %lld", static_cast<long long>(needed));
  raiseArgument(L, glName, lo, expected);
}

// Elements 1..n of the table at `lo` (missing or non-numeric ones are 0), converted. A
// table with a metatable is read through it.
template <class T, class Convert>
std::vector<T> elements(lua_State* L, int lo, int64_t n, Convert convert) {
  // Sized from n, which elementCount has already capped; each slot is overwritten in the loop.
  std::vector<T> values(static_cast<size_t>(n));
  // lua_getmetatable pushes a value only when the table has a metatable, so that value is popped
  // at once. A plain table is read raw. A table with a metatable goes through lua_gettable, so
  // __index can supply its elements.
  const bool raw = !lua_getmetatable(L, lo);
  if (!raw) lua_pop(L, 1);
  for (int64_t i = 0; i < n; ++i) {
    if (raw) {
      lua_rawgeti(L, lo, int(i + 1));
    } else {
      lua_pushnumber(L, lua_Number(i + 1));
      lua_gettable(L, lo);
    }
    // lua_tonumber gives 0 for nil or a non-numeric value; this is how missing elements become 0.
    values[size_t(i)] = convert(lua_tonumber(L, -1));
    // Each value is popped as soon as it is read, so the stack does not grow with n.
    lua_pop(L, 1);
  }
  return values;
}

// Each element becomes a 4-byte GLfloat, the size bufferData and bufferSubData multiply by.
std::vector<GLfloat> floatElements(lua_State* L, int lo, int64_t n) {
  return elements<GLfloat>(L, lo, n, [](double v) { return GLfloat(v); });
}
// Elements saturate into GLint through toSigned instead of wrapping.
std::vector<GLint> intElements(lua_State* L, int lo, int64_t n) {
  return elements<GLint>(L, lo, n, [](double v) { return toSigned(v); });
}
// Keeps the low 8 bits of the signed value, so 257 gives 1 and -1 gives 255.
std::vector<GLubyte> byteElements(lua_State* L, int lo, int64_t n) {
  return elements<GLubyte>(L, lo, n, [](double v) { return GLubyte(toSigned(v) & 0xFF); });
}

// Builds a new table with its array part preallocated; byte i is stored raw at index i + 1.
void pushByteArray(lua_State* L, const std::vector<GLubyte>& bytes) {
  lua_createtable(L, int(bytes.size()), 0);
  for (size_t i = 0; i < bytes.size(); ++i) {
    lua_pushnumber(L, bytes[i]);
    lua_rawseti(L, -2, int(i + 1));
  }
}

// Starts at 0, so a name GL does not answer reads as 0.
GLint integerState(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

// Raises while an enabled vertex attribute reads client memory: no script-made pointer is
// ever read, and arrays other code enabled for a finished draw are not read either.
void requireBufferedAttributes(lua_State* L, const char* glName) {
  // The loop visits at most 64 attributes, whatever count the driver reports.
  const GLint count = std::min(integerState(GL_MAX_VERTEX_ATTRIBS), 64);
  for (GLint index = 0; index < count; ++index) {
    GLint enabled = 0;
    // Disabled attributes are skipped whatever their pointer holds, since the draw does not read
    // them.
    glGetVertexAttribiv(GLuint(index), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    if (!enabled) continue;
    GLint buffer = 0;
    glGetVertexAttribiv(GLuint(index), GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
    // An enabled attribute with buffer binding 0 takes its pointer as a client address, so the
    // draw is refused; the error is reported against argument 1.
    if (buffer == 0) raiseArgument(L, glName, 1, "vertex attributes read from buffers");
  }
}

// ---- entries with checked buffers --------------------------------------------------------

int bufferData(lua_State* L) {
  // Lua order is target, element count, table, usage. The byte size given to GL is 4 * n: n = 6
  // uploads 24 bytes from a 6-float vector.
  checkArguments<"glBufferData", 'u', 'n', 't', 'u'>(L);
  // The count is validated before the table is read, so the vector is never sized from a bad n.
  const int64_t n = elementCount(L, 2, "glBufferData");
  const std::vector<GLfloat> data = floatElements(L, 3, n);
  glBufferData(valueOf<'u'>(L, 1), GLsizeiptr(4 * n), data.data(), valueOf<'u'>(L, 4));
  return 0;
}

int bufferSubData(lua_State* L) {
  // The offset argument counts floats, not bytes: offset 3 writes from byte 12. The product is
  // formed in GLintptr, so 4 * offset cannot overflow a GLint.
  checkArguments<"glBufferSubData", 'u', 'i', 'n', 't'>(L);
  const int64_t n = elementCount(L, 3, "glBufferSubData");
  const std::vector<GLfloat> data = floatElements(L, 4, n);
  glBufferSubData(valueOf<'u'>(L, 1), GLintptr(4) * valueOf<'i'>(L, 2), GLsizeiptr(4 * n),
                  data.data());
  return 0;
}

// Where pixel storage state lives: GL_PACK_* for reads, GL_UNPACK_* for uploads.
struct PixelStorageNames {
  // Enum names to query with glGetIntegerv; the two constants below fill them in field order.
  GLenum alignment, rowLength, skipPixels, skipRows;
};
// Initialisers follow the field order: alignment, row length, skip pixels, skip rows.
constexpr PixelStorageNames kPackStorage{GL_PACK_ALIGNMENT, 0x0D02, 0x0D04, 0x0D03};
constexpr PixelStorageNames kUnpackStorage{GL_UNPACK_ALIGNMENT, 0x0CF2, 0x0CF4, 0x0CF3};

// The pixel storage state GL applies to client memory. Row lengths and skips exist from
// OpenGL ES 3 on; asking a 2.0 context for them would leave an error behind for the script.
checks::PixelStorage pixelStorage(const PixelStorageNames& names) {
  // Fields not queried below keep PixelStorage's own defaults.
  checks::PixelStorage storage;
  storage.alignment = integerState(names.alignment);
  // glGetString can return null, for example with no current context, and that is tested first.
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  constexpr std::string_view kES = "OpenGL ES ";
  // starts_with guarantees the string is at least as long as kES, so index kES.size() is in range;
  // a terminator there compares below '3'. "OpenGL ES 3.0 ..." reads the extra state, and "OpenGL
  // ES 2.0 ..." does not.
  if (version && std::string_view(version).starts_with(kES) && version[kES.size()] >= '3') {
    storage.rowLength = integerState(names.rowLength);
    storage.skipPixels = integerState(names.skipPixels);
    storage.skipRows = integerState(names.skipRows);
  }
  return storage;
}

// Bytes GL reads or writes for an image at `lo` (width) and `lo + 1` (height) in the format
// and type given, stored as `names` say; raises for an unknown pair and for a size that does
// not fit.
int64_t imageBytesAt(lua_State* L, int lo, GLenum format, GLenum type,
                     const PixelStorageNames& names, int formatIndex, const char* glName) {
  // Width and height pass through toSigned. checks::imageBytes signals its two failures with
  // sentinel values, which are tested before the result is used as a count.
  const int64_t bytes = checks::imageBytes(valueOf<'i'>(L, lo), valueOf<'i'>(L, lo + 1), format,
                                           type, pixelStorage(names));
  // An unknown format/type pair is reported against the format argument (formatIndex), while a
  // size that does not fit is reported against the width.
  if (bytes == checks::kUnknownImageFormat) {
    raiseArgument(L, glName, formatIndex, "known format and type");
  }
  if (bytes == checks::kImageTooLarge) raiseArgument(L, glName, lo, "width and height that fit");
  return bytes;
}

// Raises unless the width and height at `lo` and `lo + 1` are at most GL_MAX_TEXTURE_SIZE:
// the driver works out the storage of a larger texture before it refuses it, and overflows.
void requireTextureSize(lua_State* L, int lo, const char* glName) {
  // Only the upper limit is tested here. With a limit of 4096, a width of 8192 raises before GL
  // sees it.
  const GLint most = integerState(GL_MAX_TEXTURE_SIZE);
  if (valueOf<'i'>(L, lo) > most || valueOf<'i'>(L, lo + 1) > most) {
    raiseArgument(L, glName, lo, "width and height up to GL_MAX_TEXTURE_SIZE");
  }
}

// Raises unless offset + size stays within a GLint on both axes (offsets at `offsetLo` and
// `offsetLo + 1`, sizes at `sizeLo` and `sizeLo + 1`): the driver clips a region against the
// texture or the framebuffer with that sum, and a sum that wraps would pass and make it read
// or write outside them. Every entry that reads or writes pixels through a region the script
// gives checks it, its destination and its source alike.
void requireRegionInRange(lua_State* L, int offsetLo, int sizeLo, const char* glName) {
  // Each axis is summed in 64 bits, so the sum cannot wrap itself. For example, offset 2147483000
  // plus size 1000 gives 2147484000, which raises on that axis's offset argument.
  for (int axis = 0; axis < 2; ++axis) {
    const int64_t end = int64_t(valueOf<'i'>(L, offsetLo + axis)) + valueOf<'i'>(L, sizeLo + axis);
    if (end > INT32_MAX)
      raiseArgument(L, glName, offsetLo + axis, "offset + size up to 2147483647");
  }
}

int texImage2D(lua_State* L) {
  // Arguments: target, level, internal format, width and height (4–5), border, format and type
  // (7–8), element count (9), table (10).
  constexpr const char* kName = "glTexImage2D";
  checkArguments<"glTexImage2D", 'u', 'i', 'i', 'i', 'i', 'i', 'u', 'u', 'n', 't'>(L);
  const int64_t n = elementCount(L, 9, kName);
  // The size limit applies even with no data, because GL still allocates the texture's storage.
  requireTextureSize(L, 4, kName);
  const GLenum format = valueOf<'u'>(L, 7);
  const GLenum type = valueOf<'u'>(L, 8);
  std::vector<GLubyte> pixels;
  // The coverage check and the table read happen only for n > 0, so an empty upload needs no table
  // sized to match the width and height.
  if (n > 0) {
    requireElements(L, 9, kName, n, imageBytesAt(L, 4, format, type, kUnpackStorage, 7, kName));
    pixels = byteElements(L, 10, n);
  }
  // No data: GL makes the texture's storage without filling it (render targets).
  glTexImage2D(valueOf<'u'>(L, 1), valueOf<'i'>(L, 2), valueOf<'i'>(L, 3), valueOf<'i'>(L, 4),
               valueOf<'i'>(L, 5), valueOf<'i'>(L, 6), format, type,
               pixels.empty() ? nullptr : pixels.data());
  return 0;
}

// Takes its pixels from the script, as "_texImage2D" does, and gives them back.
int texSubImage2D(lua_State* L) {
  // Arguments: target, level, x and y offsets (3–4), width and height (5–6), format, type, count,
  // table.
  constexpr const char* kName = "glTexSubImage2D";
  checkArguments<"glTexSubImage2D", 'u', 'i', 'i', 'i', 'i', 'i', 'u', 'u', 'n', 't'>(L);
  const int64_t n = elementCount(L, 9, kName);
  // Runs before any pixel is read, so an offset plus size that wraps never reaches GL.
  requireRegionInRange(L, 3, 5, kName);
  const GLenum format = valueOf<'u'>(L, 7);
  const GLenum type = valueOf<'u'>(L, 8);
  // Unlike _texImage2D, n = 0 is not treated specially: the count must cover the bytes for the
  // region under the unpack state.
  requireElements(L, 9, kName, n, imageBytesAt(L, 5, format, type, kUnpackStorage, 7, kName));
  const std::vector<GLubyte> pixels = byteElements(L, 10, n);
  glTexSubImage2D(valueOf<'u'>(L, 1), valueOf<'i'>(L, 2), valueOf<'i'>(L, 3), valueOf<'i'>(L, 4),
                  valueOf<'i'>(L, 5), valueOf<'i'>(L, 6), format, type, pixels.data());
  // The returned table holds the converted bytes that were sent, one number per byte.
  pushByteArray(L, pixels);
  return 1;
}

// The compressed uploads read `imageSize` bytes: n must cover them.
template <GLName Name, bool Sub>
int compressedTexImage(lua_State* L) {
  // Both forms take ten arguments. The full upload passes arguments 1–6 and imageSize (8) to GL
  // and does not read argument 7. The sub upload passes 1–8, with its region at offsets 3–4 and
  // sizes 5–6.
  checkArguments<Name, 'u', 'i', 'u', 'i', 'i', 'i', 'i', 'i', 'n', 't'>(L);
  const int64_t n = elementCount(L, 9, Name.text);
  if constexpr (Sub) requireRegionInRange(L, 3, 5, Name.text);
  const GLint imageSize = valueOf<'i'>(L, 8);
  // A negative imageSize is refused, so the comparison with n below is meaningful and GL never
  // gets a negative size.
  if (imageSize < 0) raiseArgument(L, Name.text, 8, "number >= 0");
  // GL reads imageSize bytes whatever n is. For example, imageSize 512 with n = 256 raises.
  requireElements(L, 9, Name.text, n, imageSize);
  const std::vector<GLubyte> data = byteElements(L, 10, n);
  if constexpr (Sub) {
    glCompressedTexSubImage2D(valueOf<'u'>(L, 1), valueOf<'i'>(L, 2), valueOf<'i'>(L, 3),
                              valueOf<'i'>(L, 4), valueOf<'i'>(L, 5), valueOf<'i'>(L, 6),
                              valueOf<'u'>(L, 7), imageSize, data.data());
  } else {
    glCompressedTexImage2D(valueOf<'u'>(L, 1), valueOf<'i'>(L, 2), valueOf<'u'>(L, 3),
                           valueOf<'i'>(L, 4), valueOf<'i'>(L, 5), valueOf<'i'>(L, 6), imageSize,
                           data.data());
  }
  return 0;
}

// ---- the view's framebuffer ---------------------------------------------------------------

kite::CCEAGLView* directorSurface() {
  // Any step may be absent (no director, no GL view); null then flows to the callers, which skip
  // the view-specific work.
  kite::Director* director = kite::Director::getInstance();
  kite::GLView* view = director ? director->getOpenGLView() : nullptr;
  return view ? view->getEAGLView() : nullptr;
}

// Reads of the view see what has been drawn into its multisample framebuffer.
void prepareToReadView() {
  // Does nothing without a view. It is called just before each read of the bound framebuffer:
  // copyTexImage2D, copyTexSubImage2D and readPixels.
  if (kite::CCEAGLView* surface = directorSurface()) surface->prepareToReadPixels();
}

// Framebuffer 0 is the view's: drawing there goes to its multisample framebuffer when it
// has one.
void bindFramebuffer(GLenum target, GLuint framebuffer) {
  // Only a request for framebuffer 0 is redirected. If the view's multisample framebuffer is 7,
  // _bindFramebuffer(target, 0) binds 7, while any nonzero name is bound as given.
  kite::CCEAGLView* surface = framebuffer == 0 ? directorSurface() : nullptr;
  if (surface && surface->msaaFramebuffer() != 0) framebuffer = surface->msaaFramebuffer();
  glBindFramebuffer(target, framebuffer);
}

int copyTexImage2D(lua_State* L) {
  // Arguments: target, level, internal format, x and y (4–5), width and height (6–7), border. The
  // script gives only the framebuffer region, so only that region is range-checked.
  checkArguments<"glCopyTexImage2D", 'u', 'i', 'u', 'i', 'i', 'i', 'i', 'i'>(L);
  requireRegionInRange(L, 4, 6, "glCopyTexImage2D");
  prepareToReadView();
  glCopyTexImage2D(valueOf<'u'>(L, 1), valueOf<'i'>(L, 2), valueOf<'u'>(L, 3), valueOf<'i'>(L, 4),
                   valueOf<'i'>(L, 5), valueOf<'i'>(L, 6), valueOf<'i'>(L, 7), valueOf<'i'>(L, 8));
  return 0;
}

int copyTexSubImage2D(lua_State* L) {
  checkArguments<"glCopyTexSubImage2D", 'u', 'i', 'i', 'i', 'i', 'i', 'i', 'i'>(L);
  // Arguments 3–4 are the texture offsets and 5–6 the framebuffer origin, and both share the width
  // and height at 7–8, so each pair is checked with the same sizes.
  requireRegionInRange(L, 3, 7, "glCopyTexSubImage2D");  // the texture's
  requireRegionInRange(L, 5, 7, "glCopyTexSubImage2D");  // the framebuffer's
  prepareToReadView();
  glCopyTexSubImage2D(valueOf<'u'>(L, 1), valueOf<'i'>(L, 2), valueOf<'i'>(L, 3),
                      valueOf<'i'>(L, 4), valueOf<'i'>(L, 5), valueOf<'i'>(L, 6),
                      valueOf<'i'>(L, 7), valueOf<'i'>(L, 8));
  return 0;
}

int readPixels(lua_State* L) {
  constexpr const char* kName = "glReadPixels";
  // Arguments: x and y (1–2), width and height (3–4), format, type, then a count instead of a
  // table. The script names how many bytes to receive, and n must cover what GL writes under the
  // pack state.
  checkArguments<"glReadPixels", 'i', 'i', 'i', 'i', 'u', 'u', 'n'>(L);
  const int64_t n = elementCount(L, 7, kName);
  requireRegionInRange(L, 1, 3, kName);
  const GLenum format = valueOf<'u'>(L, 5);
  const GLenum type = valueOf<'u'>(L, 6);
  requireElements(L, 7, kName, n, imageBytesAt(L, 3, format, type, kPackStorage, 5, kName));
  // Zero-filled, so bytes past the image that GL does not write come back as 0.
  std::vector<GLubyte> pixels(static_cast<size_t>(n), 0);
  prepareToReadView();
  glReadPixels(valueOf<'i'>(L, 1), valueOf<'i'>(L, 2), valueOf<'i'>(L, 3), valueOf<'i'>(L, 4),
               format, type, pixels.data());
  // Answers a new table of all n bytes.
  pushByteArray(L, pixels);
  return 1;
}

int drawArrays(lua_State* L) {
  // First and count arrive as unsigned and are then cast, so negative values reach GL as 0.
  checkArguments<"glDrawArrays", 'u', 'u', 'u'>(L);
  // Refuses the draw if any enabled attribute would read client memory.
  requireBufferedAttributes(L, "glDrawArrays");
  glDrawArrays(valueOf<'u'>(L, 1), GLint(valueOf<'u'>(L, 2)), GLsizei(valueOf<'u'>(L, 3)));
  return 0;
}

int drawElements(lua_State* L) {
  constexpr const char* kName = "glDrawElements";
  checkArguments<"glDrawElements", 'u', 'i', 'u', 'n', 't'>(L);
  const GLenum type = valueOf<'u'>(L, 3);
  // Any other index type returns quietly, without drawing and before the count or table is looked
  // at.
  if (type != GL_UNSIGNED_BYTE && type != GL_UNSIGNED_SHORT && type != GL_UNSIGNED_INT) return 0;
  const int64_t n = elementCount(L, 4, kName);
  // count is GL's index count, and n must be at least that. For example, count 6 with
  // GL_UNSIGNED_SHORT needs n >= 6 and passes a 12-byte array.
  const GLint count = valueOf<'i'>(L, 2);
  if (count < 0) raiseArgument(L, kName, 2, "number >= 0");
  requireElements(L, 4, kName, n, count);
  // With an element buffer bound GL would take the client indices as an offset into it.
  if (integerState(GL_ELEMENT_ARRAY_BUFFER_BINDING) != 0) {
    raiseArgument(L, kName, 5, "indices with no element buffer bound");
  }
  // Runs after the element buffer test, so the indices themselves are the only client memory the
  // draw reads.
  requireBufferedAttributes(L, kName);
  const GLenum mode = valueOf<'u'>(L, 1);
  // Each index type gets a vector of its own width, so GL reads count elements of the size it
  // expects. Byte and short indices keep the low bits of the signed value, so 65537 as a short
  // gives 1.
  if (type == GL_UNSIGNED_BYTE) {
    const auto indices = elements<GLubyte>(L, 5, n, [](double v) { return GLubyte(toSigned(v)); });
    glDrawElements(mode, count, type, indices.data());
  } else if (type == GL_UNSIGNED_SHORT) {
    const auto indices =
        elements<GLushort>(L, 5, n, [](double v) { return GLushort(toSigned(v)); });
    glDrawElements(mode, count, type, indices.data());
  } else {
    // 32-bit indices saturate through toUnsigned instead of wrapping.
    const auto indices = elements<GLuint>(L, 5, n, [](double v) { return toUnsigned(v); });
    glDrawElements(mode, count, type, indices.data());
  }
  return 0;
}

int vertexAttribPointer(lua_State* L) {
  // Arguments: index, size, type, a boolean normalized flag, stride, offset. The offset is a byte
  // offset into the bound GL_ARRAY_BUFFER.
  checkArguments<"glVertexAttribPointer", 'u', 'i', 'u', 'b', 'i', 'i'>(L);
  // Without a bound buffer the offset would be taken as an address.
  if (integerState(GL_ARRAY_BUFFER_BINDING) == 0) {
    raiseArgument(L, "glVertexAttribPointer", 6, "offset into a bound array buffer");
  }
  const GLint offset = valueOf<'i'>(L, 6);
  glVertexAttribPointer(valueOf<'u'>(L, 1), valueOf<'i'>(L, 2), valueOf<'u'>(L, 3),
                        valueOf<'b'>(L, 4), valueOf<'i'>(L, 5),
                        reinterpret_cast<const void*>(intptr_t(offset)));
  return 0;
}

// "uniform1fv" to "uniform4fv" and "uniform1iv" to "uniform4iv": count × components.
template <GLName Name, int Components, bool Floats, auto Function>
int uniformVector(lua_State* L) {
  // Arguments: location, count of vectors, element count, table.
  checkArguments<Name, 'i', 'i', 'n', 't'>(L);
  const int64_t n = elementCount(L, 3, Name.text);
  const GLint count = valueOf<'i'>(L, 2);
  if (count < 0) raiseArgument(L, Name.text, 2, "number >= 0");
  // The product is formed in 64 bits. uniform4fv with count 3 needs n >= 12, and GL reads count *
  // Components values.
  requireElements(L, 3, Name.text, n, int64_t(count) * Components);
  if constexpr (Floats) {
    const std::vector<GLfloat> values = floatElements(L, 4, n);
    Function(valueOf<'i'>(L, 1), count, values.data());
  } else {
    const std::vector<GLint> values = intElements(L, 4, n);
    Function(valueOf<'i'>(L, 1), count, values.data());
  }
  return 0;
}

// One matrix, always; the flag is a number for 2 × 2 and 3 × 3, a boolean for 4 × 4.
template <GLName Name, int Size, char FlagKind, auto Function>
int uniformMatrix(lua_State* L) {
  // Arguments: location, transpose flag, element count, table.
  checkArguments<Name, 'i', FlagKind, 'n', 't'>(L);
  const int64_t n = elementCount(L, 3, Name.text);
  // The count is fixed at 1, so n must be at least 4, 9 or 16. Extra elements are read into the
  // vector, but GL uses only the first matrix.
  requireElements(L, 3, Name.text, n, Size * Size);
  const std::vector<GLfloat> values = floatElements(L, 4, n);
  Function(valueOf<'i'>(L, 1), 1, valueOf<FlagKind>(L, 2), values.data());
  return 0;
}

template <GLName Name, int Components, auto Function>
int vertexAttribVector(lua_State* L) {
  // The index is tested as a number, converted signed and then cast, so -1 reaches GL as
  // 4294967295. n must cover Components values; vertexAttrib3fv needs n >= 3.
  checkArguments<Name, 'i', 'n', 't'>(L);
  const int64_t n = elementCount(L, 2, Name.text);
  requireElements(L, 2, Name.text, n, Components);
  const std::vector<GLfloat> values = floatElements(L, 3, n);
  Function(GLuint(valueOf<'i'>(L, 1)), values.data());
  return 0;
}

// ---- other entries -----------------------------------------------------------------------

int getSupportedExtensions(lua_State* L) {
  // Takes no arguments. A null extension string gives an empty table, and each piece is pushed
  // with its length.
  checkArguments<"glGetSupportedExtensions">(L);
  const auto* text = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  const std::vector<std::string> pieces = checks::splitExtensions(text ? text : "");
  lua_createtable(L, int(pieces.size()), 0);
  for (size_t i = 0; i < pieces.size(); ++i) {
    lua_pushlstring(L, pieces[i].data(), pieces[i].size());
    lua_rawseti(L, -2, int(i + 1));
  }
  return 1;
}

template <GLName Name, auto Function>
int deleteOne(lua_State* L) {
  // Deletes one name through the plural GL call with a count of 1.
  checkArguments<Name, 'u'>(L);
  const GLuint name = valueOf<'u'>(L, 1);
  Function(1, &name);
  return 0;
}

// `Unused` is the argument "_createFramebuffer" and "_createRenderbuffer" require and ignore.
template <GLName Name, auto Function, bool Unused>
int createOne(lua_State* L) {
  // Generates one name through the plural GL call. 0 is pushed if GL writes nothing.
  if constexpr (Unused) {
    checkArguments<Name, 'u'>(L);
  } else {
    checkArguments<Name>(L);
  }
  GLuint name = 0;
  Function(1, &name);
  lua_pushnumber(L, name);
  return 1;
}

// One NUL-terminated string; a null length array tells GL to read each string up to its
// terminator. The entry passes the shader as 'i', so it is converted signed and then to GLuint.
void shaderSource(GLuint shader, const char* source) {
  glShaderSource(shader, 1, &source, nullptr);
}

// The script gives the flag bits as a number. It is converted signed and reinterpreted as
// uint32_t, so -1 sets every bit.
void enableVertexAttribs(GLint flags) { kite::GL::enableVertexAttribs(uint32_t(flags)); }

// A query that may write more than one value for some names: room for any of them.
template <GLName Name, class T, auto Function>
int getParameter(lua_State* L) {
  // Arguments: the object or target, then the parameter name.
  checkArguments<Name, 'u', 'u'>(L);
  T values[16] = {};
  Function(valueOf<'u'>(L, 1), valueOf<'u'>(L, 2), values);
  // Only values[0] is returned. The slots start at 0, so a query that writes nothing answers 0.
  lua_pushnumber(L, lua_Number(values[0]));
  return 1;
}

// "_getProgramInfoLog", "_getShaderInfoLog", "_getShaderSource": the length first, then the
// text into a buffer of that length.
template <GLName Name, auto Query, GLenum LengthName, auto Read>
int getText(lua_State* L) {
  checkArguments<Name, 'u'>(L);
  const GLuint object = valueOf<'u'>(L, 1);
  GLint length = 0;
  // Asks for the text's length first, using the LengthName given with the template.
  Query(object, LengthName, &length);
  if (length <= 0) {
    lua_pushstring(L, "");
    return 1;
  }
  // One byte longer than length, so the text stays terminated even if GL fills length bytes;
  // lua_pushstring stops at the first NUL.
  std::vector<char> text(size_t(length) + 1, '\0');
  Read(object, length, nullptr, text.data());
  lua_pushstring(L, text.data());
  return 1;
}

template <GLName Name, GLenum MaxLengthName, auto Function>
int getActive(lua_State* L) {
  // Arguments: program, then the index of the active attribute or uniform.
  checkArguments<Name, 'u', 'u'>(L);
  const GLuint program = valueOf<'u'>(L, 1);
  GLint maxLength = 0;
  glGetProgramiv(program, MaxLengthName, &maxLength);
  // Sized from the program's longest name (at least 1) plus a terminator. GL is told one byte less
  // than the vector, so the last byte stays 0.
  std::vector<char> name(size_t(std::max(maxLength, 1)) + 1, '\0');
  // If GL writes nothing, the entry answers size -1 and type 4294967295 (GLenum(-1) as a number).
  GLint size = -1;
  GLenum type = GLenum(-1);
  Function(program, valueOf<'u'>(L, 2), GLsizei(name.size() - 1), nullptr, &size, &type,
           name.data());
  lua_pushnumber(L, size);
  lua_pushnumber(L, type);
  lua_pushstring(L, name.data());
  return 3;
}

int getAttachedShaders(lua_State* L) {
  checkArguments<"glGetAttachedShaders", 'u'>(L);
  const GLuint program = valueOf<'u'>(L, 1);
  GLint count = 0;
  glGetProgramiv(program, GL_ATTACHED_SHADERS, &count);
  // Clamped to 0..1024, so the vector (which has one spare slot) and the table stay bounded; GL is
  // told to write at most count names.
  count = std::clamp(count, 0, 1024);
  std::vector<GLuint> shaders(size_t(count) + 1, 0);
  glGetAttachedShaders(program, count, nullptr, shaders.data());
  lua_createtable(L, count, 0);
  for (GLint i = 0; i < count; ++i) {
    lua_pushnumber(L, shaders[size_t(i)]);
    lua_rawseti(L, -2, i + 1);
  }
  return 1;
}

// The uniform is found by its location (not taken as an index): its type sizes what is read,
// into room for the largest type.
int getUniform(lua_State* L) {
  constexpr const char* kName = "glGetUniformfv";
  checkArguments<"glGetUniformfv", 'u', 'u'>(L);
  const GLuint program = valueOf<'u'>(L, 1);
  // Read as 'u' and then cast, so a location of -1 from the script becomes 0.
  const GLint location = GLint(valueOf<'u'>(L, 2));
  GLint active = 0;
  GLint maxLength = 0;
  glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &active);
  glGetProgramiv(program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
  std::vector<char> name(size_t(std::max(maxLength, 1)) + 1, '\0');
  GLenum type = GLenum(-1);
  bool found = false;
  // Walks the active uniforms, comparing each one's location with the one given, and stops at the
  // first match; that uniform's type sizes the read.
  for (GLint index = 0; index < active && !found; ++index) {
    GLint size = 0;
    GLenum indexType = GLenum(-1);
    // Cleared before each query, so a query that writes nothing leaves an empty name for the
    // comparison.
    name[0] = '\0';
    glGetActiveUniform(program, GLuint(index), GLsizei(name.size() - 1), nullptr, &size, &indexType,
                       name.data());
    if (glGetUniformLocation(program, name.data()) == location) {
      type = indexType;
      found = true;
    }
  }
  const int floats = checks::uniformFloatComponents(type);
  const int ints = checks::uniformIntComponents(type);
  // Raises when no active uniform has this location, or when its type has neither float nor
  // integer components.
  if (!found || (floats == 0 && ints == 0)) raiseArgument(L, kName, 2, "float or integer uniform");
  lua_createtable(L, floats + ints, 0);
  // Types with float components are read with glGetUniformfv, all others with glGetUniformiv.
  // Sixteen slots hold a 4 × 4 matrix.
  if (floats > 0) {
    GLfloat values[16] = {};
    glGetUniformfv(program, location, values);
    for (int i = 0; i < floats; ++i) {
      lua_pushnumber(L, values[i]);
      lua_rawseti(L, -2, i + 1);
    }
  } else {
    GLint values[16] = {};
    glGetUniformiv(program, location, values);
    for (int i = 0; i < ints; ++i) {
      lua_pushnumber(L, values[i]);
      lua_rawseti(L, -2, i + 1);
    }
  }
  return 1;
}

// ---- cc.GLNode ---------------------------------------------------------------------------

int glNodeCreate(lua_State* L) {
  // Called as cc.GLNode:create(): argument 1 must be the class table, and nothing may follow.
  tolua_Error error;
  if (!tolua_isusertable(L, 1, "cc.GLNode", 0, &error) || !tolua_isnoobj(L, 2, &error)) {
    raise(L, "create", &error);
  }
  kite::GLNode* node = kite::GLNode::create();
  // Pushed as a cc.GLNode, together with the node's _ID and _luaID.
  toluafix_pushusertype_ccobject(L, int(node->_ID), &node->_luaID, node, "cc.GLNode");
  return 1;
}

kite::GLNode* glNodeReceiver(lua_State* L) {
  // Performs no type test of its own, so callers test argument 1 first; nil gives null.
  return static_cast<kite::GLNode*>(tolua_tousertype(L, 1, nullptr));
}

int glNodeSetShaderProgram(lua_State* L) {
  tolua_Error error;
  if (!tolua_isusertype(L, 1, "cc.GLNode", 0, &error) ||
      !tolua_isusertype(L, 2, "cc.GLProgram", 0, &error) || !tolua_isnoobj(L, 3, &error)) {
    raise(L, "setShaderProgram", &error);
  }
  kite::GLNode* node = glNodeReceiver(L);
  // tolua_error raises, so the call below never runs with a null node.
  if (!node) tolua_error(L, "invalid 'self' in function 'setShaderProgram'", nullptr);
  node->setShaderProgram(static_cast<kite::GLProgram*>(tolua_tousertype(L, 2, nullptr)));
  return 0;
}

int glNodeRegisterScriptDrawHandler(lua_State* L) {
  tolua_Error error;
  // A nil second argument is refused before the function test, and nothing may follow the handler.
  if (!tolua_isusertype(L, 1, "cc.GLNode", 0, &error) || tolua_isvaluenil(L, 2, &error) ||
      !toluafix_isfunction(L, 2, "LUA_FUNCTION", 0, &error) || !tolua_isnoobj(L, 3, &error)) {
    raise(L, "registerScriptDrawHandler", &error);
  }
  // A nil receiver files the handler under no node: it is never called.
  kite::ScriptHandlerMgr::getInstance()->addObjectHandler(
      glNodeReceiver(L), toluafix_ref_function(L, 2, 0),
      kite::ScriptHandlerMgr::HandlerType::GL_NODE_DRAW);
  return 0;
}

int glNodeUnregisterScriptDrawHandler(lua_State* L) {
  tolua_Error error;
  if (!tolua_isusertype(L, 1, "cc.GLNode", 0, &error) || !tolua_isnoobj(L, 2, &error)) {
    raise(L, "unregisterScriptDrawHandler", &error);
  }
  // Removes only the GL_NODE_DRAW handler filed under this node.
  kite::ScriptHandlerMgr::getInstance()->removeObjectHandler(
      glNodeReceiver(L), kite::ScriptHandlerMgr::HandlerType::GL_NODE_DRAW);
  return 0;
}

// ---- the table ---------------------------------------------------------------------------

#define GL_ENTRY(lua, gl, ...) \
  { lua, kite::luaCFunction<entry<#gl, gl __VA_OPT__(, ) __VA_ARGS__>> }
// An entry through a function of ours that stands in for the GL function `gl`.
#define GL_WRAPPED(lua, gl, function, ...) \
  { lua, kite::luaCFunction<entry<#gl, function __VA_OPT__(, ) __VA_ARGS__>> }
#define GL_CUSTOM(lua, function) \
  { lua, kite::luaCFunction<function> }

// Maps script names to entries. GL_ENTRY passes checked arguments to the GL function itself.
// GL_WRAPPED sends them to a function of ours while errors still name the GL function. GL_CUSTOM
// uses a hand-written entry. Names are registered exactly as written, leading underscores
// included.
const luaL_Reg kGLEntries[] = {
    GL_CUSTOM("getSupportedExtensions", getSupportedExtensions),
    GL_ENTRY("activeTexture", glActiveTexture, 'u'),
    GL_ENTRY("_attachShader", glAttachShader, 'u', 'u'),
    GL_ENTRY("_bindAttribLocation", glBindAttribLocation, 'u', 'u', 's'),
    GL_ENTRY("_bindBuffer", glBindBuffer, 'u', 'u'),
    GL_WRAPPED("_bindFramebuffer", glBindFramebuffer, bindFramebuffer, 'u', 'u'),
    GL_ENTRY("_bindRenderbuffer", glBindRenderbuffer, 'u', 'u'),
    GL_ENTRY("_bindTexture", glBindTexture, 'u', 'u'),
    GL_ENTRY("blendColor", glBlendColor, 'f', 'f', 'f', 'f'),
    GL_ENTRY("blendEquation", glBlendEquation, 'u'),
    GL_ENTRY("blendEquationSeparate", glBlendEquationSeparate, 'u', 'u'),
    GL_ENTRY("blendFunc", glBlendFunc, 'u', 'u'),
    GL_ENTRY("blendFuncSeparate", glBlendFuncSeparate, 'u', 'u', 'u', 'u'),
    GL_CUSTOM("bufferData", bufferData),
    GL_CUSTOM("bufferSubData", bufferSubData),
    GL_ENTRY("checkFramebufferStatus", glCheckFramebufferStatus, 'u'),
    GL_ENTRY("clear", glClear, 'u'),
    GL_ENTRY("clearColor", glClearColor, 'f', 'f', 'f', 'f'),
    GL_ENTRY("clearDepthf", glClearDepthf, 'f'),
    GL_ENTRY("clearStencil", glClearStencil, 'u'),
    GL_ENTRY("colorMask", glColorMask, 'z', 'z', 'z', 'z'),
    GL_ENTRY("_compileShader", glCompileShader, 'u'),
    GL_CUSTOM("compressedTexImage2D", (compressedTexImage<"glCompressedTexImage2D", false>)),
    GL_CUSTOM("compressedTexSubImage2D", (compressedTexImage<"glCompressedTexSubImage2D", true>)),
    GL_CUSTOM("copyTexImage2D", copyTexImage2D),
    GL_CUSTOM("copyTexSubImage2D", copyTexSubImage2D),
    GL_ENTRY("_createProgram", glCreateProgram),
    GL_ENTRY("_createShader", glCreateShader, 'u'),
    GL_ENTRY("cullFace", glCullFace, 'u'),
    GL_CUSTOM("_deleteBuffer", (deleteOne<"glDeleteBuffers", glDeleteBuffers>)),
    GL_CUSTOM("_deleteFramebuffer", (deleteOne<"glDeleteFramebuffers", glDeleteFramebuffers>)),
    GL_ENTRY("_deleteProgram", glDeleteProgram, 'u'),
    GL_CUSTOM("_deleteRenderbuffer", (deleteOne<"glDeleteRenderbuffers", glDeleteRenderbuffers>)),
    GL_ENTRY("_deleteShader", glDeleteShader, 'u'),
    GL_CUSTOM("_deleteTexture", (deleteOne<"glDeleteTextures", glDeleteTextures>)),
    GL_ENTRY("depthFunc", glDepthFunc, 'u'),
    GL_ENTRY("depthMask", glDepthMask, 'z'),
    GL_ENTRY("depthRangef", glDepthRangef, 'f', 'f'),
    GL_ENTRY("detachShader", glDetachShader, 'u', 'u'),
    GL_ENTRY("disable", glDisable, 'u'),
    GL_ENTRY("disableVertexAttribArray", glDisableVertexAttribArray, 'u'),
    GL_CUSTOM("drawArrays", drawArrays),
    GL_CUSTOM("drawElements", drawElements),
    GL_ENTRY("enable", glEnable, 'u'),
    GL_ENTRY("enableVertexAttribArray", glEnableVertexAttribArray, 'u'),
    GL_ENTRY("finish", glFinish),
    GL_ENTRY("flush", glFlush),
    GL_ENTRY("framebufferRenderbuffer", glFramebufferRenderbuffer, 'u', 'u', 'u', 'u'),
    GL_ENTRY("framebufferTexture2D", glFramebufferTexture2D, 'u', 'u', 'u', 'u', 'i'),
    GL_ENTRY("frontFace", glFrontFace, 'u'),
    GL_CUSTOM("_createBuffer", (createOne<"glGenBuffers", glGenBuffers, false>)),
    GL_CUSTOM("_createFramebuffer", (createOne<"glGenFramebuffers", glGenFramebuffers, true>)),
    GL_CUSTOM("_createRenderbuffer", (createOne<"glGenRenderbuffers", glGenRenderbuffers, true>)),
    GL_CUSTOM("_createTexture", (createOne<"glGenTextures", glGenTextures, false>)),
    GL_ENTRY("generateMipmap", glGenerateMipmap, 'u'),
    GL_CUSTOM("_getActiveAttrib",
              (getActive<"glGetActiveAttrib", GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, glGetActiveAttrib>)),
    GL_CUSTOM("_getActiveUniform",
              (getActive<"glGetActiveUniform", GL_ACTIVE_UNIFORM_MAX_LENGTH, glGetActiveUniform>)),
    GL_CUSTOM("_getAttachedShaders", getAttachedShaders),
    GL_ENTRY("_getAttribLocation", glGetAttribLocation, 'u', 's'),
    GL_ENTRY("getError", glGetError),
    GL_CUSTOM(
        "_getProgramInfoLog",
        (getText<"glGetProgramInfoLog", glGetProgramiv, GL_INFO_LOG_LENGTH, glGetProgramInfoLog>)),
    GL_CUSTOM("_getProgramParameter", (getParameter<"glGetProgramiv", GLint, glGetProgramiv>)),
    GL_CUSTOM(
        "_getShaderInfoLog",
        (getText<"glGetShaderInfoLog", glGetShaderiv, GL_INFO_LOG_LENGTH, glGetShaderInfoLog>)),
    GL_CUSTOM(
        "_getShaderSource",
        (getText<"glGetShaderSource", glGetShaderiv, GL_SHADER_SOURCE_LENGTH, glGetShaderSource>)),
    GL_CUSTOM("_getShaderParameter", (getParameter<"glGetShaderiv", GLint, glGetShaderiv>)),
    GL_CUSTOM("getTexParameter",
              (getParameter<"glGetTexParameterfv", GLfloat, glGetTexParameterfv>)),
    GL_ENTRY("_getUniformLocation", glGetUniformLocation, 'u', 's'),
    GL_CUSTOM("_getUniform", getUniform),
    GL_ENTRY("hint", glHint, 'u', 'u'),
    GL_ENTRY("isBuffer", glIsBuffer, 'u'),
    GL_ENTRY("isEnabled", glIsEnabled, 'u'),
    GL_ENTRY("isFramebuffer", glIsFramebuffer, 'u'),
    GL_ENTRY("isProgram", glIsProgram, 'u'),
    GL_ENTRY("isRenderbuffer", glIsRenderbuffer, 'u'),
    GL_ENTRY("isShader", glIsShader, 'u'),
    GL_ENTRY("isTexture", glIsTexture, 'u'),
    GL_ENTRY("lineWidth", glLineWidth, 'f'),
    GL_ENTRY("_linkProgram", glLinkProgram, 'u'),
    GL_ENTRY("pixelStorei", glPixelStorei, 'u', 'i'),
    GL_ENTRY("polygonOffset", glPolygonOffset, 'f', 'f'),
    GL_CUSTOM("readPixels", readPixels),
    GL_ENTRY("releaseShaderCompiler", glReleaseShaderCompiler),
    GL_ENTRY("renderbufferStorage", glRenderbufferStorage, 'u', 'u', 'i', 'i'),
    GL_ENTRY("sampleCoverage", glSampleCoverage, 'f', 'z'),
    GL_ENTRY("scissor", glScissor, 'i', 'i', 'i', 'i'),
    {"_shaderSource", kite::luaCFunction<entry<"glShaderSource", shaderSource, 'i', 's'>>},
    GL_ENTRY("stencilFunc", glStencilFunc, 'u', 'i', 'u'),
    GL_ENTRY("stencilFuncSeparate", glStencilFuncSeparate, 'u', 'u', 'i', 'u'),
    GL_ENTRY("stencilMask", glStencilMask, 'u'),
    GL_ENTRY("stencilMaskSeparate", glStencilMaskSeparate, 'u', 'u'),
    GL_ENTRY("stencilOp", glStencilOp, 'u', 'u', 'u'),
    GL_ENTRY("stencilOpSeparate", glStencilOpSeparate, 'u', 'u', 'u', 'u'),
    GL_CUSTOM("_texImage2D", texImage2D),
    GL_ENTRY("texParameterf", glTexParameterf, 'u', 'u', 'f'),
    GL_ENTRY("texParameteri", glTexParameteri, 'u', 'u', 'i'),
    GL_CUSTOM("_texSubImage2D", texSubImage2D),
    GL_ENTRY("uniform1f", glUniform1f, 'i', 'f'),
    GL_CUSTOM("uniform1fv", (uniformVector<"glUniform1fv", 1, true, glUniform1fv>)),
    GL_ENTRY("uniform1i", glUniform1i, 'i', 'i'),
    GL_CUSTOM("uniform1iv", (uniformVector<"glUniform1iv", 1, false, glUniform1iv>)),
    GL_ENTRY("uniform2f", glUniform2f, 'i', 'f', 'f'),
    GL_CUSTOM("uniform2fv", (uniformVector<"glUniform2fv", 2, true, glUniform2fv>)),
    GL_ENTRY("uniform2i", glUniform2i, 'i', 'i', 'i'),
    GL_CUSTOM("uniform2iv", (uniformVector<"glUniform2iv", 2, false, glUniform2iv>)),
    GL_ENTRY("uniform3f", glUniform3f, 'i', 'f', 'f', 'f'),
    GL_CUSTOM("uniform3fv", (uniformVector<"glUniform3fv", 3, true, glUniform3fv>)),
    GL_ENTRY("uniform3i", glUniform3i, 'i', 'i', 'i', 'i'),
    GL_CUSTOM("uniform3iv", (uniformVector<"glUniform3iv", 3, false, glUniform3iv>)),
    GL_ENTRY("uniform4f", glUniform4f, 'i', 'f', 'f', 'f', 'f'),
    GL_CUSTOM("uniform4fv", (uniformVector<"glUniform4fv", 4, true, glUniform4fv>)),
    GL_ENTRY("uniform4i", glUniform4i, 'i', 'i', 'i', 'i', 'i'),
    GL_CUSTOM("uniform4iv", (uniformVector<"glUniform4iv", 4, false, glUniform4iv>)),
    GL_CUSTOM("uniformMatrix2fv",
              (uniformMatrix<"glUniformMatrix2fv", 2, 'z', glUniformMatrix2fv>)),
    GL_CUSTOM("uniformMatrix3fv",
              (uniformMatrix<"glUniformMatrix3fv", 3, 'z', glUniformMatrix3fv>)),
    GL_CUSTOM("uniformMatrix4fv",
              (uniformMatrix<"glUniformMatrix4fv", 4, 'b', glUniformMatrix4fv>)),
    GL_ENTRY("_useProgram", glUseProgram, 'u'),
    GL_ENTRY("_validateProgram", glValidateProgram, 'u'),
    GL_ENTRY("vertexAttrib1f", glVertexAttrib1f, 'u', 'f'),
    GL_CUSTOM("vertexAttrib1fv", (vertexAttribVector<"glVertexAttrib1fv", 1, glVertexAttrib1fv>)),
    GL_ENTRY("vertexAttrib2f", glVertexAttrib2f, 'u', 'f', 'f'),
    GL_CUSTOM("vertexAttrib2fv", (vertexAttribVector<"glVertexAttrib2fv", 2, glVertexAttrib2fv>)),
    GL_ENTRY("vertexAttrib3f", glVertexAttrib3f, 'u', 'f', 'f', 'f'),
    GL_CUSTOM("vertexAttrib3fv", (vertexAttribVector<"glVertexAttrib3fv", 3, glVertexAttrib3fv>)),
    GL_ENTRY("vertexAttrib4f", glVertexAttrib4f, 'u', 'f', 'f', 'f', 'f'),
    GL_CUSTOM("vertexAttrib4fv", (vertexAttribVector<"glVertexAttrib4fv", 4, glVertexAttrib4fv>)),
    GL_CUSTOM("vertexAttribPointer", vertexAttribPointer),
    GL_ENTRY("viewport", glViewport, 'i', 'i', 'i', 'i'),
    {"glEnableVertexAttribs",
     kite::luaCFunction<entry<"glEnableVertexAttribs", enableVertexAttribs, 'i'>>},
};

#undef GL_ENTRY
#undef GL_CUSTOM

// The table must hold exactly 128 entries; adding or removing one means changing this number too.
static_assert(std::size(kGLEntries) == 128);

}  // namespace

// Registers the cc.DrawPrimitives table into the current module (LuaDrawPrimitives.cpp).
void registerDrawPrimitives(lua_State* L);

int tolua_opengl_open(lua_State* L) {
  tolua_open(L);
  // The type must be known to tolua before tolua_cclass names it below.
  tolua_usertype(L, "cc.GLNode");
  // Opens the root module; every beginmodule below is closed by a matching endmodule.
  tolua_module(L, nullptr, 0);
  tolua_beginmodule(L, nullptr);
  tolua_module(L, "cc", 0);
  tolua_beginmodule(L, "cc");
  // The node is reference-counted like every node: no collector.
  tolua_cclass(L, "GLNode", "cc.GLNode", "cc.Node", nullptr);
  // Only create and setShaderProgram go into the class here; the draw handler methods are added by
  // register_glnode_manual.
  tolua_beginmodule(L, "GLNode");
  tolua_function(L, "create", kite::luaCFunction<glNodeCreate>);
  tolua_function(L, "setShaderProgram", kite::luaCFunction<glNodeSetShaderProgram>);
  tolua_endmodule(L);
  tolua_module(L, "DrawPrimitives", 0);
  tolua_beginmodule(L, "DrawPrimitives");
  // Runs inside cc.DrawPrimitives, so its functions land in that table.
  registerDrawPrimitives(L);
  tolua_endmodule(L);
  // This closes cc; gl is opened next at the root, beside cc.
  tolua_endmodule(L);
  tolua_module(L, "gl", 0);
  tolua_beginmodule(L, "gl");
  // Every entry in kGLEntries becomes a function of the gl table under its script name.
  for (const luaL_Reg& entry : kGLEntries) tolua_function(L, entry.name, entry.func);
  tolua_endmodule(L);
  tolua_endmodule(L);
  return 1;
}

int register_glnode_manual(lua_State* L) {
  if (!L) return 0;
  lua_pushstring(L, "cc.GLNode");
  // Looks up the class's table by type name in the registry, where tolua keeps it.
  lua_rawget(L, LUA_REGISTRYINDEX);
  // If cc.GLNode has not been registered yet, for example when tolua_opengl_open has not run,
  // nothing is added.
  if (lua_istable(L, -1)) {
    lua_pushstring(L, "registerScriptDrawHandler");
    lua_pushcfunction(L, kite::luaCFunction<glNodeRegisterScriptDrawHandler>);
    // Raw sets put the two methods straight into the class table, without metamethods.
    lua_rawset(L, -3);
    lua_pushstring(L, "unregisterScriptDrawHandler");
    lua_pushcfunction(L, kite::luaCFunction<glNodeUnregisterScriptDrawHandler>);
    lua_rawset(L, -3);
  }
  // Pops the looked-up value on both paths, leaving the stack as it was found.
  lua_pop(L, 1);
  return 1;
}
