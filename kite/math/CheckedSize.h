#pragma once

#include <cstdint>
#include <optional>

namespace kite {

// A size worked out from numbers a script or a file gives (widths, heights, bytes per pixel,
// counts, offsets). Every step is checked: a negative operand, or a step whose result does
// not fit in 64 bits, makes the size invalid, and it stays invalid through the steps that
// follow, so one test at the end covers the whole expression:
//
//   const CheckedSize bytes = CheckedSize(width) * height * 4;
//   if (!bytes.fitsIn(limit)) refuse();
//
// Pure; any thread.
class CheckedSize {
 public:
  // Implicit, so that plain numbers join an expression.
  constexpr CheckedSize(int64_t value) : _value(value), _valid(value >= 0) {}
  static constexpr CheckedSize invalid() {
    CheckedSize size(0);
    size._valid = false;
    return size;
  }

  constexpr bool valid() const { return _valid; }
  // The size, or nothing when it is invalid.
  constexpr std::optional<int64_t> value() const {
    return _valid ? std::optional<int64_t>(_value) : std::nullopt;
  }
  // Valid and no more than `limit`.
  constexpr bool fitsIn(int64_t limit) const { return _valid && _value <= limit; }

  // The smallest multiple of `multiple` (at least 1) not below the size.
  constexpr CheckedSize roundedUpTo(int64_t multiple) const {
    if (multiple < 1) multiple = 1;
    const CheckedSize padded = *this + (multiple - 1);
    return padded._valid ? CheckedSize(padded._value / multiple * multiple) : padded;
  }

  friend constexpr CheckedSize operator*(CheckedSize a, CheckedSize b) {
    int64_t product = 0;
    if (!a._valid || !b._valid || __builtin_mul_overflow(a._value, b._value, &product)) {
      return invalid();
    }
    return CheckedSize(product);
  }
  friend constexpr CheckedSize operator+(CheckedSize a, CheckedSize b) {
    int64_t sum = 0;
    if (!a._valid || !b._valid || __builtin_add_overflow(a._value, b._value, &sum)) {
      return invalid();
    }
    return CheckedSize(sum);
  }

 private:
  int64_t _value;
  bool _valid;
};

}  // namespace kite
