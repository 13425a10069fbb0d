#pragma once

#include "kite/base/Ref.h"

namespace kite {

// An audio object that an interrupt target group can mute and switch off: sound sources,
// long audio sources, the sound engine, the audio manager and the groups themselves.
// Reference-counted; main thread only.
class CDAudioInterruptTarget : public Ref {
 public:
  virtual bool mute() const = 0;
  virtual void setMute(bool mute) = 0;
  virtual bool enabled() const = 0;
  virtual void setEnabled(bool enabled) = 0;
};

}  // namespace kite
