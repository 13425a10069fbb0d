#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/AppController.h"
#include "app/AppDelegate.h"
#include "app/IOSConfig.h"
#include "kite/base/Director.h"
#include "shell/sdk/ZRXCoreEntity.h"

namespace {

using testing::HasSubstr;
using testing::Not;

// The push token identifies the device: the log shows only its length and last characters.
TEST(AppControllerTest, ThePushTokenIsStoredButNeverLoggedWhole) {
  AppDelegate application;
  AppController controller(application);
  const std::string token = "0f1e2d3c4b5a69788796a5b4c3d2e1f0deadbeef";

  testing::internal::CaptureStdout();
  controller.didRegisterForRemoteNotificationsWithDeviceToken(token, true);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, Not(HasSubstr(token)));
  EXPECT_THAT(out, Not(HasSubstr("0f1e2d3c")));
  EXPECT_THAT(out, HasSubstr("beef"));
  EXPECT_EQ(IOSConfig::getInstance()->getConfigVal("userId").asString(), token);

  testing::internal::CaptureStdout();
  controller.didRegisterForRemoteNotificationsWithDeviceToken("another-token-1234", false);
  out = testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, HasSubstr("User refused to receive push notifications"));
  EXPECT_THAT(out, Not(HasSubstr("another-token")));
  EXPECT_EQ(IOSConfig::getInstance()->getConfigVal("userId").asString(), token);
  IOSConfig::destroyInstance();
}

// The window's background and foreground notices reach the application through the
// controller, once each: the director pauses and resumes and the publisher SDK hears both.
TEST(AppControllerTest, WindowNoticesGoThroughTheControllerOnce) {
  AppDelegate application;
  AppController controller(application);
  kite::Director* director = kite::Director::getInstance();
  ZRXCoreEntity* sdk = ZRXCoreEntity::sharedInstance();
  sdk->clearCalls();

  application.applicationDidEnterBackground();
  EXPECT_TRUE(director->isPaused());
  EXPECT_EQ(sdk->callsOf("applicationDidEnterBackground:").size(), 1u);
  application.applicationWillEnterForeground();
  EXPECT_FALSE(director->isPaused());
  EXPECT_EQ(sdk->callsOf("applicationWillEnterForeground:").size(), 1u);

  // Called by the controller itself, the same handlers do not go round again.
  controller.applicationDidEnterBackground();
  EXPECT_EQ(sdk->callsOf("applicationDidEnterBackground:").size(), 2u);
  controller.applicationWillEnterForeground();
  EXPECT_EQ(sdk->callsOf("applicationWillEnterForeground:").size(), 2u);
  EXPECT_EQ(sdk->calls().size(), 4u);
  ZRXCoreEntity::destroyInstance();
}

}  // namespace
