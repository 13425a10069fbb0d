#pragma once

#include <rapidjson/document.h>

#include <cstddef>

namespace studio {

// Parses editor JSON (UTF-8, `size` bytes, no terminator needed) into `document` without
// recursion, whatever the nesting depth. False, with the document holding the error, when
// the text is no JSON document.
bool parseJsonDocument(rapidjson::Document& document, const char* data, size_t size);

// The one way the editor-data readers read values out of parsed JSON. Every accessor takes
// a JSON value (an object, or an array for the index forms), then a member name, then an
// index where there is one, then the default, and answers the default where the document
// has nothing: a null value, a missing member, an index outside the array, or a member of
// another kind (numbers convert between integer and floating kinds, saturating at the
// target's range). Member lookup takes the first member of that name in document order.
// Strings point into the document. No accessor allocates or asserts; they only read, so
// they may run on any thread that owns its document. The singleton holds no state.
class DictionaryHelper {
 public:
  static DictionaryHelper* getInstance();
  static void destroyInstance();

  // The member, or the shared null value.
  const rapidjson::Value& getSubDictionary(const rapidjson::Value& root, const char* key);
  // Element `index` of the array member `key`, or the shared null value.
  const rapidjson::Value& getSubDictionaryAt(const rapidjson::Value& root, const char* key,
                                             int index);
  const rapidjson::Value& getDictionaryAt(const rapidjson::Value& root, const char* key, int index);
  // Element `index` of an array value, or the shared null value.
  const rapidjson::Value& getArrayElement(const rapidjson::Value& array, int index);

  int getIntValue(const rapidjson::Value& root, const char* key, int def = 0);
  float getFloatValue(const rapidjson::Value& root, const char* key, float def = 0.0f);
  // True exactly for a JSON true member; false for any other present kind.
  bool getBooleanValue(const rapidjson::Value& root, const char* key, bool def = false);
  const char* getStringValue(const rapidjson::Value& root, const char* key,
                             const char* def = nullptr);
  int getArrayCount(const rapidjson::Value& root, const char* key, int def = 0);
  float getFloatValueAt(const rapidjson::Value& root, const char* key, int index, float def = 0.0f);
  const char* getStringValueAt(const rapidjson::Value& root, const char* key, int index,
                               const char* def = nullptr);

  bool isValid(const rapidjson::Value& value) const { return !value.IsNull(); }
  // Whether the object has the member, also when the member's value is null.
  bool hasMember(const rapidjson::Value& root, const char* key);
  bool hasIndex(const rapidjson::Value& array, int index);

  // Conversions of one value, used by the accessors.
  static bool readInt(const rapidjson::Value& value, int* out);
  static bool readFloat(const rapidjson::Value& value, float* out);

 private:
  DictionaryHelper() = default;
};

}  // namespace studio
