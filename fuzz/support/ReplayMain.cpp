// The replay program of the fuzz targets: `fuzz_replay TARGET PATH...` runs every file named
// on the command line, and every file under every folder named there, through the target
// once, in name order. A failed check or a sanitizer report ends it as it would end the
// fuzzer.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/ReplayTargets.h"

namespace {

const ReplayTarget* findReplayTarget(const char* name) {
  for (size_t i = 0; i < kReplayTargetCount; ++i) {
    if (std::strcmp(kReplayTargets[i].name, name) == 0) return &kReplayTargets[i];
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const ReplayTarget* target = argc > 1 ? findReplayTarget(argv[1]) : nullptr;
  if (!target) {
    std::fprintf(stderr, "usage: fuzz_replay TARGET FILE-OR-FOLDER...; the targets are:");
    for (size_t i = 0; i < kReplayTargetCount; ++i) {
      std::fprintf(stderr, " %s", kReplayTargets[i].name);
    }
    std::fprintf(stderr, "\n");
    return 2;
  }
  std::vector<std::filesystem::path> inputs;
  for (int i = 2; i < argc; ++i) {
    const std::filesystem::path path(argv[i]);
    if (std::filesystem::is_directory(path)) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
        if (entry.is_regular_file()) inputs.push_back(entry.path());
      }
    } else if (std::filesystem::is_regular_file(path)) {
      inputs.push_back(path);
    } else {
      std::fprintf(stderr, "replay: no such file or folder: %s\n", argv[i]);
      return 2;
    }
  }
  std::sort(inputs.begin(), inputs.end());
  for (const auto& path : inputs) {
    std::fprintf(stderr, "replay: %s\n", path.c_str());
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
    // An empty input still gets a valid pointer, as under libFuzzer.
    static const uint8_t none = 0;
    target->run(bytes.empty() ? &none : reinterpret_cast<const uint8_t*>(bytes.data()),
                bytes.size());
  }
  std::fprintf(stderr, "replay: %zu inputs through %s, no fault\n", inputs.size(), target->name);
  return inputs.empty() ? 1 : 0;
}
