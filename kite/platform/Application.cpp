/*
 * Process-wide application singleton and its locale queries. The constructor registers the
 * instance that getInstance returns. run hands control to the shared frame clock only once the
 * game's launch handler agrees. Both language queries come from one environment scan,
 * preferredLanguageCode, which reads the variables afresh on every call.
 */
#include "kite/platform/Application.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "kite/platform/CCDirectorCaller.h"

namespace kite {

namespace {

// Set by the newest constructed Application; cleared only by the destructor of that same object.
Application* sharedApplication = nullptr;

// The language part of a locale name: "zh_CN.UTF-8" → "zh", "pt-BR" → "pt". LANGUAGE may
// list several names separated by colons; the first counts.
std::string preferredLanguageCode() {
  for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (!value || !*value) continue;
    const size_t length = std::strcspn(value, "_-.@:");
    // A value that starts with a separator, such as LANGUAGE=":fr", yields no code and moves on to
    // the next variable rather than to the name after the colon.
    if (length == 0) continue;
    return std::string(value, length);
  }
  return "en";
}

}  // namespace

Application::Application() { sharedApplication = this; }

Application::~Application() {
  if (sharedApplication == this) sharedApplication = nullptr;
}

Application* Application::getInstance() { return sharedApplication; }

int Application::run() {
  if (applicationDidFinishLaunching()) {
    CCDirectorCaller::sharedDirectorCaller()->startMainLoop();
  }
  return 0;
}

void Application::setAnimationInterval(double interval) {
  CCDirectorCaller::sharedDirectorCaller()->setAnimationInterval(interval);
}

LanguageType Application::getCurrentLanguage() {
  static const struct {
    const char* code;
    LanguageType language;
  } kLanguages[] = {
      {"zh", LanguageType::CHINESE},   {"en", LanguageType::ENGLISH},
      {"fr", LanguageType::FRENCH},    {"it", LanguageType::ITALIAN},
      {"de", LanguageType::GERMAN},    {"es", LanguageType::SPANISH},
      {"nl", LanguageType::DUTCH},     {"ru", LanguageType::RUSSIAN},
      {"ko", LanguageType::KOREAN},    {"ja", LanguageType::JAPANESE},
      {"hu", LanguageType::HUNGARIAN}, {"pt", LanguageType::PORTUGUESE},
      {"ar", LanguageType::ARABIC},    {"nb", LanguageType::NORWEGIAN},
      {"pl", LanguageType::POLISH},
  };
  const std::string code = preferredLanguageCode();
  for (const auto& entry : kLanguages) {
    // Exact, case-sensitive match: "C" from LANG=C.UTF-8 finds no entry and falls back to ENGLISH.
    if (code == entry.code) return entry.language;
  }
  return LanguageType::ENGLISH;
}

const char* Application::getCurrentLanguageCode() {
  static char code[3];
  const std::string language = preferredLanguageCode();
  // strncpy writes at most two bytes and leaves the third alone, so clearing it first keeps every
  // result terminated; an unlisted code such as "sv" comes back as is.
  std::memset(code, 0, sizeof code);
  std::strncpy(code, language.c_str(), 2);
  return code;
}

ApplicationProtocol::Platform Application::getTargetPlatform() { return Platform::OS_PHONE; }

void Application::applicationScreenSizeChanged(int, int) {}

}  // namespace kite
