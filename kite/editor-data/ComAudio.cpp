/*
 * Wraps the shared SimpleAudioEngine instance as a component. Every method forwards to the one
 * engine, so play, stop and volume calls act on sounds engine-wide, not only on the sounds this
 * component started. _filePath and _loop remember the last preloaded file for the play calls that
 * take no arguments. serialize reads a scene entry and, by the entry's class name, either preloads
 * and starts background music or preloads an effect. A static entry registers the type with the
 * object factory under "ComAudio".
 */
#include "kite/editor-data/ComAudio.h"

#include "kite/audio/SimpleAudioEngine.h"
#include "kite/editor-data/DictionaryHelper.h"
#include "kite/editor-data/ObjectFactory.h"
#include "kite/editor-data/SceneComponentEntry.h"

namespace studio {

namespace {
const ObjectFactory::TypeEntry comAudioTypeEntry("ComAudio", &ComAudio::createInstance);

KiteAudio::SimpleAudioEngine* comAudioEngine() {
  return KiteAudio::SimpleAudioEngine::getInstance();
}
}  // namespace

ComAudio::ComAudio() { _name = "CCComAudio"; }

ComAudio* ComAudio::create() {
  auto* component = new ComAudio();
  if (!component->init()) {
    delete component;
    return nullptr;
  }
  component->autorelease();
  return component;
}

kite::Ref* ComAudio::createInstance() { return create(); }

bool ComAudio::init() { return true; }

void ComAudio::onEnter() {}

void ComAudio::onExit() {
  // Leaving the scene stops the music, with its data released, and all effects, whoever started
  // them.
  stopBackgroundMusic(true);
  stopAllEffects();
}

bool ComAudio::serialize(void* value) {
  SceneComponentEntry entry;
  auto* json = static_cast<const rapidjson::Value*>(value);
  if (!readSceneComponentEntry(this, json, &entry)) return false;
  // Entries without a path or with a non-zero resource type are refused.
  if (!entry.hasPath || entry.resourceType != 0) return false;
  if (entry.className == "CCBackgroundAudio") {
    preloadBackgroundMusic(entry.path.c_str());
    // The loop flag is read after the preload, which resets it to false; read earlier, it would be
    // lost.
    _loop = DictionaryHelper::getInstance()->getIntValue(*json, "loop") != 0;
    // _filePath here is the entry's path, set by the preload above.
    playBackgroundMusic(_filePath.c_str(), _loop);
    return true;
  }
  if (entry.className == "CCComAudio") {
    preloadEffect(entry.path.c_str());
    return true;
  }
  // Any other class name is refused.
  return false;
}

// Destroys the engine shared by every ComAudio; later calls fetch the instance through getInstance
// again.
void ComAudio::end() { KiteAudio::SimpleAudioEngine::destroyInstance(); }

void ComAudio::preloadBackgroundMusic(const char* filePath) {
  comAudioEngine()->preloadMusic(filePath);
  // Remembers the file and clears the loop flag, so the play calls without arguments play it once.
  setFile(filePath);
  _loop = false;
}

void ComAudio::playBackgroundMusic(const char* filePath, bool loop) {
  comAudioEngine()->playMusic(filePath, loop);
}

void ComAudio::playBackgroundMusic(const char* filePath) {
  comAudioEngine()->playMusic(filePath, false);
}

void ComAudio::playBackgroundMusic() { comAudioEngine()->playMusic(_filePath.c_str(), _loop); }

void ComAudio::stopBackgroundMusic(bool releaseData) { comAudioEngine()->stopMusic(releaseData); }

void ComAudio::stopBackgroundMusic() { comAudioEngine()->stopMusic(false); }

void ComAudio::pauseBackgroundMusic() { comAudioEngine()->pauseMusic(); }

void ComAudio::resumeBackgroundMusic() { comAudioEngine()->resumeMusic(); }

void ComAudio::rewindBackgroundMusic() { comAudioEngine()->rewindMusic(); }

bool ComAudio::willPlayBackgroundMusic() { return comAudioEngine()->willPlayMusic(); }

bool ComAudio::isBackgroundMusicPlaying() { return comAudioEngine()->isMusicPlaying(); }

float ComAudio::getBackgroundMusicVolume() { return comAudioEngine()->getMusicVolume(); }

void ComAudio::setBackgroundMusicVolume(float volume) { comAudioEngine()->setMusicVolume(volume); }

float ComAudio::getEffectsVolume() { return comAudioEngine()->getEffectsVolume(); }

void ComAudio::setEffectsVolume(float volume) { comAudioEngine()->setEffectsVolume(volume); }

unsigned int ComAudio::playEffect(const char* filePath, bool loop) {
  return comAudioEngine()->playEffect(filePath, loop, 1.0f, 0.0f, 1.0f);
}

unsigned int ComAudio::playEffect(const char* filePath) { return playEffect(filePath, false); }

// Plays the last preloaded file. After preloadEffect the loop flag is false; after a background
// entry it holds that entry's loop value.
unsigned int ComAudio::playEffect() { return playEffect(_filePath.c_str(), _loop); }

void ComAudio::pauseEffect(unsigned int soundId) { comAudioEngine()->pauseEffect(soundId); }

void ComAudio::pauseAllEffects() { comAudioEngine()->pauseAllEffects(); }

void ComAudio::resumeEffect(unsigned int soundId) { comAudioEngine()->resumeEffect(soundId); }

void ComAudio::resumeAllEffects() { comAudioEngine()->resumeAllEffects(); }

void ComAudio::stopEffect(unsigned int soundId) { comAudioEngine()->stopEffect(soundId); }

void ComAudio::stopAllEffects() { comAudioEngine()->stopAllEffects(); }

void ComAudio::preloadEffect(const char* filePath) {
  comAudioEngine()->preloadEffect(filePath);
  setFile(filePath);
  _loop = false;
}

void ComAudio::unloadEffect(const char* filePath) { comAudioEngine()->unloadEffect(filePath); }

// Null becomes an empty path.
void ComAudio::setFile(const char* filePath) { _filePath = filePath ? filePath : ""; }

}  // namespace studio
