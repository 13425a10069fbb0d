/*
 * Holds the node a game object draws with, and builds that node from a scene-file entry. serialize
 * picks a sprite, tile map, particle system, armature or UI widget from the entry's class and
 * resource type, then hands it to setNode, which keeps one retained reference in _render. onEnter
 * and onExit add that node to the owner and take it off again, and the destructor drops the
 * reference. createInstance is registered under "ComRender" during static initialization.
 */
#include "kite/editor-data/ComRender.h"

#include "kite/2d/Sprite.h"
#include "kite/2d/SpriteFrameCache.h"
#include "kite/2d/particles/ParticleSystemQuad.h"
#include "kite/2d/tilemaps/TMXTiledMap.h"
#include "kite/base/Log.h"
#include "kite/editor-data/Armature.h"
#include "kite/editor-data/ArmatureAnimation.h"
#include "kite/editor-data/ArmatureDataManager.h"
#include "kite/editor-data/DictionaryHelper.h"
#include "kite/editor-data/GUIReader.h"
#include "kite/editor-data/ObjectFactory.h"
#include "kite/editor-data/SceneComponentEntry.h"
#include "kite/platform/FileUtils.h"
#include "kite/ui/Widget.h"

namespace studio {

namespace {
const ObjectFactory::TypeEntry comRenderTypeEntry("ComRender", &ComRender::createInstance);

// Matches the text anywhere, not only at the end: "a.png.bak" counts as containing ".png".
bool comRenderContains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

// The armature of an armature JSON file, playing the entry's selected movement.
kite::Node* comRenderArmature(const std::string& path, const rapidjson::Value& entry) {
  // The armature's name comes from the first element of "armature_data". A file that fails to
  // parse, a missing name or a failed create all return null, and serialize then fails.
  const std::string content = kite::FileUtils::getInstance()->getStringFromFile(path);
  rapidjson::Document document;
  if (!parseJsonDocument(document, content.data(), content.size())) {
    kite::log("read json file[%s] error!\n", kite::loggedText(path).c_str());
    return nullptr;
  }
  DictionaryHelper* json = DictionaryHelper::getInstance();
  const char* name =
      json->getStringValue(json->getSubDictionaryAt(document, "armature_data", 0), "name");
  if (!name) return nullptr;
  ArmatureDataManager::getInstance()->addArmatureFileInfo(path);
  Armature* armature = Armature::create(name);
  if (!armature) return nullptr;
  const char* action = json->getStringValue(entry, "selectedactionname");
  if (action && armature->getAnimation()) armature->getAnimation()->play(action, -1, -1);
  return armature;
}
}  // namespace

ComRender::ComRender() { _name = "CCComRender"; }

ComRender::ComRender(kite::Node* node, const char* comName) {
  _name = comName ? comName : "";
  setNode(node);
}

ComRender::~ComRender() { setNode(nullptr); }

ComRender* ComRender::create() {
  auto* component = new ComRender();
  component->autorelease();
  return component;
}

ComRender* ComRender::create(kite::Node* node, const char* comName) {
  auto* component = new ComRender(node, comName);
  component->autorelease();
  return component;
}

kite::Ref* ComRender::createInstance() { return create(); }

void ComRender::setNode(kite::Node* node) {
  // Retaining the new node before releasing the old one keeps it alive when the same node is set
  // again.
  if (node) node->retain();
  if (_render) _render->release();
  _render = node;
}

void ComRender::onEnter() {
  // A node already in a tree (this owner's or another's) stays where it is.
  if (_owner && _render && !_render->getParent()) _owner->addChild(_render);
}

void ComRender::onExit() {
  // Only a node parented by this owner is removed; true asks removeChild to clean it up as well.
  if (_owner && _render && _render->getParent() == _owner) _owner->removeChild(_render, true);
}

bool ComRender::serialize(void* value) {
  SceneComponentEntry entry;
  auto* json = static_cast<const rapidjson::Value*>(value);
  if (!readSceneComponentEntry(this, json, &entry)) return false;
  if (!entry.hasPath && !entry.hasPlistFile) return false;

  kite::Node* node = nullptr;
  const std::string& path = entry.path;
  // Resource type 1 is a frame of a sprite sheet: the plist names the sheet, path names the frame,
  // and the image is the plist name with ".png", e.g. "ui/icons.plist" loads "ui/icons.png".
  if (entry.resourceType == 1) {
    if (entry.className != "CCSprite") return false;
    const std::string& plist = entry.plistFile;
    const size_t extension = plist.find(".plist");
    if (extension == std::string::npos) return false;
    const std::string image = plist.substr(0, extension) + ".png";
    kite::SpriteFrameCache::getInstance()->addSpriteFrames(plist, image);
    node = kite::Sprite::createWithSpriteFrameName(path);
  } else if (entry.resourceType == 0) {
    if (entry.className == "CCSprite") {
      if (comRenderContains(path, ".png")) node = kite::Sprite::create(path);
    } else if (entry.className == "CCTMXTiledMap") {
      if (comRenderContains(path, ".tmx")) node = kite::TMXTiledMap::create(path);
    } else if (entry.className == "CCParticleSystemQuad") {
      if (comRenderContains(path, ".plist")) {
        auto* particles = kite::ParticleSystemQuad::create(path);
        // Placed at the origin of its parent, so it sits at the owner's position.
        if (particles) particles->setPosition(0, 0);
        node = particles;
      }
    } else if (entry.className == "CCArmature") {
      node = comRenderArmature(path, *json);
    } else if (entry.className == "GUIComponent") {
      node = GUIReader::getInstance()->widgetFromJsonFile(path.c_str());
    }
  }
  if (!node) return false;
  setNode(node);
  return true;
}

}  // namespace studio
