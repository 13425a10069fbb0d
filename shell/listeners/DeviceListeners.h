#pragma once

#include <optional>
#include <string>

#include "shell/IcallShellHandler.h"

// Device services of the call table. Main thread.

// "ToShell_CopyString" (JSON {"txt", "format", "label"}): puts "txt" on the pasteboard and
// shows the note "提示:", an alert without buttons that closes itself after 2 seconds, its
// text the format with its first "%s" (or "%@") replaced by the copied text. The format is never
// used as a printf format: everything else in it is shown as it is. Text that is no JSON copies
// nothing and shows an empty note.
class CopyStringListener : public IcallShellHandler {
 public:
  kite::Value callHandle(const kite::Value& jsonParams) override;

  // Shows `showLabel` as the note.
  void showAlert();

  // The note text: the format with its first placeholder filled.
  static std::string noteText(const std::string& format, const std::string& text);

  // The last call's texts (absent when the call had none).
  std::optional<std::string> txt;
  std::optional<std::string> format;
  std::optional<std::string> label;
  std::string showLabel;
};

// "ToShell_SendLocalNotificationData" (JSON array of {"name", "time", "description"}):
// cancels every reminder, then schedules one per object, "time" seconds from now, with
// the user information {"clientNotification": "clientNotification"} and badge 1. The empty
// text only cancels; entries whose "time" is no integer are skipped with a log line. An entry
// that lacks "name" or "description" is scheduled with that text empty, and one without
// "time" or that is no object skipped, each with one line naming what it lacks; a payload that
// is no array gets one line naming the form expected.
class CreateClockListener : public IcallShellHandler {
 public:
  kite::Value callHandle(const kite::Value& jsonParams) override;
};
