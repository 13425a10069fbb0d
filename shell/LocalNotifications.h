#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "kite/base/Value.h"

// The application's scheduled local notifications (the scripts' reminders). Each is logged
// when it is accepted and handed to the user's service manager together with the others
// accepted meanwhile (see shell/DesktopNotifier.h); once the manager holds it, it shows the
// reminder at its time even when the client has ended by then, however it ended. One line says
// how each is held, or why it is not; a reminder still on its way when the client ends is
// named among the session bus's jobs left undone (kite::SessionBus::finish) instead, saying so
// where its unit files stay enabled for the manager's next start, and no line names it after.
// While the client runs it shows a reminder itself at its fire time, the action name its title
// and the message its body, and only once the notification service has taken it withdraws it
// from the service manager: one the service could not show stays with the manager, which tries
// it at the same time. The fire time is on the wall clock; the check, once a frame, also fires
// a reminder once its delay has passed on the process clock (kite::Clock), which tests set.
// Where the session has no notification service, a reminder stays in the list and one line
// says why it cannot be shown.
// Every bus call is a job of the session bus thread (kite::SessionBus): none holds a frame.
// Log lines show titles and bodies escaped and cut as the alerts' lines do (shell/ShellAlert.h).
// Main thread.
namespace shell {

struct LocalNotification {
  std::string alertAction;  // the action name
  std::string alertBody;    // the message
  std::chrono::system_clock::time_point fireDate;
  kite::ValueMap userInfo;
  int applicationIconBadgeNumber = 0;
  std::string soundName;
};

// The longest title or body handed over, in bytes. A unit file writes a byte as at most four
// ("\x1b"), so the command's line stays far below the service manager's line limit (1 MiB),
// and each text far below the kernel's limit for one argument of a command (128 KiB).
inline constexpr size_t kMaxReminderTextBytes = 16 * 1024;

// Accepting a reminder makes its texts ones that every form of hand-over carries alike, each
// change with one line: a zero byte ends a text; a byte that is not part of UTF-8 text, and a
// character the bus and the service manager refuse (a surrogate, a noncharacter), becomes
// U+FFFD; a text that would then be longer than kMaxReminderTextBytes is cut at a character's
// boundary and ends with "…", kMaxReminderTextBytes bytes at most, and is read no further than
// what it keeps.
void scheduleLocalNotification(const LocalNotification& notification);
// Drops every scheduled reminder, those handed over by an earlier run included.
void cancelAllLocalNotifications();
// The reminders not shown yet, oldest first.
std::vector<LocalNotification> scheduledLocalNotifications();

// Shows the reminders whose time has come. Runs every frame while any waits.
void fireDueLocalNotifications();

}  // namespace shell
