#pragma once

#include <string_view>

// The one comparison of client versions, shared by the launch (hot-update reset) and the
// shell (update check, install report). Any thread.

// Compares two versions as dot-separated whole numbers, a missing part counting as 0
// ("1.0" equals "1.0.0", "1.0.10" is newer than "1.0.9"). A part's number is its leading
// digits (none: 0), of any length. Answers -1, 0 or 1.
int compareVersions(std::string_view a, std::string_view b);
