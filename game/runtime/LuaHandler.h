#pragma once

namespace kite {
class LuaStack;
}

// Holds one Lua function id for a native object that calls back into the scripts; game
// widgets derive from it. The held function is freed when replaced, unregistered or when the
// holder dies. Main thread only.
class LuaHandler {
 public:
  LuaHandler() = default;
  LuaHandler(const LuaHandler&) = delete;
  LuaHandler& operator=(const LuaHandler&) = delete;
  virtual ~LuaHandler();

  // Frees any held function, then holds `handler`.
  virtual void registerLuaHandler(int handler);
  // Frees the held function, if any.
  virtual void unregisterLuaHandler();

  int getLuaHandler() const { return _handler; }

  // Installs the Lua engine as the script engine and answers its stack.
  static kite::LuaStack* getLuaStack();

 protected:
  int _handler = 0;
};
