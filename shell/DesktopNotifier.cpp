#include "shell/DesktopNotifier.h"

#include <fnmatch.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "kite/platform/linux/AtomicFile.h"

namespace shell::desktop {
namespace {

constexpr const char* kNotifications = "org.freedesktop.Notifications";
constexpr const char* kNotificationsPath = "/org/freedesktop/Notifications";
constexpr const char* kServiceManager = "org.freedesktop.systemd1";
constexpr const char* kServiceManagerPath = "/org/freedesktop/systemd1";
constexpr const char* kServiceManagerInterface = "org.freedesktop.systemd1.Manager";

constexpr const char* kDescription = "Tavrin reminder";
constexpr const char* kWantsFolder = "timers.target.wants";

struct MessageUnref {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

// The bus error of a failed call, freed when it goes.
class CallError {
 public:
  ~CallError() { sd_bus_error_free(&_error); }
  sd_bus_error* get() { return &_error; }
  std::string text(int result) const {
    if (sd_bus_error_is_set(&_error)) return std::string(_error.name) + ": " + _error.message;
    return std::strerror(-result);
  }

 private:
  sd_bus_error _error = SD_BUS_ERROR_NULL;
};

bool failed(int result, const char* what, std::string& why) {
  if (result >= 0) return false;
  why = std::string(what) + ": " + std::strerror(-result);
  return true;
}

// The wall-clock time as the service manager's calendar reads it, rounded up to the second.
std::string calendarTime(std::chrono::system_clock::time_point at) {
  const auto seconds = std::chrono::ceil<std::chrono::seconds>(at.time_since_epoch());
  const auto time = static_cast<std::time_t>(seconds.count());
  std::tm utc{};
  gmtime_r(&time, &utc);
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
  return text;
}

// The full path of a program on PATH, or empty.
std::string findProgram(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view folders = path ? path : "/usr/bin:/bin";
  while (!folders.empty()) {
    const size_t colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
    if (folder.empty() || folder.front() != '/') continue;
    const std::string candidate = (std::filesystem::path(folder) / name).string();
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// The command the handed-over service runs: busctl sends the notification; each text is an
// argument of its own, after "--" so that none is read as an option.
std::vector<std::string> notifyCommand(const std::string& busctl, const std::string& title,
                                       const std::string& body) {
  return {busctl,
          "--user",
          "--quiet",
          "--",
          "call",
          kNotifications,
          kNotificationsPath,
          kNotifications,
          "Notify",
          "susssasa{sv}i",
          kApplicationName,
          "0",
          "",
          title,
          body,
          "0",
          "0",
          "-1"};
}

int appendStrings(sd_bus_message* message, const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (const std::string& text : strings) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return sd_bus_message_append_strv(message, pointers.data());
}

// The properties of the service a handed-over timer starts.
int appendServiceProperties(sd_bus_message* message, const std::vector<std::string>& command) {
  int result = sd_bus_message_append(message, "(sv)", "Description", "s", "Tavrin reminder");
  if (result >= 0) result = sd_bus_message_open_container(message, 'r', "sv");
  if (result >= 0) result = sd_bus_message_append(message, "s", "ExecStart");
  if (result >= 0) result = sd_bus_message_open_container(message, 'v', "a(sasb)");
  if (result >= 0) result = sd_bus_message_open_container(message, 'a', "(sasb)");
  if (result >= 0) result = sd_bus_message_open_container(message, 'r', "sasb");
  if (result >= 0) result = sd_bus_message_append(message, "s", command.front().c_str());
  if (result >= 0) result = appendStrings(message, command);
  if (result >= 0) result = sd_bus_message_append(message, "b", 0);
  for (int i = 0; i < 4 && result >= 0; ++i) result = sd_bus_message_close_container(message);
  // The notification goes to the bus the client used.
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); result >= 0 && address) {
    const std::string entry = std::string("DBUS_SESSION_BUS_ADDRESS=") + address;
    result = sd_bus_message_append(message, "(sv)", "Environment", "as", 1, entry.c_str());
  }
  return result;
}

Message transientTimerCall(sd_bus* bus, const std::string& unitName, const std::string& when,
                           const std::vector<std::string>& command, std::string& why) {
  sd_bus_message* raw = nullptr;
  if (failed(sd_bus_message_new_method_call(bus, &raw, kServiceManager, kServiceManagerPath,
                                            kServiceManagerInterface, "StartTransientUnit"),
             "cannot make the call", why)) {
    return nullptr;
  }
  Message message(raw);
  sd_bus_message* m = raw;
  const std::string timer = unitName + ".timer";
  const std::string service = unitName + ".service";
  int result = sd_bus_message_append(m, "ss", timer.c_str(), "fail");
  if (result >= 0) result = sd_bus_message_open_container(m, 'a', "(sv)");
  if (result >= 0) {
    result = sd_bus_message_append(m, "(sv)(sv)(sv)(sv)", "Description", "s", "Tavrin reminder",
                                   "TimersCalendar", "a(ss)", 1, "OnCalendar", when.c_str(),
                                   "AccuracyUSec", "t", uint64_t(1'000'000), "RemainAfterElapse",
                                   "b", 0);
  }
  if (result >= 0) result = sd_bus_message_close_container(m);
  if (result >= 0) result = sd_bus_message_open_container(m, 'a', "(sa(sv))");
  if (result >= 0) result = sd_bus_message_open_container(m, 'r', "sa(sv)");
  if (result >= 0) result = sd_bus_message_append(m, "s", service.c_str());
  if (result >= 0) result = sd_bus_message_open_container(m, 'a', "(sv)");
  if (result >= 0) result = appendServiceProperties(m, command);
  for (int i = 0; i < 3 && result >= 0; ++i) result = sd_bus_message_close_container(m);
  // Script text that is no UTF-8 cannot go over the bus.
  if (failed(result, "the reminder's text cannot go over the bus", why)) return nullptr;
  return message;
}

// The service manager expands `$WORD`, `${WORD}` and `$$` in a command's arguments, also in
// those set over the bus.
std::string literalVariables(std::string_view text) {
  std::string literal;
  for (char c : text) {
    literal += c;
    if (c == '$') literal += '$';
  }
  return literal;
}

std::string serviceManagerError(const CallError& error, int result) {
  return "no user service manager (" + error.text(result) + ")";
}

// StartUnit or StopUnit of one unit, replacing what the manager had queued for it.
int callManager(sd_bus* bus, const char* method, CallError& error, const std::string& unit) {
  return sd_bus_call_method(bus, kServiceManager, kServiceManagerPath, kServiceManagerInterface,
                            method, error.get(), nullptr, "ss", unit.c_str(), "replace");
}

// Whether the service manager reads units from the user's unit folder; false, with `why`, when
// it cannot be asked.
std::optional<bool> managerReadsFolder(sd_bus* bus, const std::filesystem::path& folder,
                                       std::string& why) {
  CallError error;
  char** paths = nullptr;
  const int result =
      sd_bus_get_property_strv(bus, kServiceManager, kServiceManagerPath, kServiceManagerInterface,
                               "UnitPath", error.get(), &paths);
  if (result < 0) {
    why = serviceManagerError(error, result);
    return std::nullopt;
  }
  std::error_code ignored;
  const std::filesystem::path wanted = std::filesystem::weakly_canonical(folder, ignored);
  bool reads = false;
  for (char** path = paths; path && *path; ++path) {
    reads = reads || std::filesystem::weakly_canonical(*path, ignored) == wanted;
    free(*path);
  }
  free(paths);
  return reads;
}

std::string timerFile(const std::string& when) {
  return std::string("[Unit]\nDescription=") + kDescription + "\n\n[Timer]\nOnCalendar=" + when +
         "\nAccuracySec=1s\nPersistent=true\n\n[Install]\nWantedBy=timers.target\n";
}

std::string commandLine(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) line += (line.empty() ? "" : " ") + unitFileWord(word);
  return line;
}

std::string serviceFile(const std::vector<std::string>& command,
                        const std::vector<std::string>& removal) {
  std::string text =
      std::string("[Unit]\nDescription=") + kDescription + "\n\n[Service]\nType=oneshot\n";
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
    text +=
        "Environment=" + unitFileWord(std::string("DBUS_SESSION_BUS_ADDRESS=") + address, false) +
        "\n";
  }
  text += "ExecStart=" + commandLine(command) + "\n";
  // A fired reminder leaves nothing behind, shown or not.
  if (!removal.empty()) text += "ExecStopPost=" + commandLine(removal) + "\n";
  return text;
}

constexpr const char* kStampPrefix = "stamp-";

// Where the manager records when a persistent timer last elapsed:
// $XDG_DATA_HOME/systemd/timers, or ~/.local/share/systemd/timers.
std::filesystem::path timerStampFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && data[0] == '/') return std::filesystem::path(data) / "systemd" / "timers";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home ? home : "/") / ".local" / "share" / "systemd" / "timers";
}

