/*
 * Runs one lazily created manager that maps a layout file's base name to the animation objects
 * built from its "actionlist", and finds or plays them by name. initWithDictionary fills the map
 * once per name, lookups go through the same base-name key, and releaseActions stops every object
 * before the map drops it.
 */
#include "kite/editor-data/ActionManagerEx.h"

#include "kite/base/Log.h"
#include "kite/editor-data/ActionObject.h"
#include "kite/editor-data/DictionaryHelper.h"

namespace studio {

namespace {

// Set by the first getInstance call and reset to null by destroyInstance.
ActionManagerEx* sharedActionManager = nullptr;

// A null name becomes the empty key; "ui/shop.json" gives "shop.json", and a name ending in "/"
// gives the empty string.
std::string animationFileKey(const char* jsonName) {
  const std::string name = jsonName ? jsonName : "";
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

ActionManagerEx* ActionManagerEx::getInstance() {
  if (!sharedActionManager) sharedActionManager = new ActionManagerEx();
  return sharedActionManager;
}

void ActionManagerEx::destroyInstance() {
  if (!sharedActionManager) return;
  ActionManagerEx* manager = sharedActionManager;
  // Cleared before the release, so a getInstance call made while this manager is torn down builds
  // a new manager instead of answering the dying one.
  sharedActionManager = nullptr;
  manager->releaseActions();
  manager->release();
}

ActionManagerEx::ActionManagerEx() { _actionDic.max_load_factor(1.0f); }

ActionManagerEx::~ActionManagerEx() { releaseActions(); }

void ActionManagerEx::initWithDictionary(const char* jsonName, const rapidjson::Value& dictionary,
                                         kite::Ref* root) {
  DictionaryHelper& dict = *DictionaryHelper::getInstance();
  const std::string key = animationFileKey(jsonName);
  if (dict.hasMember(dictionary, "actionlist") &&
      !dict.getSubDictionary(dictionary, "actionlist").IsArray()) {
    kite::log("ActionManagerEx: the animations of %s are not a list; none is read",
              kite::loggedText(key).c_str());
  }
  kite::Vector<ActionObject*> actions;
  const int count = dict.getArrayCount(dictionary, "actionlist");
  for (int i = 0; i < count; ++i) {
    const rapidjson::Value& entry = dict.getSubDictionaryAt(dictionary, "actionlist", i);
    // A non-object entry is skipped and logged with its position in the list, so the remaining
    // animations still load.
    if (!entry.IsObject()) {
      kite::log("ActionManagerEx: animation %d of %s is not an object; skipped", i,
                kite::loggedText(key).c_str());
      continue;
    }
    auto* action = kite::autoreleased(new ActionObject());
    action->initWithDictionary(entry, root);
    actions.pushBack(action);
  }
  // emplace leaves an existing entry for this key untouched, so on a repeated load the objects
  // just built are dropped along with `actions`.
  _actionDic.emplace(key, std::move(actions));
}

ActionObject* ActionManagerEx::getActionByName(const char* jsonName, const char* actionName) {
  const auto found = _actionDic.find(animationFileKey(jsonName));
  // A null animation name finds nothing, as does a file that was never loaded.
  if (found == _actionDic.end() || !actionName) return nullptr;
  for (ActionObject* action : found->second) {
    // The match is exact and case-sensitive, and the first object in file order wins.
    if (std::string(action->getName()) == actionName) return action;
  }
  return nullptr;
}

ActionObject* ActionManagerEx::playActionByName(const char* jsonName, const char* actionName) {
  ActionObject* action = getActionByName(jsonName, actionName);
  if (action) action->play();
  return action;
}

ActionObject* ActionManagerEx::playActionByName(const char* jsonName, const char* actionName,
                                                kite::CallFunc* func) {
  ActionObject* action = getActionByName(jsonName, actionName);
  if (action) action->play(func);
  return action;
}

void ActionManagerEx::releaseActions() {
  for (auto& [name, actions] : _actionDic) {
    // Stopping first takes each animation off its widget before the map lets the object go.
    for (ActionObject* action : actions) action->stop();
  }
  _actionDic.clear();
}

}  // namespace studio
