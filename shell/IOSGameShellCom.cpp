/*
 * Carries calls between the scripts and the shell. Script calls arrive as a table, are unpacked
 * into a call type and parameters, and go to the ToCallShell registry, except the registration
 * call, which stores the Lua function id. Events back to the scripts are built into one
 * dictionary, moved to the main thread and handed to that stored function as a single
 * "<callType>@BR@<json>" string. The singleton holds only that function id, which it releases
 * whenever it is replaced and on destruction. registerBridgeMethods binds these static entry
 * points to names the scripts can call through the bridge.
 */
#include "shell/IOSGameShellCom.h"

#include "kite/base/Log.h"
#include "kite/scripting/lua/LuaBridge.h"
#include "kite/scripting/lua/LuaStack.h"
#include "shell/IOSGameShellAPI.h"
#include "shell/LogRedaction.h"
#include "shell/MainThread.h"
#include "shell/ShellValues.h"
#include "shell/ToCallShell.h"
#include "shell/listeners/InfoListeners.h"

namespace {

IOSGameShellCom* s_sharedCom = nullptr;
constexpr const char* kRegisterCall = "ToShell_Register_callGameFunction";

}  // namespace

IOSGameShellCom* IOSGameShellCom::getInstance() {
  if (!s_sharedCom) s_sharedCom = new IOSGameShellCom();
  return s_sharedCom;
}

void IOSGameShellCom::destroyInstance() {
  delete s_sharedCom;
  s_sharedCom = nullptr;
}

IOSGameShellCom::~IOSGameShellCom() {
  // Frees the Lua reference so the registered function can be collected.
  if (_scriptHandler != 0) kite::LuaBridge::releaseLuaFunctionById(_scriptHandler);
}

kite::Value IOSGameShellCom::callShellFunction(const kite::ValueMap& callDictionary) {
  return getInstance()->callShellInMainThread(callDictionary);
}

kite::Value IOSGameShellCom::callShellInMainThread(const kite::ValueMap& callDictionary) {
  auto callTypeEntry = callDictionary.find("callType");
  auto paramsEntry = callDictionary.find("jsonParams");
  // A key present with a null value counts as absent.
  const bool hasCallType = callTypeEntry != callDictionary.end() && !callTypeEntry->second.isNull();
  const bool hasParams = paramsEntry != callDictionary.end() && !paramsEntry->second.isNull();

  if (hasCallType && shell::textOf(callTypeEntry->second) == kRegisterCall) {
    // The parameter is the Lua function id; without one the handler becomes 0, meaning none, and
    // any earlier handler is released.
    setScriptHandler(hasParams ? shell::intValueOf(paramsEntry->second) : 0);
    // Runs at once on the main thread, so the handler just registered receives
    // "ToGame_StartUp@BR@nil" before this call returns.
    callGameFunction(std::string("ToGame_StartUp"), std::nullopt);
    return kite::Value("");
  }

  // Missing fields are passed on as the text "nil" so the registry still receives a call type and
  // a value.
  const std::string callType = hasCallType ? shell::textOf(callTypeEntry->second) : "nil";
  const kite::Value jsonParams = hasParams ? paramsEntry->second : kite::Value("nil");
  // Calls are not traced, every run makes them; a call without a type is a script's mistake.
  if (!hasCallType) {
    kite::log(
        "IOSGameShellCom, callShellFunction type= %s  jsonParams= %s",
        kite::loggedText(callType).c_str(),
        kite::loggedText(shell::redactSecrets(shell::textOf(jsonParams)), kite::kLoggedBodyBytes)
            .c_str());
  }
  return ToCallShell::getInstance()->callHandler(callType, jsonParams);
}

std::string IOSGameShellCom::eventString(const std::string& callType,
                                         const std::optional<std::string>& json) {
  // For example ("ToGame_LoginSuccess", absent) gives "ToGame_LoginSuccess@BR@nil".
  return callType + "@BR@" + json.value_or("nil");
}

void IOSGameShellCom::callGameFunction(const std::optional<std::string>& callType,
                                       const std::optional<std::string>& json) {
  if (!callType) {
    kite::log("IOSGameShellCom, callType == nil");
    return;
  }
  kite::ValueMap dictionary{{"callType", kite::Value(*callType)}};
  // An absent payload leaves the key out; payInMainThread turns that into "nil".
  if (json) dictionary["jsonParams"] = kite::Value(*json);
  // The dictionary is captured by reference, which holds because the call waits; false means the
  // main thread no longer runs work, so the event is lost.
  if (!shell::runInMainThreadAndWait([&dictionary] { payInMainThread(dictionary); })) {
    kite::log("IOSGameShellCom, the event %s is dropped: the client is ending",
              kite::loggedText(*callType).c_str());
  }
}

