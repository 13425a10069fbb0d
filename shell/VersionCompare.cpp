#include "shell/VersionCompare.h"

#include <algorithm>

namespace {

// The next dot-separated part's leading digits without leading zeros ("" stands for 0);
// moves `position` past the dot.
std::string_view nextVersionPart(std::string_view text, size_t& position) {
  const size_t dot = std::min(text.find('.', position), text.size());
  std::string_view part = text.substr(position, dot - position);
  position = dot < text.size() ? dot + 1 : text.size();
  const size_t digits = std::min(part.find_first_not_of("0123456789"), part.size());
  part = part.substr(0, digits);
  const size_t firstNonZero = part.find_first_not_of('0');
  return firstNonZero == std::string_view::npos ? std::string_view() : part.substr(firstNonZero);
}

}  // namespace

int compareVersions(std::string_view a, std::string_view b) {
  size_t positionA = 0, positionB = 0;
  while (positionA < a.size() || positionB < b.size()) {
    const std::string_view partA = nextVersionPart(a, positionA);
    const std::string_view partB = nextVersionPart(b, positionB);
    // Without leading zeros, a longer run of digits is the larger number.
    if (partA.size() != partB.size()) return partA.size() < partB.size() ? -1 : 1;
    if (const int order = partA.compare(partB); order != 0) return order < 0 ? -1 : 1;
  }
  return 0;
}
