// The default audio mode yields to the desktop's media players: a private session bus
// (Debian's dbus-daemon) with stand-in players served by this test over the bus library the
// client uses. The client's clock is the test's; answers are waited for on the bus's thread,
// then delivered by a frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>

#include "audio/AudioTestSupport.h"
#include "kite/audio/CDAudioManager.h"
#include "kite/audio/linux/AudioSession.h"
#include "kite/audio/linux/AudioStreamPlayer.h"
#include "kite/audio/linux/MediaPlayers.h"
#include "kite/base/Director.h"
#include "kite/base/Scheduler.h"
#include "kite/platform/linux/SessionBus.h"
#include "support/CapturedStdout.h"
#include "support/PrivateSessionBus.h"
#include "support/ScratchDir.h"
#include "support/SetUpPackages.h"
#include "support/StandInPlayer.h"
#include "support/TestClock.h"
#include "support/Waits.h"

namespace {

using audiotest::fixture;

class MediaPlayerTest : public audiotest::LoopbackTest {
 protected:
  static constexpr double kRefresh = kite::AudioSession::kOtherAudioRefreshSeconds;

  void SetUp() override {
    LoopbackTest::SetUp();
    if (IsSkipped()) return;
    _bus = std::make_unique<test::PrivateSessionBus>(test::scratchDir().string(), "players");
    if (_bus->address().empty()) {
      std::ifstream log(test::scratchDir() / "players.log");
      TEST_SKIP_WITHOUT_PACKAGE("dbus-daemon")
          << "dbus-daemon is not installed or cannot start: " << log.rdbuf();
    }
    kite::AudioStreamPlayer::setAutomaticRefill(false);
    kite::AudioSession::sharedInstance()->resetForTesting();
    useBus(_bus->address());
  }
  void TearDown() override {
    kite::CDAudioManager::end();
    kite::CDAudioManager::configure(kite::kAudioModeMusicIfNoOtherAudio);
    EXPECT_TRUE(kite::SessionBus::getInstance()->waitUntilIdle(test::kHangGuard));
    kite::Director::getInstance()->getScheduler()->update(0);
    kite::AudioSession::sharedInstance()->resetForTesting();
    _address.reset();
    kite::SessionBus::getInstance()->reconnect();
    _bus.reset();
    kite::AudioStreamPlayer::setAutomaticRefill(true);
    LoopbackTest::TearDown();
  }

  // The next question goes to the bus at `address`.
  void useBus(const std::string& address) {
    ASSERT_TRUE(kite::SessionBus::getInstance()->waitUntilIdle(test::kHangGuard));
    _address.reset();
    _address = std::make_unique<test::ScopedVariable>("DBUS_SESSION_BUS_ADDRESS", address.c_str());
    kite::SessionBus::getInstance()->reconnect();
  }
  std::unique_ptr<test::StandInPlayer> player(const char* name, const char* status,
                                              bool answers = true) {
    auto player = std::make_unique<test::StandInPlayer>(_bus->address(), name, status, answers);
    EXPECT_TRUE(player->ready()) << name;
    return player;
  }
  kite::CDAudioManager* manager(int mode) {
    kite::CDAudioManager::configure(mode);
    return kite::CDAudioManager::sharedManager();
  }
  // The default mode, asking, with a player's answer heard and music asked for: it waits.
  kite::CDAudioManager* musicHeldByAPlayer() {
    kite::CDAudioManager* m = manager(kite::kAudioModeMusicIfNoOtherAudio);
    frame();
    EXPECT_TRUE(kite::AudioSession::sharedInstance()->otherAudioIsPlaying());
    m->playBackgroundMusic(fixture("music_ramp.wav"), true);
    EXPECT_FALSE(m->isBackgroundMusicPlaying());
    return m;
  }
  // The questions asked so far are answered; then a frame, `seconds` after the one before.
  void frame(double seconds = 0) {
    ASSERT_TRUE(kite::SessionBus::getInstance()->waitUntilIdle(test::kHangGuard));
    _clock.advanceSeconds(seconds);
    kite::Director::getInstance()->getScheduler()->update(float(seconds));
  }
  // A frame once the refresh interval has gone by, which asks, and the frame that hears.
  void askAgain() {
    frame(kRefresh);
    frame();
  }
  bool musicHeard(kite::CDAudioManager* m) {
    return render(m->soundEngine(), 2205).rms(0, 512) > 100;
  }

  std::string nowhere() const { return "unix:path=" + test::scratchDir().string() + "/no-bus"; }

