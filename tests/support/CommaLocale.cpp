#include "support/CommaLocale.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <system_error>

#include "support/ChildProcess.h"

extern char** environ;

namespace test {

namespace {

namespace fs = std::filesystem;

// The folder of a locale made here, or empty. LOCPATH names it only while a locale is being
// set: programs a test starts inherit the environment, and glibc in them would load (and keep
// allocated, which the leak checker reports at their exit) the folder's locales.
std::string s_madeFolder;

bool setLocale(const char* name) {
  if (s_madeFolder.empty()) return std::setlocale(LC_ALL, name) != nullptr;
  const char* old = std::getenv("LOCPATH");
  const std::string saved = old ? old : "";
  ::setenv("LOCPATH", s_madeFolder.c_str(), 1);
  const bool set = std::setlocale(LC_ALL, name) != nullptr;
  old ? ::setenv("LOCPATH", saved.c_str(), 1) : ::unsetenv("LOCPATH");
  return set;
}

bool hasDecimalComma(const char* name) {
  const bool set = setLocale(name);
  const bool comma = set && std::strcmp(std::localeconv()->decimal_point, ",") == 0;
  std::setlocale(LC_ALL, "C");
  return comma;
}

// The folder of the locale made here, removed when the program ends.
struct MadeLocale {
  fs::path folder;
  ~MadeLocale() {
    std::error_code error;
    if (!folder.empty()) fs::remove_all(folder, error);
  }
};

// A locale source whose character classes copy `ctype` and whose numbers are `numeric` (the
// lines of its LC_NUMERIC section); the rest POSIX's.
std::string localeSource(const std::string& ctype, const std::string& numeric) {
  std::string text = "comment_char %\nescape_char /\nLC_CTYPE\ncopy \"" + ctype +
                     "\"\nEND LC_CTYPE\nLC_NUMERIC\n" + numeric + "END LC_NUMERIC\n";
  for (const char* category : {"LC_COLLATE", "LC_MONETARY", "LC_TIME", "LC_MESSAGES"}) {
    text += std::string(category) + "\ncopy \"POSIX\"\nEND " + category + "\n";
  }
  return text;
}

// The numbers of a German locale (decimal comma, dot between thousands).
const std::string kSource =
    localeSource("POSIX", "decimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\n");
// The letters and classes of the C library's own table over ISO-8859-1.
const std::string kLatin1Source = localeSource("i18n", "copy \"POSIX\"\n");

// What a locale made here is made of, and its name.
struct LocaleSource {
  std::string text;
  const char* characterMap;
  const char* name;
};

// Runs localedef; its output on failure.
std::string runLocaledef(const fs::path& folder, const LocaleSource& made) {
  const std::string source = (folder / made.name).string() + ".src";
  const std::string target = (folder / made.name).string();
  const std::string output = (folder / made.name).string() + ".log";
  std::ofstream(source) << made.text;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  const char* argv[] = {"localedef",       "-c",           "-i",   source.c_str(), "-f",
                        made.characterMap, target.c_str(), nullptr};
  pid_t child = 0;
  const int spawned =
      posix_spawnp(&child, "localedef", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return std::string("localedef cannot run: ") + std::strerror(spawned);
  waitForChild(child, "localedef");
  std::ifstream log(output);
  return "localedef made no usable locale: " +
         std::string(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
}

// The folder the locales made here go to, made on the first call and removed when the program
// ends; empty (with *why) when it cannot be made.
fs::path madeFolder(std::string* why) {
  static MadeLocale made;
  if (!made.folder.empty()) return made.folder;
  std::error_code error;
  const fs::path folder =
      fs::temp_directory_path(error) / ("tavrin-test-locales-" + std::to_string(::getpid()));
  fs::create_directories(folder, error);
  if (error) {
    *why = "no folder for a locale: " + error.message();
    return {};
  }
  made.folder = folder;
  return folder;
}

// An installed locale among `installed` that `fits`, else one made from `source`.
std::string findOrMake(std::initializer_list<const char*> installed, bool (*fits)(const char*),
                       const LocaleSource& source, std::string* why) {
  for (const char* name : installed) {
    if (fits(name)) return name;
  }
  const fs::path folder = madeFolder(why);
  if (folder.empty()) return "";
  const std::string failure = runLocaledef(folder, source);
  const std::string before = s_madeFolder;
  s_madeFolder = folder.string();
  if (fits(source.name)) return source.name;
  s_madeFolder = before;
  *why = failure;
  return "";
}

bool hasLatin1Letters(const char* name) {
  const bool set = setLocale(name);
  const bool letters = set && MB_CUR_MAX == 1 && std::isalpha(0xE9) && std::isalpha(0xC3);
  std::setlocale(LC_ALL, "C");
  return letters;
}

}  // namespace

std::string commaLocale(std::string* why) {
  static std::string reason;
  static const std::string name =
      findOrMake({"de_DE.UTF-8", "fr_FR.UTF-8", "es_ES.UTF-8", "it_IT.UTF-8", "ru_RU.UTF-8",
                  "nl_NL.UTF-8", "pt_BR.UTF-8"},
                 hasDecimalComma, {kSource, "UTF-8", "comma.UTF-8"}, &reason);
  if (name.empty() && why) *why = reason;
  return name;
}

std::string latin1Locale(std::string* why) {
  static std::string reason;
  static const std::string name =
      findOrMake({"fr_FR.ISO-8859-1", "de_DE.ISO-8859-1", "en_US.ISO-8859-1", "fr_FR", "de_DE"},
                 hasLatin1Letters, {kLatin1Source, "ISO-8859-1", "latin1.ISO-8859-1"}, &reason);
  if (name.empty() && why) *why = reason;
  return name;
}

LocaleFolderNamed::LocaleFolderNamed() {
  if (!s_madeFolder.empty()) ::setenv("LOCPATH", s_madeFolder.c_str(), 1);
}

LocaleFolderNamed::~LocaleFolderNamed() {
  std::setlocale(LC_ALL, "C");
  if (!s_madeFolder.empty()) ::unsetenv("LOCPATH");
}

ScopedLocale::ScopedLocale(const std::string& name) : _active(setLocale(name.c_str())) {}

ScopedLocale::~ScopedLocale() { std::setlocale(LC_ALL, "C"); }

}  // namespace test
