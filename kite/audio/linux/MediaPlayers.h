#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <utility>

struct sd_bus;

namespace kite {

// How many questions in a row each media player has left unanswered, by the unique bus name of
// its connection and the player's name on it (a player that takes the name of one that left
// starts from none); kept from one question to the next by the asker. Session bus thread only.
using SilentMediaPlayers = std::map<std::pair<std::string, std::string>, int>;

// A player that leaves this many questions in a row unanswered counts as not playing, until it
// answers again: one hung player must not hold the answer for good.
constexpr int kSilentQuestionsToGiveUp = 3;

// Whether a desktop media player on the session bus reports "Playing": every name beginning
// "org.mpris.MediaPlayer2." is asked, all at once, for the PlaybackStatus of its player
// (object /org/mpris/MediaPlayer2, interface org.mpris.MediaPlayer2.Player). Takes at most
// `limit` in all. One that says "Playing" settles it; a player that answers otherwise, or
// with an error of its own, is not playing. A player that gives no answer (not in time, or an
// error saying none came: no reply, a time-out, a backlog, a disconnection) adds one to its
// count in `silent`; an answer clears it. Empty, with `why` set, when the question failed: the
// bus did not list its names in time, the connection failed or could not send a call (the
// counts are then left alone), or no playing player answered and some player whose count is
// below kSilentQuestionsToGiveUp gave no answer: what it does is then unknown. A player reaching
// that count is given up with one line naming it. Runs on the session bus's thread, as one of
// its jobs.
std::optional<bool> mediaPlayerIsPlaying(sd_bus* bus, std::chrono::milliseconds limit,
                                         SilentMediaPlayers& silent, std::string& why);

}  // namespace kite
