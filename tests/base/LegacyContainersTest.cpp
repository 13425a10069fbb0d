/*
 * Exercises the legacy reference-counted containers: the ccArray and ccCArray C-style arrays,
 * __String, __Array, __Dictionary, the boxed values and DataVisitor dispatch. Probes are stack
 * objects that keep their own count of 1. Any container still holding one must therefore be
 * emptied, or die in an inner pool, before the probe goes out of scope. FileBackedContainers plugs
 * file readers in through setContainerFileReaders for the file-loading constructors, and puts
 * empty readers back afterwards.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kite/base/AutoreleasePool.h"
#include "kite/base/ContainerFileReaders.h"
#include "kite/base/DataVisitor.h"
#include "kite/base/LegacyArray.h"
#include "kite/base/LegacyBoxedValues.h"
#include "kite/base/LegacyDictionary.h"
#include "kite/base/LegacyString.h"
#include "kite/base/ccArray.h"

namespace {

using namespace kite;

// Counts its destructions; not clonable.
struct LegacyProbe : Ref {
  explicit LegacyProbe(int* deaths = nullptr) : deaths(deaths) {}
  ~LegacyProbe() override {
    if (deaths) ++*deaths;
  }
  int* deaths;
};

// Every test runs inside its own autorelease pool, so autoreleased containers die at the end
// of the test and leaks show up under the sanitizer.
class Legacy : public ::testing::Test {
 protected:
  AutoreleasePool pool{"legacy containers test"};
};

using CcArray = Legacy;
using LegacyString = Legacy;
using LegacyArray = Legacy;
using LegacyDictionary = Legacy;
using BoxedValues = Legacy;

// Copies the live slots, arr[0] through arr[num - 1], so they can be compared with an expected
// list.
std::vector<Ref*> contents(const ccArray* array) {
  return std::vector<Ref*>(array->arr, array->arr + array->num);
}

TEST_F(CcArray, GrowsByDoublingAndShrinksOnRequest) {
  // A requested capacity of 0 still gives 7 slots. The eighth append doubles that to 14, and each
  // appended probe gains one reference.
  ccArray* array = ccArrayNew(0);
  EXPECT_EQ(array->max, 7);
  LegacyProbe probes[8];
  for (LegacyProbe& probe : probes) ccArrayAppendObjectWithResize(array, &probe);
  EXPECT_EQ(array->num, 8);
  EXPECT_EQ(array->max, 14);
  EXPECT_EQ(probes[0].getReferenceCount(), 2u);

  // Room for 30 beyond the 8 held means 38 slots; doubling 14 gives 28, then 56.
  ccArrayEnsureExtraCapacity(array, 30);
  EXPECT_EQ(array->max, 56);
  // Shrinking trims capacity to the count, 8; an empty array keeps a minimum of one slot.
  ccArrayShrink(array);
  EXPECT_EQ(array->max, 8);
  ccArrayRemoveAllObjects(array);
  ccArrayShrink(array);
  EXPECT_EQ(array->max, 1);
  EXPECT_EQ(probes[7].getReferenceCount(), 1u);
  // ccArrayFree nulls the caller's pointer, so the second call sees null.
  ccArrayFree(array);
  EXPECT_EQ(array, nullptr);
  ccArrayFree(array);  // null is ignored
}

TEST_F(CcArray, InsertAndRemoveKeepOrderAndCounts) {
  ccArray* array = ccArrayNew(2);
  LegacyProbe a, b, c, d;
  ccArrayAppendObjectWithResize(array, &a);
  ccArrayAppendObjectWithResize(array, &c);
  // Index 1 puts b between a and c. Index 3 equals the count, so d goes at the end.
  ccArrayInsertObjectAtIndex(array, &b, 1);
  ccArrayInsertObjectAtIndex(array, &d, 3);
  EXPECT_EQ(contents(array), (std::vector<Ref*>{&a, &b, &c, &d}));
  EXPECT_EQ(ccArrayGetIndexOfObject(array, &c), 2);
  EXPECT_TRUE(ccArrayContainsObject(array, &d));

  ccArrayRemoveObjectAtIndex(array, 1);
  EXPECT_EQ(contents(array), (std::vector<Ref*>{&a, &c, &d}));
  EXPECT_EQ(b.getReferenceCount(), 1u);

  ccArrayRemoveObject(array, &c, false);
  EXPECT_EQ(contents(array), (std::vector<Ref*>{&a, &d}));
  EXPECT_EQ(c.getReferenceCount(), 2u);  // the array's reference was handed to the caller
  c.release();

  ccArrayRemoveObject(array, &b);  // absent: nothing
  EXPECT_EQ(array->num, 2);
  ccArraySwapObjectsAtIndexes(array, 0, 1);
  EXPECT_EQ(contents(array), (std::vector<Ref*>{&d, &a}));
  ccArrayFree(array);
  EXPECT_EQ(a.getReferenceCount(), 1u);
  EXPECT_EQ(d.getReferenceCount(), 1u);
}

TEST_F(CcArray, FastRemovalMovesTheLastObjectIntoTheHole) {
  ccArray* array = ccArrayNew(4);
  LegacyProbe a, b, c, d;
  for (LegacyProbe* probe : {&a, &b, &c, &d}) ccArrayAppendObject(array, probe);
  // Fast removal moves the last object into the hole instead of shifting: {a, b, c, d} becomes {d,
  // b, c}, then removing b moves c into its slot.
  ccArrayFastRemoveObjectAtIndex(array, 0);
  EXPECT_EQ(contents(array), (std::vector<Ref*>{&d, &b, &c}));
  ccArrayFastRemoveObject(array, &b);
  EXPECT_EQ(contents(array), (std::vector<Ref*>{&d, &c}));
  ccArrayFastRemoveObject(array, &a);  // absent
  EXPECT_EQ(array->num, 2);
  EXPECT_EQ(a.getReferenceCount(), 1u);
  EXPECT_EQ(b.getReferenceCount(), 1u);
  ccArrayFree(array);
}

TEST_F(CcArray, AppendAndRemoveWholeArrays) {
  ccArray* array = ccArrayNew(1);
  ccArray* other = ccArrayNew(3);
  LegacyProbe a, b, c;
  for (LegacyProbe* probe : {&a, &b, &c}) ccArrayAppendObject(other, probe);
  // Appending the array to itself copies its three current slots. a's count of 4 is its own
  // reference, other's, and two slots in array.
  ccArrayAppendArrayWithResize(array, other);
  ccArrayAppendArrayWithResize(array, array);
  EXPECT_EQ(contents(array), (std::vector<Ref*>{&a, &b, &c, &a, &b, &c}));
  EXPECT_EQ(a.getReferenceCount(), 4u);

  // other becomes {a, c}, and removing it from array drops only the first a and the first c.
  ccArrayRemoveObjectAtIndex(other, 1);
  ccArrayRemoveArray(array, other);  // first occurrences of a and c
  EXPECT_EQ(contents(array), (std::vector<Ref*>{&b, &a, &b, &c}));
  EXPECT_EQ(a.getReferenceCount(), 3u);
  ccArrayFree(other);
  ccArrayFree(array);
  for (LegacyProbe* probe : {&a, &b, &c}) EXPECT_EQ(probe->getReferenceCount(), 1u);
}

TEST_F(CcArray, RemoveAllReleasesFromTheLast) {
  std::vector<int> order;
  struct Ordered : Ref {
    Ordered(int id, std::vector<int>* order) : id(id), order(order) {}
    ~Ordered() override { order->push_back(id); }
    int id;
    std::vector<int>* order;
  };
  ccArray* array = ccArrayNew(0);
  for (int id : {1, 2, 3}) {
    auto* object = new Ordered(id, &order);
    ccArrayAppendObjectWithResize(array, object);
    object->release();
  }
  // Unlike kite::Vector::clear, removal starts at the last slot, so the objects die as 3, 2, 1.
  ccArrayRemoveAllObjects(array);
  EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(array->num, 0);
  ccArrayFree(array);
}

TEST_F(CcArray, PlainArrayKeepsOneFreeSlot) {
  // The plain array stores void* values with no reference counting; capacity 0 again becomes 7.
  ccCArray* array = ccCArrayNew(0);
  EXPECT_EQ(array->max, 7);
  for (intptr_t value = 0; value < 6; ++value) {
    ccCArrayInsertValueAtIndex(array, reinterpret_cast<void*>(value * 10), array->num);
  }
  EXPECT_EQ(array->max, 7);
  // Six values fit in seven slots, but the seventh insert doubles capacity to 14. Inserted at
  // index 1, it gives {0, 5, 10, 20, 30, 40, 50}.
  ccCArrayInsertValueAtIndex(array, reinterpret_cast<void*>(intptr_t{5}), 1);
  EXPECT_EQ(array->max, 14);
  EXPECT_EQ(array->num, 7);
  std::vector<intptr_t> values;
  for (ssize_t i = 0; i < array->num; ++i)
    values.push_back(reinterpret_cast<intptr_t>(array->arr[i]));
  EXPECT_EQ(values, (std::vector<intptr_t>{0, 5, 10, 20, 30, 40, 50}));

  // Removing index 0 and then index 5 of the shifted six leaves {5, 10, 20, 30, 40}.
  ccCArrayRemoveValueAtIndex(array, 0);
  ccCArrayRemoveValueAtIndex(array, 5);
  EXPECT_EQ(array->num, 5);
  EXPECT_EQ(reinterpret_cast<intptr_t>(array->arr[0]), 5);
  EXPECT_EQ(reinterpret_cast<intptr_t>(array->arr[4]), 40);
  ccCArrayFree(array);
  ccCArrayFree(nullptr);
}

TEST_F(LegacyString, BooleanAndNumberReadings) {
  // Only "", "0" and "false" read as false. The match is case-sensitive, so "False" and any other
  // text, such as "no", read as true.
  const std::pair<const char*, bool> booleans[] = {{"", false},     {"0", false}, {"false", false},
                                                   {"False", true}, {"1", true},  {"no", true}};
  for (const auto& [text, expected] : booleans) {
    EXPECT_EQ(__String::create(text)->boolValue(), expected) << '"' << text << '"';
  }
  // The readings parse the leading number and ignore the trailing xyz. intValue truncates -42.5 to
  // -42, and uintValue is that value converted to unsigned.
  __String* number = __String::create("-42.5xyz");
  EXPECT_EQ(number->intValue(), -42);
  EXPECT_EQ(number->uintValue(), static_cast<unsigned int>(-42));
  EXPECT_FLOAT_EQ(number->floatValue(), -42.5f);
  EXPECT_DOUBLE_EQ(number->doubleValue(), -42.5);
  __String* empty = __String::create("");
  EXPECT_EQ(empty->intValue(), 0);
  EXPECT_EQ(empty->doubleValue(), 0.0);
}

TEST_F(LegacyString, CreateWithDataStopsAtTheFirstZeroByte) {
  const unsigned char bytes[] = {'a', 0, 'b'};
  // A zero at index 1 cuts the text to "a". The size bounds the read, so two unterminated bytes
  // still give "xy", and null data gives nullptr.
  __String* string = __String::createWithData(bytes, 3);
  ASSERT_NE(string, nullptr);
  EXPECT_STREQ(string->getCString(), "a");
  EXPECT_EQ(string->length(), 1);
  EXPECT_EQ(__String::createWithData(nullptr, 3), nullptr);
  const unsigned char unterminated[] = {'x', 'y'};
  EXPECT_STREQ(__String::createWithData(unterminated, 2)->getCString(), "xy");
}

TEST_F(LegacyString, FormatsIntoAHundredKilobyteBuffer) {
  __String* formatted = __String::createWithFormat("%s=%d, %.2f", "hp", 12, 0.5);
  EXPECT_STREQ(formatted->getCString(), "hp=12, 0.50");

  // 200000 characters are cut to the 100 KiB buffer: 102400 bytes less one for the terminator
  // leaves 102399, the start of the input.
  const std::string huge(200000, 'q');
  __String* cut = __String::createWithFormat("%s", huge.c_str());
  EXPECT_EQ(cut->length(), 102399);
  EXPECT_EQ(cut->_string, huge.substr(0, 102399));
}

TEST_F(LegacyString, ComparesAndClones) {
  __String* hello = __String::create("hello");
  EXPECT_EQ(hello->compare("hello"), 0);
  // "hello" sorts before "help" because 'l' comes before 'p'.
  EXPECT_LT(hello->compare("help"), 0);
  EXPECT_TRUE(hello->isEqual(__String::create("hello")));
  EXPECT_FALSE(hello->isEqual(__String::create("hello!")));
  EXPECT_FALSE(hello->isEqual(nullptr));
  EXPECT_FALSE(hello->isEqual(__Integer::create(5)));

  // Equality covers the whole stored string, so an embedded zero byte does not shorten the
  // comparison to "a".
  const std::string withZero("a\0b", 3);
  EXPECT_FALSE(__String::create(withZero)->isEqual(__String::create("a")));

  // clone returns a separate object, registered in the fixture's pool.
  __String* copy = hello->clone();
  EXPECT_NE(copy, hello);
  EXPECT_TRUE(copy->isEqual(hello));
  EXPECT_TRUE(pool.contains(copy));
}

// Installs readers over real files for one test, and restores the empty reads afterwards.
class FileBackedContainers : public Legacy {
 protected:
  void SetUp() override {
    // Joining the process id and the test name keeps runs and tests in separate folders.
    folder = std::filesystem::temp_directory_path() /
             ("kite-legacy-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder);
    ContainerFileReaders readers;
    // A file that fails to open gives an empty string, which the missing-file check relies on.
    readers.getStringFromFile = [this](const std::string& name) {
      std::ifstream file(folder / name, std::ios::binary);
      std::ostringstream text;
      text << file.rdbuf();
      return text.str();
    };
    // Never touches disk: it logs the requested name and returns whatever vectorFile holds at call
    // time.
    readers.getValueVectorFromFile = [this](const std::string& name) {
      requested.push_back(name);
      return vectorFile;
    };
    setContainerFileReaders(std::move(readers));
  }
  void TearDown() override {
    // An empty set of readers brings back the reads that return nothing, as the Legacy test below
    // expects.
    setContainerFileReaders({});
    std::filesystem::remove_all(folder);
  }
  void write(const std::string& name, const std::string& text) {
    std::ofstream(folder / name, std::ios::binary) << text;
  }

  std::filesystem::path folder;
  ValueVector vectorFile;
  std::vector<std::string> requested;
};

TEST_F(FileBackedContainers, StringReadsTheWholeFile) {
  write("resList.json", "{\"Ver\": \"1.0.2\"}\nsecond line");
  __String* text = __String::createWithContentsOfFile("resList.json");
  EXPECT_EQ(text->_string, "{\"Ver\": \"1.0.2\"}\nsecond line");
  __String* missing = __String::createWithContentsOfFile("absent.json");
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->length(), 0);
}

TEST_F(FileBackedContainers, ArrayMakesOneStringPerElement) {
  // Scalars become text, with the float printed to seven decimals; the map and the nested vector
  // each become an empty string.
  vectorFile = {Value("name"),
                Value(12),
                Value(true),
                Value(1.5f),
                Value(ValueMap{{"k", Value(1)}}),
                Value(ValueVector{Value(2)})};
  __Array* array = __Array::createWithContentsOfFile("list.plist");
  EXPECT_EQ(requested, std::vector<std::string>{"list.plist"});
  std::vector<std::string> texts;
  for (Ref* object : *array) texts.push_back(static_cast<__String*>(object)->_string);
  EXPECT_EQ(texts, (std::vector<std::string>{"name", "12", "true", "1.5000000", "", ""}));
}

TEST_F(Legacy, FileReadsAreEmptyUntilTheFileLayerInstallsReaders) {
  // Without installed readers, both loaders return objects that exist but are empty.
  EXPECT_EQ(__String::createWithContentsOfFile("anything.txt")->length(), 0);
  EXPECT_EQ(__Array::createWithContentsOfFile("anything.plist")->count(), 0);
}

TEST_F(LegacyArray, RetainsWhatItHoldsAndReleasesAtDeath) {
  int deaths = 0;
  auto* probe = new LegacyProbe(&deaths);
  {
    // The inner pool holds the autoreleased array. Closing it releases the array, which drops
    // probe's last reference.
    AutoreleasePool inner("array");
    __Array* array = __Array::createWithObject(probe);
    EXPECT_EQ(array->capacity(), 7);
    EXPECT_EQ(probe->getReferenceCount(), 2u);
    probe->release();
    EXPECT_EQ(deaths, 0);
  }
  EXPECT_EQ(deaths, 1);
}

TEST_F(LegacyArray, ReverseRandomAndLookups) {
  LegacyProbe a, b, c, d, e;
  // Capacity 0 becomes 7, as with ccArrayNew. On an empty array, randomObject and lastObject both
  // return nullptr.
  __Array* array = __Array::createWithCapacity(0);
  EXPECT_EQ(array->capacity(), 7);
  EXPECT_EQ(array->randomObject(), nullptr);
  EXPECT_EQ(array->lastObject(), nullptr);
  array->addObject(&a);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(array->randomObject(), &a);
  for (LegacyProbe* probe : {&b, &c, &d, &e}) array->addObject(probe);
  array->reverseObjects();
  EXPECT_EQ(std::vector<Ref*>(array->begin(), array->end()),
            (std::vector<Ref*>{&e, &d, &c, &b, &a}));
  EXPECT_EQ(array->lastObject(), &a);
  EXPECT_EQ(array->objectAtIndex(1), &d);
  EXPECT_EQ(array->indexOfObject(&c), 2);
  for (int i = 0; i < 50; ++i) EXPECT_TRUE(array->containsObject(array->randomObject()));
  // The array lives in the fixture's pool, which outlasts the stack probes, so it is emptied
  // first.
  array->removeAllObjects();
  EXPECT_EQ(a.getReferenceCount(), 1u);
}

TEST_F(LegacyArray, EqualityComparesThisArraysSlots) {
  LegacyProbe a, b, c;
  // Declared after the probes, this pool is destroyed first, so its arrays release the probes
  // while they still exist.
  AutoreleasePool scope("arrays die before the probes");
  __Array* empty = __Array::create();
  __Array* ab = __Array::create();
  ab->addObject(&a);
  ab->addObject(&b);
  __Array* abc = __Array::create();
  for (LegacyProbe* probe : {&a, &b, &c}) abc->addObject(probe);
  __Array* ba = __Array::create();
  ba->addObject(&b);
  ba->addObject(&a);

  // Each slot of this array is checked against the other's at the same index. So empty matches
  // anything and ab matches abc's prefix, but a shorter, reordered or null other array fails.
  EXPECT_TRUE(empty->isEqualToArray(abc));
  EXPECT_TRUE(ab->isEqualToArray(abc));
  EXPECT_FALSE(abc->isEqualToArray(ab));  // shorter other array
  EXPECT_FALSE(ab->isEqualToArray(ba));
  EXPECT_FALSE(ab->isEqualToArray(empty));
  EXPECT_FALSE(ab->isEqualToArray(nullptr));
}

TEST_F(LegacyArray, RemovalsAndReleaseFlags) {
  LegacyProbe a, b, c, d;
  AutoreleasePool scope("arrays die before the probes");
  __Array* array = __Array::create();
  for (LegacyProbe* probe : {&a, &b, &c, &d}) array->addObject(probe);
  // With false, the array's reference to d passes to the caller, hence the explicit release.
  array->removeLastObject(false);
  EXPECT_EQ(d.getReferenceCount(), 2u);
  d.release();
  array->removeObjectAtIndex(0);
  EXPECT_EQ(a.getReferenceCount(), 1u);
  array->insertObject(&a, 2);
  array->insertObject(&d, 0);  // d, b, c, a
  // The last object, a, moves into slot 0 of {d, b, c, a}. Removing b then moves c forward.
  array->fastRemoveObjectAtIndex(0);
  EXPECT_EQ(std::vector<Ref*>(array->begin(), array->end()), (std::vector<Ref*>{&a, &b, &c}));
  array->fastRemoveObject(&b);
  EXPECT_EQ(std::vector<Ref*>(array->begin(), array->end()), (std::vector<Ref*>{&a, &c}));
  array->removeObject(&c);
  array->removeObject(&d);  // absent
  EXPECT_EQ(array->count(), 1);

  __Array* others = __Array::create();
  others->addObject(&a);
  // array becomes {a, a, b} before the removal.
  array->addObjectsFromArray(others);
  array->addObject(&b);
  array->removeObjectsInArray(others);  // the first a only
  EXPECT_EQ(std::vector<Ref*>(array->begin(), array->end()), (std::vector<Ref*>{&a, &b}));
  array->removeLastObject();
  array->removeLastObject();
  array->removeLastObject();  // empty: nothing
  EXPECT_EQ(array->count(), 0);
  for (LegacyProbe* probe : {&b, &c, &d}) EXPECT_EQ(probe->getReferenceCount(), 1u);
  EXPECT_EQ(a.getReferenceCount(), 2u);  // still in `others`
}

TEST_F(LegacyArray, ExchangeAndReplace) {
  LegacyProbe a, b, c, outsider;
  __Array* array = __Array::create();
  for (LegacyProbe* probe : {&a, &b, &c}) array->addObject(probe);
  // Exchanging by object swaps the positions of a and c; when one object is absent, as with
  // outsider, nothing moves.
  array->exchangeObject(&a, &c);
  EXPECT_EQ(std::vector<Ref*>(array->begin(), array->end()), (std::vector<Ref*>{&c, &b, &a}));
  array->exchangeObject(&a, &outsider);
  EXPECT_EQ(std::vector<Ref*>(array->begin(), array->end()), (std::vector<Ref*>{&c, &b, &a}));
  array->exchangeObjectAtIndex(0, 1);
  EXPECT_EQ(array->objectAtIndex(0), &b);

  array->replaceObjectAtIndex(1, &outsider, false);  // the old object is released anyway
  EXPECT_EQ(std::vector<Ref*>(array->begin(), array->end()),
            (std::vector<Ref*>{&b, &outsider, &a}));
  EXPECT_EQ(c.getReferenceCount(), 1u);
  EXPECT_EQ(outsider.getReferenceCount(), 2u);

  // Ten more c on top of three slots need 13, so capacity doubles from 7 to 14;
  // reduceMemoryFootprint then trims it to the count, 13.
  for (int i = 0; i < 10; ++i) array->addObject(&c);
  EXPECT_EQ(array->capacity(), 14);
  array->reduceMemoryFootprint();
  EXPECT_EQ(array->capacity(), 13);
  // Empties the array before the stack probes are destroyed.
  array->removeAllObjects();
}

TEST_F(LegacyArray, CloneCopiesOnlyClonableObjectsUpToTheFirstNull) {
  LegacyProbe plain;
  AutoreleasePool scope("arrays die before the probe");
  __Array* array = __Array::create();
  array->addObject(&plain);
  array->addObject(__String::create("text"));
  array->addObject(__Integer::create(3));
  // plain is not clonable and is skipped. The copy holds fresh clones of the string and the
  // integer, not the originals.
  __Array* copy = array->clone();
  ASSERT_EQ(copy->count(), 2);
  EXPECT_STREQ(static_cast<__String*>(copy->objectAtIndex(0))->getCString(), "text");
  EXPECT_NE(copy->objectAtIndex(0), array->objectAtIndex(1));
  EXPECT_EQ(static_cast<__Integer*>(copy->objectAtIndex(1))->getValue(), 3);
  EXPECT_EQ(plain.getReferenceCount(), 2u);

  // createWithArray also yields two objects, not the source's three.
  __Array* same = __Array::createWithArray(array);
  EXPECT_EQ(same->count(), 2);

  __Array* holed = __Array::create();
  // A null slot is allowed and counted. Cloning stops at it, so the clone is empty although a
  // string follows.
  holed->insertObject(nullptr, 0);
  holed->addObject(__String::create("after the hole"));
  EXPECT_EQ(holed->count(), 2);
  EXPECT_EQ(holed->clone()->count(), 0);
  // Cloning an empty array yields capacity 1.
  EXPECT_EQ(__Array::create()->clone()->capacity(), 1);
}

TEST_F(LegacyDictionary, SettingTheSameObjectAgainChangesNothing) {
  LegacyProbe a, b, c;
  __Dictionary* dictionary = __Dictionary::create();
  // The key kind stays UNKNOWN until the first setObject fixes it; lookups of either kind on an
  // empty dictionary return nullptr.
  EXPECT_EQ(dictionary->getType(), __Dictionary::DictType::UNKNOWN);
  EXPECT_EQ(dictionary->objectForKey("a"), nullptr);
  EXPECT_EQ(dictionary->objectForKey(1), nullptr);

  dictionary->setObject(&a, "first");
  dictionary->setObject(&b, "second");
  // Setting a again under its own key neither retains nor releases, so a stays at 2.
  dictionary->setObject(&a, "first");
  EXPECT_EQ(a.getReferenceCount(), 2u);
  EXPECT_EQ(dictionary->getType(), __Dictionary::DictType::STRING_KEY);

  dictionary->setObject(&c, "first");  // replaced: moves to the end
  EXPECT_EQ(a.getReferenceCount(), 1u);
  EXPECT_EQ(dictionary->objectForKey("first"), &c);
  std::vector<std::string> order;
  for (const DictElement& element : *dictionary) order.push_back(element.getStrKey());
  EXPECT_EQ(order, (std::vector<std::string>{"second", "first"}));
  EXPECT_EQ(dictionary->count(), 2u);

  // Removing an absent key does nothing; removing the present one releases b.
  dictionary->removeObjectForKey("second");
  dictionary->removeObjectForKey("absent");
  EXPECT_EQ(b.getReferenceCount(), 1u);
  EXPECT_EQ(dictionary->count(), 1u);
  dictionary->removeAllObjects();
  EXPECT_EQ(c.getReferenceCount(), 1u);
  EXPECT_EQ(dictionary->count(), 0u);
}

TEST_F(LegacyDictionary, ReplacingKeepsTheOldObjectAliveUntilTheEnd) {
  int deaths = 0;
  __Dictionary* dictionary = __Dictionary::create();
  auto* only = new LegacyProbe(&deaths);
  dictionary->setObject(only, "k");
  only->release();
  LegacyProbe replacement;
  // The old probe, held only by the dictionary, is destroyed by the time setObject returns.
  dictionary->setObject(&replacement, "k");
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(dictionary->objectForKey("k"), &replacement);
  dictionary->removeAllObjects();
}

TEST_F(LegacyDictionary, IntegerKeysAndTheOtherKindIgnored) {
  LegacyProbe a, b;
  __Dictionary* dictionary = __Dictionary::create();
  dictionary->setObject(&a, 7);
  dictionary->setObject(&b, -1);
  // The first integer key fixes the kind as INT_KEY. From then on, setting, looking up or removing
  // a string key is ignored.
  EXPECT_EQ(dictionary->getType(), __Dictionary::DictType::INT_KEY);
  EXPECT_EQ(dictionary->objectForKey(7), &a);
  dictionary->setObject(&b, "7");
  EXPECT_EQ(dictionary->count(), 2u);
  EXPECT_EQ(dictionary->objectForKey("7"), nullptr);
  dictionary->removeObjectForKey("7");
  EXPECT_EQ(dictionary->count(), 2u);
  std::vector<intptr_t> keys;
  // Integer keys iterate in insertion order, 7 then -1.
  for (const DictElement& element : *dictionary) keys.push_back(element.getIntKey());
  EXPECT_EQ(keys, (std::vector<intptr_t>{7, -1}));
  dictionary->removeObjectForKey(7);
  EXPECT_EQ(a.getReferenceCount(), 1u);
  // Removing 7 releases a; b keeps its reference under -1.
  EXPECT_EQ(b.getReferenceCount(), 2u);
  dictionary->removeAllObjects();
}

TEST_F(LegacyDictionary, LongKeysAreKeptWhole) {
  LegacyProbe a, b;
  // The keys share a 255-character prefix yet stay distinct, the bare prefix matches neither, and
  // begin returns the first one inserted.
  const std::string prefix(255, 'k');
  __Dictionary* dictionary = __Dictionary::create();
  dictionary->setObject(&a, prefix + "-one");
  dictionary->setObject(&b, prefix + "-two");
  EXPECT_EQ(dictionary->count(), 2u);
  EXPECT_EQ(dictionary->objectForKey(prefix + "-one"), &a);
  EXPECT_EQ(dictionary->objectForKey(prefix + "-two"), &b);
  EXPECT_EQ(dictionary->objectForKey(prefix), nullptr);
  EXPECT_EQ(dictionary->begin()->getStrKey(), prefix + "-one");
  dictionary->removeAllObjects();
}

TEST_F(LegacyDictionary, DestructionReleasesInInsertionOrder) {
  std::vector<int> order;
  struct Ordered : Ref {
    Ordered(int id, std::vector<int>* order) : id(id), order(order) {}
    ~Ordered() override { order->push_back(id); }
    int id;
    std::vector<int>* order;
  };
  {
    AutoreleasePool inner("dictionary");
    __Dictionary* dictionary = __Dictionary::create();
    // After each release, the dictionary holds the object's only reference.
    for (int id : {3, 1, 2}) {
      auto* object = new Ordered(id, &order);
      dictionary->setObject(object, "key" + std::to_string(id));
      object->release();
    }
    EXPECT_TRUE(order.empty());
  }
  // Closing the inner pool destroys the dictionary, which releases its objects in insertion order.
  EXPECT_EQ(order, (std::vector<int>{3, 1, 2}));
}

TEST_F(LegacyDictionary, CloneCopiesClonableObjectsUnderTheSameKeys) {
  LegacyProbe plain;
  __Dictionary* dictionary = __Dictionary::create();
  dictionary->setObject(__Double::create(2.5), "d");
  dictionary->setObject(&plain, "plain");
  dictionary->setObject(__String::create("s"), "s");
  // Only clonable objects are copied, so plain's key is absent. The __Double copy is a new object
  // with the same value, and the keys keep their insertion order.
  __Dictionary* copy = dictionary->clone();
  EXPECT_EQ(copy->count(), 2u);
  EXPECT_EQ(copy->objectForKey("plain"), nullptr);
  ASSERT_NE(copy->objectForKey("d"), nullptr);
  EXPECT_NE(copy->objectForKey("d"), dictionary->objectForKey("d"));
  EXPECT_DOUBLE_EQ(static_cast<__Double*>(copy->objectForKey("d"))->getValue(), 2.5);
  std::vector<std::string> order;
  for (const DictElement& element : *copy) order.push_back(element.getStrKey());
  EXPECT_EQ(order, (std::vector<std::string>{"d", "s"}));

  __Dictionary* byNumber = __Dictionary::create();
  // Integer-keyed and empty dictionaries clone too.
  byNumber->setObject(__Bool::create(true), 4);
  EXPECT_TRUE(static_cast<__Bool*>(byNumber->clone()->objectForKey(4))->getValue());
  EXPECT_EQ(__Dictionary::create()->clone()->count(), 0u);
  dictionary->removeAllObjects();
}

// Names the class each visit reached.
struct NamingVisitor : DataVisitor {
  // Fallback for any class without its own overload here, which covers __Float, __Double and
  // __Dictionary.
  void visitObject(const Ref*) override { seen.push_back("object"); }
  void visit(const __Bool* value) override { seen.push_back(value->getValue() ? "true" : "false"); }
  void visit(const __Integer* value) override { seen.push_back(std::to_string(value->getValue())); }
  void visit(const __String* value) override { seen.push_back(value->_string); }
  void visit(const __Array* value) override {
    seen.push_back("array of " + std::to_string(value->count()));
  }
  std::vector<std::string> seen;
};

TEST_F(BoxedValues, CreateCloneAndVisit) {
  __Bool* yes = __Bool::create(true);
  __Integer* number = __Integer::create(-8);
  __Float* single = __Float::create(0.25f);
  __Double* wide = __Double::create(1e300);
  // create registers the object in the fixture's pool but leaves its count at 1.
  EXPECT_TRUE(pool.contains(yes));
  EXPECT_EQ(number->getReferenceCount(), 1u);
  EXPECT_EQ(number->clone()->getValue(), -8);
  EXPECT_FLOAT_EQ(single->clone()->getValue(), 0.25f);
  EXPECT_DOUBLE_EQ(wide->clone()->getValue(), 1e300);
  EXPECT_FALSE(__Bool::create(false)->clone()->getValue());

  NamingVisitor visitor;
  // Each call reaches the overload for the object's class, or visitObject when NamingVisitor has
  // none. The array reports its count, 1.
  yes->acceptVisitor(visitor);
  number->acceptVisitor(visitor);
  single->acceptVisitor(visitor);
  wide->acceptVisitor(visitor);
  __String::create("text")->acceptVisitor(visitor);
  __Array::createWithObject(yes)->acceptVisitor(visitor);
  __Dictionary::create()->acceptVisitor(visitor);
  EXPECT_EQ(visitor.seen, (std::vector<std::string>{"true", "-8", "object", "object", "text",
                                                    "array of 1", "object"}));
}

}  // namespace