void IOSGameShellCom::payInMainThread(const kite::ValueMap& dictionary) {
  // Read through getInstance, which creates the singleton if it does not exist yet.
  const int handler = getInstance()->_scriptHandler;
  if (handler == 0) {
    kite::log(
        "IOSGameShellCom, scriptHandler == nil: the event %s is dropped, as no script has "
        "registered a shell handler (%s); see docs/guide.md, section 2",
        kite::loggedText(shell::member(dictionary, "callType")).c_str(), kRegisterCall);
    return;
  }
  auto params = dictionary.find("jsonParams");
  const std::string event = eventString(
      shell::member(dictionary, "callType"),
      params == dictionary.end() ? std::nullopt : std::optional(shell::textOf(params->second)));
  kite::LuaStack* stack = kite::LuaBridge::getStack();
  // A return of 0 means the id no longer refers to a Lua function, for example after the scripts
  // dropped it.
  if (kite::LuaBridge::pushLuaFunctionById(handler) == 0) {
    kite::log("IOSGameShellCom, script handler %d is no longer a Lua function", handler);
    return;
  }
  // The length is passed explicitly, so the whole payload reaches Lua even if it contains NUL
  // bytes.
  stack->pushString(event.c_str(), static_cast<int>(event.size()));
  // One argument, the event string; clean then empties the stack of the call's leftovers.
  stack->executeFunction(1);
  stack->clean();
}

void IOSGameShellCom::registerScriptHandler(const kite::ValueMap& dictionary) {
  auto handler = dictionary.find("scriptHandler");
  // A table without "scriptHandler" sets 0, which unregisters the current handler.
  getInstance()->setScriptHandler(handler == dictionary.end() ? 0
                                                              : shell::intValueOf(handler->second));
}

void IOSGameShellCom::unregisterScriptHandler() { getInstance()->setScriptHandler(0); }

void IOSGameShellCom::setScriptHandler(int handler) {
  // The old id is released before the new one is stored, so each id is freed once.
  if (_scriptHandler != 0) kite::LuaBridge::releaseLuaFunctionById(_scriptHandler);
  _scriptHandler = handler;
}

// Each name maps to a static entry point; NONE methods ignore their table, and void operations
// return an empty Value so the bridge always has a result.
void IOSGameShellCom::registerBridgeMethods() {
  using Bridge = kite::LuaObjcBridge;
  using Args = Bridge::Arguments;
  const std::string name = "IOSGameShellCom";
  Bridge::registerMethod(
      name, "callShellFunction", Args::TABLE,
      [](const kite::ValueMap& arguments) { return callShellFunction(arguments); });
  Bridge::registerMethod(name, "callShellInMainThread", Args::TABLE,
                         [](const kite::ValueMap& arguments) {
                           return getInstance()->callShellInMainThread(arguments);
                         });
  Bridge::registerMethod(name, "payInMainThread", Args::TABLE, [](const kite::ValueMap& arguments) {
    payInMainThread(arguments);
    return kite::Value();
  });
  Bridge::registerMethod(name, "registerScriptHandler", Args::TABLE,
                         [](const kite::ValueMap& arguments) {
                           registerScriptHandler(arguments);
                           return kite::Value();
                         });
  Bridge::registerMethod(name, "unregisterScriptHandler", Args::NONE, [](const kite::ValueMap&) {
    unregisterScriptHandler();
    return kite::Value();
  });
  Bridge::registerMethod(name, "getScriptHandler", Args::NONE, [](const kite::ValueMap&) {
    return kite::Value(getInstance()->getScriptHandler());
  });
  Bridge::registerMethod(name, "getInstance", Args::NONE, [](const kite::ValueMap&) {
    // Only creates the singleton; nothing is returned to the script.
    getInstance();
    return kite::Value();
  });
  Bridge::registerMethod(name, "destroyInstance", Args::NONE, [](const kite::ValueMap&) {
    destroyInstance();
    return kite::Value();
  });
  Bridge::registerMethod(
      "GetVersionListener", "callHandleZ", Args::TABLE,
      [](const kite::ValueMap& arguments) { return GetVersionListener::callHandleZ(arguments); });
  Bridge::registerMethod("IOSGameShellAPI", "destroyInstance", Args::NONE,
                         [](const kite::ValueMap&) {
                           IOSGameShellAPI::destroyInstance();
                           return kite::Value();
                         });
}
