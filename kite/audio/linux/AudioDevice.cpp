#include "kite/audio/linux/AudioDevice.h"

#include <AL/alext.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "kite/base/Log.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/linux/ProcessEnvironment.h"

namespace kite {

namespace {

AudioDevice::Kind deviceKind = AudioDevice::Kind::Default;

struct LoopbackFunctions {
  LPALCLOOPBACKOPENDEVICESOFT openDevice = nullptr;
  LPALCISRENDERFORMATSUPPORTEDSOFT formatSupported = nullptr;
  LPALCRENDERSAMPLESSOFT renderSamples = nullptr;
};

const LoopbackFunctions& loopback() {
  static const LoopbackFunctions functions = [] {
    LoopbackFunctions f;
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return f;
    f.openDevice = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    f.formatSupported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
        alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
    f.renderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
        alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    return f;
  }();
  return functions;
}

// A configuration takes a few KiB: one past this is left out, as reading it would hold the
// start (a sparse file of gigabytes costs its owner no disk).
constexpr size_t kMaxConfigurationBytes = 1 << 20;

// Sound servers first (names this OpenAL Soft lacks are skipped), the silent device last.
constexpr const char* kServerBackendsThenSilence = "pipewire,pulse,jack,null";

std::string_view trimmedConfigText(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\f\v";
  const size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// The value of the last `drivers` line of one configuration text's general section (which
// lines before any section header belong to), read as OpenAL Soft reads it: section names
// in any case, `#` starts a comment, "" and '' are empty. None when the text has no such line.
std::optional<std::string> driversLine(std::string_view text) {
  std::optional<std::string> drivers;
  bool general = true;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = trimmedConfigText(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.starts_with('[')) {
      const size_t close = line.find(']');
      if (close == std::string_view::npos || close == 1) continue;
      const std::string_view rest = trimmedConfigText(line.substr(close + 1));
      if (!rest.empty() && rest[0] != '#') continue;  // a malformed header changes no section
      const std::string_view name = line.substr(1, close - 1);
      general = name.size() == 7 && strncasecmp(name.data(), "general", 7) == 0;
      continue;
    }
    line = line.substr(0, line.find('#'));
    const size_t equals = line.find('=');
    if (!general || equals == std::string_view::npos ||
        trimmedConfigText(line.substr(0, equals)) != "drivers") {
      continue;
    }
    const std::string_view value = trimmedConfigText(line.substr(equals + 1));
    drivers = std::string(value == "\"\"" || value == "''" ? std::string_view() : value);
  }
  return drivers;
}

bool holdsPcmDevice(const std::filesystem::path& soundDevices) {
  std::error_code error;
  for (std::filesystem::directory_iterator entry(soundDevices, error), end; !error && entry != end;
       entry.increment(error)) {
    if (entry->path().filename().string().starts_with("pcmC")) return true;
  }
  return false;
}

const char* nonEmptyEnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// OpenAL Soft's configuration files in the order it reads them; later ones win.
std::vector<std::filesystem::path> openALConfigurationFiles() {
  std::vector<std::filesystem::path> files = {"/etc/openal/alsoft.conf"};
  // The first folder listed matters most, so it is read last; relative ones are ignored.
  const char* configDirs = nonEmptyEnvironmentValue("XDG_CONFIG_DIRS");
  std::string_view folders = configDirs ? configDirs : "/etc/xdg";
  while (!folders.empty()) {
    const size_t colon = folders.rfind(':');
    const std::string_view folder =
        colon == std::string_view::npos ? folders : folders.substr(colon + 1);
    if (folder.starts_with('/')) files.push_back(std::filesystem::path(folder) / "alsoft.conf");
    folders = folders.substr(0, colon == std::string_view::npos ? 0 : colon);
  }
  const char* home = nonEmptyEnvironmentValue("HOME");
  if (home) files.push_back(std::filesystem::path(home) / ".alsoftrc");
  if (const char* configHome = nonEmptyEnvironmentValue("XDG_CONFIG_HOME")) {
    files.push_back(std::filesystem::path(configHome) / "alsoft.conf");
  } else if (home) {
    files.push_back(std::filesystem::path(home) / ".config/alsoft.conf");
  }
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) files.push_back(program.parent_path() / "alsoft.conf");
  if (const char* file = nonEmptyEnvironmentValue("ALSOFT_CONF")) files.push_back(file);
  return files;
}

// A variable as the user set it, put back when this goes.
class SavedVariable {
 public:
  explicit SavedVariable(const char* name) : _name(name) {
    if (const char* value = std::getenv(name)) _value = value;
  }
  ~SavedVariable() {
    if (_value) {
      ::setenv(_name, _value->c_str(), 1);
    } else {
      ::unsetenv(_name);
    }
  }
  SavedVariable(const SavedVariable&) = delete;
  SavedVariable& operator=(const SavedVariable&) = delete;
  const std::optional<std::string>& value() const { return _value; }

