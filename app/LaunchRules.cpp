/*
 * Launch decisions made with no platform calls, driven only by the given sizes and version texts.
 */
#include "app/LaunchRules.h"

#include <algorithm>
#include <array>
#include <string>

namespace {

// The current-mode sizes of notched phones, in the order they are tried.
struct NotchedMode {
  float width;
  float height;
  bool phonesOnly;
};
constexpr std::array<NotchedMode, 8> kNotchedModes{{{1125, 2436, false},
                                                    {828, 1792, false},
                                                    {1125, 2436, false},
                                                    {1242, 2688, false},
                                                    {828, 1792, false},
                                                    {750, 1624, true},
                                                    {1125, 2436, false},
                                                    {1242, 2688, false}}};

}  // namespace

bool isNotchedScreen(std::optional<kite::Size> modeSize, bool isTablet) {
  if (!modeSize) return false;
  // Any matching entry answers true, so the table's order and repeated entries do not change the
  // result. A phones-only entry is skipped for tablets.
  return std::any_of(kNotchedModes.begin(), kNotchedModes.end(), [&](const NotchedMode& mode) {
    if (mode.phonesOnly && isTablet) return false;
    return modeSize->width == mode.width && modeSize->height == mode.height;
  });
}

kite::Rect launchWindowFrame(bool notched, const kite::Size& bounds) {
  if (!notched) return kite::Rect(0, 0, bounds.width, bounds.height);
  // Example: bounds of 640 × 960 on a notched screen give (0, 44, 640, 882).
  return kite::Rect(0, 44, bounds.width, bounds.height - 78);
}

bool needsHotUpdateReset(std::string_view configured, std::string_view stored) {
  // An empty stored version always resets, before compareVersions is consulted.
  return stored.empty() || compareVersions(configured, stored) > 0;
}
