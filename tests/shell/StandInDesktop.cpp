/*
 * Stands in for a desktop session's notification server and user service manager on a private
 * D-Bus address, so tests can see what the client asks of them. The constructor connects, exports
 * the chosen objects and starts a thread that processes the bus. Every method handler runs on that
 * thread and records what it received (notifications, timers, stopped units, start counts) under
 * _mutex, where the test's accessors read it. Answers can be held until release(), withheld after
 * a number of starts, or sent all at once when a number of starts have arrived. Unit files are
 * read the way the manager reads them, and fire() runs a timer's commands as the manager would.
 */
#include "StandInDesktop.h"

#include <fnmatch.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "support/ChildProcess.h"

namespace test {
namespace {

// The vtables are registered with `this` as their userdata, so every handler gets its
// StandInDesktop back through this cast.
StandInDesktop* self(void* data) { return static_cast<StandInDesktop*>(data); }

// Reads one "as" argument and appends it to `out`. The library allocates the array and each
// string, so both are freed here once copied. A negative result leaves `out` as it was.
int readStrings(sd_bus_message* m, std::vector<std::string>& out) {
  char** strings = nullptr;
  const int result = sd_bus_message_read_strv(m, &strings);
  if (result < 0) return result;
  for (char** s = strings; s && *s; ++s) {
    out.emplace_back(*s);
    free(*s);
  }
  free(strings);
  return result;
}

// The (sv) properties of one unit: those the client sets read, the rest skipped.
int readProperties(sd_bus_message* m, StandInDesktop::Timer& timer) {
  // Entering a struct returns a positive value while one is left and 0 at the end of the array, so
  // the loop runs once per property.
  int result = sd_bus_message_enter_container(m, 'a', "(sv)");
  while (result > 0) {
    result = sd_bus_message_enter_container(m, 'r', "sv");
    if (result <= 0) break;
    const char* name = nullptr;
    if ((result = sd_bus_message_read(m, "s", &name)) < 0) return result;
    const std::string property = name;
    if (property == "TimersCalendar") {
      const char* base = nullptr;
      const char* when = nullptr;
      // Reads exactly one (base, spec) pair and stores it as "base=spec", for example
      // "OnCalendar=daily". This is the same form startUnit builds from a unit file, so timers
      // from either source compare alike.
      result = sd_bus_message_read(m, "v", "a(ss)", 1, &base, &when);
      if (result >= 0) timer.calendar = std::string(base) + "=" + when;
    } else if (property == "ExecStart") {
      const char* path = nullptr;
      int ignore = 0;
      // ExecStart is a variant holding an array of (path, argv, ignore-failure) structs. Only the
      // first entry is read, and the three containers entered here are exited again below.
      result = sd_bus_message_enter_container(m, 'v', "a(sasb)");
      if (result >= 0) result = sd_bus_message_enter_container(m, 'a', "(sasb)");
      if (result >= 0) result = sd_bus_message_enter_container(m, 'r', "sasb");
      if (result >= 0) result = sd_bus_message_read(m, "s", &path);
      if (result >= 0) result = readStrings(m, timer.command);
      if (result >= 0) result = sd_bus_message_read(m, "b", &ignore);
      for (int i = 0; i < 3 && result >= 0; ++i) result = sd_bus_message_exit_container(m);
      // The command's first word must be the path it names; a mismatch fails the whole
      // StartTransientUnit call with EINVAL.
      if (result >= 0 && (timer.command.empty() || timer.command[0] != path)) return -EINVAL;
    } else if (property == "Environment") {
      result = sd_bus_message_enter_container(m, 'v', "as");
      if (result >= 0) result = readStrings(m, timer.environment);
      if (result >= 0) result = sd_bus_message_exit_container(m);
    } else {
      // Properties the client may send but the tests do not check are skipped whole, variant
      // included.
      result = sd_bus_message_skip(m, "v");
    }
    // Leaves the (sv) struct. Resetting the result to 1 below keeps the loop going, since a
    // successful exit can return 0.
    if (result >= 0) result = sd_bus_message_exit_container(m);
    if (result < 0) return result;
    result = 1;
  }
  if (result < 0) return result;
  return sd_bus_message_exit_container(m);
}

// "%%" and "%h" as the manager resolves them; nullopt for any other specifier.
std::optional<std::string> resolveSpecifiers(const std::string& line) {
  std::string resolved;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '%') {
      resolved += line[i];
    } else if (i + 1 < line.size() && line[i + 1] == '%') {
      resolved += '%';
      ++i;
    } else if (i + 1 < line.size() && line[i + 1] == 'h') {
      const char* home = std::getenv("HOME");
      resolved += home ? home : "/";
      ++i;
    } else {
      return std::nullopt;
    }
  }
  return resolved;
}

