#pragma once

#include <chrono>
#include <optional>
#include <string>

struct sd_bus;

namespace kite {

// Whether a desktop media player on the session bus reports "Playing": every name beginning
// "org.mpris.MediaPlayer2." is asked, all at once, for the PlaybackStatus of its player
// (object /org/mpris/MediaPlayer2, interface org.mpris.MediaPlayer2.Player). Takes at most
// `limit` in all; a player that answers with an error, or not in time, counts as not playing.
// Empty, with `why` set, when the bus does not list its names in time. Runs on the session
// bus's thread, as one of its jobs.
std::optional<bool> mediaPlayerIsPlaying(sd_bus* bus, std::chrono::milliseconds limit,
                                         std::string& why);

}  // namespace kite
