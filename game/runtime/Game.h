#pragma once

#include <string>

class ActionEventDispatcher;
class NetService;

// The scripts' entry to the game core. The first `startup` builds the network service, the
// net handle, the action factory and the dispatcher, which then live until `purge` (or the
// end of the process). Main thread only.
class Game {
 public:
  // Reads the logging settings from the script configuration, adds "<first search
  // path>LuaScript" to the Lua and file search paths when a first search path is set, and
  // on the first call builds the game core.
  static void startup();
  // Closes the connection, without a close event.
  static void shutdown();
  // Null before the first startup.
  static ActionEventDispatcher* getDispatcher();
  static NetService* getNetService();
  static void setFirstSearchPath(const std::string& path);
  // Raise the background (16) and foreground (17) game events once started.
  static void applicationDidEnterBackground();
  static void applicationWillEnterForeground();
  // Closes the connection, joins the socket's threads and frees the game core and the
  // network singletons; a later startup builds everything again.
  static void purge();
};
