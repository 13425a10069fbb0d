#pragma once

// Game event ids, the "event_id" of the bundles the game core raises for the scripts.
enum GameEventId {
  kGameEventConnected = 12,       // the connection to the game server is established
  kGameEventClosed = 13,          // an established connection ended without being asked to
  kGameEventAction = 14,          // a server message was delivered; "opId" is its id
  kGameEventConnectFailed = 15,   // a connect attempt failed
  kGameEventBackground = 16,      // the application entered the background
  kGameEventForeground = 17,      // the application is about to return to the foreground
  kGameEventMessageDropped = 18,  // a malformed server message, or a message to the server
                                  // refused while too much waits to be sent; "opId" (0
                                  // when the body has no id) and "reason"
};