// A C escape after the backslash at `text[i]`; advances `i` past it.
std::optional<char> unescape(const std::string& text, size_t& i) {
  if (i + 1 >= text.size()) return std::nullopt;
  const char c = text[++i];
  switch (c) {
    case '\\':
    case '"':
    case '\'':
      return c;
    case 'n':
      return '\n';
    case 't':
      return '\t';
    case 'x': {
      // Both hex digits must exist: `i` sits on the 'x', so the digits are at i+1 and i+2.
      if (i + 2 >= text.size()) return std::nullopt;
      const std::string hex = text.substr(i + 1, 2);
      i += 2;
      return static_cast<char>(std::stoi(hex, nullptr, 16));
    }
    default:
      return std::nullopt;
  }
}

// Whether the text is UTF-8 that the service manager takes: no overlong form, surrogate,
// value past U+10FFFF or noncharacter.
bool managerUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80   ? 1
                          : lead < 0xC2 ? 0
                          : lead < 0xE0 ? 2
                          : lead < 0xF0 ? 3
                          : lead < 0xF5 ? 4
                                        : 0;
    if (length == 0 || i + length > text.size()) return false;
    // Keeps the payload bits of the lead byte: the masks are 0x1F, 0x0F and 0x07 for lengths 2, 3
    // and 4. For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    char32_t value = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      value = (value << 6) | (next & 0x3F);
    }
    // Rejects overlong three- and four-byte forms, values past U+10FFFF, surrogates, U+FDD0 to
    // U+FDEF, and any value ending in FFFE or FFFF.
    if ((length == 3 && value < 0x800) || (length == 4 && value < 0x10000) || value > 0x10FFFF ||
        (value >= 0xD800 && value < 0xE000) || (value >= 0xFDD0 && value <= 0xFDEF) ||
        (value & 0xFFFE) == 0xFFFE) {
      return false;
    }
    i += length;
  }
  return true;
}

// The settings of a unit file as the service manager reads them: a line ends at a line feed,
// a carriage return or a zero byte; a line longer than its limit (1 MiB) fails the whole file
// (nullopt); an assignment that is not UTF-8 is ignored.
std::optional<std::map<std::string, std::string>> unitSettings(const std::string& contents) {
  constexpr size_t kLongLineMax = 1024 * 1024;
  std::map<std::string, std::string> settings;
  size_t start = 0;
  while (start < contents.size()) {
    // The length 3 puts the zero byte into the set of line ends; a plain literal would stop before
    // it.
    size_t end = contents.find_first_of(std::string("\n\r\0", 3), start);
    if (end == std::string::npos) end = contents.size();
    if (end - start > kLongLineMax) return std::nullopt;
    const std::string line = contents.substr(start, end - start);
    const size_t equals = line.find('=');
    // Lines without "=" (section headers, comments, blank lines) are dropped. Sections are not
    // told apart, no spaces are trimmed, and a later assignment to the same key replaces an
    // earlier one.
    if (equals != std::string::npos && managerUtf8(line)) {
      settings[line.substr(0, equals)] = line.substr(equals + 1);
    }
    // Each of "\r" and "\n" ends a line, so "\r\n" leaves an empty line between them, which the
    // "=" test drops.
    start = end + 1;
  }
  return settings;
}

