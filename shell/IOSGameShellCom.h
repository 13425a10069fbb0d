#pragma once

#include <optional>
#include <string>

#include "kite/base/Value.h"

// The scripts' one way into the shell and the shell's one way back. Scripts call
// `callShellFunction` (through "LuaObjcBridge" with the class "IOSGameShellCom") with a
// table holding "callType" and "jsonParams"; the call goes to the registry ToCallShell and
// its listener answers at once. Anything the shell tells the scripts later arrives as one
// string "<callType>@BR@<json>" at the single Lua function the scripts registered with
// "ToShell_Register_callGameFunction".
// Process-wide singleton. Main thread, except `callGameFunction`, which any thread may call.
class IOSGameShellCom {
 public:
  static IOSGameShellCom* getInstance();
  static void destroyInstance();

  // The bridge's entry from the scripts: `callShellInMainThread` on the singleton.
  static kite::Value callShellFunction(const kite::ValueMap& callDictionary);
  kite::Value callShellInMainThread(const kite::ValueMap& callDictionary);

  // Sends one event to the scripts; an absent payload arrives as "nil". From another thread
  // the caller waits until the Lua handler has returned; on the main thread it runs at once.
  static void callGameFunction(const std::optional<std::string>& callType,
                               const std::optional<std::string>& json);
  // The main-thread half: {"callType": name, "jsonParams": payload (left out when absent)}.
  static void payInMainThread(const kite::ValueMap& dictionary);

  // {"scriptHandler": function id}.
  static void registerScriptHandler(const kite::ValueMap& dictionary);
  static void unregisterScriptHandler();
  // Releases the held function id (when there is one) and keeps the new one; 0 is none.
  void setScriptHandler(int handler);
  int getScriptHandler() const { return _scriptHandler; }

  // Makes the class methods above callable from scripts through "LuaObjcBridge" (with
  // "GetVersionListener" "callHandleZ" and "IOSGameShellAPI" "destroyInstance"). Called
  // once the Lua engine exists.
  static void registerBridgeMethods();

  // "<callType>@BR@<json>", "nil" standing for an absent payload.
  static std::string eventString(const std::string& callType,
                                 const std::optional<std::string>& json);

 private:
  IOSGameShellCom() = default;
  ~IOSGameShellCom();

  int _scriptHandler = 0;
};
