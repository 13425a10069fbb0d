/*
 * Fills the shared fields of a scene component entry from its JSON object and names the component.
 * File names are resolved to full paths through FileUtils.
 */
#include "kite/editor-data/SceneComponentEntry.h"

#include "kite/2d/Component.h"
#include "kite/editor-data/DictionaryHelper.h"
#include "kite/platform/FileUtils.h"

namespace studio {

bool readSceneComponentEntry(kite::Component* component, const rapidjson::Value* value,
                             SceneComponentEntry* entry) {
  if (!value || !value->IsObject()) return false;
  DictionaryHelper* json = DictionaryHelper::getInstance();
  const char* className = json->getStringValue(*value, "classname");
  // Without a class name, neither the component nor the entry is touched.
  if (!className) return false;
  entry->className = className;
  const char* name = json->getStringValue(*value, "name");
  component->setName(name ? name : className);

  const rapidjson::Value& fileData = json->getSubDictionary(*value, "fileData");
  if (!fileData.IsObject()) return false;
  kite::FileUtils* files = kite::FileUtils::getInstance();
  // Each file is optional. An absent one leaves its string and flag as they were, so callers test
  // hasPath and hasPlistFile.
  if (const char* path = json->getStringValue(fileData, "path")) {
    entry->path = files->fullPathForFilename(path);
    entry->hasPath = true;
  }
  if (const char* plist = json->getStringValue(fileData, "plistFile")) {
    entry->plistFile = files->fullPathForFilename(plist);
    entry->hasPlistFile = true;
  }
  // The resource type is -1 when the key is absent.
  entry->resourceType = json->getIntValue(fileData, "resourceType", -1);
  return true;
}

}  // namespace studio
