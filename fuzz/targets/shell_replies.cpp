// What reaches the shell from outside on the login road: identity replies, server lists and
// player info, reminder lists and copy-note formats (the first byte picks the reader), and
// the log redaction over the same text.
#include <cstdlib>
#include <string>

#include "kite/platform/linux/SessionBus.h"
#include "shell/IOSGameShellLogin.h"
#include "shell/LocalNotifications.h"
#include "shell/LogRedaction.h"
#include "shell/SDKDataMgr.h"
#include "shell/ShellValues.h"
#include "shell/listeners/DeviceListeners.h"
#include "shell/listeners/LoginListeners.h"
#include "support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::initEngine();
  fuzz::InputReader input(data, size);
  const uint8_t choice = input.byte();
  const std::string text(input.rest());
  fuzz::AllocationBudget budget(size, 256 * 1024);

  switch (choice % 4) {
    case 0: {
      const std::optional<kite::ValueMap> reply = shell::parseJsonObject(text);
      const bool accepted = GetIdentityListener::isAccepted(reply);
      FUZZ_CHECK(!accepted || (reply && reply->count("code") == 1));
      break;
    }
    case 1: {
      IOSGameShellLogin login;
      login.setAllServerList(text);
      login.setPlayerInfo(text);
      // Every server in the map is an object under the text of its id.
      for (const auto& [id, server] : SDKDataMgr::getInstance()->getServerMap()) {
        FUZZ_CHECK(server.getType() == kite::Value::Type::MAP);
        FUZZ_CHECK(shell::member(server.asValueMap(), "id") == id);
      }
      (void)login.getPlayerInfoByKey("playerName");
      SDKDataMgr::destroyInstance();
      break;
    }
    case 2: {
      // Reminders go to no desktop's service manager: the session has no bus.
      static const bool noSessionBus =
          setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1) == 0;
      (void)noSessionBus;
      CreateClockListener reminders;
      reminders.callHandle(kite::Value(text));
      for (const shell::LocalNotification& reminder : shell::scheduledLocalNotifications()) {
        FUZZ_CHECK(reminder.applicationIconBadgeNumber == 1);
      }
      shell::cancelAllLocalNotifications();
      kite::SessionBus::getInstance()->waitUntilIdle(std::chrono::minutes(1));
      break;
    }
    default: {
      const size_t split = text.size() / 2;
      const std::string note =
          CopyStringListener::noteText(text.substr(0, split), text.substr(split));
      FUZZ_CHECK(note.size() <= text.size());
      break;
    }
  }
  const std::string redacted = shell::redactSecrets(text);
  FUZZ_CHECK(redacted.size() <= text.size() * 40 + 64);
  return 0;
}
