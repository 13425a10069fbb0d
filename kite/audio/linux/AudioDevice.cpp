#include "kite/audio/linux/AudioDevice.h"

#include <AL/alext.h>

#include <cstdlib>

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

// OpenAL Soft reads ALSOFT_DRIVERS at its first call; deciding before main keeps the
// environment unchanged once other threads run.
[[maybe_unused]] const bool backendChosen = [] {
  if (const char* backend = AudioDevice::backendFor(std::getenv("ALSOFT_DRIVERS"), "/dev/snd")) {
    setenv("ALSOFT_DRIVERS", backend, 0);
  }
  return true;
}();

}  // namespace

const char* AudioDevice::backendFor(const char* userChoice,
                                    const std::filesystem::path& soundDevices) {
  if (userChoice && *userChoice) return nullptr;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(soundDevices, error), end; !error && entry != end;
       entry.increment(error)) {
    if (entry->path().filename().string().rfind("pcmC", 0) == 0) return nullptr;
  }
  return "null";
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
