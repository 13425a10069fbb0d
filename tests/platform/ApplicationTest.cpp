/*
 * Tests of the application object. The LocaleEnvironment fixture clears the four locale variables
 * before each test and restores them afterwards, so the language cases start from a known
 * environment. The tests check four things: that language and language code come from those
 * variables, that Application::getInstance tracks the one live application, that run() schedules
 * the frame clock only after a launch succeeds, and that window focus and iconify events reach the
 * background and foreground handlers.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "PlatformTestSupport.h"
#include "kite/platform/CCDirectorCaller.h"

namespace {

using kite::LanguageType;

// Sets the four locale variables for one test and restores them afterwards.
class LocaleEnvironment : public ::testing::Test {
 protected:
  // Order matters: _saved is filled in this order, and TearDown restores each entry by the same
  // index.
  static constexpr const char* kVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
  void SetUp() override {
    for (const char* name : kVariables) {
      const char* value = std::getenv(name);
      // The value is copied into a string before unsetenv runs, because the pointer from getenv
      // may change once the environment is modified. nullopt records "was unset", which is not the
      // same as an empty value.
      _saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
  }
  void TearDown() override {
    // The loop runs over _saved rather than kVariables, so only the variables SetUp recorded are
    // restored.
    for (size_t i = 0; i < _saved.size(); ++i) {
      if (_saved[i]) {
        setenv(kVariables[i], _saved[i]->c_str(), 1);
      } else {
        unsetenv(kVariables[i]);
      }
    }
  }
  std::vector<std::optional<std::string>> _saved;
};

// Traced rows: "pl:en" beats LC_ALL and LANG and yields "pl". LC_ALL beats LANG. An unmapped "sv"
// still gives code "sv" but the ENGLISH enum. "fil" is cut to "fi". No variables at all gives
// ENGLISH and "en".
TEST_F(LocaleEnvironment, LanguageComesFromTheFirstSetVariable) {
  const struct {
    const char* language;
    const char* lcAll;
    const char* lang;
    LanguageType expected;
    const char* code;
  } cases[] = {
      {nullptr, nullptr, "zh_CN.UTF-8", LanguageType::CHINESE, "zh"},
      {nullptr, nullptr, "pt-BR", LanguageType::PORTUGUESE, "pt"},
      {nullptr, nullptr, "sv_SE.UTF-8", LanguageType::ENGLISH, "sv"},
      {nullptr, nullptr, "nb_NO", LanguageType::NORWEGIAN, "nb"},
      {nullptr, nullptr, "ja_JP", LanguageType::JAPANESE, "ja"},
      {nullptr, "de_DE.UTF-8", "fr_FR", LanguageType::GERMAN, "de"},
      {"pl:en", "de_DE", "fr_FR", LanguageType::POLISH, "pl"},
      {"", nullptr, "ko_KR", LanguageType::KOREAN, "ko"},         // empty counts as unset
      {nullptr, nullptr, "fil_PH", LanguageType::ENGLISH, "fi"},  // at most two letters
      {nullptr, nullptr, nullptr, LanguageType::ENGLISH, "en"},
  };
  // A single application serves every row and sees a different answer each time, so the language
  // is read on each call, not fixed when the application is built.
  test::RecordingApplication application;
  for (const auto& c : cases) {
    // Each row sets or unsets all three variables, so nothing from an earlier row carries over.
    c.language ? setenv("LANGUAGE", c.language, 1) : unsetenv("LANGUAGE");
    c.lcAll ? setenv("LC_ALL", c.lcAll, 1) : unsetenv("LC_ALL");
    c.lang ? setenv("LANG", c.lang, 1) : unsetenv("LANG");
    EXPECT_EQ(application.getCurrentLanguage(), c.expected) << (c.lang ? c.lang : "(none)");
    EXPECT_STREQ(application.getCurrentLanguageCode(), c.code);
  }
}

// Constructing the application registers it as the instance and destroying it clears the
// registration. The test also pins the platform's numeric value.
TEST(ApplicationInstance, IsTheLiveApplicationOnAPhone) {
  EXPECT_EQ(kite::Application::getInstance(), nullptr);
  {
    test::RecordingApplication application;
    EXPECT_EQ(kite::Application::getInstance(), &application);
    EXPECT_EQ(application.getTargetPlatform(), kite::ApplicationProtocol::Platform::OS_PHONE);
    EXPECT_EQ(static_cast<int>(application.getTargetPlatform()), 4);
  }
  EXPECT_EQ(kite::Application::getInstance(), nullptr);
}

TEST(ApplicationInstance, RunStartsTheFrameClockOnlyAfterASuccessfulLaunch) {
  // The caller is destroyed first so a display link left by an earlier test cannot satisfy the
  // null check below.
  kite::CCDirectorCaller::destroy();
  test::RecordingApplication application;
  // With a failed launch, run() still returns 0 and calls the launch handler once, but leaves no
  // display link.
  application.launches = false;
  EXPECT_EQ(application.run(), 0);
  EXPECT_EQ(application.launched, 1);
  EXPECT_EQ(kite::CCDirectorCaller::sharedDirectorCaller()->displayLink(), nullptr);

  application.launches = true;
  EXPECT_EQ(application.run(), 0);
  ASSERT_NE(kite::CCDirectorCaller::sharedDirectorCaller()->displayLink(), nullptr);
  EXPECT_TRUE(kite::CCDirectorCaller::sharedDirectorCaller()->displayLink()->isScheduled());

  // 1/30 s becomes an interval of 2, as the frame clock tests also show. The caller is destroyed
  // afterwards so later tests start without it.
  application.setAnimationInterval(1.0 / 30);
  EXPECT_EQ(kite::CCDirectorCaller::sharedDirectorCaller()->interval(), 2);
  kite::CCDirectorCaller::destroy();
}

// Losing focus or being iconified sends the application to the background once; it comes
// back when the window is both focused and shown.
class WindowState : public test::DirectorWithView {};

// Traced: unfocus backgrounds (1). Iconifying while already backgrounded adds nothing. Refocusing
// while iconified does not foreground. De-iconifying does (1). A further iconify cycle makes both
// counts 2.
TEST_F(WindowState, FocusAndIconifyReachTheBackgroundAndForegroundHandlers) {
  test::RecordingApplication application;
  kite::CCEAGLView* surface = eaglView();
  surface->onFocus(false);
  EXPECT_EQ(application.backgrounded, 1);
  surface->onIconify(true);
  EXPECT_EQ(application.backgrounded, 1);
  surface->onFocus(true);
  EXPECT_EQ(application.foregrounded, 0);
  surface->onIconify(false);
  EXPECT_EQ(application.foregrounded, 1);
  surface->onIconify(true);
  surface->onIconify(false);
  EXPECT_EQ(application.backgrounded, 2);
  EXPECT_EQ(application.foregrounded, 2);
}

}  // namespace
