/*
 * Stores key-value attributes, layering values set in code over a parsed JSON document. Setters
 * write only the value map; each getter checks that map, then the document, then falls back to the
 * caller's default, so a set value shadows a document member with the same key. serialize reads a
 * scene entry and then parse loads the named file into the document. A static entry registers the
 * type with the object factory under "ComAttribute".
 */
#include "kite/editor-data/ComAttribute.h"

#include "kite/base/Log.h"
#include "kite/base/Ref.h"
#include "kite/editor-data/DictionaryHelper.h"
#include "kite/editor-data/ObjectFactory.h"
#include "kite/editor-data/SceneComponentEntry.h"
#include "kite/platform/FileUtils.h"

namespace studio {

namespace {
const ObjectFactory::TypeEntry comAttributeTypeEntry("ComAttribute", &ComAttribute::createInstance);
}

ComAttribute::ComAttribute() { _name = "CCComAttribute"; }

ComAttribute* ComAttribute::create() {
  auto* component = new ComAttribute();
  // A failed init deletes the object outright instead of returning it.
  if (!component->init()) {
    delete component;
    return nullptr;
  }
  component->autorelease();
  return component;
}

kite::Ref* ComAttribute::createInstance() { return create(); }

bool ComAttribute::init() { return true; }

void ComAttribute::setInt(const std::string& key, int value) { _dict[key] = kite::Value(value); }

void ComAttribute::setFloat(const std::string& key, float value) {
  _dict[key] = kite::Value(value);
}

void ComAttribute::setBool(const std::string& key, bool value) { _dict[key] = kite::Value(value); }

void ComAttribute::setString(const std::string& key, const std::string& value) {
  _dict[key] = kite::Value(value);
}

bool ComAttribute::documentHas(const std::string& key) const {
  return DictionaryHelper::getInstance()->hasMember(_doc, key.c_str());
}

int ComAttribute::getInt(const std::string& key, int def) const {
  // Example: after setInt("hp", 5), a document holding hp 10 still yields 5; with neither, the
  // default is returned.
  if (const kite::Value* value = kite::findValue(_dict, key)) return value->asInt();
  if (documentHas(key)) return DictionaryHelper::getInstance()->getIntValue(_doc, key.c_str());
  return def;
}

float ComAttribute::getFloat(const std::string& key, float def) const {
  if (const kite::Value* value = kite::findValue(_dict, key)) return value->asFloat();
  if (documentHas(key)) return DictionaryHelper::getInstance()->getFloatValue(_doc, key.c_str());
  return def;
}

bool ComAttribute::getBool(const std::string& key, bool def) const {
  if (const kite::Value* value = kite::findValue(_dict, key)) return value->asBool();
  if (documentHas(key)) return DictionaryHelper::getInstance()->getBooleanValue(_doc, key.c_str());
  return def;
}

std::string ComAttribute::getString(const std::string& key, const std::string& def) const {
  if (const kite::Value* value = kite::findValue(_dict, key)) return value->asString();
  if (documentHas(key)) {
    const char* text = DictionaryHelper::getInstance()->getStringValue(_doc, key.c_str());
    // A member that is present but has no string text gives an empty string, not the default.
    return text ? text : "";
  }
  return def;
}

bool ComAttribute::parse(const std::string& jsonFile) {
  const std::string content = kite::FileUtils::getInstance()->getStringFromFile(jsonFile);
  if (parseJsonDocument(_doc, content.data(), content.size())) return true;
  // Nulling the document on failure drops the members of any earlier parse, leaving only set
  // values and defaults.
  _doc.SetNull();
  return false;
}

bool ComAttribute::serialize(void* value) {
  SceneComponentEntry entry;
  if (!readSceneComponentEntry(this, static_cast<const rapidjson::Value*>(value), &entry)) {
    return false;
  }
  // An entry without a path or with a non-zero resource type fails without a log line.
  if (!entry.hasPath || entry.resourceType != 0) return false;
  if (!parse(entry.path)) {
    kite::log("ComAttribute: the attribute file %s is not JSON",
              kite::loggedText(entry.path).c_str());
    return false;
  }
  return true;
}

}  // namespace studio
