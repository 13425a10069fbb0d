#pragma once

#include <optional>
#include <string>

#include "kite/base/Value.h"

// What the shell asks of the application's SDK delegate (the root view controller): the
// publisher's login, and payment of an order {"money", "gold", "refId", "productId"}.
// The optional text answers are absent when the delegate does not offer them.
// Main thread.
class ISDKDelegate {
 public:
  virtual ~ISDKDelegate() = default;
  virtual void loginSDK() = 0;
  virtual void paySDK(const kite::ValueMap& order) = 0;
  virtual void openWebSDK(const std::string& /*address*/) {}
  virtual std::optional<std::string> getTargetName() { return std::nullopt; }
  virtual std::optional<std::string> getChannelNum() { return std::nullopt; }
};
