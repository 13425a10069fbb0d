/*
 * Reads typed values out of parsed rapidjson trees without failing. Each getter finds a key with
 * findJsonMember and may pick an array element with jsonElementAt. When the key, element or type
 * does not match, it returns the caller's default, or a shared null value for references. Numbers
 * pass through readInt and readFloat, which reject NaN and clamp out-of-range values. The helper
 * holds no state beyond its single instance, which lives until destroyInstance.
 */
#include "kite/editor-data/DictionaryHelper.h"

#include <cfloat>
#include <climits>
#include <cstring>

namespace studio {

namespace {
DictionaryHelper* s_dictionaryHelper = nullptr;

const rapidjson::Value& sharedNullValue() {
  // A function-local static, so the references handed out for missing members stay valid for the
  // life of the program.
  static const rapidjson::Value null;
  return null;
}

const rapidjson::Value* findJsonMember(const rapidjson::Value& root, const char* key) {
  if (!key || !root.IsObject()) return nullptr;
  const size_t length = std::strlen(key);
  // A linear scan comparing length and bytes. With duplicate names the first one wins, and a
  // missing key or a non-object root gives null.
  for (auto member = root.MemberBegin(); member != root.MemberEnd(); ++member) {
    const rapidjson::Value& name = member->name;
    if (name.GetStringLength() == length && std::memcmp(name.GetString(), key, length) == 0) {
      return &member->value;
    }
  }
  return nullptr;
}

const rapidjson::Value* jsonElementAt(const rapidjson::Value& array, int index) {
  // Negative indexes, and indexes at or past the size, give null rather than reaching operator[].
  if (!array.IsArray() || index < 0 || rapidjson::SizeType(index) >= array.Size()) return nullptr;
  return &array[rapidjson::SizeType(index)];
}
}  // namespace

bool parseJsonDocument(rapidjson::Document& document, const char* data, size_t size) {
  // Null data is parsed as an empty buffer, which rapidjson reports as an error, so the call
  // returns false. The iterative flag parses without recursion, so deep nesting does not grow the
  // call stack.
  if (!data) size = 0;
  document.Parse<rapidjson::kParseIterativeFlag>(data ? data : "", size);
  return !document.HasParseError();
}

DictionaryHelper* DictionaryHelper::getInstance() {
  if (!s_dictionaryHelper) s_dictionaryHelper = new DictionaryHelper();
  return s_dictionaryHelper;
}

void DictionaryHelper::destroyInstance() {
  delete s_dictionaryHelper;
  s_dictionaryHelper = nullptr;
}

bool DictionaryHelper::readInt(const rapidjson::Value& value, int* out) {
  if (value.IsInt()) {
    *out = value.GetInt();
    return true;
  }
  // Numbers held as doubles, or as integers outside int's range, continue here: NaN fails, and the
  // rest are clamped and truncated toward zero, e.g. 3.9 gives 3, -3.9 gives -3 and 5e9 gives
  // INT_MAX.
  if (!value.IsNumber()) return false;
  const double number = value.GetDouble();
  if (number != number) return false;
  if (number <= double(INT_MIN)) {
    *out = INT_MIN;
  } else if (number >= double(INT_MAX)) {
    *out = INT_MAX;
  } else {
    *out = int(number);
  }
  return true;
}

bool DictionaryHelper::readFloat(const rapidjson::Value& value, float* out) {
  if (!value.IsNumber()) return false;
  const double number = value.GetDouble();
  if (number != number) return false;
  // Infinities and magnitudes past FLT_MAX clamp to ±FLT_MAX, e.g. 1e40 gives FLT_MAX; other
  // values are narrowed to float.
  if (number >= double(FLT_MAX)) {
    *out = FLT_MAX;
  } else if (number <= -double(FLT_MAX)) {
    *out = -FLT_MAX;
  } else {
    *out = float(number);
  }
  return true;
}

const rapidjson::Value& DictionaryHelper::getSubDictionary(const rapidjson::Value& root,
                                                           const char* key) {
  const rapidjson::Value* member = findJsonMember(root, key);
  return member ? *member : sharedNullValue();
}

const rapidjson::Value& DictionaryHelper::getSubDictionaryAt(const rapidjson::Value& root,
                                                             const char* key, int index) {
  const rapidjson::Value* member = findJsonMember(root, key);
  const rapidjson::Value* element = member ? jsonElementAt(*member, index) : nullptr;
  return element ? *element : sharedNullValue();
}

const rapidjson::Value& DictionaryHelper::getDictionaryAt(const rapidjson::Value& root,
                                                          const char* key, int index) {
  return getSubDictionaryAt(root, key, index);
}

const rapidjson::Value& DictionaryHelper::getArrayElement(const rapidjson::Value& array,
                                                          int index) {
  const rapidjson::Value* element = jsonElementAt(array, index);
  return element ? *element : sharedNullValue();
}

int DictionaryHelper::getIntValue(const rapidjson::Value& root, const char* key, int def) {
  const rapidjson::Value* member = findJsonMember(root, key);
  int value = def;
  // A member that is not a number leaves the default.
  if (member && readInt(*member, &value)) return value;
  return def;
}

float DictionaryHelper::getFloatValue(const rapidjson::Value& root, const char* key, float def) {
  const rapidjson::Value* member = findJsonMember(root, key);
  float value = def;
  if (member && readFloat(*member, &value)) return value;
  return def;
}

bool DictionaryHelper::getBooleanValue(const rapidjson::Value& root, const char* key, bool def) {
  const rapidjson::Value* member = findJsonMember(root, key);
  // Only JSON true yields true. False, numbers and strings such as "true" all give false, while a
  // missing or null member gives the default.
  if (!member || member->IsNull()) return def;
  return member->IsTrue();
}

const char* DictionaryHelper::getStringValue(const rapidjson::Value& root, const char* key,
                                             const char* def) {
  const rapidjson::Value* member = findJsonMember(root, key);
  // The pointer is into the document's own storage and is valid only while that document lives.
  return member && member->IsString() ? member->GetString() : def;
}

int DictionaryHelper::getArrayCount(const rapidjson::Value& root, const char* key, int def) {
  const rapidjson::Value* member = findJsonMember(root, key);
  if (!member || !member->IsArray()) return def;
  const rapidjson::SizeType size = member->Size();
  // Array sizes above INT_MAX are clamped, and an empty array gives 0, not the default.
  return size > rapidjson::SizeType(INT_MAX) ? INT_MAX : int(size);
}

float DictionaryHelper::getFloatValueAt(const rapidjson::Value& root, const char* key, int index,
                                        float def) {
  const rapidjson::Value* member = findJsonMember(root, key);
  const rapidjson::Value* element = member ? jsonElementAt(*member, index) : nullptr;
  float value = def;
  if (element && readFloat(*element, &value)) return value;
  return def;
}

const char* DictionaryHelper::getStringValueAt(const rapidjson::Value& root, const char* key,
                                               int index, const char* def) {
  const rapidjson::Value* member = findJsonMember(root, key);
  const rapidjson::Value* element = member ? jsonElementAt(*member, index) : nullptr;
  return element && element->IsString() ? element->GetString() : def;
}

bool DictionaryHelper::hasMember(const rapidjson::Value& root, const char* key) {
  return findJsonMember(root, key) != nullptr;
}

bool DictionaryHelper::hasIndex(const rapidjson::Value& array, int index) {
  return jsonElementAt(array, index) != nullptr;
}

}  // namespace studio
