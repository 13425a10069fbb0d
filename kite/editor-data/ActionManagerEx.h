#pragma once

#include <rapidjson/document.h>

#include <string>
#include <unordered_map>

#include "kite/base/Ref.h"
#include "kite/base/Vector.h"

namespace kite {
class CallFunc;
}

namespace studio {

class ActionObject;

// Keeps the UI animations of the layout files read so far, filed under each file's base
// name (the part after its last "/"), and plays them by file and animation name. Lookups cut
// the path the same way, so "ui/shop.json" and "shop.json" find the same animations. The
// first load of a file's animations stays; a later load of the same name is dropped.
// Every animation is stopped before the manager lets it go. Main thread only.
class ActionManagerEx : public kite::Ref {
 public:
  static ActionManagerEx* getInstance();
  static void destroyInstance();

  ~ActionManagerEx() override;

  // Builds one animation object per entry of the "actionlist" of `dictionary` (the file's
  // "animation" object), bound to the widgets of `root`'s tree.
  void initWithDictionary(const char* jsonName, const rapidjson::Value& dictionary,
                          kite::Ref* root);
  // The first animation of that file with that name, or null.
  ActionObject* getActionByName(const char* jsonName, const char* actionName);
  // Plays it (with `func` as its end callback in the second form); the object or null.
  ActionObject* playActionByName(const char* jsonName, const char* actionName);
  ActionObject* playActionByName(const char* jsonName, const char* actionName,
                                 kite::CallFunc* func);
  // Stops and forgets every animation of every file.
  void releaseActions();

 protected:
  ActionManagerEx();

 private:
  std::unordered_map<std::string, kite::Vector<ActionObject*>> _actionDic;
};

}  // namespace studio