 private:
  const char* _name;
  std::optional<std::string> _value;
};

// OpenAL Soft reads its configuration files once, when its first device opens. The variables
// that name the files it must not read point elsewhere while it reads them (a loopback device,
// which opens no sound device, makes it read them), and are put back at once. The other files
// are read as they would have been. Before main: nothing else reads the environment yet.
void readOpenALConfigurationWithout(const std::vector<std::filesystem::path>& skipped) {
  // "/dev/null" is a folder that holds no file.
  constexpr const char* kNoFolder = "/dev/null";
  SavedVariable home("HOME"), configHome("XDG_CONFIG_HOME"), configDirs("XDG_CONFIG_DIRS"),
      configFile("ALSOFT_CONF");
  const auto skips = [&](const std::filesystem::path& file) {
    return std::find(skipped.begin(), skipped.end(), file) != skipped.end();
  };
  const std::string homeFolder = home.value().value_or("");
  if (!homeFolder.empty() && skips(std::filesystem::path(homeFolder) / ".alsoftrc")) {
    // Without HOME, the library reads the home's configuration folder only by name.
    if (!configHome.value() || configHome.value()->empty()) {
      ::setenv("XDG_CONFIG_HOME", (std::filesystem::path(homeFolder) / ".config").c_str(), 1);
    }
    ::setenv("HOME", "", 1);
  }
  const char* configFolder = std::getenv("XDG_CONFIG_HOME");
  if (configFolder && *configFolder && skips(std::filesystem::path(configFolder) / "alsoft.conf")) {
    ::setenv("XDG_CONFIG_HOME", kNoFolder, 1);
  } else if ((!configFolder || !*configFolder) && !homeFolder.empty() &&
             skips(std::filesystem::path(homeFolder) / ".config/alsoft.conf")) {
    ::setenv("XDG_CONFIG_HOME", kNoFolder, 1);
  }
  if (configDirs.value() && !configDirs.value()->empty()) {
    std::string kept;
    std::string_view folders = *configDirs.value();
    while (!folders.empty()) {
      const std::string_view folder = folders.substr(0, folders.find(':'));
      folders.remove_prefix(std::min(folders.size(), folder.size() + 1));
      if (skips(std::filesystem::path(folder) / "alsoft.conf")) continue;
      kept += (kept.empty() ? "" : ":") + std::string(folder);
    }
    ::setenv("XDG_CONFIG_DIRS", kept.empty() ? kNoFolder : kept.c_str(), 1);
  } else if (skips("/etc/xdg/alsoft.conf")) {
    ::setenv("XDG_CONFIG_DIRS", kNoFolder, 1);
  }
  if (configFile.value() && skips(*configFile.value())) ::unsetenv("ALSOFT_CONF");
  const LoopbackFunctions& f = loopback();
  if (f.openDevice) {
    if (ALCdevice* device = f.openDevice(nullptr)) alcCloseDevice(device);
  }
}

// OpenAL Soft reads ALSOFT_DRIVERS at its first call; deciding before main keeps the
// environment unchanged once other threads run.
[[maybe_unused]] const bool backendsChosen = [] {
  std::vector<std::string> configurations;
  std::vector<std::filesystem::path> skipped;
  for (const std::filesystem::path& file : openALConfigurationFiles()) {
    std::string text;
    if (!FileUtils::readRegularFile(file, text, kMaxConfigurationBytes + 1)) {
      if (errno != EINVAL) continue;
      log("sound: the configuration file %s is not a regular file; the sound library starts "
          "without it",
          file.c_str());
      skipped.push_back(file);
    } else if (text.size() > kMaxConfigurationBytes) {
      log("sound: the configuration file %s is larger than %zu KiB; the sound library starts "
          "without it",
          file.c_str(), kMaxConfigurationBytes >> 10);
      skipped.push_back(file);
    } else {
      configurations.push_back(std::move(text));
    }
  }
  if (const char* backends =
          AudioDevice::backendsFor(std::getenv("ALSOFT_DRIVERS"), configurations, "/dev/snd")) {
    setForThisProcess("ALSOFT_DRIVERS", backends);
  }
  if (!skipped.empty()) readOpenALConfigurationWithout(skipped);
  return true;
}();

}  // namespace