// The files of a reminder held as unit files: its timer, its service, the timer's link in the
// folder of the timers the manager starts at login, and the manager's stamp of the timer.
std::vector<std::filesystem::path> unitFiles(const std::filesystem::path& folder,
                                             const std::string& unitName) {
  return {folder / (unitName + ".timer"), folder / (unitName + ".service"),
          folder / kWantsFolder / (unitName + ".timer"),
          timerStampFolder() / (kStampPrefix + unitName + ".timer")};
}

void removeFiles(const std::vector<std::filesystem::path>& files) {
  std::error_code ignored;
  for (const auto& file : files) std::filesystem::remove(file, ignored);
}

bool writeUnitFiles(const std::filesystem::path& folder, const std::string& unitName,
                    const std::string& timer, const std::string& service, std::string& why) {
  const std::vector<std::filesystem::path> files = unitFiles(folder, unitName);
  std::error_code error;
  std::filesystem::create_directories(folder / kWantsFolder, error);
  if (!error && kite::writeFileAtomically(files[1].string(), service.data(), service.size()) &&
      kite::writeFileAtomically(files[0].string(), timer.data(), timer.size())) {
    std::filesystem::create_symlink("../" + unitName + ".timer", files[2], error);
    if (!error) return true;
  }
  removeFiles(files);
  why = "its unit files cannot be written in " + folder.string() +
        (error ? " (" + error.message() + ")" : "");
  return false;
}

