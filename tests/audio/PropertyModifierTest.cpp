/*
 * Tests the property modifiers: the float interpolator's curves and edge cases, the base
 * modifier's setters and its hold on its target, interrupt target groups that pass mute and
 * enabled to their members, and the fader, panner and pitch bender that drive a sound source or an
 * engine. CountingInterruptTarget counts each setter call, so a value the group passes on can be
 * told from one it skips.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "audio/AudioTestSupport.h"
#include "kite/audio/CDPropertyModifier.h"
#include "kite/audio/CDSoundEngine.h"

namespace {

// Counts what a group passes on.
class CountingInterruptTarget : public kite::CDAudioInterruptTarget {
 public:
  bool mute() const override { return _mute; }
  void setMute(bool mute) override {
    _mute = mute;
    ++muteCalls;
  }
  bool enabled() const override { return _enabled; }
  void setEnabled(bool enabled) override {
    _enabled = enabled;
    ++enableCalls;
  }
  int muteCalls = 0;
  int enableCalls = 0;

 private:
  bool _mute = false;
  bool _enabled = true;
};

TEST(PropertyModifierTest, InterpolatorsFadersAndInterruptGroups) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct InterpolationCase {
    int type;
    float start, end, t, expected;
  };
  // Linear from 1 to 0 at t 0.25 gives 1 + (0 - 1) * 0.25 = 0.75; the S-curve cases match 3t² −
  // 2t³, e.g. 3 * 0.0625 − 2 * 0.015625 = 0.15625 at t 0.25.
  const InterpolationCase cases[] = {
      {kite::kIT_Linear, 1.0f, 0.0f, 0.25f, 0.75f},
      {kite::kIT_Linear, 1.0f, 0.0f, 1.0f, 0.0f},
      {kite::kIT_SCurve, 0.0f, 2.0f, 0.5f, 1.0f},
      {kite::kIT_SCurve, 0.0f, 1.0f, 0.25f, 0.15625f},
      {kite::kIT_Exponential, 0.0f, 1.0f, 0.0f, 0.0f},
      {kite::kIT_Exponential, 0.0f, 1.0f, 0.5f, 0.03025f},
      {kite::kIT_Exponential, 1.0f, 0.0f, 0.0f, 1.0f},
      {kite::kIT_Exponential, 1.0f, 0.0f, 0.5f, 0.03125f},
      // t not below 1, or not a number: the end; an unknown curve: 0.
      {kite::kIT_Exponential, 0.0f, 1.0f, 7.0f, 1.0f},
      {kite::kIT_Linear, 0.3f, 0.6f, nan, 0.6f},
      {9, 0.3f, 0.6f, 0.5f, 0.0f},
      {9, 0.3f, 0.6f, 1.0f, 0.6f},
  };
  for (const InterpolationCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.start << "->" << c.end << " @" << c.t);
    EXPECT_NEAR(kite::CDFloatInterpolator(c.type, c.start, c.end).interpolate(c.t), c.expected,
                1e-6);
  }

  // The base modifier sets nothing and reads 0; setters reach the interpolator.
  CountingInterruptTarget* plain = new CountingInterruptTarget();
  {
    kite::CDPropertyModifier modifier(plain, kite::kIT_Linear, 0.0f, 1.0f);
    // The modifier takes a reference to its target while it lives: 2 with the test's own, back to
    // 1 once it leaves scope.
    EXPECT_EQ(plain->getReferenceCount(), 2u);
    modifier.modify(0.5f);
    EXPECT_EQ(modifier.currentValue(), 0.0f);
    modifier.setEndValue(3.0f);
    EXPECT_EQ(modifier.endValue(), 3.0f);
    modifier.setInterpolationType(kite::kIT_SCurve);
    EXPECT_EQ(modifier.interpolationType(), kite::kIT_SCurve);
  }
  EXPECT_EQ(plain->getReferenceCount(), 1u);

  // Interrupt groups: a later target gets the group's values; unchanged values pass nothing.
  kite::CDAudioInterruptTargetGroup* group = new kite::CDAudioInterruptTargetGroup();
  CountingInterruptTarget* early = new CountingInterruptTarget();
  group->addAudioInterruptTarget(early);
  group->setMute(true);
  group->setMute(true);
  EXPECT_EQ(early->muteCalls, 2);  // once on adding, once on the change
  CountingInterruptTarget* late = new CountingInterruptTarget();
  group->addAudioInterruptTarget(late);
  EXPECT_TRUE(late->mute());
  group->setEnabled(false);
  EXPECT_FALSE(early->enabled());
  EXPECT_FALSE(late->enabled());
  group->removeAudioInterruptTarget(plain);  // not in the group: nothing
  group->removeAudioInterruptTarget(early);
  // Removing a target drops the group's reference, and the target keeps the values it last got:
  // early stays muted when the group unmutes.
  EXPECT_EQ(early->getReferenceCount(), 1u);
  group->setMute(false);
  EXPECT_TRUE(early->mute());
  EXPECT_FALSE(late->mute());
  // Releasing the group drops its reference to each target still in it, so late is left with the
  // test's reference alone.
  group->release();
  EXPECT_EQ(late->getReferenceCount(), 1u);
  // Each target was created holding one reference of the test's, released here.
  for (kite::Ref* object : {static_cast<kite::Ref*>(plain), static_cast<kite::Ref*>(early),
                            static_cast<kite::Ref*>(late)}) {
    object->release();
  }
}

class FaderTest : public audiotest::LoopbackTest {};

TEST_F(FaderTest, FadersDriveTheirTargetAndStopItAtTheEnd) {
  auto* engine = new kite::CDSoundEngine();
  ASSERT_TRUE(engine->loadBuffer(0, audiotest::fixture("tone_mono16.wav")));
  kite::CDSoundSource* source = engine->soundSourceForSound(0, 0);
  ASSERT_NE(source, nullptr);
  source->setLooping(true);
  source->play();
  {
    // A linear fader from gain 1 to 0: modify(0.25) sets 0.75, and reaching the end stops the
    // source only once setStopTargetWhenComplete is on, so the first modify(1.0) leaves it
    // playing.
    kite::CDSoundSourceFader fader(source, kite::kIT_Linear, 1.0f, 0.0f);
    fader.modify(0.25f);
    EXPECT_FLOAT_EQ(source->gain(), 0.75f);
    fader.modify(1.0f);
    EXPECT_FLOAT_EQ(source->gain(), 0.0f);
    EXPECT_TRUE(source->isPlaying());
    fader.setStopTargetWhenComplete(true);
    fader.modify(1.0f);
    EXPECT_FALSE(source->isPlaying());
  }
  {
    kite::CDSoundSourcePanner panner(source, kite::kIT_Linear, -1.0f, 1.0f);
    panner.modify(0.75f);
    // Pan runs linearly from -1 to 1, so t 0.75 gives -1 + 2 * 0.75 = 0.5; the S-curve bender at
    // its midpoint is halfway, 1.5.
    EXPECT_FLOAT_EQ(source->pan(), 0.5f);
    kite::CDSoundSourcePitchBender bender(source, kite::kIT_SCurve, 1.0f, 2.0f);
    bender.modify(0.5f);
    EXPECT_FLOAT_EQ(source->pitch(), 1.5f);
  }
  {
    kite::CDSoundEngineFader fader(engine, kite::kIT_Linear, 1.0f, 0.0f);
    // Looping, so only the fader's stop can end it; modify(2.0) lies past the end, clamps to the
    // end gain 0 and, with stopping on, leaves the source stopped.
    const ALuint playing = engine->playSound(0, 0, 1.0f, 0.0f, 1.0f, true);
    fader.modify(0.5f);
    EXPECT_FLOAT_EQ(engine->masterGain(), 0.5f);
    fader.setStopTargetWhenComplete(true);
    fader.modify(2.0f);
    EXPECT_FLOAT_EQ(engine->masterGain(), 0.0f);
    ALint state = 0;
    alGetSourcei(playing, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_STOPPED);
  }
  engine->release();
}

}  // namespace
