#pragma once

#include <functional>
#include <string>

#include "kite/base/Value.h"

// The shell's view of the application's configuration ("Game_Key", "ClientVersion", ...).
// The application connects its configuration store at launch; until then every key reads
// as the empty text. Main thread.
namespace shell {

using ConfigReader = std::function<kite::Value(const std::string& key)>;

void setConfigReader(ConfigReader reader);
kite::Value getConfigVal(const std::string& key);

}  // namespace shell
