// Which OpenAL Soft backends the program asks for: the user's choice (ALSOFT_DRIVERS or a
// drivers line of OpenAL's configuration files) or OpenAL's own where a sound card is, else
// the sound servers before the silent device; and what the installed OpenAL Soft makes of
// that list when no server answers.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kite/audio/linux/AudioDevice.h"
#include "support/ChildProcess.h"
#include "support/ScratchDir.h"
#include "support/SourcePath.h"
#include "support/Waits.h"

namespace {

constexpr const char* kOpenALsChoice = "(OpenAL's choice)";
constexpr const char* kServersThenSilence = "pipewire,pulse,jack,null";

TEST(AudioBackend, TheUsersChoiceOrASoundCardLeavesOpenALsElseServersComeBeforeSilence) {
  struct Case {
    const char* name;
    const char* variable;                     // ALSOFT_DRIVERS; null: unset
    std::vector<std::string> configurations;  // the configuration files' texts, in reading order
    std::vector<const char*> devices;         // files of the sound-device folder
    const char* expected;
  };
  const Case cases[] = {
      {"nothing", nullptr, {}, {}, kServersThenSilence},
      {"controls_only", nullptr, {}, {"controlC0", "timer", "seq"}, kServersThenSilence},
      {"playback_card", nullptr, {}, {"controlC0", "pcmC0D0p"}, kOpenALsChoice},
      {"capture_card", nullptr, {}, {"pcmC1D0c"}, kOpenALsChoice},
      {"variable", "pulse", {}, {}, kOpenALsChoice},
      {"variable_with_card", "alsa", {}, {"pcmC0D0p"}, kOpenALsChoice},
      // OpenAL Soft takes an empty ALSOFT_DRIVERS for an unset one.
      {"empty_variable", "", {}, {}, kServersThenSilence},
      {"empty_variable_configured", "", {"[general]\ndrivers = alsa\n"}, {}, kOpenALsChoice},
      {"variable_over_configuration", "null", {"drivers = alsa\n"}, {}, kOpenALsChoice},
      {"configured", nullptr, {"[general]\ndrivers = pulse,alsa\n"}, {}, kOpenALsChoice},
      {"configured_before_any_section",
       nullptr,
       {"drivers=oss\n[alsa]\nmmap = true\n"},
       {},
       kOpenALsChoice},
      {"section_name_in_any_case",
       nullptr,
       {"[General]\r\n  drivers\t=  jack \r\n"},
       {},
       kOpenALsChoice},
      {"back_in_general",
       nullptr,
       {"[pulse]\nallow-moves = true\n[general]\ndrivers = alsa\n"},
       {},
       kOpenALsChoice},
      {"other_section", nullptr, {"[pulse]\ndrivers = alsa\n"}, {}, kServersThenSilence},
      {"malformed_header_keeps_section",
       nullptr,
       {"[pulse]\n[general] x\ndrivers = alsa\n"},
       {},
       kServersThenSilence},
      {"commented_out", nullptr, {"[general]\n#drivers = alsa\n"}, {}, kServersThenSilence},
      {"comment_after_equals", nullptr, {"drivers = # alsa\n"}, {}, kServersThenSilence},
      {"empty_line", nullptr, {"[general]\ndrivers =\n"}, {}, kServersThenSilence},
      {"empty_quotes", nullptr, {"drivers = \"\"\n"}, {}, kServersThenSilence},
      {"other_key",
       nullptr,
       {"[general]\ndrivers-extra = alsa\nchannels = stereo\n"},
       {},
       kServersThenSilence},
      {"later_empty_line_wins",
       nullptr,
       {"drivers = alsa\n", "[general]\ndrivers =\n"},
       {},
       kServersThenSilence},
      {"later_file_wins", nullptr, {"drivers =\n", "drivers = alsa"}, {}, kOpenALsChoice},
      {"configured_with_card", nullptr, {"drivers = alsa\n"}, {"pcmC0D0p"}, kOpenALsChoice},
  };
  for (const Case& c : cases) {
    const std::filesystem::path devices = test::scratchDir(c.name) / "snd";
    if (!c.devices.empty()) std::filesystem::create_directories(devices);
    for (const char* file : c.devices) std::ofstream(devices / file) << "";
    const char* backends = kite::AudioDevice::backendsFor(c.variable, c.configurations, devices);
    EXPECT_STREQ(backends ? backends : kOpenALsChoice, c.expected) << c.name;
  }
}

// The installed OpenAL Soft, in a process of its own (files in `dir`), given `backends` and
// the sound server `pulseServer`, and no configuration but the system's: the name of the
// device it opens, followed by whatever it printed.
std::string openALOpensWith(const char* backends, const std::string& pulseServer,
                            const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "open.py") << R"(import ctypes
al = ctypes.CDLL('libopenal.so.1')
al.alcOpenDevice.restype = ctypes.c_void_p
al.alcGetString.restype = ctypes.c_char_p
al.alcGetString.argtypes = [ctypes.c_void_p, ctypes.c_int]
al.alcCloseDevice.argtypes = [ctypes.c_void_p]
device = al.alcOpenDevice(None)
print(al.alcGetString(device, 0x1005).decode() if device else '(no device)', flush=True)
if device: al.alcCloseDevice(device)
)";
  const std::string command = "env -i HOME='" + dir.string() + "' ALSOFT_DRIVERS='" +
                              std::string(backends) + "' PULSE_SERVER='" + pulseServer + "' '" +
                              test::python3Path() + "' '" + (dir / "open.py").string() + "' >'" +
                              (dir / "output").string() + "' 2>&1";
  EXPECT_EQ(test::runCommand(command).status, 0) << command;
  std::ostringstream output;
  output << std::ifstream(dir / "output").rdbuf();
  return output.str();
}

