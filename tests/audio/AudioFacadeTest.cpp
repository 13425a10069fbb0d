/*
 * Exercises the SimpleAudioEngine facade against a loopback mixer: clamped volumes, effects played
 * and cached by file name, the pitch, pan and gain of an effect, music state, and the engine's
 * lifecycle, plus a run with no sound device. The fixture stops automatic stream refill,
 * configures the manager for effects and music, then takes the facade instance. TearDown undoes
 * these steps in reverse order. Sound is checked by rendering frames from the platform engine's
 * sound engine and measuring their RMS or zero crossings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "audio/AudioTestSupport.h"
#include "kite/audio/CDAudioManager.h"
#include "kite/audio/CDAudioNotices.h"
#include "kite/audio/SimpleAudioEngine.h"
#include "kite/audio/SimpleAudioEnginePlatform.h"
#include "kite/audio/linux/AudioStreamPlayer.h"
#include "support/ScratchDir.h"

namespace {

using audiotest::fixture;

class AudioFacadeTest : public audiotest::LoopbackTest {
 protected:
  void SetUp() override {
    LoopbackTest::SetUp();
    // When the loopback base skips the test, nothing more is set up. TearDown still restores the
    // defaults.
    if (IsSkipped()) return;
    // With automatic refill off, nothing feeds the stream players behind the test's own renders.
    kite::AudioStreamPlayer::setAutomaticRefill(false);
    kite::CDAudioManager::configure(kite::kAudioModeEffectsAndMusic);
    audio = KiteAudio::SimpleAudioEngine::getInstance();
  }
  // The facade goes first, then the mode and refill return to the defaults later tests expect.
  void TearDown() override {
    KiteAudio::SimpleAudioEngine::destroyInstance();
    kite::CDAudioManager::configure(kite::kAudioModeMusicIfNoOtherAudio);
    kite::AudioStreamPlayer::setAutomaticRefill(true);
    LoopbackTest::TearDown();
  }
  audiotest::Mix render(int frames) {
    // Renders through the platform engine's sound engine rather than the facade pointer, so it
    // still works after the facade is destroyed.
    return LoopbackTest::render(kite::SimpleAudioEngine::sharedEngine()->soundEngine(), frames);
  }

  KiteAudio::SimpleAudioEngine* audio = nullptr;
  // The test creates and deletes this copy to show whether a play reads the file or uses the
  // loaded one.
  std::filesystem::path scratch = test::scratchDir() / "music.wav";
};

TEST_F(AudioFacadeTest, VolumesAreClampedBeforeTheyAreSet) {
  struct VolumeCase {
    float given;
    float set;
  };
  // Values above 1 become 1, values below 0 become 0, NaN becomes 0 and infinity becomes 1.
  for (const VolumeCase& c :
       {VolumeCase{1.5f, 1.0f}, VolumeCase{-0.2f, 0.0f}, VolumeCase{0.25f, 0.25f},
        VolumeCase{NAN, 0.0f}, VolumeCase{INFINITY, 1.0f}}) {
    SCOPED_TRACE(c.given);
    audio->setMusicVolume(c.given);
    EXPECT_FLOAT_EQ(audio->getMusicVolume(), c.set);
    audio->setEffectsVolume(c.given);
    EXPECT_FLOAT_EQ(audio->getEffectsVolume(), c.set);
  }
}

TEST_F(AudioFacadeTest, EffectsPlayByFileNameAndAreLoadedOnce) {
  // A missing file answers the muted marker, and is tried again on the next play.
  EXPECT_EQ(audio->playEffect(scratch.c_str()), kite::kCDSoundIdMuted);
  std::filesystem::copy_file(fixture("tone_mono16.wav"), scratch);
  const unsigned int first = audio->playEffect(scratch.c_str(), true);
  ASSERT_NE(first, kite::kCDSoundIdMuted);
  ASSERT_NE(first, kite::kCDSoundIdNoSource);
  // Loaded once: the second play needs no file.
  std::filesystem::remove(scratch);
  const unsigned int second = audio->playEffect(scratch.c_str(), true, 1.0f, 0.0f, 0.5f);
  EXPECT_NE(second, kite::kCDSoundIdMuted);
  // Each play gets its own id, even for the same file.
  EXPECT_NE(second, first);
  EXPECT_GT(render(4410).rms(0), 1000);

  // Whole periods of the 441 Hz tone pass between the two resumes: the two sounds stay in
  // phase.
  audio->pauseAllEffects();
  // The first stretch after each change is rendered and dropped, so the measured stretch starts
  // once the change has taken effect.
  render(2200);
  EXPECT_LT(render(2200).rms(0), 1);
  audio->resumeEffect(second);
  render(2200);
  const double alone = render(4400).rms(0);
  audio->resumeAllEffects();
  render(2200);
  // The sounds have gains 1 and 0.5 and play in phase, so the amplitude is 1.5. That is 3 times
  // the 0.5 of the second sound alone.
  EXPECT_NEAR(render(4400).rms(0) / alone, 3.0, 0.1);  // gains 0.5 and 1 add up
  audio->stopEffect(first);
  // Stopping the muted marker as an id changes nothing, so the ratio returns to 1 with only the
  // second sound left.
  audio->stopEffect(kite::kCDSoundIdMuted);
  render(2200);
  EXPECT_NEAR(render(4400).rms(0) / alone, 1.0, 0.05);

  // Unloading stops what plays the file; the next play loads it anew (and finds nothing).
  audio->unloadEffect(scratch.c_str());
  render(2205);
  EXPECT_LT(render(2205).rms(0), 1);
  // The file was removed, so the fresh load fails and the muted marker comes back.
  EXPECT_EQ(audio->playEffect(scratch.c_str()), kite::kCDSoundIdMuted);
}

// The numbers of playEffect are, in order, the pitch, the pan and the gain, each as the script
// reference says: pitch 2 an octave higher, pan -1 all to the left for a mono file, gain 0.5
// half the amplitude.
TEST_F(AudioFacadeTest, TheNumbersOfAnEffectAreItsPitchPanAndGain) {
  const std::string tone = fixture("tone_mono16.wav");
  const auto play = [&](float pitch, float pan, float gain) {
    audio->stopAllEffects();
    EXPECT_NE(audio->playEffect(tone.c_str(), true, pitch, pan, gain), kite::kCDSoundIdMuted);
    render(2205);
    return render(4410);
  };
  const audiotest::Mix plain = play(1, 0, 1);
  ASSERT_GT(plain.rms(0), 1000);
  EXPECT_NEAR(plain.rms(1) / plain.rms(0), 1.0, 0.05);

  const audiotest::Mix high = play(2, 0, 1);
  // Pitch 2 doubles the frequency, which doubles the zero crossings in the same number of frames.
  EXPECT_NEAR(double(high.zeroCrossings(0)) / plain.zeroCrossings(0), 2.0, 0.1);
  const audiotest::Mix left = play(1, -1, 1);
  // Panned fully left, the right channel keeps under a tenth of the left's RMS.
  EXPECT_LT(left.rms(1), left.rms(0) / 10);
  const audiotest::Mix half = play(1, 0, 0.5);
  EXPECT_NEAR(half.rms(0) / plain.rms(0), 0.5, 0.05);
}

TEST_F(AudioFacadeTest, MusicFollowsTheFacade) {
  audio->preloadMusic(fixture("music_ramp.wav").c_str());
  EXPECT_FALSE(audio->isMusicPlaying());
  EXPECT_TRUE(audio->willPlayMusic());
  audio->playMusic(fixture("music_ramp.wav").c_str(), true);
  EXPECT_TRUE(audio->isMusicPlaying());
  audio->pauseMusic();
  EXPECT_FALSE(audio->isMusicPlaying());
  audio->resumeMusic();
  EXPECT_TRUE(audio->isMusicPlaying());
  // The release flag changes nothing.
  audio->stopMusic(true);
  EXPECT_FALSE(audio->isMusicPlaying());
  audio->resumeMusic();
  EXPECT_FALSE(audio->isMusicPlaying());
  audio->rewindMusic();
  EXPECT_TRUE(audio->isMusicPlaying());
  audio->stopMusic();
  EXPECT_FALSE(audio->isMusicPlaying());
}

TEST_F(AudioFacadeTest, DestroyInstanceEndsThePlatformEngineEvenWithoutAFacade) {
  // Counts the manager-initialised notices: one for each time a manager is created.
  int made = 0;
  const int observer =
      kite::CDAudioNotices::addObserver(kite::kCDN_AudioManagerInitialised, [&] { ++made; });
  audio->preloadEffect(fixture("tone_mono8.wav").c_str());
  EXPECT_EQ(made, 1);
  KiteAudio::SimpleAudioEngine::destroyInstance();
  // The platform engine alone, with no facade, brings up a second manager.
  kite::SimpleAudioEngine::sharedEngine();
  EXPECT_EQ(made, 2);
  // No facade now: the platform engine and its manager still end.
  KiteAudio::SimpleAudioEngine::destroyInstance();
  audio = KiteAudio::SimpleAudioEngine::getInstance();
  // The earlier destroyInstance ended the engine, so this play creates the third manager.
  EXPECT_NE(audio->playEffect(fixture("tone_mono8.wav").c_str()), kite::kCDSoundIdMuted);
  EXPECT_EQ(made, 3);
  // The lambda holds a reference to the local made, so it must be removed before the test returns.
  kite::CDAudioNotices::removeObserver(observer);
}

// This test has no fixture, so it sets the device kind itself and restores the default at the end.
TEST(AudioFacadeWithoutDeviceTest, NothingPlaysAndNothingFails) {
  // A machine without any sound device.
  kite::AudioDevice::setKind(kite::AudioDevice::Kind::None);
  kite::CDAudioManager::configure(kite::kAudioModeEffectsAndMusic);
  KiteAudio::SimpleAudioEngine* audio = KiteAudio::SimpleAudioEngine::getInstance();
  EXPECT_EQ(audio->playEffect(audiotest::fixture("tone_mono16.wav").c_str()),
            kite::kCDSoundIdMuted);
  audio->preloadEffect(audiotest::fixture("tone_mono16.wav").c_str());
  audio->playMusic(audiotest::fixture("music_ramp.wav").c_str(), true);
  EXPECT_FALSE(audio->isMusicPlaying());
  audio->pauseMusic();
  audio->resumeMusic();
  EXPECT_FALSE(audio->isMusicPlaying());
  // Id 1 was never returned; stopping it must not fail.
  audio->stopEffect(1);
  audio->pauseAllEffects();
  audio->resumeAllEffects();
  KiteAudio::SimpleAudioEngine::destroyInstance();
  kite::CDAudioManager::configure(kite::kAudioModeMusicIfNoOtherAudio);
  kite::AudioDevice::setKind(kite::AudioDevice::Kind::Default);
}

}  // namespace
