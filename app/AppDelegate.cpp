#include "app/AppDelegate.h"

#include <chrono>
#include <optional>

#include "app/AppController.h"
#include "app/LaunchRules.h"
#include "extensions/assets-manager/AssetsManager.h"
#include "extensions/scripting/LuaExtensionModules.h"
#include "game/base/JsonUtils.h"
#include "game/runtime/Game.h"
#include "game/runtime/GameConfig.h"
#include "game/scripting/LuaGameCore.h"
#include "kite/audio/SimpleAudioEngine.h"
#include "kite/audio/linux/AudioSession.h"
#include "kite/base/BuildSettings.h"
#include "kite/base/Director.h"
#include "kite/base/Log.h"
#include "kite/base/ProgramEnd.h"
#include "kite/base/UserDefault.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/GLView.h"
#include "kite/platform/linux/PlatformUserDefaults.h"
#include "kite/platform/linux/SessionBus.h"
#include "kite/scripting/lua/LuaEngine.h"
#include "kite/scripting/lua/LuaScriptRunner.h"
#include "kite/scripting/lua/LuaXML_lib.h"
#include "shell/IOSGameShellCom.h"

namespace {

constexpr const char* kConfigScript = "Config/Config.lua";
constexpr const char* kMainScript = "LuaScript/Main.lua";
constexpr const char* kHotUpdateMainScript = "BremRes/LuaScript/Main.lua";
// How long a start waits for another process's install into the hot-update folder to end.
constexpr std::chrono::seconds kInstallLockWait{2};

// The "Ver" member of the hot-update manifest; empty when the file is missing, is no JSON
// or has no such text member.
std::string manifestVersion(const std::string& hotUpdateFolder) {
  kite::FileUtils* files = kite::FileUtils::getInstance();
  if (!files) return "";
  const std::string path = files->fullPathForFilename(hotUpdateFolder + AppDelegate::kManifestFile);
  if (!files->isFileExist(path)) return "";
  const std::string text = files->getStringFromFile(path);
  Json::Value* manifest = makeJsonValue();
  std::string version;
  if (parseJsonText(text, *manifest)) version = getJsonString(*manifest, "Ver", -1);
  freeJsonValue(manifest);
  return version;
}

std::optional<kite::Value> storedValue(kite::PlatformUserDefaults* settings, const char* key) {
  const kite::Value* value = settings->objectForKey(key);
  return value ? std::optional<kite::Value>(*value) : std::nullopt;
}

void restoreValue(kite::PlatformUserDefaults* settings, const char* key,
                  const std::optional<kite::Value>& value) {
  if (value) {
    settings->setObject(key, *value);
  } else {
    settings->removeObject(key);
  }
}

}  // namespace

AppDelegate::AppDelegate() = default;

AppDelegate::~AppDelegate() {
  // A launch that failed before it waited for the hot-update walk still records what it dropped.
  _installsFinisher.reset();
  // Transfers in flight are aborted, connections closed, sound and sensors stopped, their
  // threads joined.
  kite::endProgram();
  kite::closeScriptsAndWriteSettings();
}

void AppDelegate::startFinishingInterruptedInstalls() {
  _installsFinisher = std::make_unique<kite::extension::InterruptedInstallsFinisher>(
      kHotUpdateFolder, kInstallLockWait);
}

