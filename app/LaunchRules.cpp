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

// The digits of the next part (leading zeros dropped) and the position after its dot.
std::string_view nextPart(std::string_view text, size_t& position) {
  const size_t dot = std::min(text.find('.', position), text.size());
  std::string_view part = text.substr(position, dot - position);
  position = dot < text.size() ? dot + 1 : text.size();
  const size_t digits = std::min(part.find_first_not_of("0123456789"), part.size());
  part = part.substr(0, digits);
  const size_t firstNonZero = part.find_first_not_of('0');
  return firstNonZero == std::string_view::npos ? std::string_view() : part.substr(firstNonZero);
}

}  // namespace

bool isNotchedScreen(std::optional<kite::Size> modeSize, bool isTablet) {
  if (!modeSize) return false;
  return std::any_of(kNotchedModes.begin(), kNotchedModes.end(), [&](const NotchedMode& mode) {
    if (mode.phonesOnly && isTablet) return false;
    return modeSize->width == mode.width && modeSize->height == mode.height;
  });
}

kite::Rect launchWindowFrame(bool notched, const kite::Size& bounds) {
  if (!notched) return kite::Rect(0, 0, bounds.width, bounds.height);
  return kite::Rect(0, 44, bounds.width, bounds.height - 78);
}

int compareVersions(std::string_view a, std::string_view b) {
  size_t positionA = 0, positionB = 0;
  while (positionA < a.size() || positionB < b.size()) {
    const std::string_view partA = nextPart(a, positionA);
    const std::string_view partB = nextPart(b, positionB);
    // Without leading zeros, a longer run of digits is the larger number.
    if (partA.size() != partB.size()) return partA.size() < partB.size() ? -1 : 1;
    if (const int order = partA.compare(partB); order != 0) return order < 0 ? -1 : 1;
  }
  return 0;
}

bool needsHotUpdateReset(std::string_view configured, std::string_view stored) {
  return stored.empty() || compareVersions(configured, stored) > 0;
}

