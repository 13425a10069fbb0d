#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "game/base/FileUtilsEx.h"  // removeAllFilesUnder, the hot-update reset
#include "kite/math/Geometry.h"
#include "shell/VersionCompare.h"

// The launch's decisions that need no platform: which screens are notched, the window frame,
// how client versions compare and when the hot-update folder is reset, and the reset itself.
// Any thread, except the reset: main thread, as it asks the file layer for the writable
// folder; it touches only the folder it is given.

// Whether a screen whose current mode is `modeSize` pixels is a notched one. A screen that
// reports no current mode is never notched; the 750 × 1624 mode counts only off tablets.
bool isNotchedScreen(std::optional<kite::Size> modeSize, bool isTablet);

// The window frame for a screen of `bounds` points: notched screens keep 44 points free at
// the top and 34 at the bottom, (0, 44, W, H − 78); other screens get the whole bounds.
kite::Rect launchWindowFrame(bool notched, const kite::Size& bounds);

// Versions compare with compareVersions (shell/VersionCompare.h).

// Whether the hot-update folder must be emptied: nothing stored, or the configured version
// is newer than the stored one.
bool needsHotUpdateReset(std::string_view configured, std::string_view stored);