const char* AudioDevice::backendsFor(const char* variable,
                                     const std::vector<std::string>& configurations,
                                     const std::filesystem::path& soundDevices) {
  if (variable && *variable) return nullptr;
  std::string drivers;
  for (const std::string& text : configurations) {
    if (std::optional<std::string> line = driversLine(text)) drivers = std::move(*line);
  }
  if (!drivers.empty() || holdsPcmDevice(soundDevices)) return nullptr;
  return kServerBackendsThenSilence;
}

void AudioDevice::setKind(Kind kind) { deviceKind = kind; }

AudioDevice::Kind AudioDevice::kind() { return deviceKind; }

bool AudioDevice::loopbackAvailable() {
  const LoopbackFunctions& f = loopback();
  return f.openDevice && f.formatSupported && f.renderSamples;
}

bool AudioDevice::open(int mixerRate, ALCdevice** device, ALCcontext** context) {
  *device = nullptr;
  *context = nullptr;
  ALCdevice* opened = nullptr;
  ALCcontext* made = nullptr;
  if (deviceKind == Kind::None) return false;
  if (deviceKind == Kind::Loopback) {
    if (!loopbackAvailable()) return false;
    opened = loopback().openDevice(nullptr);
    if (!opened) return false;
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                 ALC_STEREO_SOFT,
                                 ALC_FORMAT_TYPE_SOFT,
                                 ALC_SHORT_SOFT,
                                 ALC_FREQUENCY,
                                 mixerRate,
                                 ALC_HRTF_SOFT,
                                 ALC_FALSE,
                                 0};
    made = alcCreateContext(opened, attributes);
  } else {
    opened = alcOpenDevice(nullptr);
    if (!opened) return false;
    made = alcCreateContext(opened, nullptr);
  }
  if (!made) {
    alcCloseDevice(opened);
    return false;
  }
  *device = opened;
  *context = made;
  return true;
}

void AudioDevice::close(ALCdevice* device, ALCcontext* context) {
  if (context) {
    if (alcGetCurrentContext() == context) alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
  }
  if (device) alcCloseDevice(device);
}

bool AudioDevice::render(ALCdevice* device, int16_t* out, int frames) {
  if (!device || !out || frames <= 0 || !loopbackAvailable()) return false;
  // Rendering a device that is not a loopback device is an error OpenAL reports here.
  alcGetError(device);
  loopback().renderSamples(device, out, frames);
  return alcGetError(device) == ALC_NO_ERROR;
}

}  // namespace kite
