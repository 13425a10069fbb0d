/*
 * Checks reference counting on Ref objects: the counts themselves, object ids, autorelease pools,
 * and the script-engine hooks that run when objects and handler entries die. Probe counts its own
 * destructions through an int the caller owns, so each test can read the exact moment of death.
 * RecordingEngine is installed in the ScriptEngineManager singleton and records what it is told to
 * drop. Each test that installs an engine removes it at the end. A pool constructed on the stack
 * is the current pool while it lives.
 */
#include <gtest/gtest.h>

#include "kite/base/AutoreleasePool.h"
#include "kite/base/Ref.h"
#include "kite/base/ScriptSupport.h"

namespace {

using kite::AutoreleasePool;
using kite::PoolManager;
using kite::Ref;

// Counts its destructions so tests can see exactly when an object dies.
struct Probe : Ref {
  explicit Probe(int* deaths) : deaths(deaths) {}
  // The int pointed to must outlive the probe; each test keeps it in its own frame for the whole
  // test.
  ~Probe() override { ++*deaths; }
  int* deaths;
};

// A script engine that records which objects and handlers it was told to drop.
struct RecordingEngine : kite::ScriptEngineProtocol {
  // deleted is optional; when given, it counts destructions, so a test can see whether the manager
  // deleted the engine.
  explicit RecordingEngine(int* deleted = nullptr) : deleted(deleted) {}
  ~RecordingEngine() override {
    if (deleted) ++*deleted;
  }
  int getScriptType() override { return kite::kScriptTypeLua; }
  void removeScriptObjectByObject(Ref* object) override { removedObjects.push_back(object); }
  void removeScriptHandler(int handler) override { removedHandlers.push_back(handler); }
  int reallocateScriptHandler(int handler) override { return handler; }
  int executeString(const char*) override { return 0; }
  int executeScriptFile(const char*) override { return 0; }
  int executeGlobalFunction(const char*) override { return 0; }
  int sendEvent(kite::ScriptEvent*) override { return 0; }
  bool handleAssert(const char*) override { return false; }
  bool parseConfig(ConfigType, const char*) override { return false; }
  std::vector<Ref*> removedObjects;
  std::vector<int> removedHandlers;
  int* deleted;
};

TEST(Ref, CountsReferencesAndDiesAtZero) {
  int deaths = 0;
  Probe* probe = new Probe(&deaths);
  // A new Ref starts at a count of 1, owned by its creator; it dies on the release that takes the
  // count from 1 to 0 and not before.
  EXPECT_EQ(probe->getReferenceCount(), 1u);
  probe->retain();
  EXPECT_EQ(probe->getReferenceCount(), 2u);
  probe->release();
  EXPECT_EQ(deaths, 0);
  probe->release();
  EXPECT_EQ(deaths, 1);
}

TEST(Ref, ObjectIdsAreConsecutiveAndNeverReused) {
  int deaths = 0;
  Probe* first = new Probe(&deaths);
  Probe* second = new Probe(&deaths);
  // Ids step by one per construction and start no lower than 1; third getting lastId + 1 shows the
  // ids freed by the two releases are not handed out again, provided no other Ref is made in
  // between.
  EXPECT_GE(first->_ID, 1u);
  EXPECT_EQ(second->_ID, first->_ID + 1);
  const unsigned int lastId = second->_ID;
  first->release();
  second->release();
  Probe* third = new Probe(&deaths);
  EXPECT_EQ(third->_ID, lastId + 1);
  third->release();
}

TEST(AutoreleasePool, ClearReleasesOncePerEntry) {
  AutoreleasePool pool("test");
  int deaths = 0;
  Probe* temporary = new Probe(&deaths);
  temporary->autorelease();
  Probe* kept = new Probe(&deaths);
  kept->retain();
  kept->autorelease();
  Probe* twice = new Probe(&deaths);
  twice->retain();
  twice->autorelease();
  twice->autorelease();
  // Size counts entries, not objects: twice was autoreleased twice, so 3 objects make 4 entries.
  EXPECT_EQ(pool.size(), 4u);

  // Each entry releases once: temporary goes 1 to 0 and dies, kept goes 2 to 1 and lives, twice
  // goes 2 to 1 to 0 and dies, so 2 deaths.
  pool.clear();
  EXPECT_EQ(deaths, 2);  // temporary and twice
  EXPECT_EQ(kept->getReferenceCount(), 1u);
  EXPECT_EQ(pool.size(), 0u);
  kept->release();
  EXPECT_EQ(deaths, 3);
}

TEST(AutoreleasePool, NestedPoolsRestoreTheOneBelow) {
  // The bottom pool the manager holds before any pool made here is pushed.
  AutoreleasePool* first = PoolManager::getInstance()->getCurrentPool();
  EXPECT_EQ(first->getName(), "kite autorelease pool");
  int deaths = 0;
  {
    // Constructing a pool makes it current; when it goes out of scope its objects are released and
    // the pool below becomes current again.
    AutoreleasePool outer("outer");
    {
      AutoreleasePool inner("inner");
      EXPECT_EQ(PoolManager::getInstance()->getCurrentPool(), &inner);
      (new Probe(&deaths))->autorelease();
    }
    EXPECT_EQ(deaths, 1);  // died with the inner pool
    EXPECT_EQ(PoolManager::getInstance()->getCurrentPool(), &outer);
  }
  EXPECT_EQ(PoolManager::getInstance()->getCurrentPool(), first);
}

// A destructor that autoreleases during a clear: the new entry is neither lost nor
// released through the list being walked.
struct AutoreleasingProbe : Ref {
  AutoreleasingProbe(Ref* heir) : heir(heir) {}
  ~AutoreleasingProbe() override { heir->autorelease(); }
  Ref* heir;
};

TEST(AutoreleasePool, ObjectsAutoreleasedDuringClearAreReleasedToo) {
  AutoreleasePool pool("test");
  int deaths = 0;
  Probe* heir = new Probe(&deaths);
  (new AutoreleasingProbe(heir))->autorelease();
  // heir's only release comes from the entry AutoreleasingProbe's destructor adds while clear is
  // walking the pool, so heir dying and the size ending at 0 show clear also handles entries added
  // during the walk.
  pool.clear();
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(pool.size(), 0u);
}

TEST(ScriptEngine, OnlyObjectsSeenByScriptsAreReportedAtDeath) {
  auto* engine = new RecordingEngine();
  kite::ScriptEngineManager::getInstance()->setScriptEngine(engine);
  int deaths = 0;
  // A probe whose _luaID is left untouched is not reported; giving it 7 makes its death reach
  // removeScriptObjectByObject with the object's address.
  Probe* unseen = new Probe(&deaths);
  unseen->release();
  EXPECT_TRUE(engine->removedObjects.empty());

  Probe* seen = new Probe(&deaths);
  seen->_luaID = 7;
  seen->release();
  ASSERT_EQ(engine->removedObjects.size(), 1u);
  EXPECT_EQ(engine->removedObjects[0], static_cast<Ref*>(seen));
  // Removing the engine leaves the singleton without one for the tests that follow.
  kite::ScriptEngineManager::getInstance()->removeScriptEngine();
}

TEST(ScriptEngine, InstallingTheSameEngineTwiceKeepsIt) {
  int deleted = 0;
  auto* engine = new RecordingEngine(&deleted);
  auto* manager = kite::ScriptEngineManager::getInstance();
  // Setting the engine already held must not delete it; handing over a different engine deletes
  // the old one, seen as deleted going from 0 to 1.
  manager->setScriptEngine(engine);
  manager->setScriptEngine(engine);
  EXPECT_EQ(deleted, 0);
  EXPECT_EQ(manager->getScriptEngine(), engine);
  manager->setScriptEngine(new RecordingEngine());
  EXPECT_EQ(deleted, 1);
  manager->removeScriptEngine();
}

TEST(ScriptEngine, HandlerEntryFreesItsFunctionOnce) {
  auto* engine = new RecordingEngine();
  kite::ScriptEngineManager::getInstance()->setScriptEngine(engine);
  {
    AutoreleasePool pool("test");
    // Both entries die when the test pool's block ends; their ids are consecutive, and only the
    // nonzero handler 42 reaches removeScriptHandler, exactly once.
    auto* entry = kite::ScriptHandlerEntry::create(42);
    auto* empty = kite::ScriptHandlerEntry::create(0);
    EXPECT_EQ(empty->getEntryId(), entry->getEntryId() + 1);
  }
  EXPECT_EQ(engine->removedHandlers, std::vector<int>{42});
  kite::ScriptEngineManager::getInstance()->removeScriptEngine();
}

}  // namespace
