#pragma once

#include "extensions/assets-manager/AssetsManager.h"
#include "kite/base/Ref.h"

struct lua_State;

// The Lua delegate of an update-package manager: one per manager, made by the hand-written
// "cc.AssetsManager" `setDelegate`, kept alive by the manager (its user object, and the
// manager's own reference to a Ref delegate). The scripts' functions are registered on it
// for handler types 31 (progress, called with the percent), 32 (success, no argument) and
// 33 (error, called with the error code); a type without a function is skipped. Its
// functions are released when it goes. Main thread only.
class LuaAssetsManagerDelegateProtocol : public kite::Ref,
                                         public kite::extension::AssetsManagerDelegateProtocol {
 public:
  ~LuaAssetsManagerDelegateProtocol() override;

  void onError(int errorCode) override;
  void onProgress(int percent) override;
  void onSuccess() override;
};

// Adds `setDelegate` (function, kind 0, 1 or 2) to "cc.AssetsManager".
void registerAssetsManagerManual(lua_State* L);