bool AppDelegate::applicationDidFinishLaunching() {
  kite::Director* director = kite::Director::getInstance();
  kite::GLView* view = director->getOpenGLView();
  if (!view) {
    view = kite::GLView::createWithRect("Tavrin", kite::Rect(0, 0, 640, 960));
    if (view) director->setOpenGLView(view);
  }
  if (view) view->setDesignResolutionSize(640, 960, kite::ResolutionPolicy::FIXED_WIDTH);

  kite::FileUtils::setResourceCodeKey(kite::build::resourceCodeKey());
  kite::FileUtils::addResourceCodeFolder("Config/");
  kite::FileUtils::addResourceCodeFolder("LuaScript/");
  kite::FileUtils::addResourceCodeFolder("Image/");
  kite::FileUtils::setUseResourceCode(true);
  kite::FileUtils* files = kite::FileUtils::getInstance();
  if (!files) {
    kite::log("the file layer is not available; the scripts cannot run");
    return true;
  }
  const std::string& key = kite::build::scriptCipherKey();
  const std::string& sign = kite::build::signatureTag();
  files->setXXTEAKeyAndSign(key.data(), int(key.size()), sign.data(), int(sign.size()));

  installExtensionLuaModules();
  kite::LuaEngine* engine = kite::LuaEngine::getInstance();
  kite::ScriptEngineManager::getInstance()->setScriptEngine(engine);
  lua_State* L = engine->getLuaStack()->getLuaState();
  luaopen_LuaXML_lib(L);
  lua_register_extensions(L);
  register_global_functions(L);
  // Also registers the class Game (register_all_Game).
  register_all_TavrinCoreLua(L);
  lua_settop(L, 0);
  IOSGameShellCom::registerBridgeMethods();

  engine->addSearchPath("LuaScript/");
  files->addSearchPath("LuaScript/");

  const std::string writable = files->getWritablePath();
  const std::string hotUpdateFolder = writable + kHotUpdateFolder;
  // Nothing of the hot-update folder is read before the installs into it are whole: a script
  // must never start beside modules of another version. A folder that cannot be made whole
  // now is left out of this start.
  if (!_installsFinisher) startFinishingInterruptedInstalls();
  const bool hotUpdatesWhole = _installsFinisher->wait();
  _installsFinisher.reset();
  if (!hotUpdatesWhole) {
    kite::log("the hot-update folder %s may hold files of two versions: this start runs %s",
              hotUpdateFolder.c_str(), kMainScript);
  }
  const std::string hotUpdateMain = files->fullPathForFilename(writable + kHotUpdateMainScript);
  const size_t slash = hotUpdateMain.rfind('/');
  const std::string hotUpdateScripts =
      slash == std::string::npos ? hotUpdateMain : hotUpdateMain.substr(0, slash);
  if (hotUpdatesWhole) {
    engine->addSearchPath(hotUpdateFolder.c_str());
    engine->addSearchPath(hotUpdateScripts.c_str());
    files->addSearchPath(hotUpdateScripts);
  }

  // The default audio mode's music waits while a desktop media player plays: the players'
  // answer is there before the scripts can ask for music (on a desktop whose bus does not
  // answer, the start goes on after the call time-out and the answer comes at a frame).
  kite::AudioSession::sharedInstance()->askOtherAudioNow(kite::SessionBus::kCallTimeout);

  if (!_scriptFile.empty()) {
    kite::installScriptRunner(L);
    kite::runScriptFile(_scriptFile, _scriptBody);
    return true;
  }

  engine->executeScriptFile(kConfigScript);
  checkHotUpdateVersion(hotUpdateFolder);
  if (hotUpdatesWhole && files->isFileExist(hotUpdateMain)) {
    engine->executeScriptFile(hotUpdateMain.c_str());
  } else {
    engine->executeScriptFile(files->fullPathForFilename(kMainScript).c_str());
  }
  return true;
}

bool AppDelegate::checkHotUpdateVersion(const std::string& hotUpdateFolder) {
  std::string configured = GameConfig::getString(kCppVersionsKey, "");
  kite::UserDefault* defaults = kite::UserDefault::getInstance();
  std::string stored = defaults->getStringForKey(kCppVersionsKey);
  if (configured.empty()) {
    configured = GameConfig::getString(kTestVersionsKey, kDefaultTestVersion);
    stored = manifestVersion(hotUpdateFolder);
  }
  if (!needsHotUpdateReset(configured, stored)) return false;

  // The new version is stored first and the folder emptied only once it is on disk: settings
  // that cannot be stored (a read-only disk, a folder in the settings file's place) would
  // otherwise empty the hot updates on every start.
  kite::PlatformUserDefaults* settings = kite::PlatformUserDefaults::getInstance();
  const std::optional<kite::Value> oldVersion = storedValue(settings, kCppVersionsKey);
  const std::optional<kite::Value> oldApkVersion = storedValue(settings, kApkVersionsKey);
  defaults->setStringForKey(kCppVersionsKey, configured);
  defaults->setStringForKey(kApkVersionsKey, "");
  if (!settings->synchronize()) {
    // Left pending, the new version could reach the disk later without the folder emptied.
    restoreValue(settings, kCppVersionsKey, oldVersion);
    restoreValue(settings, kApkVersionsKey, oldApkVersion);
    kite::log("the client version %s cannot be stored; the hot-update folder is kept",
              kite::loggedText(configured).c_str());
    return false;
  }
  removeAllFilesUnder(hotUpdateFolder);
  if (kite::FileUtils* files = kite::FileUtils::getInstance()) files->purgeCachedEntries();
  return true;
}

void AppDelegate::applicationDidEnterBackground() {
  if (_platformDelegate && !_platformDelegate->isNotifyingApplication()) {
    _platformDelegate->windowDidEnterBackground();
    return;
  }
  Game::applicationDidEnterBackground();
  kite::Director::getInstance()->stopAnimation();
  KiteAudio::SimpleAudioEngine::getInstance()->pauseMusic();
}

void AppDelegate::applicationWillEnterForeground() {
  if (_platformDelegate && !_platformDelegate->isNotifyingApplication()) {
    _platformDelegate->windowWillEnterForeground();
    return;
  }
  kite::Director::getInstance()->startAnimation();
  KiteAudio::SimpleAudioEngine::getInstance()->resumeMusic();
  Game::applicationWillEnterForeground();
}
