#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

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

// A reminder to hand over: its texts already fit what a command can carry (see
// shell/LocalNotifications.h).
struct ReminderUnit {
  // The name asked for. Where the user's unit folder or the manager has a unit of that name
  // already (another client's), the hand-over never replaces it: it takes the next free name,
  // `<name>-2`, `<name>-3` ..., and sets it here.
  std::string unitName;
  std::chrono::system_clock::time_point fireDate;
  std::string title;
  std::string body;
};

// Called for each reminder handed over, in their order, as soon as it and those before it are
// held or not.
using Settled = std::function<void(size_t index, HeldAs held, const std::string& why)>;

// What a line says of a reminder the client ended before it was held whose unit files stay:
// enabled, they are started by the manager at its next start at the latest.
inline constexpr const char* kUnitFilesStay =
    "its unit files stay enabled, so the service manager starts its timer at its next start";

// The unit files of one hand-over's reminders as the program's end sees them, from another
// thread, while the hand-over runs: `freeze` answers which reminders have theirs in place, and
// from then on the hand-over writes and removes none of them and makes no further call, so that
// the answer holds however the process ends. Any thread.
class HandOverFiles {
 public:
  explicit HandOverFiles(size_t count) : _inPlace(count, false) {}
  HandOverFiles(const HandOverFiles&) = delete;
  HandOverFiles& operator=(const HandOverFiles&) = delete;

  std::vector<bool> freeze();
  bool frozen();
  bool inPlace(size_t index);
  // The hand-over's writing or removing of reminder `index`'s files: runs `change`, which
  // answers whether they are in place afterwards, unless frozen; false, without running it,
  // when frozen.
  bool change(size_t index, const std::function<bool()>& change);

 private:
  std::mutex _mutex;
  bool _frozen = false;
  std::vector<bool> _inPlace;
};

// Hands reminders to the user's service manager together: the timer `<unitName>.timer` of
// each shows the notification at `fireDate` (to the second, rounded up). Where the manager
// reads the user's unit folder, the unit files of every one are written and linked, the manager
// reloaded once, and then each timer started; a transient timer where it does not, or where a
// reminder's files cannot be written or started. The starts (and the transient timers) are
// sent dozens at a time, without waiting for the answers of those before, each answer read as
// it comes and each call bounded by the call time-out; a reminder is held only when the answer
// to its own call says so. A unit that has fired removes its own files.
// The command finds the session bus in the manager's own environment; the client's address
// is written into the unit only where the manager's environment has none. A call that times
// out, and a connection that fails, end the hand-over: the reminders not sent yet are settled
// with its reason, without more calls, and those sent wait for their own answers (a failed
// connection answers them at once). The unit files of all are flushed to disk before the
// manager reads them, with one flush of their file system for the whole hand-over; a reminder
// whose files cannot be flushed loses them and is a transient timer.
// A null `bus` settles every reminder with `whyNoBus`. `files` has one entry per reminder.
void holdReminders(sd_bus* bus, const std::string& whyNoBus, std::vector<ReminderUnit>& reminders,
                   HandOverFiles& files, const Settled& settled);

// Withdraws the handed-over reminders whose unit names match `pattern` (a glob, by default
// every one of ours: every reminder of the game, a running client's too): stops their units and
// removes their files. True when none is left, also when the session has no service manager.
bool withdrawReminders(sd_bus* bus, std::string& why,
                       const std::string& pattern = std::string(kReminderUnitPrefix) + "*");

// The user's unit folder: $XDG_CONFIG_HOME/systemd/user, or ~/.config/systemd/user.
std::filesystem::path userUnitFolder();

// One word of a command line in a unit file that the service manager reads back as `text`
// exactly: quoted, with its escapes, specifiers and (for a command, `variables`) variable
// references made literal.
std::string unitFileWord(std::string_view text, bool variables = true);

}  // namespace shell::desktop
