#pragma once

#include <string>
#include <vector>

#include "kite/base/ScriptSupport.h"

namespace test {

// A Lua-type script engine that keeps the layer events it is sent (touch, touches,
// keypad, accelerometer) and answers touch events with `touchAnswer`.
class LayerScriptRecorder : public kite::ScriptEngineProtocol {
 public:
  struct Record {
    int type;
    int action;  // touch phase or key code; -1 for the accelerometer
    void* object;
    std::vector<int> touchIds;
    double x = 0;  // the accelerometer reading's x
  };

  int getScriptType() override { return kite::kScriptTypeLua; }
  void removeScriptObjectByObject(kite::Ref*) override {}
  void removeScriptHandler(int) override {}
  int reallocateScriptHandler(int handler) override { return handler; }
  int executeString(const char*) override { return 0; }
  int executeScriptFile(const char*) override { return 0; }
  int executeGlobalFunction(const char*) override { return 0; }
  int sendEvent(kite::ScriptEvent* event) override;
  bool handleAssert(const char*) override { return false; }
  bool parseConfig(ConfigType, const char*) override { return false; }

  std::vector<Record> records;
  int touchAnswer = 1;
};

// Installs a recorder as the script engine; the engine manager owns it.
LayerScriptRecorder* installLayerScriptRecorder();
void removeScriptEngine();

}  // namespace test
