#include "kite/audio/linux/MediaPlayers.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "kite/base/Log.h"

namespace kite {
namespace {

constexpr std::string_view kPlayerNamePrefix = "org.mpris.MediaPlayer2.";

// Errors that say no answer came, whether the bus made them or a player sent them: they say
// nothing about what the player does.
constexpr const char* kNoAnswerErrors[] = {SD_BUS_ERROR_NO_REPLY, SD_BUS_ERROR_TIMEOUT,
                                           SD_BUS_ERROR_LIMITS_EXCEEDED, SD_BUS_ERROR_NO_MEMORY,
                                           SD_BUS_ERROR_DISCONNECTED};

struct Question {
  int waiting = 0;
  bool playing = false;
};

// One player asked: who owns its name now, and for its status.
struct Asked {
  const std::string* name = nullptr;
  Question* question = nullptr;
  sd_bus_slot* ownerCall = nullptr;
  sd_bus_slot* statusCall = nullptr;
  std::string owner;      // its connection's unique name, once the bus has said it
  bool answered = false;  // anything but a no-answer error
};

int ownerAnswered(sd_bus_message* reply, void* data, sd_bus_error*) {
  auto* asked = static_cast<Asked*>(data);
  --asked->question->waiting;
  const char* owner = nullptr;
  if (!sd_bus_message_is_method_error(reply, nullptr) &&
      sd_bus_message_read(reply, "s", &owner) >= 0 && owner) {
    asked->owner = owner;
  }
  return 0;
}

int statusAnswered(sd_bus_message* reply, void* data, sd_bus_error*) {
  auto* asked = static_cast<Asked*>(data);
  --asked->question->waiting;
  if (const sd_bus_error* error = sd_bus_message_get_error(reply)) {
    asked->answered =
        std::none_of(std::begin(kNoAnswerErrors), std::end(kNoAnswerErrors),
                     [error](const char* name) { return sd_bus_error_has_name(error, name); });
    return 0;
  }
  asked->answered = true;
  const char* status = nullptr;
  if (sd_bus_message_read(reply, "v", "s", &status) >= 0 && status &&
      std::strcmp(status, "Playing") == 0) {
    asked->question->playing = true;
  }
  return 0;
}

using Deadline = std::chrono::steady_clock::time_point;

// Microseconds left until the deadline, 0 when it has passed.
uint64_t microsLeft(Deadline deadline) {
  const auto left = deadline - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return 0;
  return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(left).count());
}

std::optional<std::vector<std::string>> busNames(sd_bus* bus, Deadline deadline, std::string& why) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* call = nullptr;
  sd_bus_message* reply = nullptr;
  int result =
      sd_bus_message_new_method_call(bus, &call, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus", "ListNames");
  if (result >= 0)
    result = sd_bus_call(bus, call, std::max<uint64_t>(microsLeft(deadline), 1), &error, &reply);
  sd_bus_message_unref(call);
  if (result < 0) {
    why = std::string("the session bus did not list its names (") +
          (error.message ? error.message : std::strerror(-result)) + ")";
    sd_bus_error_free(&error);
    return std::nullopt;
  }
  char** names = nullptr;
  result = sd_bus_message_read_strv(reply, &names);
  sd_bus_message_unref(reply);
  if (result < 0) {
    why = "the session bus's list of names could not be read";
    return std::nullopt;
  }
  std::vector<std::string> list;
  for (char** name = names; name && *name; ++name) {
    list.emplace_back(*name);
    std::free(*name);
  }
  std::free(names);
  return list;
}

}  // namespace

std::optional<bool> mediaPlayerIsPlaying(sd_bus* bus, std::chrono::milliseconds limit,
                                         SilentMediaPlayers& silent, std::string& why) {
  const Deadline deadline = std::chrono::steady_clock::now() + limit;
  const auto names = busNames(bus, deadline, why);
  if (!names) return std::nullopt;
  // A connection that has left the bus is forgotten (the list holds the unique names too).
  std::erase_if(silent, [&names](const auto& entry) {
    return std::find(names->begin(), names->end(), entry.first.first) == names->end();
  });
  Question question;
  std::vector<Asked> players;
  for (const std::string& name : *names) {
    if (!name.starts_with(kPlayerNamePrefix)) continue;
    Asked& asked = players.emplace_back();
    asked.name = &name;
    asked.question = &question;
  }
  // The calls are sent once the list is made: each answer finds its player where it was.
  int failure = 0;
  for (Asked& asked : players) {
    failure = sd_bus_call_method_async(
        bus, &asked.ownerCall, "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus", "GetNameOwner", ownerAnswered, &asked, "s", asked.name->c_str());
    if (failure < 0) break;
    ++question.waiting;
    failure = sd_bus_call_method_async(bus, &asked.statusCall, asked.name->c_str(),
                                       "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties",
                                       "Get", statusAnswered, &asked, "ss",
                                       "org.mpris.MediaPlayer2.Player", "PlaybackStatus");
    if (failure < 0) break;
    ++question.waiting;
  }
  // The players answer in any order; one that plays settles it.
  while (failure >= 0 && question.waiting > 0 && !question.playing) {
    const int result = sd_bus_process(bus, nullptr);
    if (result < 0) {
      failure = result;
      break;
    }
    if (result > 0) continue;
    const uint64_t left = microsLeft(deadline);
    if (left == 0) break;
    failure = sd_bus_wait(bus, left);
  }
  // Releasing a slot whose answer has not come forgets the call.
  for (Asked& asked : players) {
    sd_bus_slot_unref(asked.ownerCall);
    sd_bus_slot_unref(asked.statusCall);
    if (asked.answered) silent.erase({asked.owner, *asked.name});
  }
  if (question.playing) return true;
  if (failure < 0 || sd_bus_is_open(bus) <= 0) {
    // The connection, not the players, failed: their counts stay as they were.
    why = "the session bus connection failed while " + std::to_string(players.size()) +
          " media players were asked (" + std::strerror(failure < 0 ? -failure : ECONNRESET) + ")";
    return std::nullopt;
  }
  // Every player was waited for: those that gave no answer count one more.
  int unknown = 0;
  for (const Asked& asked : players) {
    if (asked.answered) continue;
    const int count = asked.owner.empty() ? 0 : ++silent[{asked.owner, *asked.name}];
    if (count == kSilentQuestionsToGiveUp) {
      log("audio session: the media player %s gave no answer to %d questions in a row; it "
          "counts as not playing until it answers",
          asked.name->c_str(), count);
    }
    if (count < kSilentQuestionsToGiveUp) ++unknown;
  }
  if (unknown == 0) return false;
  why = std::to_string(unknown) + " of " + std::to_string(players.size()) +
        " media players gave no answer within " + std::to_string(limit.count()) + " ms";
  return std::nullopt;
}

}  // namespace kite
