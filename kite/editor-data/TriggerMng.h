#pragma once

#include <rapidjson/document.h>

#include <string>
#include <unordered_map>

#include "kite/base/Vector.h"

namespace kite {
class EventDispatcher;
class EventListener;
}  // namespace kite

namespace studio {

class TriggerObj;

// The triggers of the scene files read so far. With a script engine installed, `parse`
// hands a document's "Triggers" array to the scripts as compact JSON text (configuration
// type 1) and builds nothing; without one it builds a TriggerObj per entry, listening for
// custom events on the director's event dispatcher (retained from construction). The table
// keeps the first trigger of each id; triggers with a repeated id are kept too, so that
// destroying the manager clears every trigger it built. One instance, made on first use
// and deleted by `destroyInstance`. Main thread only.
class TriggerMng {
 public:
  static TriggerMng* getInstance();
  // Clears and releases every trigger, then deletes the instance.
  static void destroyInstance();

  virtual ~TriggerMng();

  TriggerMng(const TriggerMng&) = delete;
  TriggerMng& operator=(const TriggerMng&) = delete;

  // Adds the triggers of a scene document (its "Triggers" array); earlier ones stay.
  void parse(const rapidjson::Value& root);
  // The trigger the table holds for the id, or null.
  TriggerObj* getTriggerObj(unsigned int id) const;

  void addEventListenerWithFixedPriority(kite::EventListener* listener, int fixedPriority);
  void removeEventListener(kite::EventListener* listener);

  // The compact JSON text of a value (no spaces or line breaks, members in document order),
  // written without recursion however deep the value is nested.
  static std::string compactJsonText(const rapidjson::Value& value);

 protected:
  TriggerMng();

 private:
  std::unordered_map<unsigned int, TriggerObj*> _triggerObjs;
  // Every trigger built, in order, including those whose id the table already held.
  kite::Vector<TriggerObj*> _allTriggerObjs;
  kite::EventDispatcher* _eventDispatcher = nullptr;
};

}  // namespace studio
