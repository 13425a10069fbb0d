#pragma once

#include <vector>

#include "kite/audio/CDAudioInterruptTarget.h"

namespace kite {

class CDLongAudioSource;
class CDSoundEngine;
class CDSoundSource;

// Interpolation curves.
enum : int {
  kIT_Linear = 0,
  kIT_SCurve = 1,
  kIT_Exponential = 2,
};

// A float from `start` to `end` over a normalised time t.
class CDFloatInterpolator {
 public:
  CDFloatInterpolator(int type, float startVal, float endVal)
      : start(startVal), end(endVal), interpolationType(type) {}
  // t not below 1 (or not a number) gives `end`; an unknown type gives 0.
  float interpolate(float t) const;

  float start;
  float end;
  int interpolationType;
};

// Drives one audio property of a target from a normalised time: modify(t) sets the
// interpolated value, and at t >= 1 the end value (stopping the target when asked).
// The base class sets nothing and reads 0. The target is retained. Main thread only.
class CDPropertyModifier {
 public:
  CDPropertyModifier(Ref* target, int interpolationType, float startVal, float endVal);
  virtual ~CDPropertyModifier();
  CDPropertyModifier(const CDPropertyModifier&) = delete;
  CDPropertyModifier& operator=(const CDPropertyModifier&) = delete;

  void modify(float t);
  float startValue() const { return _startValue; }
  void setStartValue(float value);
  float endValue() const { return _endValue; }
  void setEndValue(float value);
  int interpolationType() const { return _interpolator.interpolationType; }
  void setInterpolationType(int type) { _interpolator.interpolationType = type; }
  bool stopTargetWhenComplete() const { return _stopTargetWhenComplete; }
  void setStopTargetWhenComplete(bool stop) { _stopTargetWhenComplete = stop; }
  Ref* target() const { return _target; }
  // The property's current value.
  float currentValue() { return _getTargetProperty(); }

 protected:
  virtual void _setTargetProperty(float) {}
  virtual float _getTargetProperty() { return 0.0f; }
  virtual void _stopTarget() {}

  Ref* _target;

 private:
  CDFloatInterpolator _interpolator;
  float _startValue;
  float _endValue;
  bool _stopTargetWhenComplete = false;
};

// Gain of a sound source; stops it.
class CDSoundSourceFader : public CDPropertyModifier {
 public:
  CDSoundSourceFader(CDSoundSource* target, int type, float startVal, float endVal);

 protected:
  void _setTargetProperty(float value) override;
  float _getTargetProperty() override;
  void _stopTarget() override;
};

// Pan of a sound source; stops it.
class CDSoundSourcePanner : public CDPropertyModifier {
 public:
  CDSoundSourcePanner(CDSoundSource* target, int type, float startVal, float endVal);

 protected:
  void _setTargetProperty(float value) override;
  float _getTargetProperty() override;
  void _stopTarget() override;
};

// Pitch of a sound source; stops it.
class CDSoundSourcePitchBender : public CDPropertyModifier {
 public:
  CDSoundSourcePitchBender(CDSoundSource* target, int type, float startVal, float endVal);

 protected:
  void _setTargetProperty(float value) override;
  float _getTargetProperty() override;
  void _stopTarget() override;
};

// Master gain of the sound engine; stops all its sounds.
class CDSoundEngineFader : public CDPropertyModifier {
 public:
  CDSoundEngineFader(CDSoundEngine* target, int type, float startVal, float endVal);

 protected:
  void _setTargetProperty(float value) override;
  float _getTargetProperty() override;
  void _stopTarget() override;
};

// Volume of a long audio source; pauses it.
class CDLongAudioSourceFader : public CDPropertyModifier {
 public:
  CDLongAudioSourceFader(CDLongAudioSource* target, int type, float startVal, float endVal);

 protected:
  void _setTargetProperty(float value) override;
  float _getTargetProperty() override;
  void _stopTarget() override;
};

// Passes mute and enable switches to any number of audio objects (retained), in the order
// they were added; a target added later gets the group's current values. Setting a value the
// group already has passes nothing. Main thread only.
class CDAudioInterruptTargetGroup : public CDAudioInterruptTarget {
 public:
  CDAudioInterruptTargetGroup();
  ~CDAudioInterruptTargetGroup() override;

  void addAudioInterruptTarget(CDAudioInterruptTarget* target);
  // Removes that very object.
  void removeAudioInterruptTarget(CDAudioInterruptTarget* target);
  bool mute() const override { return mute_; }
  void setMute(bool mute) override;
  bool enabled() const override { return enabled_; }
  void setEnabled(bool enabled) override;

 private:
  bool mute_ = false;
  bool enabled_ = true;
  std::vector<CDAudioInterruptTarget*> children_;
};

}  // namespace kite