HeldAs holdInUnitFiles(sd_bus* bus, const std::filesystem::path& folder,
                       const std::string& unitName, const std::string& when,
                       const std::vector<std::string>& command, std::string& why) {
  std::vector<std::string> removal;
  if (const std::string rm = findProgram("rm"); !rm.empty()) {
    removal = {rm, "-f", "--"};
    for (const auto& file : unitFiles(folder, unitName)) removal.push_back(file.string());
  }
  if (!writeUnitFiles(folder, unitName, timerFile(when), serviceFile(command, removal), why)) {
    return HeldAs::kNothing;
  }
  CallError reloadError;
  int result =
      sd_bus_call_method(bus, kServiceManager, kServiceManagerPath, kServiceManagerInterface,
                         "Reload", reloadError.get(), nullptr, "");
  CallError startError;
  if (result >= 0) result = callManager(bus, "StartUnit", startError, unitName + ".timer");
  if (result >= 0) return HeldAs::kUnitFiles;
  removeFiles(unitFiles(folder, unitName));
  why = serviceManagerError(sd_bus_error_is_set(reloadError.get()) ? reloadError : startError,
                            result);
  return HeldAs::kNothing;
}

// The loaded units of ours whose names match the pattern.
bool loadedUnits(sd_bus* bus, const std::string& pattern, std::vector<std::string>& units,
                 std::string& why) {
  CallError error;
  sd_bus_message* raw = nullptr;
  int result =
      sd_bus_call_method(bus, kServiceManager, kServiceManagerPath, kServiceManagerInterface,
                         "ListUnitsByPatterns", error.get(), &raw, "asas", 0, 1, pattern.c_str());
  Message reply(raw);
  // A session without a service manager holds no reminder.
  if (sd_bus_error_has_name(error.get(), SD_BUS_ERROR_SERVICE_UNKNOWN)) return true;
  if (result < 0) {
    why = serviceManagerError(error, result);
    return false;
  }
  result = sd_bus_message_enter_container(raw, 'a', "(ssssssouso)");
  while (result > 0) {
    const char* name = nullptr;
    const char* text = nullptr;
    uint32_t job = 0;
    result = sd_bus_message_read(raw, "(ssssssouso)", &name, &text, &text, &text, &text, &text,
                                 &text, &job, &text, &text);
    if (result > 0) units.emplace_back(name);
  }
  return !failed(result, "the service manager's unit list cannot be read", why);
}

