#include "kite/2d/Scene.h"

#include "kite/base/Director.h"
#include "kite/base/StringUtils.h"

namespace kite {

Scene::Scene() {
  _ignoreAnchorPointForPosition = true;
  setAnchorPoint(Point(0.5f, 0.5f));
}

Scene::~Scene() = default;

Scene* Scene::create() {
  auto* scene = new Scene();
  if (scene->init()) {
    scene->autorelease();
    return scene;
  }
  delete scene;
  return nullptr;
}

bool Scene::init() {
  Director* director = Director::getInstance();
  if (!director) return false;
  setContentSize(director->getWinSize());
  return true;
}

std::string Scene::getDescription() const {
  return StringUtils::format("<Scene | tag = %d>", _tag);
}

}  // namespace kite
