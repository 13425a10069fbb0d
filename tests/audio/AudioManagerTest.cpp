#include <AL/alc.h>
#include <gtest/gtest.h>

#include "audio/AudioTestSupport.h"
#include "kite/audio/CDAudioManager.h"
#include "kite/audio/CDLongAudioSource.h"
#include "kite/audio/CDSoundEngine.h"
#include "kite/audio/linux/AudioSession.h"
#include "kite/audio/linux/AudioStreamPlayer.h"

namespace {

using audiotest::fixture;
using audiotest::Mix;

// The music fixture: one second (22050 frames at 22050 Hz) of a ramp from -24000 to 24000.
// Mixed at 44100 Hz it takes 44100 frames.
constexpr int kRampFrames = 44100;

class AudioManagerTest : public audiotest::LoopbackTest {
 protected:
  void SetUp() override {
    LoopbackTest::SetUp();
    if (IsSkipped()) return;
    kite::AudioStreamPlayer::setAutomaticRefill(false);
    kite::AudioSession::sharedInstance()->resetForTesting();
    kite::AudioSession::sharedInstance()->setActivationRetryIntervalForTesting(0.001);
  }
  void TearDown() override {
    kite::CDAudioManager::end();
    kite::CDAudioManager::configure(kite::kAudioModeMusicIfNoOtherAudio);
    kite::AudioSession::sharedInstance()->resetForTesting();
    kite::AudioStreamPlayer::setAutomaticRefill(true);
    LoopbackTest::TearDown();
  }
  kite::CDAudioManager* manager(int mode = kite::kAudioModeEffectsAndMusic) {
    kite::CDAudioManager::configure(mode);
    return kite::CDAudioManager::sharedManager();
  }
  // Renders in steps of 50 ms, refilling the music between steps as the refill thread would.
  Mix play(kite::CDAudioManager* m, int frames) {
    Mix mix;
    while (mix.frames() < frames) {
      const int step = std::min(2205, frames - mix.frames());
      Mix part = render(m->soundEngine(), step);
      mix.samples.insert(mix.samples.end(), part.samples.begin(), part.samples.end());
      if (kite::AudioStreamPlayer* player = m->backgroundMusic()->audioSourcePlayer()) {
        player->update();
      }
    }
    return mix;
  }
  // The ramp's gain in the mix, from a stretch played from the start: its first sample is
  // -24000 times the gain.
  static double rampGain(const Mix& fromStart) {
    // Fit y = a + b k over the first 2000 frames, less the mixer's first millisecond, which
    // is still silent.
    double sk = 0, sy = 0, skk = 0, sky = 0;
    const int from = 200, to = 2000;
    for (int k = from; k < to; ++k) {
      const double y = fromStart.at(k);
      sk += k;
      sy += y;
      skk += double(k) * k;
      sky += k * y;
    }
    const double n = to - from;
    const double b = (n * sky - sk * sy) / (n * skk - sk * sk);
    const double a = (sy - b * sk) / n;
    return -a / 24000.0;
  }
  // Where in the ramp (in seconds, 0 to 1) a mixed sample lies.
  static double rampSeconds(double sample, double gain) {
    return (sample / gain + 24000.0) / 48000.0;
  }
};

TEST_F(AudioManagerTest, MusicPlaysOnceOrLoopsFromTheStart) {
  kite::CDAudioManager* m = manager();
  m->playBackgroundMusic(fixture("music_ramp.wav"), false);
  EXPECT_TRUE(m->isBackgroundMusicPlaying());
  Mix once = play(m, kRampFrames + 8820);
  const double gain = rampGain(once);
  ASSERT_GT(gain, 0.3);
  EXPECT_NEAR(rampSeconds(once.at(kRampFrames / 2), gain), 0.5, 0.01);
  EXPECT_NEAR(rampSeconds(once.at(kRampFrames - 100), gain), 1.0, 0.01);
  EXPECT_LT(once.rms(0, kRampFrames + 2205), 1);
  EXPECT_FALSE(m->isBackgroundMusicPlaying());

  m->playBackgroundMusic(fixture("music_ramp.wav"), true);
  Mix looped = play(m, kRampFrames * 2 + kRampFrames / 2);
  for (double seconds : {0.25, 1.25, 2.25}) {
    EXPECT_NEAR(rampSeconds(looped.at(int(seconds * kRampFrames)), gain), 0.25, 0.01) << seconds;
  }
  EXPECT_TRUE(m->isBackgroundMusicPlaying());
}

// The refill reads ahead up to 32768 frames, more than the whole one-second file: what a
// looping play queued of the next round must not outlive a count that no longer wants it.
TEST_F(AudioManagerTest, ALoweredLoopCountPlaysNoRoundItNoLongerWants) {
  kite::CDAudioManager* m = manager();
  m->playBackgroundMusic(fixture("music_ramp.wav"), true);
  const double gain = rampGain(play(m, 4410));
  m->stopBackgroundMusic();
  // The same file once: one round from the start, then silence.
  m->playBackgroundMusic(fixture("music_ramp.wav"), false);
  Mix once = play(m, kRampFrames * 2);
  EXPECT_NEAR(rampSeconds(once.at(kRampFrames / 2), gain), 0.5, 0.01);
  EXPECT_GT(once.rms(0, kRampFrames - 4410, kRampFrames - 100), 1000);
  EXPECT_LT(once.rms(0, kRampFrames + 2205), 1);
  EXPECT_FALSE(m->isBackgroundMusicPlaying());

  // Lowered while the first round plays: that round ends the music.
  m->playBackgroundMusic(fixture("music_ramp.wav"), true);
  play(m, kRampFrames / 2);
  m->backgroundMusic()->setNumberOfLoops(0);
  Mix rest = play(m, kRampFrames * 2);
  EXPECT_NEAR(rampSeconds(rest.at(kRampFrames / 4), gain), 0.75, 0.01);
  EXPECT_LT(rest.rms(0, kRampFrames / 2 + 2205), 1);
  EXPECT_FALSE(m->isBackgroundMusicPlaying());

  // Raised again after the first round: the second plays, the third does not.
  m->playBackgroundMusic(fixture("music_ramp.wav"), false);
  play(m, kRampFrames / 2);
  m->backgroundMusic()->setNumberOfLoops(1);
  Mix two = play(m, kRampFrames * 3);
  EXPECT_NEAR(rampSeconds(two.at(kRampFrames / 2 + kRampFrames / 4), gain), 0.25, 0.01);
  EXPECT_LT(two.rms(0, kRampFrames * 3 / 2 + 2205), 1);
}

TEST_F(AudioManagerTest, PauseResumeStopAndRewindMoveThePlaceAsTheyShould) {
  kite::CDAudioManager* m = manager();
  m->playBackgroundMusic(fixture("music_ramp.wav"), true);
  Mix first = play(m, 13230);  // 0.3 s
  const double gain = rampGain(first);
  m->pauseBackgroundMusic();
  EXPECT_FALSE(m->isBackgroundMusicPlaying());
  EXPECT_LT(play(m, 4410).rms(0, 512), 1);
  m->resumeBackgroundMusic();
  EXPECT_NEAR(rampSeconds(play(m, 4410).at(200), gain), 0.3045, 0.01);  // on from 0.3 s

  m->stopBackgroundMusic();
  EXPECT_LT(play(m, 4410).rms(0, 512), 1);
  // Resuming after a stop does nothing.
  m->resumeBackgroundMusic();
  EXPECT_FALSE(m->isBackgroundMusicPlaying());
  EXPECT_LT(play(m, 4410).rms(0, 512), 1);

  m->rewindBackgroundMusic();
  EXPECT_TRUE(m->isBackgroundMusicPlaying());
  Mix rw = play(m, 4410);
  EXPECT_NEAR(rampSeconds(rw.at(100), gain), 0.0, 0.01);

  // Playing the loaded file again starts it from the beginning, even muted (at volume 0).
  play(m, 8820);
  m->setMute(true);
  m->playBackgroundMusic(fixture("music_ramp.wav"), true);
  EXPECT_TRUE(m->isBackgroundMusicPlaying());
  EXPECT_LT(play(m, 4410).rms(0, 512), 1);
  m->setMute(false);
  play(m, 2205);
  EXPECT_NEAR(rampSeconds(play(m, 2205).at(200), gain), 0.1545, 0.01);
}

TEST_F(AudioManagerTest, AVolumeSetBeforeLoadingApplies) {
  kite::CDAudioManager* m = manager();
  m->playBackgroundMusic(fixture("music_ramp.wav"), false);
  const double full = rampGain(play(m, 4410));
  m->stopBackgroundMusic();
  kite::CDAudioManager::end();

  m = manager();
  m->backgroundMusic()->setVolume(0.5f);
  m->playBackgroundMusic(fixture("music_ramp.wav"), false);
  EXPECT_NEAR(rampGain(play(m, 4410)) / full, 0.5, 0.01);
}

TEST_F(AudioManagerTest, TheModeDecidesWhetherMusicMayPlay) {
  struct ModeCase {
    int mode;
    bool otherAudio;
    const char* category;
    bool music;
  };
  const ModeCase cases[] = {
      {kite::kAudioModeEffectsOnly, false, kite::AVAudioSessionCategoryAmbient, false},
      {kite::kAudioModeEffectsAndMusic, true, kite::AVAudioSessionCategorySoloAmbient, true},
      {kite::kAudioModeMusicIfNoOtherAudio, false, kite::AVAudioSessionCategorySoloAmbient, true},
      {kite::kAudioModeMusicIfNoOtherAudio, true, kite::AVAudioSessionCategoryAmbient, false},
      {77, true, kite::AVAudioSessionCategoryAmbient, false},
      {kite::kAudioModeMediaPlayback, true, kite::AVAudioSessionCategoryPlayback, true},
      {kite::kAudioModePlayAndRecord, true, kite::AVAudioSessionCategoryPlayAndRecord, true},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.mode);
    kite::AudioSession::sharedInstance()->setOtherAudioPlayingForTesting(c.otherAudio);
    kite::CDAudioManager* m = manager(c.mode);
    EXPECT_EQ(m->audioSessionCategory(), c.category);
    EXPECT_EQ(kite::AudioSession::sharedInstance()->category(), c.category);
    EXPECT_EQ(m->willPlayBackgroundMusic(), c.music);
    // The file is loaded either way; it plays only when music may play.
    m->playBackgroundMusic(fixture("music_ramp.wav"), false);
    EXPECT_NE(m->backgroundMusic()->audioSourcePlayer(), nullptr);
    EXPECT_EQ(m->isBackgroundMusicPlaying(), c.music);
    EXPECT_EQ(play(m, 4410).rms(0, 512) > 100, c.music);
    kite::CDAudioManager::end();
  }
}

