#include "shell/DesktopNotifier.h"

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

namespace shell::desktop {
namespace {

constexpr uint64_t kCallTimeoutMicros = 2'000'000;
constexpr const char* kNotifications = "org.freedesktop.Notifications";
constexpr const char* kNotificationsPath = "/org/freedesktop/Notifications";
constexpr const char* kServiceManager = "org.freedesktop.systemd1";
constexpr const char* kServiceManagerPath = "/org/freedesktop/systemd1";
constexpr const char* kServiceManagerInterface = "org.freedesktop.systemd1.Manager";

struct BusClose {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageUnref {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Bus = std::unique_ptr<sd_bus, BusClose>;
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

Bus openSessionBus(std::string& why) {
  sd_bus* bus = nullptr;
  const int result = sd_bus_open_user(&bus);
  if (result < 0) {
    why = std::string("no session bus (") + std::strerror(-result) + ")";
    return nullptr;
  }
  sd_bus_set_method_call_timeout(bus, kCallTimeoutMicros);
  return Bus(bus);
}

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

}  // namespace

bool showNotification(const std::string& title, const std::string& body, std::string& why) {
  Bus bus = openSessionBus(why);
  if (!bus) return false;
  CallError error;
  sd_bus_message* reply = nullptr;
  const int result = sd_bus_call_method(
      bus.get(), kNotifications, kNotificationsPath, kNotifications, "Notify", error.get(), &reply,
      "susssasa{sv}i", kApplicationName, 0u, "", title.c_str(), body.c_str(), 0, 0, -1);
  sd_bus_message_unref(reply);
  if (result < 0) {
    why = "no notification service (" + error.text(result) + ")";
    return false;
  }
  return true;
}

bool handOverReminder(const std::string& unitName, std::chrono::system_clock::time_point fireDate,
                      const std::string& title, const std::string& body, std::string& why) {
  const std::string busctl = findProgram("busctl");
  if (busctl.empty()) {
    why = "busctl is not installed";
    return false;
  }
  Bus bus = openSessionBus(why);
  if (!bus) return false;
  Message call = transientTimerCall(bus.get(), unitName, calendarTime(fireDate),
                                    notifyCommand(busctl, title, body), why);
  if (!call) return false;
  CallError error;
  sd_bus_message* reply = nullptr;
  const int result = sd_bus_call(bus.get(), call.get(), 0, error.get(), &reply);
  sd_bus_message_unref(reply);
  if (result < 0) {
    why = "no user service manager (" + error.text(result) + ")";
    return false;
  }
  return true;
}

bool withdrawHandedOverReminders(std::string& why) {
  // A session without a bus or a service manager holds no reminder.
  Bus bus = openSessionBus(why);
  if (!bus) return true;
  const std::string pattern = std::string(kReminderUnitPrefix) + "*";
  CallError error;
  sd_bus_message* raw = nullptr;
  int result =
      sd_bus_call_method(bus.get(), kServiceManager, kServiceManagerPath, kServiceManagerInterface,
                         "ListUnitsByPatterns", error.get(), &raw, "asas", 0, 1, pattern.c_str());
  Message reply(raw);
  if (sd_bus_error_has_name(error.get(), SD_BUS_ERROR_SERVICE_UNKNOWN)) return true;
  if (result < 0) {
    why = "no user service manager (" + error.text(result) + ")";
    return false;
  }
  std::vector<std::string> units;
  result = sd_bus_message_enter_container(raw, 'a', "(ssssssouso)");
  while (result > 0) {
    const char* name = nullptr;
    const char* text = nullptr;
    uint32_t job = 0;
    result = sd_bus_message_read(raw, "(ssssssouso)", &name, &text, &text, &text, &text, &text,
                                 &text, &job, &text, &text);
    if (result > 0) units.emplace_back(name);
  }
  if (failed(result, "the service manager's unit list cannot be read", why)) return false;
  bool allStopped = true;
  for (const std::string& unit : units) {
    CallError stopError;
    result = sd_bus_call_method(bus.get(), kServiceManager, kServiceManagerPath,
                                kServiceManagerInterface, "StopUnit", stopError.get(), nullptr,
                                "ss", unit.c_str(), "replace");
    if (result < 0) {
      why = unit + " cannot be stopped (" + stopError.text(result) + ")";
      allStopped = false;
    }
  }
  return allStopped;
}

}  // namespace shell::desktop
