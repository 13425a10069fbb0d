#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include "kite/base/Clonable.h"
#include "kite/base/Ref.h"

namespace kite {

class DataVisitor;

// A reference-counted text of the older engine interface. `create` functions return
// autoreleased objects. Main thread only.
class __String : public Ref, public Clonable {
 public:
  static __String* create(const std::string& text);
  // A copy of `length` bytes, cut at the first zero byte; null when `bytes` is null or the
  // copy cannot be allocated.
  static __String* createWithData(const unsigned char* bytes, size_t length);
  // printf-style; results longer than 102,399 characters are cut.
  static __String* createWithFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
  // The whole file read through the file layer (empty when it cannot be read).
  static __String* createWithContentsOfFile(const std::string& filename);

  ~__String() override = default;

  const char* getCString() const { return _string.c_str(); }
  // In bytes.
  int length() const { return static_cast<int>(_string.length()); }
  // strcmp of the text against `text`.
  int compare(const char* text) const;

  // 0 for an empty text, otherwise atoi / atof of the text (in the "C" locale).
  int intValue() const;
  unsigned int uintValue() const;
  float floatValue() const;
  double doubleValue() const;
  // False for "", "0" and "false" (case-sensitive); true otherwise.
  bool boolValue() const;

  // True for another __String with the same bytes.
  virtual bool isEqual(const Ref* object);
  virtual void acceptVisitor(DataVisitor& visitor);
  __String* clone() const override;

  std::string _string;

 protected:
  explicit __String(std::string text) : _string(std::move(text)) {}
};

}  // namespace kite