TEST_F(AudioManagerTest, MuteAndEnableReachTheEngineAndTheChannelsOnce) {
  kite::CDAudioManager* m = manager();
  m->setMute(true);
  EXPECT_TRUE(m->soundEngine()->mute());
  EXPECT_TRUE(m->audioSourceForChannel(1)->mute());
  // Unchanged: nothing is passed on (the engine's own value stays as set directly).
  m->soundEngine()->setMute(false);
  m->setMute(true);
  EXPECT_FALSE(m->soundEngine()->mute());
  m->setEnabled(false);
  EXPECT_FALSE(m->soundEngine()->enabled());
  EXPECT_FALSE(m->backgroundMusic()->enabled());
  m->playBackgroundMusic(fixture("music_ramp.wav"), false);
  EXPECT_FALSE(m->isBackgroundMusicPlaying());
  EXPECT_EQ(m->audioSourceForChannel(2), nullptr);
}

TEST_F(AudioManagerTest, TheEndOfAnInterruptionRetriesActivationThenRestoresTheContext) {
  kite::CDAudioManager* m = manager();
  kite::AudioSession* session = kite::AudioSession::sharedInstance();
  struct RetryCase {
    int failures;
    int attempts;
    bool active;
  };
  for (const RetryCase& c :
       {RetryCase{0, 1, true}, RetryCase{3, 4, true}, RetryCase{20, 11, false}}) {
    SCOPED_TRACE(c.failures);
    session->beginInterruptionForTesting();
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    EXPECT_FALSE(session->active());
    const int before = session->activationAttempts();
    session->failActivationsForTesting(c.failures);
    session->endInterruptionForTesting();
    EXPECT_EQ(session->activationAttempts() - before, c.attempts);
    EXPECT_EQ(session->active(), c.active);
    EXPECT_EQ(alcGetCurrentContext(), m->soundEngine()->openALContext());
    session->failActivationsForTesting(0);
  }
  // A play that finds no context brings it back through the bad-context notice.
  ASSERT_TRUE(m->soundEngine()->loadBuffer(0, fixture("tone_mono16.wav")));
  session->beginInterruptionForTesting();
  EXPECT_EQ(m->soundEngine()->playSound(0, 0, 1.0f, 0.0f, 1.0f, false), kite::kCDSoundIdNoSource);
  EXPECT_EQ(alcGetCurrentContext(), m->soundEngine()->openALContext());
  EXPECT_NE(m->soundEngine()->playSound(0, 0, 1.0f, 0.0f, 1.0f, false), kite::kCDSoundIdNoSource);
}

