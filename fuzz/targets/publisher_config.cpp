// The simulated publisher's configuration file (SDKConfig.json) as a bundle may hold it: the
// first byte picks whether the answers before it had the start succeed.
#include <string>

#include "shell/ShellValues.h"
#include "shell/sdk/ZRXCoreEntity.h"
#include "support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::initEngine();
  fuzz::InputReader input(data, size);
  ZRXCoreEntity::Config config;
  config.initSucceeds = input.byte() % 2 == 0;
  const ZRXCoreEntity::Config before = config;
  const std::string text(input.rest());
  fuzz::AllocationBudget budget(size, 256 * 1024);

  if (!ZRXCoreEntity::parseConfig(text, config, "fuzz/SDKConfig.json")) {
    // A refused file changes nothing.
    FUZZ_CHECK(config.initSucceeds == before.initSucceeds);
    FUZZ_CHECK(config.loginOutcome == before.loginOutcome);
    FUZZ_CHECK(config.loginToken == before.loginToken);
    return 0;
  }
  // Only "success" starts the SDK; without an initStatus the answer stays.
  const std::optional<kite::ValueMap> fields = shell::parseJsonObject(text);
  FUZZ_CHECK(fields.has_value());
  const auto status = fields->find("initStatus");
  if (status == fields->end()) {
    FUZZ_CHECK(config.initSucceeds == before.initSucceeds);
  } else {
    FUZZ_CHECK(config.initSucceeds == (shell::textOf(status->second) == "success"));
  }
  return 0;
}
