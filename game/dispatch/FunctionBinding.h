#pragma once

#include <string>

#include "game/dispatch/IAction.h"

namespace FunctionBinding {

// A callback the dispatcher keeps per action or event id. Callbacks compare by owner (and,
// for Lua functions, by function) so that removals can match them against a pattern.
class CallBack {
 public:
  enum Kind { kMember = 0, kLuaFunction = 1 };

  virtual ~CallBack() = default;
  CallBack(const CallBack&) = delete;
  CallBack& operator=(const CallBack&) = delete;

  virtual void invoke(IBindableArg* argument) = 0;
  virtual bool equals(const CallBack* other) const = 0;
  virtual std::string toString() const = 0;

  int getKind() const { return _kind; }

 protected:
  explicit CallBack(int kind) : _kind(kind) {}

 private:
  int _kind;
};

// Matches every callback of an owner; invoking it does nothing.
class MemberCallBack : public CallBack {
 public:
  explicit MemberCallBack(const void* owner) : CallBack(kMember), _owner(owner) {}

  void invoke(IBindableArg*) override {}
  bool equals(const CallBack* other) const override;
  // "MemberCallBack:_owner=<owner in hex>".
  std::string toString() const override;

  const void* getOwner() const { return _owner; }

 protected:
  MemberCallBack(int kind, const void* owner) : CallBack(kind), _owner(owner) {}

 private:
  const void* _owner;
};

// A Lua function stored under a function id, with the identity of its owner (a table,
// userdata, function or thread; null for any other value). The callback owns the function
// id and frees it when deleted. Invoking it calls the function with the action's decoder
// (placed on the first field) or the event's bundle. Main thread only.
class LuaFunctionCallBack : public MemberCallBack {
 public:
  // `handler` names the Lua function; the function's identity is looked up now.
  LuaFunctionCallBack(const void* owner, int handler);
  ~LuaFunctionCallBack() override;

  // A pattern matching callbacks of `owner` for the Lua function of identity `function`.
  static LuaFunctionCallBack pattern(const void* owner, const void* function);

  void invoke(IBindableArg* argument) override;
  bool equals(const CallBack* other) const override;
  // "LuaFunctionCallBack:_owner=<hex> _luaFunction=<handler> _function=<hex>".
  std::string toString() const override;

  int getHandler() const { return _handler; }
  const void* getFunction() const { return _function; }

 private:
  LuaFunctionCallBack(const void* owner, int handler, const void* function);

  int _handler;
  const void* _function;
};

}  // namespace FunctionBinding