  test::TestClock _clock;
  std::unique_ptr<test::PrivateSessionBus> _bus;
  std::unique_ptr<test::ScopedVariable> _address;
};

TEST_F(MediaPlayerTest, DefaultModeMusicIsSilentWhileAPlayerPlaysAndPlaysWhenItPausesOrGoes) {
  kite::AudioSession* session = kite::AudioSession::sharedInstance();
  // Only the media players' names count, whatever another name answers.
  auto notAPlayer = player("org.example.NotAPlayer", "Playing");
  auto paused = player("org.mpris.MediaPlayer2.paused", "Paused");
  auto playing = player("org.mpris.MediaPlayer2.standin", "Playing");
  kite::CDAudioManager* m = manager(kite::kAudioModeMusicIfNoOtherAudio);
  // The manager does not wait for the answer: until it comes, no other audio is counted.
  EXPECT_FALSE(session->otherAudioIsPlaying());
  frame();
  EXPECT_TRUE(session->otherAudioIsPlaying());
  EXPECT_EQ(m->audioSessionCategory(), kite::AVAudioSessionCategoryAmbient);
  EXPECT_EQ(session->category(), kite::AVAudioSessionCategoryAmbient);
  EXPECT_FALSE(m->willPlayBackgroundMusic());
  m->playBackgroundMusic(fixture("music_ramp.wav"), true);
  EXPECT_NE(m->backgroundMusic()->audioSourcePlayer(), nullptr);
  EXPECT_FALSE(m->isBackgroundMusicPlaying());
  EXPECT_FALSE(musicHeard(m));

  // Paused: the players are asked again once the refresh interval has gone by, not before.
  playing->setStatus("Paused");
  frame(kRefresh * 0.75);
  frame();
  EXPECT_FALSE(m->isBackgroundMusicPlaying());
  frame(kRefresh * 0.25);
  frame();
  EXPECT_FALSE(session->otherAudioIsPlaying());
  EXPECT_EQ(m->audioSessionCategory(), kite::AVAudioSessionCategorySoloAmbient);
  EXPECT_TRUE(m->willPlayBackgroundMusic());
  EXPECT_TRUE(m->isBackgroundMusicPlaying());
  EXPECT_TRUE(musicHeard(m));

  // Playing again: the music yields, and goes on when the player leaves the bus.
  playing->setStatus("Playing");
  askAgain();
  EXPECT_FALSE(m->willPlayBackgroundMusic());
  EXPECT_FALSE(m->isBackgroundMusicPlaying());
  EXPECT_FALSE(musicHeard(m));
  playing.reset();
  askAgain();
  EXPECT_EQ(m->audioSessionCategory(), kite::AVAudioSessionCategorySoloAmbient);
  EXPECT_TRUE(m->isBackgroundMusicPlaying());
  EXPECT_TRUE(musicHeard(m));
}

TEST_F(MediaPlayerTest, MusicTheGamePausedOrStoppedStaysSoWhenThePlayerStops) {
  auto playing = player("org.mpris.MediaPlayer2.standin", "Playing");
  kite::CDAudioManager* m = manager(kite::kAudioModeMusicIfNoOtherAudio);
  frame();
  m->playBackgroundMusic(fixture("music_ramp.wav"), true);
  m->pauseBackgroundMusic();
  playing->setStatus("Stopped");
  askAgain();
  EXPECT_TRUE(m->willPlayBackgroundMusic());
  EXPECT_FALSE(m->isBackgroundMusicPlaying());

  m->playBackgroundMusic(fixture("music_ramp.wav"), true);
  ASSERT_TRUE(m->isBackgroundMusicPlaying());
  playing->setStatus("Playing");
  askAgain();
  ASSERT_FALSE(m->isBackgroundMusicPlaying());
  m->stopBackgroundMusic();
  playing->setStatus("Paused");
  askAgain();
  EXPECT_TRUE(m->willPlayBackgroundMusic());
  EXPECT_FALSE(m->isBackgroundMusicPlaying());
}

TEST_F(MediaPlayerTest, TheOtherModesDoNotAskThePlayers) {
  struct ModeCase {
    int mode;
    const char* category;
    bool music;
  };
  const ModeCase cases[] = {
      {kite::kAudioModeEffectsOnly, kite::AVAudioSessionCategoryAmbient, false},
      {kite::kAudioModeEffectsAndMusic, kite::AVAudioSessionCategorySoloAmbient, true},
      {kite::kAudioModeMediaPlayback, kite::AVAudioSessionCategoryPlayback, true},
      {kite::kAudioModePlayAndRecord, kite::AVAudioSessionCategoryPlayAndRecord, true},
  };
  auto playing = player("org.mpris.MediaPlayer2.standin", "Playing");
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.mode);
    kite::CDAudioManager* m = manager(c.mode);
    m->playBackgroundMusic(fixture("music_ramp.wav"), true);
    askAgain();
    EXPECT_FALSE(kite::AudioSession::sharedInstance()->otherAudioIsPlaying());
    EXPECT_EQ(m->audioSessionCategory(), c.category);
    EXPECT_EQ(m->willPlayBackgroundMusic(), c.music);
    EXPECT_EQ(m->isBackgroundMusicPlaying(), c.music);
    EXPECT_EQ(musicHeard(m), c.music);
    kite::CDAudioManager::end();
  }
}

