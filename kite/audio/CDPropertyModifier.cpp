/*
 * Implements the timed property changes declared in the header. A modifier keeps a
 * CDFloatInterpolator seeded with the same start and end values, and each modify(t) passes the
 * curve value to its subclass's setter. Each subclass casts the retained Ref target back to the
 * concrete audio type its constructor accepted, and maps set, get and stop onto gain, pan, pitch,
 * master gain or volume. The interrupt target group retains each child it holds, passes mute and
 * enable changes on to all of them, and releases them all when destroyed.
 */
#include "kite/audio/CDPropertyModifier.h"

#include <algorithm>
#include <cmath>

#include "kite/audio/CDLongAudioSource.h"
#include "kite/audio/CDSoundEngine.h"

namespace kite {

// The negated test sends t >= 1 and NaN to `end`, since every comparison with NaN is false. For a
// linear curve from 0 to 10 at t=0.25 the result is 0 + 10*0.25 = 2.5.
float CDFloatInterpolator::interpolate(float t) const {
  if (!(t < 1.0f)) return end;
  switch (interpolationType) {
    case kIT_Linear:
      return start + (end - start) * t;
    case kIT_SCurve: {
      // Smoothstep 3t²−2t³, computed in double: t=0.5 gives 0.25*(3−1) = 0.5, and the slope is
      // zero at both ends, so the change starts and settles gently.
      const double s = double(t) * double(t) * (3.0 - 2.0 * double(t));
      return float(start + (end - start) * s);
    }
    case kIT_Exponential:
      if (end > start) {
        // Rising curve. t=0 is pinned to exactly 0 so the output starts at `start`. At t=0.5 the
        // factor is 2^-5 − 0.001 ≈ 0.0303 of the range. Near t=1 it approaches 1 − 0.001; t >= 1
        // never reaches this line.
        const float a = t == 0.0f ? 0.0f : std::pow(2.0f, 10.0f * (t - 1.0f)) - 0.001f;
        return start + (end - start) * a;
      }
      // Falling or equal range. At t=0.1 the factor is 1 − 2^-1 = 0.5, so half the change happens
      // in the first tenth.
      return start + (1.0f - std::pow(2.0f, -10.0f * t)) * (end - start);
    default:
      return 0.0f;
  }
}

CDPropertyModifier::CDPropertyModifier(Ref* target, int interpolationType, float startVal,
                                       float endVal)
    : _target(target),
      _interpolator(interpolationType, startVal, endVal),
      _startValue(startVal),
      _endValue(endVal) {
  // Retained here and released in the destructor, so the target stays alive as long as the
  // modifier. A null target is allowed and skipped both times.
  if (_target) _target->retain();
}

CDPropertyModifier::~CDPropertyModifier() {
  if (_target) _target->release();
}

// Below 1 the curve value is applied. At or past 1, and for NaN, the stored end value is written
// and then the stop hook runs if requested. Each further call with t >= 1 stops the target again.
void CDPropertyModifier::modify(float t) {
  if (t < 1.0f) {
    _setTargetProperty(_interpolator.interpolate(t));
    return;
  }
  _setTargetProperty(_endValue);
  if (_stopTargetWhenComplete) _stopTarget();
}

// Kept in step with the interpolator so the next modify uses the new value.
void CDPropertyModifier::setStartValue(float value) {
  _startValue = value;
  _interpolator.start = value;
}

void CDPropertyModifier::setEndValue(float value) {
  _endValue = value;
  _interpolator.end = value;
}

CDSoundSourceFader::CDSoundSourceFader(CDSoundSource* target, int type, float startVal,
                                       float endVal)
    : CDPropertyModifier(target, type, startVal, endVal) {}
// The static_cast holds only because the constructor accepts nothing but a CDSoundSource*; the
// same applies to each subclass below.
void CDSoundSourceFader::_setTargetProperty(float value) {
  static_cast<CDSoundSource*>(_target)->setGain(value);
}
float CDSoundSourceFader::_getTargetProperty() {
  return static_cast<CDSoundSource*>(_target)->gain();
}
void CDSoundSourceFader::_stopTarget() { static_cast<CDSoundSource*>(_target)->stop(); }

CDSoundSourcePanner::CDSoundSourcePanner(CDSoundSource* target, int type, float startVal,
                                         float endVal)
    : CDPropertyModifier(target, type, startVal, endVal) {}
void CDSoundSourcePanner::_setTargetProperty(float value) {
  static_cast<CDSoundSource*>(_target)->setPan(value);
}
float CDSoundSourcePanner::_getTargetProperty() {
  return static_cast<CDSoundSource*>(_target)->pan();
}
void CDSoundSourcePanner::_stopTarget() { static_cast<CDSoundSource*>(_target)->stop(); }

CDSoundSourcePitchBender::CDSoundSourcePitchBender(CDSoundSource* target, int type, float startVal,
                                                   float endVal)
    : CDPropertyModifier(target, type, startVal, endVal) {}
void CDSoundSourcePitchBender::_setTargetProperty(float value) {
  static_cast<CDSoundSource*>(_target)->setPitch(value);
}
float CDSoundSourcePitchBender::_getTargetProperty() {
  return static_cast<CDSoundSource*>(_target)->pitch();
}
void CDSoundSourcePitchBender::_stopTarget() { static_cast<CDSoundSource*>(_target)->stop(); }

CDSoundEngineFader::CDSoundEngineFader(CDSoundEngine* target, int type, float startVal,
                                       float endVal)
    : CDPropertyModifier(target, type, startVal, endVal) {}
void CDSoundEngineFader::_setTargetProperty(float value) {
  static_cast<CDSoundEngine*>(_target)->setMasterGain(value);
}
float CDSoundEngineFader::_getTargetProperty() {
  return static_cast<CDSoundEngine*>(_target)->masterGain();
}
void CDSoundEngineFader::_stopTarget() { static_cast<CDSoundEngine*>(_target)->stopAllSounds(); }

CDLongAudioSourceFader::CDLongAudioSourceFader(CDLongAudioSource* target, int type, float startVal,
                                               float endVal)
    : CDPropertyModifier(target, type, startVal, endVal) {}
void CDLongAudioSourceFader::_setTargetProperty(float value) {
  static_cast<CDLongAudioSource*>(_target)->setVolume(value);
}
float CDLongAudioSourceFader::_getTargetProperty() {
  return static_cast<CDLongAudioSource*>(_target)->volume();
}
// Completion pauses the long source, which resume can continue; after stop, resume does nothing.
void CDLongAudioSourceFader::_stopTarget() { static_cast<CDLongAudioSource*>(_target)->pause(); }

// Room for 32 children up front; further additions grow the vector.
CDAudioInterruptTargetGroup::CDAudioInterruptTargetGroup() { children_.reserve(32); }

CDAudioInterruptTargetGroup::~CDAudioInterruptTargetGroup() {
  for (CDAudioInterruptTarget* target : children_) target->release();
}

// The new child takes the group's current mute and enable values before it is retained and
// appended. A null pointer is ignored. Adding the same object twice stores and retains it twice.
void CDAudioInterruptTargetGroup::addAudioInterruptTarget(CDAudioInterruptTarget* target) {
  if (!target) return;
  target->setMute(mute_);
  target->setEnabled(enabled_);
  target->retain();
  children_.push_back(target);
}

// Only the first matching entry is removed and released, so an object added twice keeps one entry.
// A pointer that is not in the group is ignored.
void CDAudioInterruptTargetGroup::removeAudioInterruptTarget(CDAudioInterruptTarget* target) {
  auto found = std::find(children_.begin(), children_.end(), target);
  if (found == children_.end()) return;
  children_.erase(found);
  target->release();
}

// Because of the early return, repeating the group's current value does not bring back in line any
// child whose mute was changed directly.
void CDAudioInterruptTargetGroup::setMute(bool mute) {
  if (mute == mute_) return;
  mute_ = mute;
  for (CDAudioInterruptTarget* target : children_) target->setMute(mute);
}

void CDAudioInterruptTargetGroup::setEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  for (CDAudioInterruptTarget* target : children_) target->setEnabled(enabled);
}

}  // namespace kite
