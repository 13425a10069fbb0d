// Which OpenAL backend the program asks for: the silent one on a machine without a sound
// card, unless the user chose one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kite/audio/linux/AudioDevice.h"
#include "support/ScratchDir.h"

namespace {

TEST(AudioBackend, IsTheNullOneWithoutASoundCardUnlessTheUserChose) {
  struct Case {
    const char* name;
    const char* userChoice;
    std::vector<const char*> devices;  // files in the sound-device folder; none: no folder
    bool folder;
    const char* expected;
  };
  const Case cases[] = {
      {"no_folder", nullptr, {}, false, "null"},
      {"empty_folder", nullptr, {}, true, "null"},
      {"controls_only", nullptr, {"controlC0", "timer", "seq"}, true, "null"},
      {"empty_choice", "", {"controlC0"}, true, "null"},
      {"playback_card", nullptr, {"controlC0", "pcmC0D0p"}, true, nullptr},
      {"capture_card", nullptr, {"pcmC1D0c"}, true, nullptr},
      {"user_choice", "pulse", {}, false, nullptr},
      {"user_choice_with_card", "alsa", {"pcmC0D0p"}, true, nullptr},
  };
  for (const Case& c : cases) {
    const std::filesystem::path devices = test::scratchDir(c.name) / "snd";
    if (c.folder) std::filesystem::create_directories(devices);
    for (const char* file : c.devices) std::ofstream(devices / file) << "";
    const char* backend = kite::AudioDevice::backendFor(c.userChoice, devices);
    EXPECT_EQ(std::string(backend ? backend : "(OpenAL's choice)"),
              std::string(c.expected ? c.expected : "(OpenAL's choice)"))
        << c.name;
  }
}

}  // namespace
