#pragma once

#include <string>

#include "kite/base/Ref.h"
#include "kite/base/Value.h"

namespace kite {

// The engine's version text, "kite 3.0".
const char* kiteVersion();

// The singleton record of what the GPU can do and of the engine's named settings.
// The director gathers the GPU part whenever it receives a GL view; texture, image and
// renderer code read the capability flags. Written on the main thread; the flags may be
// read from the texture loader thread once gathered.
class Configuration : public Ref {
 public:
  // Made, with `init` run, on first use.
  static Configuration* getInstance();
  static void destroyInstance();

  // Stores the "kite.*" settings: version, profiler, GL state cache, build type.
  bool init();

  // Reads the GL strings, limits and extensions of the current context into the flags and
  // the "gl.*" values. Without a current context the strings are empty and the limits 0.
  void gatherGPUInfo();

  // True when the gathered extension text contains name.
  bool checkForGLExtension(const std::string& name) const;

  // The stored value of key, or defaultValue when none is stored.
  Value getValue(const std::string& key, const Value& defaultValue = Value::Null) const;

  // Every value, rendered as text (the console's "config" command).
  std::string getInfo() const;

  int getMaxTextureSize() const { return _maxTextureSize; }
  bool supportsNPOT() const { return _supportsNPOT; }
  bool supportsPVRTC() const { return _supportsPVRTC; }
  // Always false: ETC image data is decoded in software.
  bool supportsETC() const { return false; }
  bool supportsS3TC() const { return _supportsS3TC; }
  bool supportsATITC() const { return _supportsATITC; }
  bool supportsBGRA8888() const { return _supportsBGRA8888; }
  bool supportsShareableVAO() const { return _supportsShareableVAO; }

 private:
  Configuration() = default;

  bool gatherExtension(const char* key, const char* extension);

  int _maxTextureSize = 0;
  bool _supportsPVRTC = false;
  bool _supportsETC1 = false;
  bool _supportsS3TC = false;
  bool _supportsATITC = false;
  bool _supportsNPOT = false;
  bool _supportsBGRA8888 = false;
  bool _supportsDiscardFramebuffer = false;
  bool _supportsShareableVAO = false;
  int _maxSamplesAllowed = 0;
  int _maxTextureUnits = 0;
  // A copy: the GL's own string dies with its context.
  std::string _glExtensions;
  ValueMap _valueDict;
};

}  // namespace kite