// A missing unit file yields empty text, hence no settings at all.
std::string fileText(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Returns the program's exit status, or -1 when it could not be started or did not exit normally.
int runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
  const pid_t pid = startTied(argv, environment);
  if (pid < 0) return -1;
  const int status = waitForChild(pid, argv[0]);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// Splits an ExecStart-style line into words after resolving specifiers. For example, `/bin/echo "a
// b" \x41` gives "/bin/echo", "a b" and "A". An empty line gives no words rather than nullopt. A
// quote counts only at the start of a word, and a closing quote ends the word even without a space
// after it.
std::optional<std::vector<std::string>> unitFileWords(const std::string& line) {
  const std::optional<std::string> resolved = resolveSpecifiers(line);
  if (!resolved) return std::nullopt;
  const std::string& text = *resolved;
  std::vector<std::string> words;
  size_t i = 0;
  while (true) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i >= text.size()) return words;
    // An unquoted "\;" followed by a space or the end of the line is kept as a literal ";" word. A
    // tab after it does not qualify.
    if (text.compare(i, 2, "\\;") == 0 && (i + 2 == text.size() || text[i + 2] == ' ')) {
      words.emplace_back(";");
      i += 2;
      continue;
    }
    std::string word;
    char quote = 0;
    if (text[i] == '"' || text[i] == '\'') quote = text[i++];
    for (;; ++i) {
      // A quote left open fails the line.
      if (i >= text.size()) {
        if (quote) return std::nullopt;
        break;
      }
      const char c = text[i];
      if (quote && c == quote) {
        ++i;
        break;
      }
      if (!quote && (c == ' ' || c == '\t')) break;
      if (c == '\\') {
        const std::optional<char> escaped = unescape(text, i);
        if (!escaped) return std::nullopt;
        word += *escaped;
      } else {
        word += c;
      }
    }
    // A lone semicolon, quoted or not, ends the command.
    if (word == ";") return std::nullopt;
    words.push_back(word);
  }
}

// Expands "$$", "${NAME}" and "$NAME" (letters, digits and underscores). An unknown name expands
// to nothing, and a "$" at the end of the word is kept. For example, "$HOME/x" with "HOME=/h"
// gives "/h/x".
std::string expandVariables(const std::string& word, const std::vector<std::string>& environment) {
  auto value = [&](const std::string& name) {
    for (const std::string& entry : environment) {
      // Takes the first entry in `environment` that names the variable.
      if (entry.rfind(name + "=", 0) == 0) return entry.substr(name.size() + 1);
    }
    return std::string();
  };
  std::string expanded;
  for (size_t i = 0; i < word.size(); ++i) {
    if (word[i] != '$' || i + 1 >= word.size()) {
      expanded += word[i];
    } else if (word[i + 1] == '$') {
      expanded += '$';
      ++i;
    } else if (word[i + 1] == '{' && word.find('}', i) != std::string::npos) {
      const size_t end = word.find('}', i);
      expanded += value(word.substr(i + 2, end - i - 2));
      i = end;
    } else {
      size_t end = i + 1;
      while (end < word.size() &&
             (isalnum(static_cast<unsigned char>(word[end])) || word[end] == '_')) {
        ++end;
      }
      expanded += value(word.substr(i + 1, end - i - 1));
      i = end - 1;
    }
  }
  return expanded;
}

