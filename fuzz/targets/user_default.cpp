// The settings files: the platform's property list ("UserDefaults.plist") and the older
// XML store ("Caches/UserDefault.xml") that UserDefault migrates key by key. A value read
// must read the same again, and again after the settings were written and loaded anew.
//
// Input: one byte choosing the getters, a piece (2-byte length first) for the property
// list, and the rest for the old XML file.
#include <tinyxml2.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include "kite/base/UserDefault.h"
#include "kite/base/Value.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/linux/PlatformUserDefaults.h"
#include "kite/platform/linux/PropertyList.h"
#include "support/FuzzSupport.h"

namespace {

// The keys either file names, at most a few of each.
std::set<std::string> keysOf(std::string_view plist, std::string_view xml) {
  std::set<std::string> keys;
  kite::Value root;
  if (kite::readPropertyList(plist.data(), plist.size(), &root) &&
      root.getType() == kite::Value::Type::MAP) {
    for (const auto& entry : root.asValueMap()) {
      if (keys.size() >= 4) break;
      keys.insert(entry.first);
    }
  }
  tinyxml2::XMLDocument document;
  document.Parse(xml.data(), xml.size());
  if (const tinyxml2::XMLElement* top = document.RootElement()) {
    int taken = 0;
    for (const tinyxml2::XMLElement* child = top->FirstChildElement();
         child != nullptr && taken < 4; child = child->NextSiblingElement(), ++taken) {
      keys.insert(child->Name());
    }
  }
  keys.insert("missing");
  return keys;
}

void restart() {
  kite::UserDefault::destroyInstance();
  kite::PlatformUserDefaults::destroyInstance();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::initEngine();
  fuzz::AllocationBudget budget(size, 512 * 1024);
  fuzz::InputReader in(data, size);
  const uint8_t getters = in.byte();
  const std::string_view plist = in.piece(8192);
  const std::string_view xml = in.rest();

  const std::string writable = kite::FileUtils::getInstance()->getWritablePath();
  std::error_code error;
  std::filesystem::remove_all(writable, error);
  std::filesystem::create_directories(writable + "Caches", error);
  fuzz::writeScratchFile("writable/UserDefaults.plist", plist);
  if (!xml.empty()) fuzz::writeScratchFile("writable/Caches/UserDefault.xml", xml);

  kite::UserDefault* defaults = kite::UserDefault::getInstance();
  int i = 0;
  for (const std::string& key : keysOf(plist, xml)) {
    const char* name = key.c_str();
    switch ((getters >> (2 * (i++ % 4))) & 3) {
      case 0:
        defaults->getBoolForKey(name, true);
        break;
      case 1:
        defaults->getIntegerForKey(name, 7);
        break;
      case 2:
        defaults->getDoubleForKey(name, 0.5);
        break;
      case 3:
        defaults->getFloatForKey(name);
        break;
    }
    const std::string first = defaults->getStringForKey(name, "default");
    const std::string second = defaults->getStringForKey(name, "default");
    if (second != first) {
      std::fprintf(stderr, "key \"%s\": read \"%s\", then \"%s\"\n", name, first.c_str(),
                   second.c_str());
    }
    FUZZ_CHECK(second == first);
    defaults->flush();
    restart();
    defaults = kite::UserDefault::getInstance();
    FUZZ_CHECK(defaults->getStringForKey(name, "default") == first);
  }
  // A text stored by the game under a key (any bytes: carriage returns and control
  // characters too) reads back after a restart, or is refused at once when XML cannot carry
  // the key or the text, leaving the stored file valid.
  const std::string text(xml.substr(0, 64));
  const std::string key = "written" + std::string(std::string(xml.substr(0, 4)).c_str());
  defaults->setStringForKey(key.c_str(), "before");
  defaults->setStringForKey(key.c_str(), text);
  const bool keyCarried = kite::xmlCanCarry(key);
  const std::string expected = !keyCarried ? "default" : kite::xmlCanCarry(text) ? text : "before";
  FUZZ_CHECK(defaults->getStringForKey(key.c_str(), "default") == expected);
  defaults->flush();
  restart();
  const std::string read =
      kite::UserDefault::getInstance()->getStringForKey(key.c_str(), "default");
  if (read != expected)
    std::fprintf(stderr, "stored \"%s\", read \"%s\"\n", text.c_str(), read.c_str());
  FUZZ_CHECK(read == expected);
  restart();
  return 0;
}
