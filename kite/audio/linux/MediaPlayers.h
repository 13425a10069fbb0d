#pragma once

#include <chrono>
#include <optional>
#include <string>

struct sd_bus;

namespace kite {

// Whether a desktop media player on the session bus reports "Playing": every name beginning
// "org.mpris.MediaPlayer2." is asked, all at once, for the PlaybackStatus of its player
// (object /org/mpris/MediaPlayer2, interface org.mpris.MediaPlayer2.Player). Takes at most
// `limit` in all. One that says "Playing" settles it; a player that answers otherwise, or
// with an error of its own, is not playing. Empty, with `why` set, when the question failed:
// the bus did not list its names in time, or no playing player answered and some player gave
// no answer (not in time, the call refused for a backlog, the connection failed): what they
// do is then unknown. Runs on the session bus's thread, as one of its jobs.
std::optional<bool> mediaPlayerIsPlaying(sd_bus* bus, std::chrono::milliseconds limit,
                                         std::string& why);

}  // namespace kite
