#include "kite/math/NumberText.h"

#include <locale.h>

#include <charconv>
#include <cstdlib>

namespace kite {

namespace {

// Never freed: any thread may read a number until the process ends.
locale_t classicLocale() {
  static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
  return locale;
}

}  // namespace

std::string numberText(double number, int digits) {
  char text[64];
  const auto written =
      std::to_chars(text, text + sizeof text, number, std::chars_format::general, digits);
  return std::string(text, written.ptr);
}

std::string fixedNumberText(double number, int decimals) {
  // The largest double has 309 digits before the point.
  char text[400];
  const auto written =
      std::to_chars(text, text + sizeof text, number, std::chars_format::fixed, decimals);
  return std::string(text, written.ptr);
}

double readNumber(const char* text, const char** end) {
  char* stop = nullptr;
  const double number = ::strtod_l(text, &stop, classicLocale());
  if (end) *end = stop;
  return number;
}

}  // namespace kite
