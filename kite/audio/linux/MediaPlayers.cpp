#include "kite/audio/linux/MediaPlayers.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace kite {
namespace {

constexpr std::string_view kPlayerNamePrefix = "org.mpris.MediaPlayer2.";

// Errors that the bus, not the player, gives when the answer could not come: they say nothing
// about what the player does.
constexpr const char* kNoAnswerErrors[] = {SD_BUS_ERROR_NO_REPLY, SD_BUS_ERROR_TIMEOUT,
                                           SD_BUS_ERROR_LIMITS_EXCEEDED, SD_BUS_ERROR_NO_MEMORY,
                                           SD_BUS_ERROR_DISCONNECTED};

struct Question {
  int asked = 0;
  int waiting = 0;
  int unanswered = 0;  // asked and failed, or not sent at all
  bool playing = false;
};

int statusAnswered(sd_bus_message* reply, void* data, sd_bus_error*) {
  auto* question = static_cast<Question*>(data);
  --question->waiting;
  const sd_bus_error* error = sd_bus_message_get_error(reply);
  if (error) {
    for (const char* name : kNoAnswerErrors) {
      if (sd_bus_error_has_name(error, name)) ++question->unanswered;
    }
    return 0;
  }
  const char* status = nullptr;
  if (sd_bus_message_read(reply, "v", "s", &status) >= 0 && status &&
      std::strcmp(status, "Playing") == 0) {
    question->playing = true;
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
                                         std::string& why) {
  const Deadline deadline = std::chrono::steady_clock::now() + limit;
  const auto names = busNames(bus, deadline, why);
  if (!names) return std::nullopt;
  Question question;
  std::vector<sd_bus_slot*> slots;
  int failure = 0;
  for (const std::string& name : *names) {
    if (!name.starts_with(kPlayerNamePrefix)) continue;
    ++question.asked;
    sd_bus_slot* slot = nullptr;
    const int sent = sd_bus_call_method_async(
        bus, &slot, name.c_str(), "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties",
        "Get", statusAnswered, &question, "ss", "org.mpris.MediaPlayer2.Player", "PlaybackStatus");
    if (sent >= 0) {
      slots.push_back(slot);
      ++question.waiting;
    } else {
      ++question.unanswered;
      failure = sent;
    }
  }
  // The players answer in any order; one that plays settles it.
  while (question.waiting > 0 && !question.playing) {
    const int result = sd_bus_process(bus, nullptr);
    if (result < 0) {
      failure = result;
      break;
    }
    if (result > 0) continue;
    const uint64_t left = microsLeft(deadline);
    if (left == 0) break;
    if (const int waited = sd_bus_wait(bus, left); waited < 0) {
      failure = waited;
      break;
    }
  }
  // Releasing a slot whose answer has not come forgets the call.
  for (sd_bus_slot* slot : slots) sd_bus_slot_unref(slot);
  if (question.playing) return true;
  const int silent = question.unanswered + question.waiting;
  if (silent == 0) return false;
  why = std::to_string(silent) + " of " + std::to_string(question.asked) +
        " media players gave no answer within " + std::to_string(limit.count()) + " ms";
  if (failure < 0) why += std::string(" (") + std::strerror(-failure) + ")";
  return std::nullopt;
}

}  // namespace kite
