// Editor JSON: arbitrary text parsed without recursion, then every value of the document
// read through each JSON accessor with its member names, other names and edge indices.
// No accessor may fail, assert or read past a value; the answers must agree with the
// document (a default exactly where the value is missing or of another kind).
#include <climits>
#include <cstring>
#include <vector>

#include "kite/editor-data/DictionaryHelper.h"
#include "support/FuzzSupport.h"

namespace {

void readEveryWay(studio::DictionaryHelper* helper, const rapidjson::Value& value,
                  const char* key) {
  const bool member = helper->hasMember(value, key);
  FUZZ_CHECK(member == (value.IsObject() && value.HasMember(key)));
  const rapidjson::Value& found = helper->getSubDictionary(value, key);
  FUZZ_CHECK(member || found.IsNull());
  const int count = helper->getArrayCount(value, key, -7);
  FUZZ_CHECK(found.IsArray() ? count == int(found.Size()) : count == -7);
  const int number = helper->getIntValue(value, key, -7);
  FUZZ_CHECK(found.IsNumber() || number == -7);
  const float real = helper->getFloatValue(value, key, -7.0f);
  FUZZ_CHECK(found.IsNumber() || real == -7.0f);
  const bool flag = helper->getBooleanValue(value, key, true);
  FUZZ_CHECK(found.IsNull() ? flag : flag == found.IsTrue());
  const char* text = helper->getStringValue(value, key, nullptr);
  FUZZ_CHECK(found.IsString() ? text == found.GetString() : text == nullptr);
  for (int index : {-1, 0, 1, count - 1, count, INT_MAX, INT_MIN}) {
    const rapidjson::Value& element = helper->getSubDictionaryAt(value, key, index);
    FUZZ_CHECK(&element == &helper->getDictionaryAt(value, key, index));
    const bool inside = helper->hasIndex(found, index);
    FUZZ_CHECK(inside || element.IsNull());
    FUZZ_CHECK(&helper->getArrayElement(found, index) == &element);
    const char* elementText = helper->getStringValueAt(value, key, index, nullptr);
    FUZZ_CHECK(element.IsString() ? elementText == element.GetString() : elementText == nullptr);
    helper->getFloatValueAt(value, key, index, 0.0f);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::AllocationBudget budget(size, 256 * 1024);
  rapidjson::Document document;
  if (!studio::parseJsonDocument(document, reinterpret_cast<const char*>(data), size)) return 0;
  studio::DictionaryHelper* helper = studio::DictionaryHelper::getInstance();

  // Every value, without recursion; a bounded number of them.
  std::vector<const rapidjson::Value*> pending{&document};
  for (int visited = 0; !pending.empty() && visited < 4096; ++visited) {
    const rapidjson::Value* value = pending.back();
    pending.pop_back();
    readEveryWay(helper, *value, "");
    readEveryWay(helper, *value, "name");
    if (value->IsObject()) {
      for (auto member = value->MemberBegin(); member != value->MemberEnd(); ++member) {
        // Names with a zero byte cannot be asked for by a C string.
        if (std::strlen(member->name.GetString()) == member->name.GetStringLength()) {
          readEveryWay(helper, *value, member->name.GetString());
        }
        pending.push_back(&member->value);
      }
    } else if (value->IsArray()) {
      for (const rapidjson::Value& element : value->GetArray()) pending.push_back(&element);
    }
  }
  return 0;
}
