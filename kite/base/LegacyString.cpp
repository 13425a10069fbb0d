/*
 * Implements __String over a std::string member: constructors copy the text in, creators
 * autorelease, and the numeric and boolean readers interpret the held text again on each call.
 */
#include "kite/base/LegacyString.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "kite/base/ContainerFileReaders.h"
#include "kite/base/DataVisitor.h"
#include "kite/math/NumberText.h"

namespace kite {

namespace {
// vsnprintf below writes at most this many bytes including the terminator, so its output is cut at
// 102,399 characters.
constexpr size_t kFormatBufferSize = 100 * 1024;
}

__String* __String::create(const std::string& text) {
  auto* string = new __String(text);
  string->autorelease();
  return string;
}

__String* __String::createWithData(const unsigned char* bytes, size_t length) {
  if (!bytes) return nullptr;
  std::unique_ptr<char, decltype(&std::free)> buffer(static_cast<char*>(std::malloc(length + 1)),
                                                     &std::free);
  if (!buffer) return nullptr;
  std::memcpy(buffer.get(), bytes, length);
  // Terminating the copy lets create read it as a C string, which stops at the first zero byte:
  // bytes "ab\0cd" with length 5 give "ab".
  buffer.get()[length] = '\0';
  return create(buffer.get());
}

__String* __String::createWithFormat(const char* format, ...) {
  // Created before the buffer, so a failed allocation still returns an empty string rather than
  // null.
  __String* string = create("");
  std::unique_ptr<char, decltype(&std::free)> buffer(
      static_cast<char*>(std::malloc(kFormatBufferSize)), &std::free);
  if (!buffer) return string;
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer.get(), kFormatBufferSize, format, args);
  va_end(args);
  string->_string = buffer.get();
  return string;
}

__String* __String::createWithContentsOfFile(const std::string& filename) {
  return create(getContainerFileReaders().getStringFromFile(filename));
}

// text must not be null, because strcmp needs two C strings.
int __String::compare(const char* text) const { return std::strcmp(getCString(), text); }

int __String::intValue() const { return _string.empty() ? 0 : std::atoi(_string.c_str()); }

unsigned int __String::uintValue() const {
  // The atoi result is converted to unsigned, so "-1" wraps to the largest unsigned int.
  return _string.empty() ? 0 : static_cast<unsigned int>(std::atoi(_string.c_str()));
}

float __String::floatValue() const {
  return _string.empty() ? 0.0f : static_cast<float>(readNumber(_string.c_str()));
}

double __String::doubleValue() const { return _string.empty() ? 0.0 : readNumber(_string.c_str()); }

bool __String::boolValue() const {
  return !_string.empty() && _string != "0" && _string != "false";
}

bool __String::isEqual(const Ref* object) {
  const auto* other = dynamic_cast<const __String*>(object);
  return other && other->_string == _string;
}

void __String::acceptVisitor(DataVisitor& visitor) { visitor.visit(this); }

__String* __String::clone() const { return create(_string); }

}  // namespace kite
