/*
 * Carries out the copy-string and reminder calls of the call table. The copy-string listener
 * parses its request into its optional members, which each call overwrites, builds the note text
 * from them with noteText and then shows it, so showAlert must come after showLabel is set. The
 * reminder listener first cancels all scheduled notifications and then walks a JSON array. It logs
 * what each object lacks, checks its "time" with reminderSeconds and schedules a notification at a
 * fire date counted from one shared "now".
 */
#include "shell/listeners/DeviceListeners.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string>
#include <vector>

#include "kite/base/Log.h"
#include "shell/LocalNotifications.h"
#include "shell/Pasteboard.h"
#include "shell/ShellAlert.h"
#include "shell/ShellValues.h"

namespace {

// An absent key and a JSON null both give nullopt, so a caller can tell "no txt" from an empty
// "txt"; every other value goes through shell::textOf.
std::optional<std::string> optionalMember(const kite::ValueMap& map, const std::string& key) {
  auto found = map.find(key);
  if (found == map.end() || found->second.isNull()) return std::nullopt;
  return shell::textOf(found->second);
}

// A reminder's "time": a number, or a text of an integer; nothing else.
std::optional<int> reminderSeconds(const kite::Value& time) {
  switch (time.getType()) {
    case kite::Value::Type::INTEGER:
    case kite::Value::Type::DOUBLE:
      return shell::intValueOf(time);
    case kite::Value::Type::STRING: {
      const std::string& text = time.asString();
      size_t i = 0;
      while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
      if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
      if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) {
        return std::nullopt;
      }
      return shell::intValueOf(text);
    }
    default:
      return std::nullopt;
  }
}

// The form named in the log lines for a payload that is no array and for an entry that is no
// object.
constexpr const char* kReminderListForm =
    "an array of objects with \"name\" (the title), \"description\" (the body) and \"time\" "
    "(seconds from now)";

// One line naming the keys of the reminder list's form that an entry lacks.
void logMissingKeys(size_t number, const kite::ValueMap& fields) {
  // Builds the quoted list of missing keys, for example "\"name\", \"time\"", and returns without
  // logging when the entry has all three.
  std::string missing;
  for (const char* key : {"name", "description", "time"}) {
    if (!fields.count(key)) missing += std::string(missing.empty() ? "\"" : ", \"") + key + "\"";
  }
  if (missing.empty()) return;
  std::vector<std::string> keys;
  for (const auto& field : fields)
    keys.push_back(kite::loggedText(field.first, shell::kLoggedTitleBytes));
  std::sort(keys.begin(), keys.end());
  // At most this many of the entry's keys are named, sorted and each cut to kLoggedTitleBytes;
  // with 10 keys, 8 are named, followed by "and 2 more".
  constexpr size_t kKeysNamed = 8;
  std::string found;
  for (size_t i = 0; i < std::min(keys.size(), kKeysNamed); ++i) {
    found += (found.empty() ? "\"" : ", \"") + keys[i] + "\"";
  }
  if (keys.size() > kKeysNamed)
    found += " and " + std::to_string(keys.size() - kKeysNamed) + " more";
  kite::log("ToShell_SendLocalNotificationData: reminder %zu has no %s (its keys: %s)%s", number,
            missing.c_str(), found.empty() ? "none" : found.c_str(),
            fields.count("time") ? ": what is missing is empty"
                                 : ", so it is skipped: a reminder needs its \"time\"");
}

}  // namespace

// Only the earlier of "%s" and "%@" is replaced, and only once: the format "Copied %@ (%s)" with
// the text "ab" gives "Copied ab (%s)". When neither is found, both finds give npos and the format
// is returned as it is.
std::string CopyStringListener::noteText(const std::string& format, const std::string& text) {
  const size_t percentS = format.find("%s");
  const size_t percentAt = format.find("%@");
  const size_t at = std::min(percentS, percentAt);
  if (at == std::string::npos) return format;
  return format.substr(0, at) + text + format.substr(at + 2);
}

kite::Value CopyStringListener::callHandle(const kite::Value& jsonParams) {
  // A request that is no JSON object leaves `fields` empty, so all three members become absent,
  // showLabel becomes "" and the empty note is still shown.
  const std::optional<kite::ValueMap> request = shell::parseJsonObject(shell::textOf(jsonParams));
  const kite::ValueMap fields = request.value_or(kite::ValueMap());
  if (!request) kite::log("ToShell_CopyString: the request is not a JSON object");
  format = optionalMember(fields, "format");
  txt = optionalMember(fields, "txt");
  label = optionalMember(fields, "label");
  showLabel = noteText(format.value_or(""), txt.value_or(""));
  // The pasteboard is only touched when "txt" was given; an absent "txt" keeps whatever it held.
  if (txt) shell::setPasteboardString(*txt);
  showAlert();
  return kite::Value("");
}

void CopyStringListener::showAlert() {
  AlertView note;
  note.title = "提示:";
  note.message = showLabel;
  shell::showAlert(note);
}

kite::Value CreateClockListener::callHandle(const kite::Value& jsonParams) {
  // Cancelling comes before any check, so an empty text or a payload that is no array still clears
  // every reminder.
  shell::cancelAllLocalNotifications();
  const std::string text = shell::textOf(jsonParams);
  if (text.empty()) return kite::Value("");
  const std::optional<kite::Value> list = shell::parseJson(text);
  if (!list || list->getType() != kite::Value::Type::VECTOR) {
    kite::log(
        "ToShell_SendLocalNotificationData: the reminders are not a JSON array; expected "
        "%s, or the empty text for none",
        kReminderListForm);
    return kite::Value("");
  }
  // One "now" serves every entry, so two entries with the same "time" get the same fire date.
  const auto now = std::chrono::system_clock::now();
  size_t number = 0;
  for (const kite::Value& entry : list->asValueVector()) {
    // Counted before the type check, so the number in a log line is the entry's 1-based place in
    // the array.
    ++number;
    if (entry.getType() != kite::Value::Type::MAP) {
      kite::log(
          "ToShell_SendLocalNotificationData: reminder %zu skipped: not an object; expected %s",
          number, kReminderListForm);
      continue;
    }
    const kite::ValueMap& fields = entry.asValueMap();
    logMissingKeys(number, fields);
    kite::log(
        "description = %s",
        kite::loggedText(shell::member(fields, "description"), shell::kLoggedMessageBytes).c_str());
    kite::log("time = %s",
              kite::loggedText(shell::member(fields, "time"), shell::kLoggedTitleBytes).c_str());
    auto time = fields.find("time");
    // logMissingKeys has already logged this entry, so it is skipped without a further line.
    if (time == fields.end()) continue;
    const std::optional<int> seconds = reminderSeconds(time->second);
    if (!seconds) {
      kite::log("reminder \"%s\" skipped: its time is not a whole number of seconds",
                kite::loggedText(shell::member(fields, "name"), shell::kLoggedTitleBytes).c_str());
      continue;
    }
    shell::LocalNotification reminder;
    reminder.alertAction = shell::member(fields, "name");
    reminder.alertBody = shell::member(fields, "description");
    // A "time" of 90 gives now + 90 s; a negative one passes reminderSeconds and gives a fire date
    // before now.
    reminder.fireDate = now + std::chrono::seconds(*seconds);
    reminder.userInfo = {{"clientNotification", kite::Value("clientNotification")}};
    reminder.applicationIconBadgeNumber = 1;
    reminder.soundName = "default";
    shell::scheduleLocalNotification(reminder);
  }
  return kite::Value("");
}
