#pragma once

#include "kite/platform/ApplicationProtocol.h"

namespace kite {

// The engine's view of the running application: a process-wide singleton base class that
// the game's AppDelegate completes with its launch and background handlers. Constructing
// one makes it the instance; destroying it clears the instance. Main thread only.
class Application : public ApplicationProtocol {
 public:
  Application();
  ~Application() override;

  // The live application, or null.
  static Application* getInstance();

  // Runs applicationDidFinishLaunching and, when it answers true, starts the frame clock
  // (CCDirectorCaller). Returns 0 in every case; the platform's run loop then drives frames.
  int run();

  // Forwards to the frame clock, which replaces its display link at the new rate.
  void setAnimationInterval(double interval) override;

  // From the first set of LANGUAGE, LC_ALL, LC_MESSAGES and LANG: "zh_CN.UTF-8" gives
  // CHINESE and "zh". Unknown languages give ENGLISH with their own code; nothing set
  // gives ENGLISH and "en".
  LanguageType getCurrentLanguage() override;
  // At most two characters, in one static buffer that every call overwrites.
  const char* getCurrentLanguageCode() override;
  // Always OS_PHONE on this platform.
  Platform getTargetPlatform() override;

  // Called after the surface changed size; does nothing here.
  virtual void applicationScreenSizeChanged(int newWidth, int newHeight);
};

}  // namespace kite
