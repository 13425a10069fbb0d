#pragma once

#include <AL/alc.h>

#include <cstdint>
#include <filesystem>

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

  // The OpenAL Soft backend for a process, decided before OpenAL reads its settings: null
  // (a device that opens and plays nothing) on a machine without a sound card, where every
  // real backend fails after writing its complaints; nothing (OpenAL's own choice) where
  // `soundDevices` holds a PCM device or the user chose one (`userChoice`, the value of
  // ALSOFT_DRIVERS, non-empty). The program applies it to ALSOFT_DRIVERS before main runs.
  static const char* backendFor(const char* userChoice, const std::filesystem::path& soundDevices);

  // Loopback devices only: renders `frames` frames of the current mix as interleaved
  // stereo 16-bit samples into `out` (2 × frames values). False for other devices.
  static bool render(ALCdevice* device, int16_t* out, int frames);
};

}  // namespace kite