TEST_F(MediaPlayerTest, WithoutABusNothingElsePlaysAndOneLineSaysWhy) {
  kite::CDAudioManager* m = manager(kite::kAudioModeMusicIfNoOtherAudio);
  frame();
  useBus(nowhere());
  test::CapturedStdout out;
  m->setMode(kite::kAudioModeMusicIfNoOtherAudio);
  frame();
  askAgain();
  askAgain();
  const std::string said = out.take();
  const std::string line = "audio session: no answer from the media players (no session bus";
  const auto first = said.find(line);
  EXPECT_NE(first, std::string::npos) << said;
  EXPECT_EQ(said.find(line, first + 1), std::string::npos) << said;
  EXPECT_NE(said.find("other audio still counts as not playing", first), std::string::npos) << said;
  EXPECT_TRUE(m->willPlayBackgroundMusic());
  m->playBackgroundMusic(fixture("music_ramp.wav"), true);
  EXPECT_TRUE(musicHeard(m));
}

// A question that gets no answer says nothing of what the players do: the player that said
// Playing may still play, so the music stays silent until the players answer again.
TEST_F(MediaPlayerTest, AQuestionThatFailsKeepsTheLastAnswer) {
  struct FailureCase {
    const char* what;
    const char* logged;
  };
  const FailureCase cases[] = {
      {"a player that never answers", "1 of 2 media players gave no answer within 2000 ms"},
      {"no session bus", "(no session bus"},
  };
  kite::AudioSession* session = kite::AudioSession::sharedInstance();
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto playing = player("org.mpris.MediaPlayer2.standin", "Playing");
    kite::CDAudioManager* m = musicHeldByAPlayer();

    playing->setStatus("Paused");
    std::unique_ptr<test::StandInPlayer> silent;
    if (c.logged[0] == '(') {
      useBus(nowhere());
    } else {
      silent = player("org.mpris.MediaPlayer2.silent", "Paused", false);
    }
    test::CapturedStdout out;
    askAgain();
    askAgain();
    const std::string said = out.take();
    EXPECT_NE(said.find(c.logged), std::string::npos) << said;
    EXPECT_NE(said.find("other audio still counts as playing"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_TRUE(session->otherAudioIsPlaying());
    EXPECT_FALSE(m->willPlayBackgroundMusic());
    EXPECT_FALSE(m->isBackgroundMusicPlaying());
    EXPECT_FALSE(musicHeard(m));

    // Once every player answers again, the paused one lets the music play.
    silent.reset();
    useBus(_bus->address());
    askAgain();
    EXPECT_FALSE(session->otherAudioIsPlaying());
    EXPECT_TRUE(m->isBackgroundMusicPlaying());
    EXPECT_TRUE(musicHeard(m));
    kite::CDAudioManager::end();
    frame();
  }
}

// One silent player among answering ones does not hold the answer for good: after a few
// questions in a row without its answer it counts as not playing, with one line, and it is
// still asked.
TEST_F(MediaPlayerTest, APlayerSilentForSeveralQuestionsInARowCountsAsNotPlaying) {
  constexpr const char* kNoReply = "org.freedesktop.DBus.Error.NoReply";
  struct SilenceCase {
    const char* what;
    bool answers;  // with the error saying that no answer came
  };
  const SilenceCase cases[] = {{"a player that never answers", false},
                               {"a player that answers NoReply", true}};
  kite::AudioSession* session = kite::AudioSession::sharedInstance();
  for (const SilenceCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto playing = player("org.mpris.MediaPlayer2.standin", "Playing");
    auto silent = player("org.mpris.MediaPlayer2.silent", "Playing", c.answers);
    if (c.answers) silent->setError(kNoReply);
    kite::CDAudioManager* m = musicHeldByAPlayer();

    playing->setStatus("Stopped");
    test::CapturedStdout out;
    for (int question = 1; question < kite::kSilentQuestionsToGiveUp; ++question) {
      askAgain();
      EXPECT_TRUE(session->otherAudioIsPlaying()) << question;
    }
    EXPECT_FALSE(musicHeard(m));
    askAgain();
    EXPECT_FALSE(session->otherAudioIsPlaying());
    EXPECT_TRUE(m->isBackgroundMusicPlaying());
    EXPECT_TRUE(musicHeard(m));
    askAgain();
    EXPECT_FALSE(session->otherAudioIsPlaying());
    const std::string said = out.take();
    EXPECT_NE(said.find("the media player org.mpris.MediaPlayer2.silent gave no answer to 3 "
                        "questions in a row"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("no answer from the media players (1 of 2"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;

    // The other player is heard as ever.
    playing->setStatus("Playing");
    askAgain();
    EXPECT_TRUE(session->otherAudioIsPlaying());
    EXPECT_FALSE(m->isBackgroundMusicPlaying());
    playing->setStatus("Stopped");
    askAgain();
    EXPECT_TRUE(m->isBackgroundMusicPlaying());

    if (c.answers) {
      // Once it answers, its silences count from none again: silent once more, it is unknown.
      silent->setError("");
      askAgain();
      EXPECT_TRUE(session->otherAudioIsPlaying());
      silent->setError(kNoReply);
      askAgain();
      EXPECT_TRUE(session->otherAudioIsPlaying());
      EXPECT_FALSE(m->isBackgroundMusicPlaying());
    }
    kite::CDAudioManager::end();
    frame();
  }
}

// The launch asks before the main script runs: music asked for before the first frame
// already knows that a player plays.
TEST_F(MediaPlayerTest, AnAnswerAskedForNowHoldsBeforeAnyFrame) {
  kite::AudioSession* session = kite::AudioSession::sharedInstance();
  auto playing = player("org.mpris.MediaPlayer2.standin", "Playing");
  ASSERT_TRUE(session->askOtherAudioNow(test::kHangGuard));
  EXPECT_TRUE(session->otherAudioIsPlaying());
  kite::CDAudioManager* m = manager(kite::kAudioModeMusicIfNoOtherAudio);
  EXPECT_FALSE(m->willPlayBackgroundMusic());
  m->playBackgroundMusic(fixture("music_ramp.wav"), true);
  EXPECT_FALSE(m->isBackgroundMusicPlaying());
  EXPECT_FALSE(musicHeard(m));
  frame();
  EXPECT_FALSE(m->isBackgroundMusicPlaying());

  // A bus that never speaks is waited for no longer than asked; its answer comes at a frame.
  test::MuteSocket mute;
  ASSERT_TRUE(mute.listening());
  useBus(mute.address());
  playing->setStatus("Paused");
  EXPECT_FALSE(session->askOtherAudioNow(std::chrono::milliseconds(50)));
  test::CapturedStdout out;
  frame();
  EXPECT_NE(out.take().find("no answer from the media players"), std::string::npos);
  EXPECT_TRUE(session->otherAudioIsPlaying());
}

// Playing the file that is loaded again, or rewinding it, starts it from the beginning even
// while a player plays: the game asked for that sound itself.
TEST_F(MediaPlayerTest, ReplayingTheLoadedFileStartsItEvenWhileAPlayerPlays) {
  auto playing = player("org.mpris.MediaPlayer2.standin", "Playing");
  kite::CDAudioManager* m = manager(kite::kAudioModeMusicIfNoOtherAudio);
  frame();
  m->playBackgroundMusic(fixture("music_ramp.wav"), true);
  ASSERT_FALSE(m->isBackgroundMusicPlaying());
  m->playBackgroundMusic(fixture("music_ramp.wav"), true);
  EXPECT_TRUE(m->isBackgroundMusicPlaying());
  EXPECT_TRUE(musicHeard(m));
  m->stopBackgroundMusic();
  m->rewindBackgroundMusic();
  EXPECT_TRUE(m->isBackgroundMusicPlaying());
  EXPECT_TRUE(musicHeard(m));
}

// Setting the mode again while a player plays keeps the answer the session has: the music
// stays silent, also after the new answer, which is the same and so changes nothing.
TEST_F(MediaPlayerTest, TheModeSetAgainWhileAPlayerPlaysKeepsTheMusicSilent) {
  auto playing = player("org.mpris.MediaPlayer2.standin", "Playing");
  kite::CDAudioManager* m = manager(kite::kAudioModeMusicIfNoOtherAudio);
  frame();
  m->setMode(kite::kAudioModeMusicIfNoOtherAudio);
  EXPECT_FALSE(m->willPlayBackgroundMusic());
  EXPECT_EQ(m->audioSessionCategory(), kite::AVAudioSessionCategoryAmbient);
  m->playBackgroundMusic(fixture("music_ramp.wav"), true);
  frame();
  EXPECT_FALSE(m->isBackgroundMusicPlaying());
  EXPECT_FALSE(musicHeard(m));
}

}  // namespace
