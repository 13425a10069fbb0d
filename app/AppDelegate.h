#pragma once

#include <memory>
#include <string>

#include "kite/platform/Application.h"
#include "kite/scripting/lua/LuaScriptRunner.h"

class AppController;

namespace kite::extension {
class InterruptedInstallsFinisher;
}

// The game's side of the engine application: its launch handler configures the GL view and
// the file layer, starts the Lua engine with every native module, runs "Config/Config.lua",
// checks the hot-update folder against the client version and runs the main script. One
// instance per process, made by the program's entry. Main thread only.
class AppDelegate : public kite::Application {
 public:
  // The persisted keys and the script configuration keys of the version check.
  static constexpr const char* kCppVersionsKey = "Cpp_Versions";
  static constexpr const char* kApkVersionsKey = "Apk_Versions";
  static constexpr const char* kTestVersionsKey = "Test_Versions";
  static constexpr const char* kDefaultTestVersion = "1.0.0.1";
  // The hot-update folder inside the writable folder, and its manifest.
  static constexpr const char* kHotUpdateFolder = "BremRes/";
  static constexpr const char* kManifestFile = "resList.json";

  AppDelegate();
  ~AppDelegate() override;

  // With a script file set, the launch runs that file (through the script runner, with
  // print writing to standard output) in place of "Config/Config.lua", the version check and
  // the main script, its body run as `body` says. Set before `run`.
  void setScriptFile(const std::string& file,
                     kite::ScriptBody body = kite::ScriptBody::kMainChunk) {
    _scriptFile = file;
    _scriptBody = body;
  }
  const std::string& scriptFile() const { return _scriptFile; }

  // Starts finishing the installs a kill interrupted below the hot-update folder, on a thread
  // of its own, so that the walk overlaps what comes before the launch handler, which waits
  // for it before anything reads the folder (and starts it itself when this was not called).
  // Once the writable folder is set, before `run`.
  void startFinishingInterruptedInstalls();

  // The platform side, which hears the window's background and foreground notices (the
  // surface view reports them here) before the handlers below run. Borrowed; null for none.
  void setPlatformDelegate(AppController* controller) { _platformDelegate = controller; }

  bool applicationDidFinishLaunching() override;
  // Game event 16, then the frame clock stops and the music pauses. A notice from the window
  // goes to the platform delegate first, which calls back.
  void applicationDidEnterBackground() override;
  // The frame clock starts, the music resumes, then game event 17 (the window's notice
  // likewise through the platform delegate).
  void applicationWillEnterForeground() override;

  // The version check against the hot-update folder `hotUpdateFolder` (ending in "/"):
  // resets the folder and stores the configured version when nothing is stored or the
  // configured version is newer. The folder is emptied only after the new version has been
  // written to disk; when it cannot be written, nothing changes. Needs "Config/Config.lua"
  // to have run. Answers whether the folder was reset.
  static bool checkHotUpdateVersion(const std::string& hotUpdateFolder);

 private:
  std::string _scriptFile;
  kite::ScriptBody _scriptBody = kite::ScriptBody::kMainChunk;
  AppController* _platformDelegate = nullptr;
  std::unique_ptr<kite::extension::InterruptedInstallsFinisher> _installsFinisher;
};
