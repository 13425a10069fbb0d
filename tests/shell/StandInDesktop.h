#pragma once

#include <sys/types.h>
#include <systemd/sd-bus.h>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace test {

// The desktop's side of a private session bus, served by the test on a thread of its own over
// the same bus library the client uses: a notification service that records what it shows,
// and a user service manager that holds timers, transient ones from the bus and others from
// the unit files it reads in its unit folder as the real one reads them. `fire` runs a held
// timer's command as the manager would: the words unquoted and unescaped, specifiers and
// variables expanded, with the manager's environment and the unit's.
class StandInDesktop {
 public:
  struct Options {
    bool notifications = true;
    bool serviceManager = true;
    std::string unitFolder;   // the user's unit folder; the manager reads it when set
    std::string stampFolder;  // where a persistent timer's stamp is written when it elapses
    bool silentNotifications = false;  // calls are taken and never answered
    bool silentManager = false;
    // The notification service's and the manager's answers to Notify, Reload and the starts
    // wait for `release`.
    bool holdAnswers = false;
    bool failingNotifications = false;  // Notify answers an error
    // The manager's answers to the starts (StartUnit, StartTransientUnit): the first this many
    // are answered together once the last of them has come.
    int startsAnsweredTogether = 0;
    // Only this many starts are answered; later ones are taken and never answered.
    int startsAnswered = -1;
    // StartUnit refuses the units whose names match this glob, as a unit that fails to load.
    std::string refusedStarts;
    // Reload answers an error.
    bool refusedReload = false;
    // The manager's own environment (its Environment property), which a fired unit's command
    // gets before the unit's entries.
    std::vector<std::string> managerEnvironment;
  };
  struct Notification {
    std::string application;
    std::string title;
    std::string body;
  };
  struct Timer {
    std::string name;
    bool fromUnitFiles = false;
    std::string calendar;  // "OnCalendar=<time>"
    bool persistent = false;
    std::vector<std::string> command;     // as the manager reads it, before variables
    std::vector<std::string> afterwards;  // ExecStopPost, likewise
    std::vector<std::string> environment;
  };

  StandInDesktop(const std::string& address, Options options);
  ~StandInDesktop();
  StandInDesktop(const StandInDesktop&) = delete;
  StandInDesktop& operator=(const StandInDesktop&) = delete;
  bool ready() const { return _ready; }

  std::vector<Notification> notifications();
  std::vector<Timer> timers();
  std::optional<Timer> timer(const std::string& name);
  std::vector<std::string> stopped();
  // The manager's Reload calls so far.
  int reloads() const { return _reloads; }
  // The starts (StartUnit, StartTransientUnit) the manager has taken so far, answered or not.
  int starts();
  // Calls taken and held unanswered.
  int held();
  // Answers the held calls, and those that come later at once.
  void release();
  // Holds the answers of the calls that come from now on.
  void holdAnswers() { _holding = true; }
  // A timer the manager holds as an earlier run left it.
  void hold(const Timer& timer);
  // The timer elapses: a persistent one leaves its stamp, and its service runs the command and,
  // for a unit from files, its ExecStopPost, as the manager would (variables expanded, the
  // manager's environment and the unit's). Answers the command's exit status, or -1 when it
  // cannot run (the kernel refuses an argument of 128 KiB or more).
  int fire(const Timer& timer);

 private:
  static int notify(sd_bus_message* m, void* data, sd_bus_error* error);
  static int startTransientUnit(sd_bus_message* m, void* data, sd_bus_error* error);
  static int startUnit(sd_bus_message* m, void* data, sd_bus_error* error);
  static int reload(sd_bus_message* m, void* data, sd_bus_error* error);
  static int listUnitsByPatterns(sd_bus_message* m, void* data, sd_bus_error* error);
  static int stopUnit(sd_bus_message* m, void* data, sd_bus_error* error);
  // Answers the call with what its kind returns: 'u' a notification id, 'o' a job, ' ' nothing.
  static int answer(sd_bus_message* m, char kind);
  // Holds the call's answer while answers are held; true then.
  bool keep(sd_bus_message* m, char kind);
  // Answers a start now, later or never, as the options say.
  int answerStart(sd_bus_message* m);
  static int environment(sd_bus* bus, const char* path, const char* interface, const char* property,
                         sd_bus_message* reply, void* data, sd_bus_error* error);
  static int unitPath(sd_bus* bus, const char* path, const char* interface, const char* property,
                      sd_bus_message* reply, void* data, sd_bus_error* error);
  Options _options;
  sd_bus* _bus = nullptr;
  sd_bus* _mute = nullptr;  // owns the silent services' names, never read
  std::atomic<bool> _holding{false};
  std::atomic<int> _reloads{0};
  bool _ready = false;
  std::atomic<bool> _stop{false};
  std::atomic<bool> _release{false};
  std::thread _thread;
  std::mutex _mutex;
  std::vector<Notification> _notifications;
  std::map<std::string, Timer> _timers;
  std::vector<std::string> _stopped;
  int _starts = 0;
  std::vector<sd_bus_message*> _together;               // starts waiting to be answered together
  std::vector<sd_bus_message*> _kept;                   // starts never answered
  std::vector<std::pair<sd_bus_message*, char>> _held;  // with the kind of answer
};

// The words of a command line in a unit file as the service manager reads them: "%%" and
// "%h" resolved, quotes and C escapes undone, a lone "\;" a semicolon; nullopt for what the
// manager would read otherwise (a bare ";", another specifier, an unknown escape).
std::optional<std::vector<std::string>> unitFileWords(const std::string& line);
// A command's word after the manager's variable expansion with the unit's environment.
std::string expandVariables(const std::string& word, const std::vector<std::string>& environment);

}  // namespace test
