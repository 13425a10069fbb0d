#pragma once

#include <memory>
#include <string>

#include "kite/base/Ref.h"
#include "kite/base/Value.h"
#include "shell/ISDKDelegate.h"
#include "shell/ShellAlert.h"
#include "shell/sdk/ZRXCoreEntity.h"

namespace kite {
class CCEAGLView;
}

// The view controller that owns the GL surface view, and the application's bridge to the
// publisher SDK: it starts the SDK login, hears the SDK's login, log-out and payment
// callbacks, reports the player's role, creates payment orders on the game's order server
// and hands them to the SDK. It is the shell's SDK delegate and observes the notifications
// "ToShell_PlayerInfo", "ToShell_CreateRole", "ToShell_UpgradeLvl", "ToShell_ChangeAccount",
// "ToShell_LogTest", "ToShell_OpenGmShop", "ToShell_OpenResourceStore" and
// "ToShell_OpenSuperDiscount".
// Reference counted; an order request in flight retains it. Main thread, except that the
// order request's completion runs on its own thread and reaches the engine only through the
// main thread.
class RootViewController : public kite::Ref,
                           public ISDKDelegate,
                           public ZRXCoreEntityDelegate,
                           public AlertViewDelegate {
 public:
  // Autoreleased. Also connects the shell's configuration reads to IOSConfig.
  static RootViewController* create();

  // The GL surface view (retained).
  void setView(kite::CCEAGLView* view);
  kite::CCEAGLView* getView() const { return _view; }
  void setWantsFullScreenLayout(bool wants) { _wantsFullScreenLayout = wants; }

  // Orientation and status bar. Orientation values: 1 portrait, 2 upside down, 3 and 4
  // the landscapes.
  bool shouldAutorotateToInterfaceOrientation(int interfaceOrientation) const;
  int supportedInterfaceOrientations() const;  // 26
  bool shouldAutorotate() const { return true; }
  bool prefersStatusBarHidden() const { return true; }
  // Tells the application the view's new size (bounds, whole points).
  void didRotateFromInterfaceOrientation(int fromInterfaceOrientation);

  // Observes the eight notifications (removing its earlier observers first).
  void initAndRegisterSDK();

  // ISDKDelegate.
  void loginSDK() override;
  void paySDK(const kite::ValueMap& payment) override;

  // ZRXCoreEntityDelegate.
  void zarn_LightGetChannelLoginCallBack(const kite::ValueMap& info) override;
  void logOutCallBack(const kite::ValueMap& info) override;
  void rechargeCallBack(const kite::ValueMap& info) override;
  void getUpdateRoleCallBack(const kite::ValueMap& info) override;
  void getPaySuccessCallBack(const kite::ValueMap& info) override;
  void getPayFailCallBack(const kite::ValueMap& info) override;
  void onResponse(const std::string& status, const std::string& message) override;

  // AlertViewDelegate: button 0 ends the director; then tag 2 logs in again, tag 1
  // registers again, and, when the button was not 0 ("重试"), starts the SDK again.
  void alertViewClickedButtonAtIndex(const AlertView& alertView, int buttonIndex) override;

  // Notification handlers.
  void showPlatForm();
  void createRole();
  void UpgradeLvl();
  void ChangeAccount();
  void ToShell_LogTest(const kite::Value& object);
  void ToShell_OpenGmShop();
  void ToShell_OpenResourceStore();
  void ToShell_OpenSuperDiscount();

  // Sends the order to the SDK (main thread): {"gold", "productId", "goodsId", "orderId",
  // "money"}.
  void payInMainThread(const kite::ValueMap& order);

  // The order request's form body, every value encoded, fields in the order server's order.
  std::string orderRequestBody(const kite::ValueMap& payment) const;
  // The role report (pretty-printed JSON) of "enterserver", "createrole" or "levelup".
  std::string roleReport(const std::string& roleType) const;

  const std::string& super_user_id() const { return _super_user_id; }
  const std::string& serviceToken() const { return _serviceToken; }

  // Seconds an order request may take (10; tests shorten it).
  static void setOrderRequestTimeout(long seconds);

  // The two process-wide flags, for tests and the launch.
  static bool roleReported();
  static bool accountChangeRequested();
  static void resetFlags();

 protected:
  RootViewController() = default;
  ~RootViewController() override;

 private:
  std::string _super_user_id;
  std::string _serviceToken;
  kite::CCEAGLView* _view = nullptr;
  bool _wantsFullScreenLayout = false;
  // False once the controller is destroyed: a request's completion holds a copy and looks at
  // it on the main thread, so that it needs no reference of the controller, which it could not
  // give back once the main thread's work has ended.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
