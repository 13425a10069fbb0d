#pragma once

#include <cstddef>
#include <cstdint>

// The fuzz targets the replay program holds, each a renamed LLVMFuzzerTestOneInput.
struct ReplayTarget {
  const char* name;
  int (*run)(const uint8_t* data, size_t size);
};

extern const ReplayTarget kReplayTargets[];
extern const size_t kReplayTargetCount;
