#pragma once

#include <cstdint>
#include <string>

#include "game/net/INetMessage.h"

class DataBundle;

namespace FunctionBinding {

// Anything passed to a bound callback.
class IBindableArg {
 public:
  enum ArgType { kAction = 2, kEvent = 3 };
  virtual int getArgType() const = 0;
  virtual ~IBindableArg() = default;
};

}  // namespace FunctionBinding

// A server message as the dispatcher passes it to callbacks.
class IAction : public INetMessage, public FunctionBinding::IBindableArg {
 public:
  int getArgType() const override { return kAction; }
  virtual void onEncode(DataEncoder* encoder) = 0;
  virtual void onDecode(DataDecoder* decoder) = 0;
};

// A game event: a bundle with an "event_id" number.
class IEvent : public FunctionBinding::IBindableArg {
 public:
  int getArgType() const override { return kEvent; }
  virtual std::string toString() const = 0;
  virtual DataBundle* getDataBundle() const = 0;
};
