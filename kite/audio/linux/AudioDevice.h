#pragma once

#include <AL/alc.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kite {

// The one place the sound engine gets its OpenAL device from. Normally the default device;
// tests switch to OpenAL Soft's loopback device, which plays nothing by itself and renders
// the mix on demand, so a test can check the samples. Process-wide; set before an engine is
// made. Main thread only.
class AudioDevice {
 public:
  // None stands for a machine without any sound device: nothing opens.
  enum class Kind { Default, Loopback, None };

  // Engines made after this call use `kind`.
  static void setKind(Kind kind);
  static Kind kind();
  // Whether this OpenAL offers the loopback device at all.
  static bool loopbackAvailable();

  // Opens a device of the current kind and makes a context on it mixing at `mixerRate`.
  // False (nothing left open) when either fails.
  static bool open(int mixerRate, ALCdevice** device, ALCcontext** context);
  // Destroys the context (made not current first when it is current) and closes the device.
  static void close(ALCdevice* device, ALCcontext* context);

  // The OpenAL Soft backends for this process (a value for ALSOFT_DRIVERS), decided before
  // OpenAL reads its settings from `variable` (the user's ALSOFT_DRIVERS, null when unset; an
  // empty one counts as unset), the texts of its configuration files `configurations` (in the
  // order it reads them; the last `drivers` line of the general section counts) and the
  // sound-device folder `soundDevices`. Null leaves OpenAL's own choice: where the user chose
  // (the variable or a `drivers` line) or the folder holds a PCM device. Otherwise the sound
  // server backends, then the silent one: a server that answers plays, and with none a device
  // still opens, playing nothing, and nothing is printed (the card backends would fail after
  // writing their complaints on standard error). The program applies it before main runs;
  // programs it starts get the user's ALSOFT_DRIVERS (see ProcessEnvironment.h).
  static const char* backendsFor(const char* variable,
                                 const std::vector<std::string>& configurations,
                                 const std::filesystem::path& soundDevices);

  // Loopback devices only: renders `frames` frames of the current mix as interleaved
  // stereo 16-bit samples into `out` (2 × frames values). False for other devices.
  static bool render(ALCdevice* device, int16_t* out, int frames);
};

}  // namespace kite
