#include "shell/DesktopNotifier.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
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

// How many calls of one hand-over wait for their answers at once: enough that their round trips
// overlap, few enough that the last one sent is answered well within the call time-out while
// the manager works through those before it, and within a bus daemon's default limit of calls
// awaiting replies on one connection (128).
constexpr size_t kCallsInFlight = 64;

constexpr const char* kDescription = "Tavrin reminder";
constexpr const char* kWantsFolder = "timers.target.wants";

struct MessageUnref {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

// A failed call's bus error as a line shows it, or the errno's text when it has none.
std::string errorText(const sd_bus_error* error, int result) {
  if (sd_bus_error_is_set(error)) {
    return std::string(error->name) + ": " + (error->message ? error->message : "");
  }
  return std::strerror(-result);
}

// The bus error of a failed call, freed when it goes.
class CallError {
 public:
  ~CallError() { sd_bus_error_free(&_error); }
  sd_bus_error* get() { return &_error; }
  std::string text(int result) const { return errorText(&_error, result); }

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

// The client's bus address as the handed-over service's environment entry, where the service
// manager's own environment has no bus address; empty otherwise.
using BusEntry = std::string;

// The properties of the service a handed-over timer starts.
int appendServiceProperties(sd_bus_message* message, const std::vector<std::string>& command,
                            const BusEntry& busEntry) {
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
  if (result >= 0 && !busEntry.empty()) {
    result = sd_bus_message_append(message, "(sv)", "Environment", "as", 1, busEntry.c_str());
  }
  return result;
}

Message managerCall(sd_bus* bus, const char* method, std::string& why) {
  sd_bus_message* raw = nullptr;
  if (failed(sd_bus_message_new_method_call(bus, &raw, kServiceManager, kServiceManagerPath,
                                            kServiceManagerInterface, method),
             "cannot make the call", why)) {
    return nullptr;
  }
  return Message(raw);
}

Message transientTimerCall(sd_bus* bus, const std::string& unitName, const std::string& when,
                           const std::vector<std::string>& command, const BusEntry& busEntry,
                           std::string& why) {
  Message message = managerCall(bus, "StartTransientUnit", why);
  if (!message) return nullptr;
  sd_bus_message* m = message.get();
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
  if (result >= 0) result = appendServiceProperties(m, command, busEntry);
  for (int i = 0; i < 3 && result >= 0; ++i) result = sd_bus_message_close_container(m);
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

std::string serviceManagerError(const std::string& error) {
  return "no user service manager (" + error + ")";
}
std::string serviceManagerError(const CallError& error, int result) {
  return serviceManagerError(error.text(result));
}

// StopUnit of one unit, replacing what the manager had queued for it.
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
                        const std::vector<std::string>& removal, const BusEntry& busEntry) {
  std::string text =
      std::string("[Unit]\nDescription=") + kDescription + "\n\n[Service]\nType=oneshot\n";
  if (!busEntry.empty()) text += "Environment=" + unitFileWord(busEntry, false) + "\n";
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

// How many names a reminder tries, the one it asked for and the next ones, where others' units
// have them.
constexpr int kNamesTried = 100;

enum class Written { kInPlace, kNameTaken, kFailed };

// Writes and enables the unit files of `unitName`, never over a file of that name (another
// client's): kNameTaken then, with nothing written. A failure leaves nothing of them.
Written writeUnitFiles(const std::filesystem::path& folder, const std::string& unitName,
                       const std::string& timer, const std::string& service, std::string& why) {
  const std::vector<std::filesystem::path> files = unitFiles(folder, unitName);
  std::error_code error;
  std::filesystem::create_directories(folder / kWantsFolder, error);
  int result = error ? error.value() : 0;
  // A stamp tells of a timer of that name too.
  if (result == 0 && std::filesystem::exists(std::filesystem::symlink_status(files[3], error))) {
    return Written::kNameTaken;
  }
  std::vector<std::filesystem::path> made;
  // Flushed for the whole hand-over at once, before the manager reads them.
  for (const auto& [path, text] : {std::pair{files[1], &service}, std::pair{files[0], &timer}}) {
    if (result == 0) result = kite::createFileAtomically(path.string(), text->data(), text->size());
    if (result == 0) made.push_back(path);
  }
  if (result == 0 && symlink(("../" + unitName + ".timer").c_str(), files[2].c_str()) != 0) {
    result = errno;
  }
  if (result == 0) return Written::kInPlace;
  removeFiles(made);
  if (result == EEXIST) return Written::kNameTaken;
  why =
      "its unit files cannot be written in " + folder.string() + " (" + std::strerror(result) + ")";
  return Written::kFailed;
}

// What every reminder of one hand-over shares.
struct HandOver {
  sd_bus* bus;
  std::string busctl;
  std::vector<std::string> rm;  // the removal command's start, empty without `rm`
  BusEntry busEntry;
  std::string stopped;             // why the hand-over ended early, empty while it goes on
  std::vector<std::string> asked;  // each reminder's name as asked for
  std::vector<int> namesTried;     // and how many names it has tried
};

// Gives reminder `index` the next name after those it has tried; false when it has tried
// kNamesTried.
bool takeNextName(HandOver& handOver, size_t index, ReminderUnit& reminder) {
  int& tried = handOver.namesTried[index];
  if (tried >= kNamesTried) return false;
  ++tried;
  reminder.unitName =
      tried == 1 ? handOver.asked[index] : handOver.asked[index] + "-" + std::to_string(tried);
  return true;
}

// The client's bus address as an environment entry, unless the service manager's own
// environment has a bus address: that one still holds after the next login, when the
// client's may have gone. None when neither has one.
BusEntry busEntryFor(sd_bus* bus) {
  constexpr std::string_view kVariable = "DBUS_SESSION_BUS_ADDRESS=";
  CallError error;
  char** environment = nullptr;
  const int result =
      sd_bus_get_property_strv(bus, kServiceManager, kServiceManagerPath, kServiceManagerInterface,
                               "Environment", error.get(), &environment);
  bool managerHasOne = false;
  for (char** entry = environment; result >= 0 && entry && *entry; ++entry) {
    managerHasOne =
        managerHasOne || std::string_view(*entry).substr(0, kVariable.size()) == kVariable;
    free(*entry);
  }
  free(environment);
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (managerHasOne || !address) return {};
  return std::string(kVariable) + address;
}

// A call that timed out, or a connection that failed, ends the hand-over.
void noteEnd(HandOver& handOver, int result, const std::string& why) {
  if (result == -ETIMEDOUT || sd_bus_is_open(handOver.bus) <= 0) handOver.stopped = why;
}

const char* const kEnding = "the client is ending";

// Writes reminder `index`'s unit files under the first free name from the one it asked for;
// false, with `why`, when they cannot be written.
bool writeReminderFiles(HandOver& handOver, const std::filesystem::path& folder,
                        HandOverFiles& files, size_t index, ReminderUnit& reminder,
                        std::string& why) {
  while (takeNextName(handOver, index, reminder)) {
    std::vector<std::string> removal = handOver.rm;
    if (!removal.empty()) {
      for (const auto& file : unitFiles(folder, reminder.unitName)) {
        removal.push_back(file.string());
      }
    }
    Written written = Written::kFailed;
    const bool changed = files.change(index, [&] {
      written =
          writeUnitFiles(folder, reminder.unitName, timerFile(calendarTime(reminder.fireDate)),
                         serviceFile(notifyCommand(handOver.busctl, reminder.title, reminder.body),
                                     removal, handOver.busEntry),
                         why);
      return written == Written::kInPlace;
    });
    if (!changed) {
      why = kEnding;
      return false;
    }
    if (written != Written::kNameTaken) return written == Written::kInPlace;
  }
  why = "its unit files cannot be written in " + folder.string() + ": every name tried is taken";
  return false;
}

// Writes the unit files of every reminder, flushes them and reloads the manager once; answers
// which reminders the manager now knows from files, `why` set for the others.
std::vector<bool> loadUnitFiles(HandOver& handOver, const std::filesystem::path& folder,
                                std::vector<ReminderUnit>& reminders, HandOverFiles& files,
                                std::vector<std::string>& why) {
  // One flush for all the files and their folder entries, however many, made before any of them
  // is written on the unit folder and the links' folder, which may be a link to (or a mount of)
  // another file system.
  std::error_code ignored;
  std::filesystem::create_directories(folder / kWantsFolder, ignored);
  kite::FileSystemFlush flush({folder.string(), (folder / kWantsFolder).string()});
  std::vector<bool> loaded(reminders.size());
  for (size_t i = 0; i < reminders.size(); ++i) {
    loaded[i] = writeReminderFiles(handOver, folder, files, i, reminders[i], why[i]);
  }
  auto unload = [&](size_t i, const std::string& reason) {
    files.change(i, [&] {
      removeFiles(unitFiles(folder, reminders[i].unitName));
      return false;
    });
    loaded[i] = false;
    why[i] = reason;
  };
  if (std::find(loaded.begin(), loaded.end(), true) == loaded.end()) return loaded;
  if (const int result = flush.flush(); result != 0) {
    for (size_t i = 0; i < reminders.size(); ++i) {
      if (loaded[i]) {
        unload(i, "its unit files cannot be flushed to disk in " + folder.string() + " (" +
                      std::strerror(result) + ")");
      }
    }
    return loaded;
  }
  if (files.frozen()) return loaded;
  CallError error;
  const int result =
      sd_bus_call_method(handOver.bus, kServiceManager, kServiceManagerPath,
                         kServiceManagerInterface, "Reload", error.get(), nullptr, "");
  if (result >= 0) return loaded;
  for (size_t i = 0; i < reminders.size(); ++i) {
    if (loaded[i]) unload(i, serviceManagerError(error, result));
  }
  noteEnd(handOver, result, serviceManagerError(error, result));
  return loaded;
}

Message startCall(sd_bus* bus, const std::string& unit, std::string& why) {
  Message call = managerCall(bus, "StartUnit", why);
  if (call && failed(sd_bus_message_append(call.get(), "ss", unit.c_str(), "replace"),
                     "cannot make the call", why)) {
    return nullptr;
  }
  return call;
}

Message transientCall(const HandOver& handOver, const ReminderUnit& reminder, std::string& why) {
  return transientTimerCall(handOver.bus, reminder.unitName, calendarTime(reminder.fireDate),
                            notifyCommand(handOver.busctl, literalVariables(reminder.title),
                                          literalVariables(reminder.body)),
                            handOver.busEntry, why);
}

// Calls made together: up to kCallsInFlight are sent before the first answer is read, each
// ending with its answer or its own time-out. `answered` is called once for each call sent,
// from `send` when it cannot go out, otherwise from `readAnswers`; it must not send.
class CallsInFlight {
 public:
  using Answered = std::function<void(size_t index, int result, const std::string& error)>;

  CallsInFlight(sd_bus* bus, size_t count, Answered answered)
      : _bus(bus), _calls(count), _answered(std::move(answered)) {
    for (size_t i = 0; i < count; ++i) _calls[i] = {this, i};
  }
  // Releasing a slot whose answer has not come forgets the call.
  ~CallsInFlight() {
    for (Call& call : _calls) sd_bus_slot_unref(call.slot);
  }
  CallsInFlight(const CallsInFlight&) = delete;
  CallsInFlight& operator=(const CallsInFlight&) = delete;

  size_t waiting() const { return _waiting; }
  bool full() const { return _waiting >= kCallsInFlight; }

  // Sends the call of entry `index`, whose earlier call (if any) has been answered.
  void send(size_t index, const Message& message) {
    Call& call = _calls[index];
    call.slot = sd_bus_slot_unref(call.slot);
    // Bounded by the connection's call time-out.
    const int result =
        sd_bus_call_async(_bus, &call.slot, message.get(), &CallsInFlight::reply, &call, 0);
    if (result < 0) {
      _answered(index, result, std::strerror(-result));
      return;
    }
    call.waiting = true;
    ++_waiting;
  }

  // Reads the answers that have come; when none has, waits for one, or for the first call's
  // time-out. A connection that fails answers every call waiting with its error.
  void readAnswers() {
    int result = sd_bus_process(_bus, nullptr);
    // A time-out is answered without a message read: the calls waiting tell what is left.
    if (result == 0 && _waiting > 0) result = sd_bus_wait(_bus, UINT64_MAX);
    if (result >= 0 || result == -EINTR) return;
    for (Call& call : _calls) {
      if (!call.waiting) continue;
      call.slot = sd_bus_slot_unref(call.slot);
      answer(call, result, std::strerror(-result));
    }
  }

 private:
  struct Call {
    CallsInFlight* owner = nullptr;
    size_t index = 0;
    sd_bus_slot* slot = nullptr;
    bool waiting = false;
  };

  static int reply(sd_bus_message* message, void* data, sd_bus_error*) {
    Call& call = *static_cast<Call*>(data);
    const sd_bus_error* error = sd_bus_message_get_error(message);
    const int result = error ? -sd_bus_message_get_errno(message) : 0;
    call.owner->answer(call, result, error ? errorText(error, result) : std::string());
    return 1;
  }
  void answer(Call& call, int result, const std::string& error) {
    call.waiting = false;
    --_waiting;
    _answered(call.index, result, error);
  }

  sd_bus* _bus;
  std::vector<Call> _calls;  // one entry each, never moved once a call is sent
  Answered _answered;
  size_t _waiting = 0;
};

// Starts the timer of every reminder whose unit files the manager has loaded, and a transient
// timer for each of the others and for each whose start fails, the calls in flight together;
// settles the reminders in their order as the answers come.
void startTimers(HandOver& handOver, const std::filesystem::path& folder,
                 std::vector<ReminderUnit>& reminders, HandOverFiles& files,
                 const std::vector<bool>& loaded, std::vector<std::string>& why,
                 const Settled& settled) {
  const size_t count = reminders.size();
  std::vector<HeldAs> held(count, HeldAs::kNothing);
  std::vector<bool> done(count, false);
  std::vector<bool> transient(count);
  std::deque<size_t> unsent;
  for (size_t i = 0; i < count; ++i) {
    transient[i] = !loaded[i];
    unsent.push_back(i);
  }
  // A reminder whose timer from files is not started loses its files.
  auto dropFiles = [&](size_t i) {
    if (!transient[i]) {
      files.change(i, [&] {
        removeFiles(unitFiles(folder, reminders[i].unitName));
        return false;
      });
    }
    transient[i] = true;
  };
  CallsInFlight calls(handOver.bus, count, [&](size_t i, int result, const std::string& error) {
    if (result >= 0) {
      held[i] = transient[i] ? HeldAs::kTransient : HeldAs::kUnitFiles;
      done[i] = true;
      return;
    }
    why[i] = serviceManagerError(error);
    noteEnd(handOver, result, why[i]);
    // Another client's transient timer has the name.
    if (transient[i] && result == -EEXIST && takeNextName(handOver, i, reminders[i])) {
      unsent.push_front(i);
      return;
    }
    if (transient[i]) {
      done[i] = true;
      return;
    }
    dropFiles(i);
    unsent.push_front(i);
  });
  size_t next = 0;  // the first reminder not settled
  while (next < count) {
    if (handOver.stopped.empty() && files.frozen()) handOver.stopped = kEnding;
    while (handOver.stopped.empty() && !unsent.empty() && !calls.full()) {
      const size_t i = unsent.front();
      unsent.pop_front();
      const bool start = !transient[i];
      const Message call = start ? startCall(handOver.bus, reminders[i].unitName + ".timer", why[i])
                                 : transientCall(handOver, reminders[i], why[i]);
      if (call) {
        calls.send(i, call);
      } else if (start) {
        dropFiles(i);
        unsent.push_front(i);
      } else {
        done[i] = true;
      }
    }
    // Once the hand-over has ended, no other call is made.
    if (!handOver.stopped.empty()) {
      for (const size_t i : unsent) {
        dropFiles(i);
        why[i] = handOver.stopped;
        if (files.inPlace(i)) why[i] += std::string("; ") + kUnitFilesStay;
        done[i] = true;
      }
      unsent.clear();
    }
    for (; next < count && done[next]; ++next) settled(next, held[next], why[next]);
    if (next < count) calls.readAnswers();
  }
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

std::vector<bool> HandOverFiles::freeze() {
  std::lock_guard lock(_mutex);
  _frozen = true;
  return _inPlace;
}

bool HandOverFiles::frozen() {
  std::lock_guard lock(_mutex);
  return _frozen;
}

bool HandOverFiles::inPlace(size_t index) {
  std::lock_guard lock(_mutex);
  return _inPlace[index];
}

bool HandOverFiles::change(size_t index, const std::function<bool()>& change) {
  std::lock_guard lock(_mutex);
  if (_frozen) return false;
  _inPlace[index] = change();
  return true;
}

void holdReminders(sd_bus* bus, const std::string& whyNoBus, std::vector<ReminderUnit>& reminders,
                   HandOverFiles& files, const Settled& settled) {
  HandOver handOver{bus, bus ? findProgram("busctl") : "", {}, {}, whyNoBus, {}, {}};
  if (bus && handOver.busctl.empty()) handOver.stopped = "busctl is not installed";
  const std::filesystem::path folder = userUnitFolder();
  std::optional<bool> readsFolder;
  if (handOver.stopped.empty()) readsFolder = managerReadsFolder(bus, folder, handOver.stopped);
  if (!readsFolder) {
    for (size_t i = 0; i < reminders.size(); ++i) settled(i, HeldAs::kNothing, handOver.stopped);
    return;
  }
  if (const std::string rm = findProgram("rm"); !rm.empty()) handOver.rm = {rm, "-f", "--"};
  handOver.busEntry = busEntryFor(bus);
  for (const ReminderUnit& reminder : reminders) handOver.asked.push_back(reminder.unitName);
  handOver.namesTried.assign(reminders.size(), 0);
  std::vector<std::string> why(reminders.size());
  // Unit files that cannot be written or loaded leave the transient form.
  std::vector<bool> loaded(reminders.size());
  if (*readsFolder) {
    loaded = loadUnitFiles(handOver, folder, reminders, files, why);
  } else {
    for (size_t i = 0; i < reminders.size(); ++i) takeNextName(handOver, i, reminders[i]);
  }
  startTimers(handOver, folder, reminders, files, loaded, why, settled);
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