TEST(AudioBackend, WithNoServerAnsweringTheListOpensTheSilentDeviceAndPrintsNothing) {
  const std::filesystem::path dir = test::scratchDir();
  // The list for a machine without a sound card where the user chose nothing.
  const char* backends = kite::AudioDevice::backendsFor(nullptr, {}, dir / "no-devices");
  ASSERT_NE(backends, nullptr);
  // A server on loopback that takes each connection and hangs up at once.
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(listen(listener, 8), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  std::thread hangUp([listener] {
    for (int connection; (connection = accept(listener, nullptr, nullptr)) >= 0;) close(connection);
  });

  const std::pair<const char*, std::string> servers[] = {
      {"absent", "unix:" + (dir / "absent").string()},
      {"hanging_up", "tcp:127.0.0.1:" + std::to_string(ntohs(address.sin_port))}};
  for (const auto& [name, server] : servers) {
    EXPECT_EQ(openALOpensWith(backends, server, dir / name), "OpenAL Soft\n") << server;
  }
  shutdown(listener, SHUT_RDWR);
  hangUp.join();
  close(listener);
}

// A FIFO or a link to an endless device where OpenAL Soft looks for a configuration file would
// hold the start for good, and a sparse file of gigabytes for minutes. The program starts and
// ends by itself, with one line naming the file (a run that hangs is killed at the hang guard,
// and then has neither), and the sound library still reads the good files: the one here sends
// the sound to a wave file, which the first device writes.
TEST(AudioBackend, AConfigurationFileThatIsNoRegularFileIsLeftOutAtTheStart) {
  constexpr const char* kNotRegular = " is not a regular file";
  constexpr const char* kTooLarge = " is larger than 1024 KiB";
  struct Case {
    const char* name;
    const char* planted;   // in the home folder
    const char* target;    // a link's target, or null for a FIFO or a sparse file
    off_t sparseBytes;     // a sparse file's length, or 0
    const char* why;       // what the line says of the planted file
    const char* good;      // the good configuration file, in the home folder
    const char* variable;  // what the variable set for the run names, in the home folder
  } cases[] = {
      {"home_fifo", ".alsoftrc", nullptr, 0, kNotRegular, ".config/alsoft.conf", nullptr},
      {"home_zero", ".alsoftrc", "/dev/zero", 0, kNotRegular, ".config/alsoft.conf", nullptr},
      {"config_home_fifo", "conf/alsoft.conf", nullptr, 0, kNotRegular, ".alsoftrc",
       "XDG_CONFIG_HOME=conf"},
      {"named_fifo", "bad.conf", nullptr, 0, kNotRegular, ".alsoftrc", "ALSOFT_CONF=bad.conf"},
      {"home_sparse", ".alsoftrc", nullptr, off_t(4) << 30, kTooLarge, ".config/alsoft.conf",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path home = test::scratchDir(c.name);
    std::filesystem::create_directories(home / "conf");
    std::filesystem::create_directories(home / ".config");
    std::filesystem::create_directories(home / "writable");
    const std::filesystem::path planted = home / c.planted;
    if (c.target) {
      std::filesystem::create_symlink(c.target, planted);
    } else if (c.sparseBytes) {
      std::ofstream(planted) << "";
      ASSERT_EQ(::truncate(planted.c_str(), c.sparseBytes), 0);
    } else {
      ASSERT_EQ(mkfifo(planted.c_str(), 0600), 0);
    }
    // Named from the folder the program runs in: the sound library writes no file whose path is
    // 256 bytes or longer, as this folder's can be in a deep checkout.
    const std::filesystem::path wave = home / "sound.wav";
    std::ofstream(home / c.good) << "[general]\ndrivers = wave\n[wave]\nfile = sound.wav\n";
    std::ofstream(home / "start.lua")
        << "cc.SimpleAudioEngine:getInstance():setEffectsVolume(0.5)\n"
           "os.exit(0)\n";
    const std::string variable = c.variable ? std::string(c.variable) : "";
    const size_t equals = variable.find('=');
    const std::string setting = c.variable
                                    ? variable.substr(0, equals + 1) + "'" +
                                          (home / variable.substr(equals + 1)).string() + "' "
                                    : "";
    const std::string command =
        "cd '" + home.string() +
        "' && env -u XDG_CONFIG_HOME -u ALSOFT_CONF -u ALSOFT_DRIVERS HOME='" + home.string() +
        "' " + setting + "timeout -s KILL " + std::to_string(test::kHangGuard.count()) + " '" +
        test::programPath() + "' --headless --writable '" + (home / "writable").string() +
        "/' --script '" + (home / "start.lua").string() + "' >'" + (home / "out").string() +
        "' 2>&1";
    const int status = test::runCommand(command).status;
    std::ostringstream output;
    output << std::ifstream(home / "out").rdbuf();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << "\n" << output.str();
    const std::string line = "kite: sound: the configuration file " + planted.string() + c.why +
                             "; the sound library starts without it\n";
    const std::string printed = output.str();
    EXPECT_NE(printed.find(line), std::string::npos) << printed;
    EXPECT_EQ(printed.find(line), printed.rfind(line)) << printed;
    EXPECT_TRUE(std::filesystem::exists(wave)) << printed;
  }
}

}  // namespace
