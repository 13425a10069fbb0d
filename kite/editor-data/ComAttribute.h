#pragma once

#include <rapidjson/document.h>

#include <string>

#include "kite/2d/Component.h"
#include "kite/base/Value.h"

namespace studio {

// A component holding named values: those set on it, and, behind them, the members of a
// JSON document it parsed (a scene entry's attribute file). Getters look in the set values
// first, then in the document, and give the default when neither holds the key.
// `create` returns an autoreleased component named "CCComAttribute". Main thread only.
class ComAttribute : public kite::Component {
 public:
  static ComAttribute* create();
  // The editor registry's create function.
  static kite::Ref* createInstance();

  bool init() override;
  // A scene entry (`const rapidjson::Value*`) whose "fileData" names the attribute file
  // (resource type 0). False, with a log line, when the file does not parse.
  bool serialize(void* value) override;

  void setInt(const std::string& key, int value);
  void setFloat(const std::string& key, float value);
  void setBool(const std::string& key, bool value);
  void setString(const std::string& key, const std::string& value);
  int getInt(const std::string& key, int def = 0) const;
  float getFloat(const std::string& key, float def = 0.0f) const;
  bool getBool(const std::string& key, bool def = false) const;
  std::string getString(const std::string& key, const std::string& def = "") const;

  // Reads the JSON file into the document behind the set values; false when it does not
  // parse (the document then holds no members).
  bool parse(const std::string& jsonFile);

 protected:
  ComAttribute();

 private:
  // Whether the parsed document has a member of that name.
  bool documentHas(const std::string& key) const;

  kite::ValueMap _dict;
  rapidjson::Document _doc;
};

}  // namespace studio
