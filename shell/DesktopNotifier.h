#pragma once

#include <chrono>
#include <string>

// The desktop session's services that reminders reach, over the session bus (sd-bus): the
// freedesktop notification service shows a reminder now; the user's service manager holds a
// reminder that is due after the client has ended, as a transient timer whose service sends
// the notification with `busctl`. Every text goes over the bus as data, never through a
// shell. Each call opens its own connection and waits at most a couple of seconds for an
// answer. Functions answer false, with `why` set to a line a log can show, when the session
// lacks the service (headless, CI, a container) or refuses. Main thread.
namespace shell::desktop {

// Handed-over reminders are the user units whose names start so.
inline constexpr const char* kReminderUnitPrefix = "tavrin-reminder-";
// The application name the notifications carry.
inline constexpr const char* kApplicationName = "Tavrin";

bool showNotification(const std::string& title, const std::string& body, std::string& why);

// A transient timer `<unitName>.timer` of the user's service manager that shows the
// notification at `fireDate` (to the second, rounded up), even when the client has ended.
bool handOverReminder(const std::string& unitName, std::chrono::system_clock::time_point fireDate,
                      const std::string& title, const std::string& body, std::string& why);

// Stops every handed-over reminder still waiting; true when all stopped, or when the session
// has no service manager to hold any.
bool withdrawHandedOverReminders(std::string& why);

}  // namespace shell::desktop
