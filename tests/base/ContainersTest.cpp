/*
 * Checks that kite::Vector and kite::Map hold one reference per stored slot or entry, and release
 * it on erase, replace, clear, assignment and destruction. The fixture's make allocates each Item
 * with a count of 1 that the fixture itself owns. disown gives that reference up, so the container
 * becomes the sole owner and the test can watch the object die. Item logs its id into deaths when
 * destroyed, so tests can check both whether and in what order objects die.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kite/base/AutoreleasePool.h"
#include "kite/base/Map.h"
#include "kite/base/Ref.h"
#include "kite/base/Vector.h"

namespace {

using kite::Ref;

// Records the order in which objects die.
struct Item : Ref {
  Item(int id, std::vector<int>* deaths) : id(id), deaths(deaths) {}
  // Logs the id instead of counting, so tests can compare the exact order of destruction.
  ~Item() override { deaths->push_back(id); }
  int id;
  std::vector<int>* deaths;
};

// Items owned by the test: each starts with one reference held by the fixture, dropped at
// the end, so counts above 1 are the containers' references.
class RetainingContainers : public ::testing::Test {
 protected:
  // The new object starts at count 1, and keeping it in items lets TearDown drop that reference.
  Item* make(int id) {
    items.push_back(new Item(id, &deaths));
    return items.back();
  }
  // Skips ids already in the death log, so an object destroyed through a container is never
  // touched again.
  void TearDown() override {
    for (Item* item : items) {
      if (!isDead(item->id)) item->release();
    }
  }
  // Searches the log by id rather than dereferencing the object, which may already be freed.
  bool isDead(int id) const { return std::find(deaths.begin(), deaths.end(), id) != deaths.end(); }
  // Hands the fixture's reference over to the container under test.
  void disown(Item* item) {
    // Precondition: item came from make and was not disowned yet, or find returns end and erasing
    // end is undefined.
    items.erase(std::find(items.begin(), items.end(), item));
    item->release();
  }

  std::vector<Item*> items;
  std::vector<int> deaths;
};

using VectorTest = RetainingContainers;
using MapTest = RetainingContainers;

// A pointer stored twice counts twice: a in slots 0 and 2 gives 1 + 2 = 3, and b gives 1 + 1 = 2.
TEST_F(VectorTest, HoldsOneReferencePerSlot) {
  Item* a = make(1);
  Item* b = make(2);
  {
    kite::Vector<Item*> vector;
    vector.pushBack(a);
    vector.pushBack(b);
    vector.pushBack(a);
    EXPECT_EQ(a->getReferenceCount(), 3u);
    EXPECT_EQ(b->getReferenceCount(), 2u);
    EXPECT_EQ(vector.size(), 3);
    // getIndex reports the first slot holding the pointer, and -1 for one never pushed.
    EXPECT_EQ(vector.getIndex(a), 0);
    EXPECT_EQ(vector.getIndex(make(3)), -1);
  }
  EXPECT_EQ(a->getReferenceCount(), 1u);
  EXPECT_EQ(b->getReferenceCount(), 1u);
}

// Reserves 16 slots up front; clear must destroy the elements in slot order 1, 2, 3 and still keep
// that storage.
TEST_F(VectorTest, ClearReleasesFromFirstToLastAndKeepsStorage) {
  kite::Vector<Item*> vector(16);
  EXPECT_TRUE(vector.empty());
  EXPECT_GE(vector.capacity(), 16);
  for (int id : {1, 2, 3}) {
    Item* item = make(id);
    vector.pushBack(item);
    disown(item);
  }
  vector.clear();
  EXPECT_EQ(deaths, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(vector.empty());
  EXPECT_GE(vector.capacity(), 16);
}

TEST_F(VectorTest, DestructorDestroysObjectsHeldOnlyByIt) {
  {
    kite::Vector<Item*> vector;
    Item* item = make(7);
    vector.pushBack(item);
    disown(item);
    EXPECT_TRUE(deaths.empty());
  }
  EXPECT_EQ(deaths, std::vector<int>{7});
}

TEST_F(VectorTest, EraseByIndexReleasesAndClosesTheGap) {
  Item* a = make(1);
  Item* b = make(2);
  Item* c = make(3);
  kite::Vector<Item*> vector{a, b, c};
  // Erasing slot 1 of {a, b, c} shifts c down and returns an iterator to it, and b falls back to
  // the fixture's reference.
  auto next = vector.erase(1);
  EXPECT_EQ(*next, c);
  EXPECT_EQ(b->getReferenceCount(), 1u);
  EXPECT_EQ(vector.size(), 2);
  EXPECT_EQ(vector.at(0), a);
  EXPECT_EQ(vector.at(1), c);
  vector.popBack();
  EXPECT_EQ(c->getReferenceCount(), 1u);
  EXPECT_EQ(vector.back(), a);
}

TEST_F(VectorTest, EraseObjectTakesTheFirstOrEveryOccurrence) {
  Item* a = make(1);
  Item* b = make(2);
  kite::Vector<Item*> vector{a, b, a, a};
  // Without a second argument only the first a goes: {a, b, a, a} becomes {b, a, a}, and a drops
  // from 4 to 3.
  vector.eraseObject(a);
  EXPECT_EQ(a->getReferenceCount(), 3u);
  ASSERT_EQ(vector.size(), 3);
  EXPECT_EQ(vector.front(), b);
  vector.eraseObject(make(9));  // absent: nothing
  EXPECT_EQ(vector.size(), 3);
  vector.eraseObject(a, true);
  EXPECT_EQ(a->getReferenceCount(), 1u);
  EXPECT_EQ(vector.size(), 1);
  EXPECT_FALSE(vector.contains(a));
  EXPECT_TRUE(vector.contains(b));
}

TEST_F(VectorTest, EraseObjectMayDestroyTheObject) {
  kite::Vector<Item*> vector;
  Item* item = make(4);
  vector.pushBack(item);
  disown(item);
  // The vector held the last reference, so erasing destroys item 4 at once.
  vector.eraseObject(item);
  EXPECT_EQ(deaths, std::vector<int>{4});
  EXPECT_TRUE(vector.empty());
}

TEST_F(VectorTest, CopiesRetainAndAssignmentReleasesTheOldElements) {
  Item* a = make(1);
  Item* b = make(2);
  Item* c = make(3);
  Item* d = make(4);
  Item* e = make(5);
  kite::Vector<Item*> three{a, b, c};
  kite::Vector<Item*> two{d, e};
  // {a, b, c} overwrites {d, e}: d and e fall to 1, while a, b and c are each held by the fixture,
  // three and two.
  two = three;
  EXPECT_EQ(d->getReferenceCount(), 1u);
  EXPECT_EQ(e->getReferenceCount(), 1u);
  for (Item* item : {a, b, c}) EXPECT_EQ(item->getReferenceCount(), 3u);
  EXPECT_TRUE(two.equals(three));

  // Assigning through a reference makes source and target the same vector; nothing may be released
  // or retained.
  kite::Vector<Item*>& alias = two;
  two = alias;
  for (Item* item : {a, b, c}) EXPECT_EQ(item->getReferenceCount(), 3u);

  // Copying retains every element again, so a reaches 4. The move after it takes the slots without
  // retaining and leaves copy empty.
  kite::Vector<Item*> copy(three);
  EXPECT_EQ(a->getReferenceCount(), 4u);
  kite::Vector<Item*> moved(std::move(copy));
  EXPECT_EQ(a->getReferenceCount(), 4u);
  EXPECT_TRUE(copy.empty());
  // moved's old elements are released, so a is back to 3. Once the temporary is gone, d is held
  // only by the fixture and moved.
  moved = kite::Vector<Item*>{d};
  EXPECT_EQ(a->getReferenceCount(), 3u);
  EXPECT_EQ(d->getReferenceCount(), 2u);
}

TEST_F(VectorTest, InsertReplaceSwapAndReverse) {
  Item* a = make(1);
  Item* b = make(2);
  Item* c = make(3);
  kite::Vector<Item*> vector{a, c};
  // {a, c} becomes {a, b, c}. Then reverse gives {c, b, a}, swap by object gives {a, b, c}, and
  // swap by index gives {b, a, c}.
  vector.insert(1, b);
  EXPECT_EQ(b->getReferenceCount(), 2u);
  vector.reverse();
  EXPECT_EQ(vector.at(0), c);
  EXPECT_EQ(vector.at(2), a);
  vector.swap(a, c);
  EXPECT_EQ(vector.at(0), a);
  vector.swap(0, 1);
  EXPECT_EQ(vector.at(0), b);
  // Replacing slot 0 releases b and retains c, giving {c, a, c} with c at 1 + 2 = 3.
  vector.replace(0, c);
  EXPECT_EQ(b->getReferenceCount(), 1u);
  EXPECT_EQ(c->getReferenceCount(), 3u);
  // Self-append copies the three current slots once: six slots, four of them c, so c reaches 5.
  vector.pushBack(vector);
  EXPECT_EQ(vector.size(), 6);
  EXPECT_EQ(c->getReferenceCount(), 5u);

  std::vector<int> ids;
  for (Item* item : vector) ids.push_back(item->id);
  EXPECT_EQ(ids, (std::vector<int>{3, 1, 3, 3, 1, 3}));
  // The half-open range [1, 3) removes a and c and returns an iterator to the c after them; a
  // keeps one slot plus the fixture's reference.
  auto next = vector.erase(vector.begin() + 1, vector.begin() + 3);
  EXPECT_EQ(*next, c);
  EXPECT_EQ(vector.size(), 4);
  EXPECT_EQ(a->getReferenceCount(), 2u);
}

TEST_F(VectorTest, RandomObjectComesFromTheVector) {
  kite::Vector<Item*> vector;
  // An empty vector yields nullptr; with one element, that element is the only possible pick.
  EXPECT_EQ(vector.getRandomObject(), nullptr);
  Item* only = make(1);
  vector.pushBack(only);
  EXPECT_EQ(vector.getRandomObject(), only);
}

TEST_F(MapTest, InsertRetainsAndReplacingReleasesTheOldObject) {
  Item* a = make(1);
  Item* b = make(2);
  kite::Map<std::string, Item*> map;
  map.insert("hero", a);
  EXPECT_EQ(a->getReferenceCount(), 2u);
  // Inserting under an existing key releases a and retains b, and the size stays 1.
  map.insert("hero", b);
  EXPECT_EQ(a->getReferenceCount(), 1u);
  EXPECT_EQ(b->getReferenceCount(), 2u);
  EXPECT_EQ(map.at("hero"), b);
  EXPECT_EQ(map.size(), 1);
  EXPECT_EQ(map.at("nobody"), nullptr);
}

TEST_F(MapTest, StoringTheSameObjectAgainKeepsItAlive) {
  kite::Map<std::string, Item*> map;
  Item* item = make(1);
  map.insert("k", item);
  disown(item);
  // The map holds item's only reference here. Re-inserting the same pointer must not release it
  // before retaining, or the item would die.
  map.insert("k", item);
  EXPECT_TRUE(deaths.empty());
  EXPECT_EQ(item->getReferenceCount(), 1u);
  EXPECT_EQ(map.at("k"), item);
}

TEST_F(MapTest, EraseReportsWhetherTheKeyWasThere) {
  Item* a = make(1);
  kite::Map<int, Item*> map;
  map.insert(3, a);
  // Erasing by key returns how many entries went: 0 for the absent 4, 1 for 3.
  EXPECT_EQ(map.erase(4), 0u);
  EXPECT_EQ(a->getReferenceCount(), 2u);
  EXPECT_EQ(map.erase(3), 1u);
  EXPECT_EQ(a->getReferenceCount(), 1u);
  EXPECT_TRUE(map.empty());

  map.insert(1, a);
  map.insert(2, a);
  // a sits under two keys, so its count is 3. In this map's iteration no entry follows key 1, so
  // the returned iterator is end.
  auto next = map.erase(map.find(1));
  EXPECT_EQ(a->getReferenceCount(), 2u);
  EXPECT_EQ(next, map.end());
  // The absent key 5 is skipped, and erasing key 2 releases a's last map reference.
  map.erase(std::vector<int>{2, 5});
  EXPECT_EQ(a->getReferenceCount(), 1u);
}

TEST_F(MapTest, ClearAndDestructionReleaseEveryObject) {
  {
    kite::Map<std::string, Item*> map(8);
    for (int id : {1, 2, 3}) {
      Item* item = make(id);
      map.insert(std::to_string(id), item);
      disown(item);
    }
    EXPECT_TRUE(map.contains("2"));
    map.clear();
    EXPECT_EQ(deaths.size(), 3u);
    EXPECT_TRUE(map.empty());
    Item* last = make(4);
    map.insert("4", last);
    disown(last);
  }
  EXPECT_EQ(deaths.size(), 4u);
}

TEST_F(MapTest, CopiesRetainEveryObject) {
  Item* a = make(1);
  Item* b = make(2);
  kite::Map<std::string, Item*> map;
  map.insert("a", a);
  map.insert("b", b);
  {
    kite::Map<std::string, Item*> copy(map);
    EXPECT_EQ(a->getReferenceCount(), 3u);
    kite::Map<std::string, Item*> assigned;
    assigned.insert("x", b);
    // b is held by the fixture, map, copy and assigned's x, so it starts at 4. Assignment drops x
    // and retains map's b, which lands on 4 again.
    assigned = map;
    EXPECT_EQ(b->getReferenceCount(), 4u);
    EXPECT_EQ(assigned.at("a"), a);
    EXPECT_EQ(assigned.at("x"), nullptr);
    // The entries change owner without a retain, and assigned is left empty.
    kite::Map<std::string, Item*> moved(std::move(assigned));
    EXPECT_EQ(a->getReferenceCount(), 4u);
    EXPECT_TRUE(assigned.empty());
  }
  EXPECT_EQ(a->getReferenceCount(), 2u);
  EXPECT_EQ(b->getReferenceCount(), 2u);
}

TEST_F(MapTest, KeysListTheWholeMapOrOneObject) {
  Item* a = make(1);
  Item* b = make(2);
  kite::Map<std::string, Item*> map;
  map.insert("first", a);
  map.insert("second", b);
  map.insert("third", a);
  // The test sorts because it does not rely on the order keys returns.
  std::vector<std::string> keys = map.keys();
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"first", "second", "third"}));
  // keys(a) lists every key that maps to a.
  std::vector<std::string> keysOfA = map.keys(a);
  std::sort(keysOfA.begin(), keysOfA.end());
  EXPECT_EQ(keysOfA, (std::vector<std::string>{"first", "third"}));

  int visited = 0;
  for (const auto& [key, item] : map) {
    EXPECT_EQ(map.at(key), item);
    ++visited;
  }
  EXPECT_EQ(visited, 3);
}

}  // namespace
