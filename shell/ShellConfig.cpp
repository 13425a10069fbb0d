/*
 * One function-local reader, replaced whole by setConfigReader; getConfigVal asks it for each key.
 */
#include "shell/ShellConfig.h"

namespace shell {
namespace {

ConfigReader& reader() {
  static ConfigReader current;
  return current;
}

}  // namespace

void setConfigReader(ConfigReader replacement) { reader() = std::move(replacement); }

kite::Value getConfigVal(const std::string& key) {
  // An empty std::function tests false, so setting an empty reader brings back the empty-text
  // answer for every key.
  return reader() ? reader()(key) : kite::Value("");
}

}  // namespace shell
