#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

struct sd_bus;

// The desktop session's services that reminders reach over the session bus: the freedesktop
// notification service shows a reminder now; the user's service manager holds a reminder
// until its time, whether the client still runs or not, as a timer whose service sends the
// notification with `busctl`. Every text reaches the notification as it was given: over the
// bus it is data, and where the service manager reads it (a unit file, a command line) it is
// escaped from what the manager would expand. Functions answer false, with `why` set to a
// line a log can show, when the session lacks the service or refuses.
// Each function makes its calls on the connection it is given: the session bus thread's
// (kite::SessionBus), never the main thread.
namespace shell::desktop {

// Handed-over reminders are the user units whose names start so.
inline constexpr const char* kReminderUnitPrefix = "tavrin-reminder-";
// The application name the notifications carry.
inline constexpr const char* kApplicationName = "Tavrin";

bool showNotification(sd_bus* bus, const std::string& title, const std::string& body,
                      std::string& why);

// How the service manager holds a handed-over reminder.
enum class HeldAs {
  kNothing,    // it does not: see `why`
  kUnitFiles,  // `<unitName>.timer` and its service in the user's unit folder, enabled and
               // started, with Persistent=true: it outlives a logout and a restart
  kTransient,  // a transient timer: it outlives the client, not the session
};

// Hands a reminder to the user's service manager: the timer `<unitName>.timer` shows the
// notification at `fireDate` (to the second, rounded up). Unit files where the manager reads
// the user's unit folder, a transient timer where it does not or the files cannot be written.
// A unit that has fired removes its own files.
HeldAs holdReminder(sd_bus* bus, const std::string& unitName,
                    std::chrono::system_clock::time_point fireDate, const std::string& title,
                    const std::string& body, std::string& why);

// Withdraws the handed-over reminders whose unit names match `pattern` (a glob, by default
// every one of ours, earlier runs' included): stops their units and removes their files. True
// when none is left, also when the session has no service manager.
bool withdrawReminders(sd_bus* bus, std::string& why,
                       const std::string& pattern = std::string(kReminderUnitPrefix) + "*");

// The user's unit folder: $XDG_CONFIG_HOME/systemd/user, or ~/.config/systemd/user.
std::filesystem::path userUnitFolder();

// One word of a command line in a unit file that the service manager reads back as `text`
// exactly: quoted, with its escapes, specifiers and (for a command, `variables`) variable
// references made literal.
std::string unitFileWord(std::string_view text, bool variables = true);

}  // namespace shell::desktop