// When the first connection fails, the constructor returns without exporting anything or starting
// the thread.
StandInDesktop::StandInDesktop(const std::string& address, Options options)
    : _options(std::move(options)), _holding(_options.holdAnswers) {
  auto connect = [&address](sd_bus*& bus) {
    sd_bus_new(&bus);
    sd_bus_set_address(bus, address.c_str());
    sd_bus_set_bus_client(bus, 1);
    return sd_bus_start(bus) >= 0;
  };
  if (!connect(_bus)) return;
  static const sd_bus_vtable notifications[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", &StandInDesktop::notify, 0), SD_BUS_VTABLE_END};
  static const sd_bus_vtable manager[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_PROPERTY("UnitPath", "as", &StandInDesktop::unitPath, 0, SD_BUS_VTABLE_PROPERTY_CONST),
      SD_BUS_PROPERTY("Environment", "as", &StandInDesktop::environment, 0,
                      SD_BUS_VTABLE_PROPERTY_CONST),
      SD_BUS_METHOD("StartTransientUnit", "ssa(sv)a(sa(sv))", "o",
                    &StandInDesktop::startTransientUnit, 0),
      SD_BUS_METHOD("StartUnit", "ss", "o", &StandInDesktop::startUnit, 0),
      SD_BUS_METHOD("Reload", "", "", &StandInDesktop::reload, 0),
      SD_BUS_METHOD("ListUnitsByPatterns", "asas", "a(ssssssouso)",
                    &StandInDesktop::listUnitsByPatterns, 0),
      SD_BUS_METHOD("StopUnit", "ss", "o", &StandInDesktop::stopUnit, 0),
      SD_BUS_VTABLE_END};
  // A silent service owns its name on a connection that never reads what is sent to it.
  bool ready = !(_options.silentNotifications || _options.silentManager) || connect(_mute);
  // The object is always exported on _bus, but for a silent service the name is requested on
  // _mute, so calls addressed to that name are never read or answered.
  auto serve = [&](bool wanted, bool silent, const char* name, const char* path,
                   const char* interface, const sd_bus_vtable* vtable) {
    ready =
        ready &&
        (!wanted || (sd_bus_add_object_vtable(_bus, nullptr, path, interface, vtable, this) >= 0 &&
                     sd_bus_request_name(silent ? _mute : _bus, name, 0) >= 0));
  };
  serve(_options.notifications, _options.silentNotifications, "org.freedesktop.Notifications",
        "/org/freedesktop/Notifications", "org.freedesktop.Notifications", notifications);
  serve(_options.serviceManager, _options.silentManager, "org.freedesktop.systemd1",
        "/org/freedesktop/systemd1", "org.freedesktop.systemd1.Manager", manager);
  _ready = ready;
  // Held answers are moved out under the lock and sent after it is released. Idle waits last at
  // most 20 ms (20,000 µs), which bounds how long _stop and _release take to be noticed. A bus
  // error ends the thread.
  _thread = std::thread([this] {
    while (!_stop) {
      if (_release.exchange(false)) {
        std::vector<std::pair<sd_bus_message*, char>> held;
        {
          std::lock_guard lock(_mutex);
          held.swap(_held);
        }
        for (auto [m, kind] : held) {
          answer(m, kind);
          sd_bus_message_unref(m);
        }
      }
      const int result = sd_bus_process(_bus, nullptr);
      if (result < 0) return;
      if (result == 0) sd_bus_wait(_bus, 20'000);
    }
  });
}

// The thread is joined before the queued messages are released, because it may still be touching
// them; after the join, no lock is needed.
StandInDesktop::~StandInDesktop() {
  _stop = true;
  if (_thread.joinable()) _thread.join();
  for (auto [m, kind] : _held) sd_bus_message_unref(m);
  for (sd_bus_message* m : _together) sd_bus_message_unref(m);
  for (sd_bus_message* m : _kept) sd_bus_message_unref(m);
  if (_mute) sd_bus_flush_close_unref(_mute);
  sd_bus_flush_close_unref(_bus);
}

std::vector<StandInDesktop::Notification> StandInDesktop::notifications() {
  std::lock_guard lock(_mutex);
  return _notifications;
}

std::vector<StandInDesktop::Timer> StandInDesktop::timers() {
  std::lock_guard lock(_mutex);
  std::vector<Timer> timers;
  for (const auto& [name, timer] : _timers) timers.push_back(timer);
  return timers;
}

std::optional<StandInDesktop::Timer> StandInDesktop::timer(const std::string& name) {
  std::lock_guard lock(_mutex);
  auto it = _timers.find(name);
  if (it == _timers.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> StandInDesktop::stopped() {
  std::lock_guard lock(_mutex);
  return _stopped;
}

int StandInDesktop::starts() {
  std::lock_guard lock(_mutex);
  return _starts;
}

int StandInDesktop::held() {
  std::lock_guard lock(_mutex);
  return int(_held.size());
}

// Fixed replies by kind: 'u' gives Notify the id 1, 'o' gives a start a job path, and any other
// kind gives the empty reply that Reload expects.
int StandInDesktop::answer(sd_bus_message* m, char kind) {
  switch (kind) {
    case 'u':
      return sd_bus_reply_method_return(m, "u", 1u);
    case 'o':
      return sd_bus_reply_method_return(m, "o", "/org/freedesktop/systemd1/job/1");
    default:
      return sd_bus_reply_method_return(m, "");
  }
}

// While holding, takes a reference to the call and queues it. The caller then returns 1, meaning
// the call was handled without a reply for now.
bool StandInDesktop::keep(sd_bus_message* m, char kind) {
  if (!_holding) return false;
  std::lock_guard lock(_mutex);
  _held.emplace_back(sd_bus_message_ref(m), kind);
  return true;
}

// Held starts return before they are counted. Once more than startsAnswered starts have been
// counted (when it is not negative), further starts are kept unanswered until destruction. With
// startsAnsweredTogether = 3, starts 1 and 2 wait, start 3 releases all three in arrival order,
// and later starts are answered at once. A value of 0 or less answers every start at once.
int StandInDesktop::answerStart(sd_bus_message* m) {
  if (keep(m, 'o')) return 1;
  std::vector<sd_bus_message*> together;
  {
    std::lock_guard lock(_mutex);
    const int start = ++_starts;
    if (_options.startsAnswered >= 0 && start > _options.startsAnswered) {
      _kept.push_back(sd_bus_message_ref(m));
      return 1;
    }
    if (start > _options.startsAnsweredTogether) return answer(m, 'o');
    _together.push_back(sd_bus_message_ref(m));
    if (start < _options.startsAnsweredTogether) return 1;
    together.swap(_together);
  }
  int result = 1;
  // The replies go out after the lock is released. The last failure, if any, is the result.
  for (sd_bus_message* waiting : together) {
    const int answered = answer(waiting, 'o');
    if (answered < 0) result = answered;
    sd_bus_message_unref(waiting);
  }
  return result;
}

// Clearing _holding stops new calls from being held. _release makes the thread answer those
// already held on its next turn.
void StandInDesktop::release() {
  _holding = false;
  _release = true;
}

// Records a timer as though the client had created it, replacing any timer of the same name.
void StandInDesktop::hold(const Timer& timer) {
  std::lock_guard lock(_mutex);
  _timers[timer.name] = timer;
}

// Runs the timer's command and waits for it, then runs its ExecStopPost words whatever the status;
// their own result is ignored. A persistent timer first touches "stamp-<name>" in stampFolder.
// Returns the command's status from runProgram.
int StandInDesktop::fire(const Timer& timer) {
  // The manager's environment, then the unit's own entries.
  std::vector<std::string> environment = _options.managerEnvironment;
  environment.insert(environment.end(), timer.environment.begin(), timer.environment.end());
  auto expanded = [&](const std::vector<std::string>& words) {
    std::vector<std::string> argv;
    for (const std::string& word : words) argv.push_back(expandVariables(word, environment));
    return argv;
  };
  if (timer.persistent && !_options.stampFolder.empty()) {
    std::filesystem::create_directories(_options.stampFolder);
    std::ofstream(std::filesystem::path(_options.stampFolder) / ("stamp-" + timer.name));
  }
  const int status = runProgram(expanded(timer.command), environment);
  if (!timer.afterwards.empty()) runProgram(expanded(timer.afterwards), environment);
  return status;
}

// Only the first five arguments are read; the actions, hints and timeout stay unread. A failing
// server records nothing. A recorded notification is then either held or answered with id 1.
int StandInDesktop::notify(sd_bus_message* m, void* data, sd_bus_error* error) {
  const char* application = nullptr;
  const char* icon = nullptr;
  const char* title = nullptr;
  const char* body = nullptr;
  uint32_t replaces = 0;
  int result = sd_bus_message_read(m, "susss", &application, &replaces, &icon, &title, &body);
  if (result < 0) return result;
  if (self(data)->_options.failingNotifications) {
    return sd_bus_error_set(error, "org.freedesktop.Notifications.Error.Failed", "failed");
  }
  {
    std::lock_guard lock(self(data)->_mutex);
    self(data)->_notifications.push_back({application, title, body});
  }
  return self(data)->keep(m, 'u') ? 1 : answer(m, 'u');
}

int StandInDesktop::unitPath(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply,
                             void* data, sd_bus_error*) {
  const std::string folder = self(data)->_options.unitFolder;
  const std::string elsewhere = "/usr/lib/systemd/user";
  // An empty unitFolder puts the terminating null second, so only the system folder is reported.
  char* paths[] = {const_cast<char*>(elsewhere.c_str()),
                   folder.empty() ? nullptr : const_cast<char*>(folder.c_str()), nullptr};
  return sd_bus_message_append_strv(reply, paths);
}

// The strv append needs mutable char pointers, which are taken from the option strings themselves
// and ended with a null.
int StandInDesktop::environment(sd_bus*, const char*, const char*, const char*,
                                sd_bus_message* reply, void* data, sd_bus_error*) {
  std::vector<char*> entries;
  for (std::string& entry : self(data)->_options.managerEnvironment)
    entries.push_back(entry.data());
  entries.push_back(nullptr);
  return sd_bus_message_append_strv(reply, entries.data());
}

// The unit's properties and those of each auxiliary unit (the service) are all read into the one
// Timer, so the service's ExecStart lands beside the timer's calendar. A duplicate name fails with
// UnitExists and is not counted as a start.
int StandInDesktop::startTransientUnit(sd_bus_message* m, void* data, sd_bus_error* error) {
  const char* name = nullptr;
  const char* mode = nullptr;
  Timer timer;
  int result = sd_bus_message_read(m, "ss", &name, &mode);
  if (result >= 0) result = readProperties(m, timer);
  if (result >= 0) result = sd_bus_message_enter_container(m, 'a', "(sa(sv))");
  while (result > 0) {
    result = sd_bus_message_enter_container(m, 'r', "sa(sv)");
    if (result <= 0) break;
    const char* service = nullptr;
    if ((result = sd_bus_message_read(m, "s", &service)) < 0) break;
    if ((result = readProperties(m, timer)) < 0) break;
    result = sd_bus_message_exit_container(m);
  }
  if (result < 0) return result;
  timer.name = name;
  {
    std::lock_guard lock(self(data)->_mutex);
    if (self(data)->_timers.count(timer.name)) {
      return sd_bus_error_set(error, "org.freedesktop.systemd1.UnitExists", "exists");
    }
    self(data)->_timers[timer.name] = timer;
  }
  return self(data)->answerStart(m);
}

// Every call is counted, refused ones included. A refusal answers at once with AccessDenied;
// otherwise the empty reply is held or sent.
int StandInDesktop::reload(sd_bus_message* m, void* data, sd_bus_error* error) {
  ++self(data)->_reloads;
  if (self(data)->_options.refusedReload) {
    return sd_bus_error_set(error, "org.freedesktop.DBus.Error.AccessDenied", "refused");
  }
  return self(data)->keep(m, ' ') ? 1 : answer(m, ' ');
}

// Loads a unit from unitFolder. For example, "game.timer" reads "game.timer" and "game.service"; a
// name without a dot uses itself as the base. Names matching the refusedStarts glob fail with
// LoadFailed. A missing service file leaves ExecStart empty, which fails with BadSetting. Unlike a
// transient unit, an existing timer of the same name is replaced.
int StandInDesktop::startUnit(sd_bus_message* m, void* data, sd_bus_error* error) {
  const char* name = nullptr;
  const char* mode = nullptr;
  int result = sd_bus_message_read(m, "ss", &name, &mode);
  if (result < 0) return result;
  const std::filesystem::path folder = self(data)->_options.unitFolder;
  const std::string unit = name;
  const std::string& refused = self(data)->_options.refusedStarts;
  if (!refused.empty() && fnmatch(refused.c_str(), name, 0) == 0) {
    return sd_bus_error_set(error, "org.freedesktop.systemd1.LoadFailed", "refused");
  }
  const std::string base = unit.substr(0, unit.rfind('.'));
  const auto timerSettings = unitSettings(fileText(folder / unit));
  const auto serviceSettings = unitSettings(fileText(folder / (base + ".service")));
  if (!timerSettings || !serviceSettings) {
    return sd_bus_error_set(error, "org.freedesktop.systemd1.BadSetting", "a line is too long");
  }
  auto setting = [](const std::map<std::string, std::string>& settings, const char* key) {
    auto it = settings.find(key);
    return it == settings.end() ? std::string() : it->second;
  };
  Timer timer;
  timer.name = unit;
  timer.fromUnitFiles = true;
  timer.calendar = "OnCalendar=" + setting(*timerSettings, "OnCalendar");
  // Only the exact text "true" makes the timer persistent.
  timer.persistent = setting(*timerSettings, "Persistent") == "true";
  const auto command = unitFileWords(setting(*serviceSettings, "ExecStart"));
  const auto afterwards = unitFileWords(setting(*serviceSettings, "ExecStopPost"));
  const auto environment = unitFileWords(setting(*serviceSettings, "Environment"));
  if (!command || command->empty() || !afterwards || !environment) {
    return sd_bus_error_set(error, "org.freedesktop.systemd1.BadSetting",
                            "the service's command lines or environment cannot be read");
  }
  timer.command = *command;
  timer.afterwards = *afterwards;
  timer.environment = *environment;
  {
    std::lock_guard lock(self(data)->_mutex);
    self(data)->_timers[timer.name] = timer;
  }
  return self(data)->answerStart(m);
}

// The unit states the client asks for are read but not applied. No patterns matches every timer,
// and every match is reported with the same fixed load, active and sub states. The reply is built
// and sent here, so the positive send result tells the library the call was answered.
int StandInDesktop::listUnitsByPatterns(sd_bus_message* m, void* data, sd_bus_error*) {
  std::vector<std::string> states;
  std::vector<std::string> patterns;
  int result = readStrings(m, states);
  if (result >= 0) result = readStrings(m, patterns);
  if (result < 0) return result;
  sd_bus_message* reply = nullptr;
  result = sd_bus_message_new_method_return(m, &reply);
  if (result >= 0) result = sd_bus_message_open_container(reply, 'a', "(ssssssouso)");
  {
    std::lock_guard lock(self(data)->_mutex);
    for (const auto& [name, timer] : self(data)->_timers) {
      bool matches = patterns.empty();
      for (const std::string& pattern : patterns) {
        matches = matches || fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
      }
      if (matches && result >= 0) {
        result = sd_bus_message_append(reply, "(ssssssouso)", name.c_str(), "", "loaded", "active",
                                       "waiting", "", "/", 0u, "", "/");
      }
    }
  }
  if (result >= 0) result = sd_bus_message_close_container(reply);
  if (result >= 0) result = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return result;
}

int StandInDesktop::stopUnit(sd_bus_message* m, void* data, sd_bus_error* error) {
  const char* name = nullptr;
  const char* mode = nullptr;
  const int result = sd_bus_message_read(m, "ss", &name, &mode);
  if (result < 0) return result;
  {
    std::lock_guard lock(self(data)->_mutex);
    if (!self(data)->_timers.erase(name)) {
      return sd_bus_error_set(error, "org.freedesktop.systemd1.NoSuchUnit", "no such unit");
    }
    self(data)->_stopped.emplace_back(name);
  }
  return sd_bus_reply_method_return(m, "o", "/org/freedesktop/systemd1/job/2");
}

}  // namespace test