TEST_F(AudioManagerTest, MusicThatGoesBadMidStreamStopsThere) {
  kite::CDAudioManager* m = manager();
  m->playBackgroundMusic(fixture("tone_stereo_cut.flac"), true);
  ASSERT_TRUE(m->isBackgroundMusicPlaying());
  // The decoder gives up after its first 4096 frames at 22050 Hz: 8192 frames of the mix.
  const Mix mix = play(m, 22050);
  EXPECT_GT(mix.rms(0, 100, 8000), 1000);
  EXPECT_LT(mix.rms(0, 8400), 1);
  EXPECT_FALSE(m->isBackgroundMusicPlaying());
}

TEST_F(AudioManagerTest, AnUnreadableMusicFileLeavesTheSourceSilent) {
  kite::CDAudioManager* m = manager();
  m->backgroundMusic()->setVolume(0.7f);
  m->playBackgroundMusic(fixture("empty.wav"), true);
  EXPECT_EQ(m->backgroundMusic()->audioSourcePlayer(), nullptr);
  EXPECT_FALSE(m->isBackgroundMusicPlaying());
  m->pauseBackgroundMusic();
  m->resumeBackgroundMusic();
  EXPECT_LT(play(m, 4410).rms(0), 1);
  EXPECT_FLOAT_EQ(m->backgroundMusic()->volume(), 0.7f);
}

}  // namespace
