#pragma once

#include <cstddef>
#include <string>

// Numbers as files and the wire hold them: written and read with "." as the decimal point
// whatever the C library's locale, which a game may change (os.setlocale) for its dates or
// sorting. Pure functions; any thread.
namespace kite {

// The text printf's "%.<digits>g" gives in the "C" locale ("0.5", "1e-300", "inf").
std::string numberText(double number, int digits);

// The text printf's "%.<decimals>f" gives in the "C" locale ("0.500000" for six decimals).
std::string fixedNumberText(double number, int decimals);

// Reads a number as strtod does in the "C" locale: leading white space, a sign, decimal or
// hexadecimal digits with an exponent, "inf" or "nan"; a value past the range of a double
// reads as infinity or zero. `*end`, when given, points past the characters read, at `text`
// when none could be (the answer is then 0).
double readNumber(const char* text, const char** end = nullptr);

}  // namespace kite
