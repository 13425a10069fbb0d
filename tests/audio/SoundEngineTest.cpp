/*
 * Checks the sound engine by mixing its output through the loopback device and measuring the
 * samples: gain, pitch and pan, looping, pause and resume, reuse of its 32 sources, source groups
 * with their no-source and muted markers, mute and master gain, held sound sources, buffer table
 * growth, unloading, the buffer manager's id reuse and asynchronous batches. Each test starts with
 * a fresh engine whose buffer 0 holds a 441 Hz mono tone, released in TearDown before the base
 * restores the default device.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "audio/AudioTestSupport.h"
#include "kite/audio/CDAudioNotices.h"
#include "kite/audio/CDBufferManager.h"
#include "kite/audio/CDSoundEngine.h"
#include "support/ScratchDir.h"
#include "support/Waits.h"

namespace {

using audiotest::fixture;
using audiotest::Mix;
using kite::kCDSoundIdMuted;
using kite::kCDSoundIdNoSource;

// 0.5 s of a 441 Hz tone: 22050 frames at 44100 Hz.
constexpr int kToneFrames = 22050;

class SoundEngineTest : public audiotest::LoopbackTest {
 protected:
  // When the base skips, engine stays null and TearDown releases nothing.
  void SetUp() override {
    LoopbackTest::SetUp();
    if (IsSkipped()) return;
    engine = new kite::CDSoundEngine();
    ASSERT_TRUE(engine->functioning());
    // Several tests count on exactly 32 sources when they check reuse.
    ASSERT_EQ(engine->sourceTotal(), 32);
    ASSERT_TRUE(engine->loadBuffer(0, fixture("tone_mono16.wav")));
  }
  void TearDown() override {
    if (engine) engine->release();
    LoopbackTest::TearDown();
  }
  Mix render(int frames) { return LoopbackTest::render(engine, frames); }
  ALint state(ALuint source) {
    ALint value = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &value);
    return value;
  }

  kite::CDSoundEngine* engine = nullptr;
};

TEST_F(SoundEngineTest, GainPitchAndPanShapeTheMix) {
  // After buffer id and group come pitch, pan and gain, as the cases below vary them, then
  // looping.
  engine->playSound(0, 0, 1.0f, 0.0f, 1.0f, false);
  // 8820 frames are 0.2 s at 44100 Hz.
  const Mix full = render(8820);
  engine->stopAllSounds();
  engine->playSound(0, 0, 1.0f, 0.0f, 0.5f, false);
  const Mix half = render(8820);
  engine->stopAllSounds();
  ASSERT_GT(full.rms(0), 1000);
  EXPECT_NEAR(half.rms(0) / full.rms(0), 0.5, 0.02);
  EXPECT_NEAR(half.rms(1) / full.rms(1), 0.5, 0.02);

  // 8820 frames hold 88 periods of 441 Hz: about 176 sign changes, twice that at pitch 2.
  engine->playSound(0, 0, 2.0f, 0.0f, 1.0f, false);
  const Mix doubled = render(8820);
  engine->stopAllSounds();
  EXPECT_NEAR(full.zeroCrossings(0), 176, 2);
  EXPECT_NEAR(doubled.zeroCrossings(0), 352, 3);

  engine->playSound(0, 0, 1.0f, -1.0f, 1.0f, false);
  const Mix left = render(8820);
  engine->stopAllSounds();
  engine->playSound(0, 0, 1.0f, 1.0f, 1.0f, false);
  const Mix right = render(8820);
  engine->stopAllSounds();
  // Hard left puts over ten times the level on channel 0 as on channel 1; hard right the reverse.
  EXPECT_GT(left.rms(0), 10 * left.rms(1));
  EXPECT_GT(right.rms(1), 10 * right.rms(0));
}

TEST_F(SoundEngineTest, ALoopingSoundPlaysPastItsEndAndAOneShotFallsSilent) {
  const ALuint looping = engine->playSound(0, 0, 1.0f, 0.0f, 1.0f, true);
  // Renders 4410 frames (0.1 s) past the tone's 22050, measuring from 100 frames past its end to
  // leave the boundary out.
  Mix mix = render(kToneFrames + 4410);
  EXPECT_GT(mix.rms(0, kToneFrames + 100, kToneFrames + 4410), 1000);
  EXPECT_EQ(state(looping), AL_PLAYING);
  engine->stopSound(looping);

  const ALuint once = engine->playSound(0, 0, 1.0f, 0.0f, 1.0f, false);
  mix = render(kToneFrames + 4410);
  EXPECT_LT(mix.rms(0, kToneFrames + 100, kToneFrames + 4410), 1);
  EXPECT_EQ(state(once), AL_STOPPED);
}

TEST_F(SoundEngineTest, StopPauseAndResumeOfOneSound) {
  const ALuint source = engine->playSound(0, 0, 1.0f, 0.0f, 1.0f, true);
  ASSERT_NE(source, kCDSoundIdMuted);
  ASSERT_NE(source, kCDSoundIdNoSource);
  EXPECT_GT(render(2205).rms(0), 1000);
  engine->pauseSound(source);
  // Measured from frame 200 on, past the frames in which the pause takes hold.
  EXPECT_LT(render(2205).rms(0, 200), 1);
  engine->resumeSound(source);
  EXPECT_GT(render(2205).rms(0), 1000);
  engine->stopSound(source);
  EXPECT_LT(render(2205).rms(0, 200), 1);
  // Resuming a stopped (not paused) source does nothing.
  engine->resumeSound(source);
  EXPECT_EQ(state(source), AL_STOPPED);
  EXPECT_LT(render(2205).rms(0), 1);

  // Handles that name none of the engine's sources change nothing.
  const ALuint other = engine->playSound(0, 0, 1.0f, 0.0f, 1.0f, true);
  // Zero, both markers and a large unused id: none may touch the playing source.
  for (ALuint stale : {0u, kCDSoundIdMuted, kCDSoundIdNoSource, 0x7FFFFFFFu}) {
    engine->stopSound(stale);
    engine->pauseSound(stale);
  }
  EXPECT_EQ(state(other), AL_PLAYING);
}

TEST_F(SoundEngineTest, TheThirtyThirdOverlappingPlayCutsOffTheOldestInOrder) {
  std::vector<ALuint> handles;
  // Forty plays on 32 sources: plays 1 to 32 get distinct handles, and play i reuses the handle of
  // play i − 32, all still playing afterwards.
  for (int i = 0; i < 40; ++i) handles.push_back(engine->playSound(0, 0, 1.0f, 0.0f, 1.0f, true));
  for (int i = 0; i < 32; ++i) {
    for (int j = 0; j < i; ++j) ASSERT_NE(handles[std::size_t(i)], handles[std::size_t(j)]);
  }
  for (int i = 32; i < 40; ++i) {
    EXPECT_EQ(handles[std::size_t(i)], handles[std::size_t(i - 32)]) << "play " << i + 1;
  }
  for (ALuint handle : handles) EXPECT_EQ(state(handle), AL_PLAYING);
}

TEST_F(SoundEngineTest, GroupsAnswerTheMarkersWhenTheyCannotPlay) {
  const int counts[] = {2, 30};
  // Group sizes 2 and 30 add up to the 32 sources; group 0 made non-interruptible answers
  // kCDSoundIdNoSource when both are busy instead of cutting one off, and a stopped one is taken
  // again.
  engine->defineSourceGroups(counts);
  ASSERT_EQ(engine->sourceGroupTotal(), 2);
  engine->setSourceGroupNonInterruptible(0, true);
  const ALuint first = engine->playSound(0, 0, 1.0f, 0.0f, 1.0f, true);
  const ALuint second = engine->playSound(0, 0, 1.0f, 0.0f, 1.0f, true);
  EXPECT_NE(first, second);
  EXPECT_EQ(engine->playSound(0, 0, 1.0f, 0.0f, 1.0f, true), kCDSoundIdNoSource);
  engine->stopSound(first);
  EXPECT_EQ(engine->playSound(0, 0, 1.0f, 0.0f, 1.0f, true), first);

  // A group index out of range; a silenced group, which stops what it played.
  EXPECT_EQ(engine->playSound(0, 2, 1.0f, 0.0f, 1.0f, false), kCDSoundIdNoSource);
  EXPECT_EQ(engine->playSound(0, -1, 1.0f, 0.0f, 1.0f, false), kCDSoundIdNoSource);
  const ALuint inSecond = engine->playSound(0, 1, 1.0f, 0.0f, 1.0f, true);
  // As checked here, setting group 1's flag true stops its playing source and makes later plays
  // there return kCDSoundIdMuted; setting it false lets them play again.
  engine->setSourceGroupEnabled(1, true);
  EXPECT_TRUE(engine->sourceGroupEnabled(1));
  EXPECT_EQ(state(inSecond), AL_STOPPED);
  EXPECT_EQ(engine->playSound(0, 1, 1.0f, 0.0f, 1.0f, false), kCDSoundIdMuted);
  engine->setSourceGroupEnabled(1, false);
  EXPECT_NE(engine->playSound(0, 1, 1.0f, 0.0f, 1.0f, false), kCDSoundIdMuted);

  // Empty and failed buffers, ids outside the table, a disabled engine.
  EXPECT_EQ(engine->playSound(1, 1, 1.0f, 0.0f, 1.0f, false), kCDSoundIdMuted);
  // This fixture fails to load, and the buffer is marked failed instead of empty.
  EXPECT_FALSE(engine->loadBuffer(2, fixture("pcm24.wav")));
  EXPECT_EQ(engine->bufferState(2), kite::kCDBufferFailed);
  EXPECT_EQ(engine->playSound(2, 1, 1.0f, 0.0f, 1.0f, false), kCDSoundIdMuted);
  EXPECT_EQ(engine->playSound(1000, 1, 1.0f, 0.0f, 1.0f, false), kCDSoundIdMuted);
  engine->setEnabled(false);
  EXPECT_EQ(engine->playSound(0, 1, 1.0f, 0.0f, 1.0f, false), kCDSoundIdMuted);
}

TEST_F(SoundEngineTest, MasterGainWhileMutedTakesEffectOnUnmute) {
  // OpenAL applies a gain change over the next mixing period: each check renders one first.
  engine->playSound(0, 0, 1.0f, 0.0f, 1.0f, true);
  const double full = render(4410).rms(0);
  engine->setMute(true);
  render(4410);
  EXPECT_LT(render(4410).rms(0), 1);
  engine->setMasterGain(0.5f);
  EXPECT_FLOAT_EQ(engine->masterGain(), 0.5f);
  render(4410);
  EXPECT_LT(render(4410).rms(0), 1);
  engine->setMute(false);
  render(4410);
  // The gain set while muted applies on unmute: half the level of the first render.
  EXPECT_NEAR(render(4410).rms(0) / full, 0.5, 0.02);
}

TEST_F(SoundEngineTest, ASoundSourceHoldsItsSourceOutOfRotation) {
  kite::CDSoundSource* held = engine->soundSourceForSound(0, 0);
  ASSERT_NE(held, nullptr);
  held->retain();
  held->setLooping(true);
  EXPECT_TRUE(held->play());
  // 22050 frames at 44100 Hz: 0.5 s.
  EXPECT_FLOAT_EQ(held->durationInSeconds(), 0.5f);
  std::vector<ALuint> handles;
  for (int i = 0; i < 40; ++i) handles.push_back(engine->playSound(0, 0, 1.0f, 0.0f, 1.0f, true));
  EXPECT_TRUE(held->isPlaying());
  // 31 sources left in rotation.
  EXPECT_EQ(handles[31], handles[0]);
  held->setMute(true);
  // Muting does not change the gain it reports.
  EXPECT_FLOAT_EQ(held->gain(), 1.0f);
  held->release();
  // Clearing the pool drops any autoreleased reference as well, so the source is free before the
  // next plays.
  kite::PoolManager::getInstance()->getCurrentPool()->clear();
  // Released: its source is back in rotation.
  std::vector<ALuint> after;
  for (int i = 0; i < 32; ++i) after.push_back(engine->playSound(0, 0, 1.0f, 0.0f, 1.0f, false));
  std::sort(after.begin(), after.end());
  // Sorted and deduplicated, the 32 handles stay 32: every source is in use, the released one
  // included.
  EXPECT_EQ(std::unique(after.begin(), after.end()) - after.begin(), 32);
}

TEST_F(SoundEngineTest, TheBufferTableGrowsBySixteensPastTheId) {
  // The table starts at 64 and grows by 16 until its total exceeds the id: 64 gives 80, 80 gives
  // 96, and 130 takes 96 to 112, 128, then 144.
  EXPECT_EQ(engine->bufferTotal(), 64);
  EXPECT_TRUE(engine->loadBuffer(64, fixture("tone_mono8.wav")));
  EXPECT_EQ(engine->bufferTotal(), 80);
  EXPECT_TRUE(engine->loadBuffer(80, fixture("tone_mono8.wav")));
  EXPECT_EQ(engine->bufferTotal(), 96);
  EXPECT_TRUE(engine->loadBuffer(130, fixture("tone_mono8.wav")));
  EXPECT_EQ(engine->bufferTotal(), 144);
  EXPECT_FALSE(engine->loadBuffer(-1, fixture("tone_mono8.wav")));
  EXPECT_NE(engine->playSound(80, 0, 1.0f, 0.0f, 1.0f, false), kCDSoundIdMuted);
  EXPECT_FLOAT_EQ(engine->bufferDurationInSeconds(64), 0.5f);
  EXPECT_EQ(engine->bufferFrequencyInHertz(64), 44100);
  // 22050 bytes over 22050 frames (0.5 s at 44100 Hz) is one byte per frame.
  EXPECT_EQ(engine->bufferSizeInBytes(64), 22050);
  // An id never loaded reports -1.
  EXPECT_EQ(engine->bufferSizeInBytes(65), -1);
}

TEST_F(SoundEngineTest, UnloadingAPlayingBufferStopsItsSourcesFirst) {
  const ALuint source = engine->playSound(0, 0, 1.0f, 0.0f, 1.0f, true);
  // The playing source is stopped before its buffer is emptied, so no source is left on a freed
  // buffer.
  EXPECT_TRUE(engine->unloadBuffer(0));
  EXPECT_EQ(state(source), AL_STOPPED);
  EXPECT_EQ(engine->bufferState(0), kite::kCDBufferEmpty);
  EXPECT_LT(render(2205).rms(0), 1);
  EXPECT_EQ(engine->playSound(0, 0, 1.0f, 0.0f, 1.0f, false), kCDSoundIdMuted);
}

TEST_F(SoundEngineTest, TheBufferManagerLoadsAFileOnceAndReusesReleasedIds) {
  kite::CDBufferManager manager(engine);
  // Its own copy of a fixture, removed after the first load: a second load would fail.
  const auto copy = test::scratchDir() / "once.wav";
  std::filesystem::copy_file(fixture("tone_mono16.wav"), copy,
                             std::filesystem::copy_options::overwrite_existing);
  // Without loading, a file not yet known gives -1.
  EXPECT_EQ(manager.bufferForFile(copy.string(), false), -1);
  const int id = manager.bufferForFile(copy.string(), true);
  EXPECT_EQ(id, 0);
  // The copy is gone, so the same id returned below proves the file is not loaded again.
  std::filesystem::remove(copy);
  EXPECT_EQ(manager.bufferForFile(copy.string(), true), id);
  EXPECT_EQ(manager.bufferForFile(copy.string(), false), id);

  const int second = manager.bufferForFile(fixture("tone_mono8.wav"), true);
  EXPECT_EQ(second, 1);
  // A failed load gives its id back; the next file takes it.
  EXPECT_EQ(manager.bufferForFile(fixture("rifx16.wav"), true), -1);
  EXPECT_EQ(manager.bufferForFile(fixture("tone_stereo8.wav"), true), 2);
  // Released ids come back last in, first out.
  manager.releaseBufferForFile(fixture("tone_mono8.wav"));
  manager.releaseBufferForFile(copy.string());
  EXPECT_EQ(engine->bufferState(1), kite::kCDBufferEmpty);
  EXPECT_EQ(manager.bufferForFile(fixture("tone_stereo16.wav"), true), 0);
  EXPECT_EQ(manager.bufferForFile(fixture("TONE_UPPER.WAV"), true), 1);
  EXPECT_EQ(manager.bufferForFile(fixture("tone_mono16.wav"), true), 3);
}

TEST_F(SoundEngineTest, AnAsynchronousBatchEndsWithFullProgressAndItsNotice) {
  std::atomic<int> notices{0};
  const int observer =
      kite::CDAudioNotices::addObserver(kite::kCDN_AsynchLoadComplete, [&] { ++notices; });
  // An empty batch still posts its notice, so three batches make three notices.
  engine->loadBuffersAsynchronously({});
  engine->loadBuffersAsynchronously({{5, fixture("tone_mono8.wav")},
                                     {6, fixture("empty.wav")},
                                     {70, fixture("tone_stereo.ogg")}});
  // A third batch waits for the second, which waited for the first.
  engine->loadBuffersAsynchronously({});
  EXPECT_TRUE(test::waitUntil([&] { return notices >= 3; }));
  // Checked after the wait, so a fourth notice would fail here.
  EXPECT_EQ(notices, 3);
  EXPECT_FLOAT_EQ(engine->asynchLoadProgress(), 1.0f);
  EXPECT_TRUE(engine->validateBufferId(5));
  // A failed file in a batch leaves the others loaded, and progress still reaches 1.
  EXPECT_EQ(engine->bufferState(6), kite::kCDBufferFailed);
  EXPECT_TRUE(engine->validateBufferId(70));
  kite::CDAudioNotices::removeObserver(observer);
}

}  // namespace
