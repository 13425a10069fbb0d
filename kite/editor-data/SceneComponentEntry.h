#pragma once

#include <rapidjson/document.h>

#include <string>

namespace kite {
class Component;
}

namespace studio {

// The part every scene component entry shares: its editor class name, the files of its
// "fileData" resolved to full paths (empty when absent) and the kind of resource.
struct SceneComponentEntry {
  std::string className;
  std::string path;
  std::string plistFile;
  bool hasPath = false;
  bool hasPlistFile = false;
  int resourceType = -1;
};

// Reads the shared part of a component entry and names the component after its "name" (or
// else its class name). False when the entry is null, has no class name or has no
// "fileData" object; the name is set as soon as the class name is known.
bool readSceneComponentEntry(kite::Component* component, const rapidjson::Value* value,
                             SceneComponentEntry* entry);

}  // namespace studio