// The unit files of ours in the folder, their links and their timers' stamps, whose unit names
// match the pattern.
std::vector<std::filesystem::path> filesMatching(const std::filesystem::path& folder,
                                                 const std::string& pattern) {
  std::vector<std::filesystem::path> files;
  const std::filesystem::path stamps = timerStampFolder();
  for (const auto& within : {folder, folder / kWantsFolder, stamps}) {
    const std::string namePrefix = within == stamps ? kStampPrefix : "";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(within, error)) {
      const std::filesystem::path& path = entry.path();
      std::string name = path.filename().string();
      if (name.rfind(namePrefix, 0) != 0) continue;
      name.erase(0, namePrefix.size());
      const std::string extension = path.extension().string();
      if ((extension == ".timer" || extension == ".service") &&
          name.rfind(kReminderUnitPrefix, 0) == 0 &&
          fnmatch(pattern.c_str(), name.c_str(), 0) == 0) {
        files.push_back(path);
      }
    }
  }
  return files;
}

}  // namespace

std::filesystem::path userUnitFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/') return std::filesystem::path(config) / "systemd" / "user";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home ? home : "/") / ".config" / "systemd" / "user";
}

std::string unitFileWord(std::string_view text, bool variables) {
  // A lone ";" separates two commands even when quoted.
  if (text == ";") return "\\;";
  std::string word = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        word += "\\\"";
        break;
      case '\\':
        word += "\\\\";
        break;
      case '\n':
        word += "\\n";
        break;
      case '%':
        word += "%%";
        break;
      case '$':
        word += variables ? "$$" : "$";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(c));
          word += escape;
        } else {
          word += c;
        }
    }
  }
  return word + "\"";
}

bool showNotification(sd_bus* bus, const std::string& title, const std::string& body,
                      std::string& why) {
  CallError error;
  sd_bus_message* reply = nullptr;
  const int result = sd_bus_call_method(
      bus, kNotifications, kNotificationsPath, kNotifications, "Notify", error.get(), &reply,
      "susssasa{sv}i", kApplicationName, 0u, "", title.c_str(), body.c_str(), 0, 0, -1);
  sd_bus_message_unref(reply);
  if (result < 0) {
    why = "no notification service (" + error.text(result) + ")";
    return false;
  }
  return true;
}

HeldAs holdReminder(sd_bus* bus, const std::string& unitName,
                    std::chrono::system_clock::time_point fireDate, const std::string& title,
                    const std::string& body, std::string& why) {
  const std::string busctl = findProgram("busctl");
  if (busctl.empty()) {
    why = "busctl is not installed";
    return HeldAs::kNothing;
  }
  const std::filesystem::path folder = userUnitFolder();
  const std::optional<bool> readsFolder = managerReadsFolder(bus, folder, why);
  if (!readsFolder) return HeldAs::kNothing;
  const std::string when = calendarTime(fireDate);
  // Unit files that cannot be written or loaded leave the transient form.
  if (*readsFolder &&
      holdInUnitFiles(bus, folder, unitName, when, notifyCommand(busctl, title, body), why) ==
          HeldAs::kUnitFiles) {
    return HeldAs::kUnitFiles;
  }
  Message call = transientTimerCall(
      bus, unitName, when, notifyCommand(busctl, literalVariables(title), literalVariables(body)),
      why);
  if (!call) return HeldAs::kNothing;
  CallError error;
  sd_bus_message* reply = nullptr;
  const int result = sd_bus_call(bus, call.get(), 0, error.get(), &reply);
  sd_bus_message_unref(reply);
  if (result < 0) {
    why = serviceManagerError(error, result);
    return HeldAs::kNothing;
  }
  return HeldAs::kTransient;
}

bool withdrawReminders(sd_bus* bus, std::string& why, const std::string& pattern) {
  std::vector<std::string> units;
  bool withdrawn = loadedUnits(bus, pattern, units, why);
  for (const std::string& unit : units) {
    CallError error;
    const int result = callManager(bus, "StopUnit", error, unit);
    if (result < 0 && !sd_bus_error_has_name(error.get(), "org.freedesktop.systemd1.NoSuchUnit")) {
      why = unit + " cannot be stopped (" + error.text(result) + ")";
      withdrawn = false;
    }
  }
  removeFiles(filesMatching(userUnitFolder(), pattern));
  return withdrawn;
}

}  // namespace shell::desktop
