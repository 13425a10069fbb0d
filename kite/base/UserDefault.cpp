/*
 * Reads and writes settings in the platform store while draining an older XML file. Each getter
 * first calls takeOldText. When the key is in the XML file, its text is converted, written through
 * the matching setter and flushed, and its element is removed and the file rewritten; otherwise
 * the platform value or the default is returned. Each setter checks storable, then calls
 * removeOldKey, then sets the platform object, so a new value is not later overwritten by a stale
 * XML one. getInstance fixes the file path.
 */
#include "kite/base/UserDefault.h"

#include <tinyxml2.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

#include "kite/base/Log.h"
#include "kite/base/ScriptSupport.h"
#include "kite/base/StringUtils.h"
#include "kite/math/NumberText.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/linux/AtomicFile.h"
#include "kite/platform/linux/PlatformUserDefaults.h"
#include "kite/platform/linux/PropertyList.h"

namespace kite {

namespace {

// Created by the first getInstance and deleted only by destroyInstance.
UserDefault* s_sharedUserDefault = nullptr;
// Empty until getInstance runs, and while it is empty isXMLFileExist reports no file.
std::string s_xmlFilePath;

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

// The element of the old file named by the key, parsed into `document`; null when the key
// is not there (or there is no usable file).
XMLElement* findOldElement(const char* key, XMLDocument& document) {
  // A null key or no openable file means nothing to migrate.
  if (!key || !UserDefault::isXMLFileExist()) return nullptr;
  const std::string& path = UserDefault::getXMLFilePath();
  std::string text = FileUtils::getInstance()->getStringFromFile(path);
  // An empty or unreadable file is logged and treated as holding no key.
  if (text.empty()) {
    log("can not read xml file");
    return nullptr;
  }
  // Parsed on each call: the file is not cached, so every getter and setter rereads it.
  document.Parse(text.c_str(), text.size());
  XMLElement* root = document.RootElement();
  if (document.Error() || !root) {
    log("read root node error");
    return nullptr;
  }
  XMLElement* child = root->FirstChildElement();
  // A root with no child elements holds no key, so the file is deleted and later calls find no
  // file to parse.
  if (!child) {
    std::remove(path.c_str());
    return nullptr;
  }
  // The first element with this exact name wins; removeOldElement drops later duplicates.
  for (; child; child = child->NextSiblingElement()) {
    if (std::strcmp(child->Name(), key) == 0) return child;
  }
  return nullptr;
}

void saveOldFile(XMLDocument& document) {
  tinyxml2::XMLPrinter printer;
  document.Print(&printer);
  // CStrSize counts the terminating null, which is not written.
  writeFileAtomically(UserDefault::getXMLFilePath(), printer.CStr(),
                      std::size_t(printer.CStrSize() - 1));
}

// Drops the element and any later one of the same name: a key moves out of the old file
// once, and a duplicate left behind would overwrite the moved value at the next read.
void removeOldElement(XMLDocument& document, XMLElement* element) {
  // Copied because the name's storage goes with the element deleted below.
  const std::string name = element->Name();
  tinyxml2::XMLNode* parent = element->Parent();
  while (element) {
    // Taken before DeleteChild, which frees the element.
    XMLElement* next = element->NextSiblingElement(name.c_str());
    parent->DeleteChild(element);
    element = next;
  }
  saveOldFile(document);
}

// Whether the settings file can store the key and the text (XML carries no control
// character but tab and line ends); one log line naming the key when it cannot.
bool storable(const char* key, const std::string* text = nullptr) {
  if (!key) return false;
  const bool keyFits = xmlCanCarry(key);
  // A missing text, as for numbers and booleans, passes on the key alone.
  if (keyFits && (!text || xmlCanCarry(*text))) return true;
  log("UserDefault: the setting \"%s\" is not set: its %s holds a character a settings file "
      "cannot store (a control character other than tab, line feed and carriage return, or "
      "U+FFFE or U+FFFF); its old value stays",
      StringUtils::printableText(key).c_str(), keyFits ? "text" : "key");
  return false;
}

void removeOldKey(const char* key) {
  // Whitespace is kept so that migrated string text matches the file exactly.
  XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
  if (XMLElement* element = findOldElement(key, document)) removeOldElement(document, element);
}

// The text of an old element when it has one (*found), after which the caller stores the
// converted value; an empty element is removed here.
std::string takeOldText(const char* key, XMLDocument& document, XMLElement** element, bool* found) {
  *found = false;
  *element = findOldElement(key, document);
  if (!*element) return "";
  const tinyxml2::XMLNode* first = (*element)->FirstChild();
  // An element with no child node holds no value: it is dropped and the getter falls through to
  // the platform value.
  if (!first) {
    removeOldElement(document, *element);
    *element = nullptr;
    return "";
  }
  *found = true;
  // Only the first child node is read.
  return first->Value() ? first->Value() : "";
}

// After the setter moved the value: the platform settings are written and the element is
// dropped from this copy of the document too.
void finishMigration(XMLDocument& document, XMLElement* element) {
  // Flushed first, so the value is on disk in the platform store before the old file loses it.
  UserDefault::getInstance()->flush();
  removeOldElement(document, element);
}

const Value* platformObject(const char* key) {
  // A null key reads as absent without asking the platform store.
  if (!key) return nullptr;
  return PlatformUserDefaults::getInstance()->objectForKey(key);
}

// Texts read as booleans the platform's way: after blanks and a sign and leading zeros,
// Y, y, T, t or a digit 1 to 9 is true.
bool textAsBool(const std::string& text) {
  // Example: "  -007" skips the blanks, the sign and the zeros and meets 7, so it is true; "0",
  // "+" and "no" are false.
  std::size_t i = text.find_first_not_of(" \t\n\r");
  if (i == std::string::npos) return false;
  if (text[i] == '+' || text[i] == '-') ++i;
  while (i < text.size() && text[i] == '0') ++i;
  if (i == text.size()) return false;
  // std::strchr also matches the terminating null, so a text holding a zero byte must be excluded
  // by hand.
  return std::strchr("YyTt123456789", text[i]) != nullptr && text[i] != '\0';
}

std::string numberAsText(const Value& value) {
  // Containers and NONE give an empty text, which getStringForKey turns into its default.
  switch (value.getType()) {
    case Value::Type::BOOLEAN:
      return value.asBool() ? "1" : "0";
    case Value::Type::INTEGER:
      return std::to_string(value.asInt());
    case Value::Type::FLOAT:
    case Value::Type::DOUBLE:
      return numberText(value.asDouble(), 16);
    default:
      return "";
  }
}

}  // namespace

UserDefault* UserDefault::getInstance() {
  if (!s_sharedUserDefault) {
    // Set once here, so getXMLFilePath is empty before the first getInstance.
    s_xmlFilePath = FileUtils::getInstance()->getWritablePath() + "Caches/UserDefault.xml";
    s_sharedUserDefault = new UserDefault();
  }
  return s_sharedUserDefault;
}

void UserDefault::destroyInstance() {
  // Scripts may still hold the object: their user data is emptied first.
  if (s_sharedUserDefault) {
    if (ScriptEngineProtocol* scripts = ScriptEngineManager::getInstance()->getScriptEngine()) {
      scripts->removePlainObject(s_sharedUserDefault, typeid(UserDefault).name());
    }
  }
  delete s_sharedUserDefault;
  s_sharedUserDefault = nullptr;
}

const std::string& UserDefault::getXMLFilePath() { return s_xmlFilePath; }

bool UserDefault::isXMLFileExist() {
  if (s_xmlFilePath.empty()) return false;
  // Opened and closed only to test that a regular file is there.
  const int file = FileUtils::openRegularFile(s_xmlFilePath);
  if (file < 0) return false;
  ::close(file);
  return true;
}

bool UserDefault::getBoolForKey(const char* key) { return getBoolForKey(key, false); }

bool UserDefault::getBoolForKey(const char* key, bool defaultValue) {
  XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
  XMLElement* element = nullptr;
  bool found = false;
  std::string text = takeOldText(key, document, &element, &found);
  if (found) {
    // Only the exact text "true" migrates as true; "1" or "TRUE" become false.
    bool value = text == "true";
    setBoolForKey(key, value);
    finishMigration(document, element);
    return value;
  }
  const Value* object = platformObject(key);
  if (!object) return defaultValue;
  // Strings are read like the platform's booleans, so "yes" is true; other types use
  // Value::asBool.
  return object->getType() == Value::Type::STRING ? textAsBool(object->asString())
                                                  : object->asBool();
}

int UserDefault::getIntegerForKey(const char* key) { return getIntegerForKey(key, 0); }

int UserDefault::getIntegerForKey(const char* key, int defaultValue) {
  XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
  XMLElement* element = nullptr;
  bool found = false;
  std::string text = takeOldText(key, document, &element, &found);
  if (found) {
    // std::atoi keeps a leading number and gives 0 for text without one: "12px" becomes 12.
    int value = std::atoi(text.c_str());
    setIntegerForKey(key, value);
    finishMigration(document, element);
    return value;
  }
  const Value* object = platformObject(key);
  // Any platform type is converted by Value::asInt, so a stored string "7" reads as 7.
  return object ? object->asInt() : defaultValue;
}

float UserDefault::getFloatForKey(const char* key) { return getFloatForKey(key, 0.0f); }

float UserDefault::getFloatForKey(const char* key, float defaultValue) {
  XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
  XMLElement* element = nullptr;
  bool found = false;
  std::string text = takeOldText(key, document, &element, &found);
  if (found) {
    // Parsed as a double, then narrowed to float before it is stored.
    auto value = float(readNumber(text.c_str()));
    setFloatForKey(key, value);
    finishMigration(document, element);
    return value;
  }
  const Value* object = platformObject(key);
  return object ? object->asFloat() : defaultValue;
}

double UserDefault::getDoubleForKey(const char* key) { return getDoubleForKey(key, 0.0); }

double UserDefault::getDoubleForKey(const char* key, double defaultValue) {
  XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
  XMLElement* element = nullptr;
  bool found = false;
  std::string text = takeOldText(key, document, &element, &found);
  if (found) {
    double value = readNumber(text.c_str());
    setDoubleForKey(key, value);
    finishMigration(document, element);
    return value;
  }
  const Value* object = platformObject(key);
  return object ? object->asDouble() : defaultValue;
}

std::string UserDefault::getStringForKey(const char* key) { return getStringForKey(key, ""); }

std::string UserDefault::getStringForKey(const char* key, const std::string& defaultValue) {
  XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
  XMLElement* element = nullptr;
  bool found = false;
  std::string text = takeOldText(key, document, &element, &found);
  if (found) {
    // Stored unchanged, whitespace included.
    setStringForKey(key, text);
    finishMigration(document, element);
    return text;
  }
  const Value* object = platformObject(key);
  if (!object) return defaultValue;
  if (object->getType() == Value::Type::STRING) return object->asString();
  std::string number = numberAsText(*object);
  // A platform value that is neither a string nor a number gives the default.
  return number.empty() ? defaultValue : number;
}

void UserDefault::setBoolForKey(const char* key, bool value) {
  // Checked before removeOldKey, so a refused key keeps its old value in either store.
  if (!storable(key)) return;
  // Without this, the next getter would find the old XML element and overwrite the new value with
  // it.
  removeOldKey(key);
  PlatformUserDefaults::getInstance()->setObject(key, Value(value));
}

void UserDefault::setIntegerForKey(const char* key, int value) {
  if (!storable(key)) return;
  removeOldKey(key);
  PlatformUserDefaults::getInstance()->setObject(key, Value(value));
}

void UserDefault::setFloatForKey(const char* key, float value) {
  if (!storable(key)) return;
  removeOldKey(key);
  PlatformUserDefaults::getInstance()->setObject(key, Value(value));
}

void UserDefault::setDoubleForKey(const char* key, double value) {
  if (!storable(key)) return;
  removeOldKey(key);
  PlatformUserDefaults::getInstance()->setObject(key, Value(value));
}

void UserDefault::setStringForKey(const char* key, const std::string& value) {
  if (!storable(key, &value)) return;
  removeOldKey(key);
  PlatformUserDefaults::getInstance()->setObject(key, Value(value));
}

void UserDefault::flush() { PlatformUserDefaults::getInstance()->synchronize(); }

}  // namespace kite
