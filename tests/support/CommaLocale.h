#pragma once

#include <string>

namespace test {

// The name of a C library locale whose decimal point is a comma (as a game's os.setlocale may
// choose), for tests of the numbers files hold. An installed one serves when there is one;
// otherwise one is made once with localedef into a temporary folder that LOCPATH names while
// this process sets a locale (removed at exit). Empty, with *why saying what the machine lacks,
// when neither works.
std::string commaLocale(std::string* why);

// The name of a C library locale of single-byte ISO-8859-1 characters, the Latin letters above
// 0x7F among its letters (as a game's os.setlocale may choose), for tests of text that must
// read the same whatever the locale. Found or made as commaLocale's is.
std::string latin1Locale(std::string* why);

// Lets code that sets locales itself (a script's os.setlocale) find the locale commaLocale
// made, for its lifetime (nothing to do when the locale is an installed one), and sets the
// "C" locale again at its end.
class LocaleFolderNamed {
 public:
  LocaleFolderNamed();
  ~LocaleFolderNamed();
  LocaleFolderNamed(const LocaleFolderNamed&) = delete;
  LocaleFolderNamed& operator=(const LocaleFolderNamed&) = delete;
};

// Sets every category of the C library's locale to `name` for its lifetime, and "C" after.
class ScopedLocale {
 public:
  explicit ScopedLocale(const std::string& name);
  ~ScopedLocale();
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

  // Whether the locale was set.
  bool active() const { return _active; }

 private:
  bool _active;
};

}  // namespace test
