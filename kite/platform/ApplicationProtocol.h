#pragma once

namespace kite {

// Languages the application can report; the values are part of the scripts' interface.
enum class LanguageType : int {
  ENGLISH = 0,
  CHINESE = 1,
  FRENCH = 2,
  ITALIAN = 3,
  GERMAN = 4,
  SPANISH = 5,
  DUTCH = 6,
  RUSSIAN = 7,
  KOREAN = 8,
  JAPANESE = 9,
  HUNGARIAN = 10,
  PORTUGUESE = 11,
  ARABIC = 12,
  NORWEGIAN = 13,
  POLISH = 14,
};

// What the engine asks of the running application: the launch and background handlers
// that the game completes, the frame rate, and facts about the platform.
class ApplicationProtocol {
 public:
  // Device kinds; this client answers only these two.
  enum class Platform : int {
    OS_PHONE = 4,
    OS_TABLET = 5,
  };

  virtual ~ApplicationProtocol() = default;

  // The game's start-up; answering true starts the frame clock.
  virtual bool applicationDidFinishLaunching() = 0;
  virtual void applicationDidEnterBackground() = 0;
  virtual void applicationWillEnterForeground() = 0;

  // Seconds per frame.
  virtual void setAnimationInterval(double interval) = 0;
  virtual LanguageType getCurrentLanguage() = 0;
  // Two-letter language code such as "zh".
  virtual const char* getCurrentLanguageCode() = 0;
  virtual Platform getTargetPlatform() = 0;
};

}  // namespace kite
