// The update-package manager against update servers on loopback, over HTTP and HTTPS, with
// real zip packages: installs, version records, progress, failures and hostile entries.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "UpdateTestSupport.h"
#include "extensions/assets-manager/UpdateVersions.h"
#include "extensions/scripting/LuaAssetsManagerManual.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/base/UserDefault.h"
#include "kite/platform/FileUtils.h"
#include "kite/scripting/lua/ScriptHandlerMgr.h"
#include "kite/scripting/lua/tolua_fix.h"
#include "support/CapturedStdout.h"
#include "support/ChildProcess.h"
#include "support/SourcePath.h"
#include "support/Waits.h"

namespace {

namespace fs = std::filesystem;
using kite::extension::AssetsManager;
using ::testing::HasSubstr;
using ::testing::Not;

// Records are keyed per package URL, so each package keeps its own installed and downloaded
// versions.
std::string installedKey(const std::string& url) {
  return kite::extension::versionKey("current-version-code", url);
}

std::string downloadedKey(const std::string& url) {
  return kite::extension::versionKey("downloaded-version-code", url);
}

std::string stored(const std::string& key) {
  return kite::UserDefault::getInstance()->getStringForKey(key.c_str());
}

// Keys are the prefix followed by the hash in signed decimal, so a negative hash brings its own
// '-' and a positive one is joined straight on.
TEST(UpdateVersionsTest, KeysUseTheHashLibcxxGivesForStrings) {
  // Values of std::hash<std::string> under libc++ (clang++ -stdlib=libc++), one per length
  // class of the hash.
  const struct {
    const char* text;
    int64_t hash;
  } cases[] = {
      {"", -7286425919675154353LL},
      {"a", 2603192927274642682LL},
      {"abc", 4220206313085259313LL},
      {"abcd", 8979402121050354847LL},
      {"abcdefgh", -8663077843961664642LL},
      {"abcdefghi", 7406163328168016081LL},
      {"0123456789abcdef", 692747204941329175LL},
      {"http://127.0.0.1:8080/pkg.zip", -1605672337275281522LL},
      {"https://localhost:4433/updates/package-1.zip", 5016900364725918957LL},
      {"https://updates.example.invalid/game/packages/release/2026/package-full.zip",
       -6538002135990347965LL},
      {"https://updates.example.invalid/game/packages/release/2026/12/14/a-much-longer-package-"
       "name-for-the-hash/and/a/few/more/folders/to/pass/two/hundred/bytes/of/text/package.zip",
       1639658274673519909LL},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(int64_t(kite::extension::packageUrlHash(c.text)), c.hash) << c.text;
  }
  // With the empty URL's negative hash, the minus sign is the only separator in the key.
  EXPECT_EQ(installedKey(""), "current-version-code-7286425919675154353");
  EXPECT_EQ(downloadedKey("a"), "downloaded-version-code2603192927274642682");
}

// Numeric parts compare as numbers, so leading zeros and missing trailing zero parts do not
// matter. Other parts compare as exact, case-sensitive text. An empty part, a trailing newline, or
// "" against "0" makes two versions differ.
TEST(UpdateVersionsTest, VersionsCompareAsNumbersWhereTheyAreNumbers) {
  const struct {
    const char* first;
    const char* second;
    bool same;
  } cases[] = {
      {"1.0", "1.0.0", true},
      {"1.02", "1.2", true},
      {"1.0.1", "1.0.2", false},
      {"2", "2.0.0.0", true},
      {"", "", true},
      {"", "0", false},
      {"1.0.a", "1.0.a", true},
      {"1.0.a", "1.0.A", false},
      {"1..0", "1.0", false},
      {"1.0\n", "1.0", false},
      {"1.0.0.1", "1.0.0.0", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kite::extension::sameVersion(c.first, c.second), c.same)
        << '"' << c.first << "\" and \"" << c.second << '"';
  }
}

// The bool parameter goes to the server, and true selects HTTPS, as the name generator below
// shows.
class AssetsManagerTest : public test::UpdateTest, public ::testing::WithParamInterface<bool> {};

// A first install must unpack the files, list them with a leading ';', record the version as
// installed, clear the downloaded record, put the storage folder first in the search paths, and
// delete the temporary package.
TEST_P(AssetsManagerTest, InstallsAPackageAndPutsItsFolderFirst) {
  test::UpdateServer server(GetParam());
  server.package = packageBytes("normal.zip");
  AssetsManager* manager = makeManager(server.url("/pkg.zip"), server.url("/version"));
  ASSERT_TRUE(updateAndWait(manager));

  EXPECT_EQ(_events.back(), "success");
  EXPECT_EQ(test::readFileBytes(storage() + "a.txt"), "new a\n");
  EXPECT_EQ(test::readFileBytes(storage() + "dir/b.txt"), "b in dir\n");
  EXPECT_EQ(manager->getFileNames(), ";a.txt;dir/b.txt");
  EXPECT_EQ(stored(installedKey(server.url("/pkg.zip"))), "1.0.1");
  // Once the install succeeds, the downloaded record is cleared, so a later update does not unpack
  // that package again.
  EXPECT_EQ(stored(downloadedKey(server.url("/pkg.zip"))), "");
  EXPECT_EQ(manager->getVersion(), "1.0.1");
  EXPECT_EQ(kite::FileUtils::getInstance()->getSearchPaths().front(), storage());
  EXPECT_FALSE(fs::exists(storage() + "kite-update-temp-package.zip"));
  struct stat status {};
  ASSERT_EQ(::stat((storage() + "dir").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0755u);
  // Nothing of the staging folder is left.
  EXPECT_EQ(test::snapshotTree(storage()).size(), 3u);

  // The same version again: no package request, the folder first again.
  kite::FileUtils::getInstance()->setSearchPaths({"elsewhere/"});
  _events.clear();
  ASSERT_TRUE(updateAndWait(manager));
  // When the version has not changed, update reports error 2, sends no package request and still
  // puts the storage folder first in the search paths.
  EXPECT_EQ(_events, std::vector<std::string>{"error 2"});
  EXPECT_EQ(server.requests("/pkg.zip"), 1u);
  EXPECT_EQ(kite::FileUtils::getInstance()->getSearchPaths().front(), storage());

  // "1.0.1.0" names the same version as "1.0.1".
  server.version = "1.0.1.0";
  _events.clear();
  ASSERT_TRUE(updateAndWait(manager));
  EXPECT_EQ(_events, std::vector<std::string>{"error 2"});

  // Another version installs again.
  server.version = "1.0.2";
  // A new version downloads the package again, which brings the count of package requests to 2.
  _events.clear();
  ASSERT_TRUE(updateAndWait(manager));
  EXPECT_EQ(_events.back(), "success");
  EXPECT_EQ(server.requests("/pkg.zip"), 2u);
}

TEST_P(AssetsManagerTest, DefaultModeInstallsOnEveryUpdate) {
  test::UpdateServer server(GetParam());
  server.package = packageBytes("normal.zip");
  AssetsManager* manager = makeManager(server.url("/pkg.zip"), "default");
  ASSERT_TRUE(updateAndWait(manager));
  ASSERT_TRUE(updateAndWait(manager));
  EXPECT_EQ(std::count(_events.begin(), _events.end(), "success"), 2);
  EXPECT_EQ(server.requests("/pkg.zip"), 2u);
  EXPECT_EQ(server.requests("/version"), 0u);
  EXPECT_EQ(stored(installedKey(server.url("/pkg.zip"))), "1.0.0.0");
}

// The test names end in Http or Https, so a failure shows which transport it ran on.
INSTANTIATE_TEST_SUITE_P(HttpAndHttps, AssetsManagerTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Https" : "Http";
                         });

class AssetsManagerPlainTest : public test::UpdateTest {};

TEST_F(AssetsManagerPlainTest, ReplacesThePathAndReportsProgressOnceEach) {
  test::UpdateServer server(false);
  server.package = packageBytes("replace.zip");
  AssetsManager* manager = makeManager(server.url("/pkg.zip"), server.url("/version"));
  // Entries whose paths begin with "res/" lose that prefix, so the single file lands at the
  // storage root as c.txt.
  manager->setReplacePath("res/", "");
  ASSERT_TRUE(updateAndWait(manager));
  EXPECT_EQ(manager->getFileNames(), ";c.txt");
  EXPECT_EQ(test::readFileBytes(storage() + "c.txt"), "c\n");

  server.package = packageBytes("progress.zip");
  server.version = "2";
  _events.clear();
  ASSERT_TRUE(updateAndWait(manager));
  ASSERT_EQ(_events.back(), "success");
  std::vector<int> percents;
  for (const std::string& event : _events) {
    // The text after the 9 characters of "progress " is the percent.
    if (event.rfind("progress ", 0) == 0) percents.push_back(std::stoi(event.substr(9)));
  }
  ASSERT_GE(percents.size(), 4u);
  EXPECT_EQ(percents.front(), 0);
  // Download progress runs from 0 to 100, and unpacking progress starts again at 1000. So the
  // value just before the first 1000 must be 100.
  const auto unpacking = std::find(percents.begin(), percents.end(), 1000);
  ASSERT_NE(unpacking, percents.end());
  EXPECT_EQ(*(unpacking - 1), 100);
  // Sorted with no two neighbours equal means strictly rising, so each percent is reported only
  // once.
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  EXPECT_EQ(std::adjacent_find(percents.begin(), percents.end()), percents.end());
  // Unpacking reports 1000 plus the share of entries done, so entry 19 of 20 gives 1000 + 19 × 100
  // / 20 = 1095.
  EXPECT_EQ(percents.back(), 1095);  // entry 19 of 20
}

// If unpacking fails, the folder stays as it was, the downloaded package is kept, and only the
// downloaded version is recorded. The next update then unpacks the kept file instead of fetching
// it again.
TEST_F(AssetsManagerPlainTest, AFailedUnpackIsRetriedFromTheKeptPackage) {
  test::UpdateServer server(false);
  server.package = packageBytes("normal.zip");
  // A file where the package needs a folder: the unpack fails, the storage folder stays.
  test::writeFileBytes(storage() + "dir", "in the way");
  test::writeFileBytes(storage() + "a.txt", "old a");
  const auto before = test::snapshotTree(storage());
  AssetsManager* manager = makeManager(server.url("/pkg.zip"), server.url("/version"));
  ASSERT_TRUE(updateAndWait(manager));
  EXPECT_EQ(_events.back(), "error 3");
  // The temporary package is left out of the comparison, since it is expected to remain.
  EXPECT_EQ(test::snapshotTree(storage(), {"kite-update-temp-package.zip"}), before);
  EXPECT_TRUE(fs::exists(storage() + "kite-update-temp-package.zip"));
  EXPECT_EQ(stored(downloadedKey(server.url("/pkg.zip"))), "1.0.1");
  EXPECT_EQ(stored(installedKey(server.url("/pkg.zip"))), "");

  fs::remove(storage() + "dir");
  _events.clear();
  ASSERT_TRUE(updateAndWait(manager));
  EXPECT_EQ(_events.back(), "success");
  // Still one package request, so the retry used the kept package.
  EXPECT_EQ(server.requests("/pkg.zip"), 1u);
  EXPECT_EQ(test::readFileBytes(storage() + "a.txt"), "new a\n");
}

// Each case below must end as error 1 with no version recorded. The cases are a missing package, a
// dropped connection, a redirect, an oversized version file, a missing version file, a server
// whose certificate the client does not trust, and a closed port.
TEST_F(AssetsManagerPlainTest, TransferFailuresAreNetworkErrors) {
  TEST_SKIP_WITHOUT_TEST_CERTIFICATES();
  test::UpdateServer server(false);
  server.package = packageBytes("normal.zip");
  test::UpdateServer secure(true);

  // A second authority's certificate: the client does not trust it.
  const std::string otherCa = _root + "other-ca/";
  const std::string makeCa = test::sourcePath("tools/fixtures/make_test_ca.sh");
  // The paths are single-quoted for the shell, and stderr is merged so that a failure shows the
  // script's output.
  const test::CommandRun made = test::runCommand("'" + makeCa + "' '" + otherCa + "' 2>&1");
  ASSERT_EQ(made.status, 0) << made.output;
  // This server uses the second authority's key pair and runs on a thread for the rest of the
  // test.
  httplib::SSLServer untrusted((otherCa + "server.pem").c_str(), (otherCa + "server.key").c_str());
  untrusted.Get("/version", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("9", "text/plain");
  });
  const test::ServerThread serving(untrusted);

  const struct {
    std::string package;
    std::string version;
  } cases[] = {
      {server.url("/missing.zip"), "default"},
      {server.url("/drop.zip"), "default"},
      {server.url("/redirect.zip"), "default"},
      {server.url("/pkg.zip"), server.url("/bigversion")},
      {server.url("/pkg.zip"), server.url("/missing")},
      {server.url("/pkg.zip"), "https://localhost:" + std::to_string(serving.port()) + "/version"},
      {server.url("/pkg.zip"), "http://127.0.0.1:" + std::to_string(test::closedPort()) + "/v"},
  };
  for (const auto& c : cases) {
    _events.clear();
    AssetsManager* manager = makeManager(c.package, c.version);
    ASSERT_TRUE(updateAndWait(manager)) << c.package << " " << c.version;
    EXPECT_EQ(_events.back(), "error 1") << c.package << " " << c.version;
    EXPECT_EQ(manager->getVersion(), "");
  }
}

// Requests that are refused never start a download, and refused storage folders fail before any
// package request.
TEST_F(AssetsManagerPlainTest, RefusedRequestsAndStorageFolders) {
  test::UpdateServer server(false);
  server.package = packageBytes("normal.zip");
  // No ".zip", or an empty URL: nothing starts.
  for (const auto& [package, version] : std::vector<std::pair<std::string, std::string>>{
           {server.url("/pkg"), "default"}, {"", "default"}, {server.url("/pkg.zip"), ""}}) {
    // Each of these managers has a package URL without ".zip", an empty package URL, or an empty
    // version URL.
    AssetsManager* manager = makeManager(package, version);
    manager->update();
    EXPECT_FALSE(manager->isDownloading());
  }
  // A storage folder outside the writable folder, or one reached through a link to outside.
  fs::create_directories(_root + "outside");
  // This link sits inside the writable folder but leads outside it, so a check on the path text
  // alone would let it through.
  fs::create_symlink(_root + "outside", writable() + "away");
  for (const std::string& folder : {_root + "outside/", writable() + "away/"}) {
    _events.clear();
    AssetsManager* manager = makeManager(server.url("/pkg.zip"), "default");
    manager->setStoragePath(folder.c_str());
    ASSERT_TRUE(updateAndWait(manager));
    // Error 0 must be the only event, and the checks after the loop confirm that nothing was
    // written outside and no package was requested.
    EXPECT_EQ(_events, std::vector<std::string>{"error 0"}) << folder;
  }
  EXPECT_TRUE(fs::is_empty(_root + "outside"));
  EXPECT_EQ(server.requests("/pkg.zip"), 0u);
}

// Every hostile package must fail the unpack with error 3 and leave the storage folder and
// everything around it as they were. The caps on entry count and unpacked bytes are set low so
// that the size-based packages go over them.
TEST_F(AssetsManagerPlainTest, HostileEntriesWriteNothingOutsideAndChangeNothingInside) {
  test::UpdateServer server(false);
  fs::create_directories(_root + "outside");
  test::writeFileBytes(_root + "outside/kept.txt", "outside");
  fs::create_symlink(_root + "outside", storage() + "planted");
  test::writeFileBytes(storage() + "a.txt", "old a");
  const std::vector<std::string> packages = {
      "dotdot.zip",   "absolute.zip", "nested.zip",  "backslash.zip", "nul.zip",
      "longname.zip", "symlink.zip",  "badcrc.zip",  "lyingsize.zip", "many.zip",
      "bomb.zip",     "notzip.zip",   "planted.zip", "reserved.zip"};
  // These paths change legitimately during an update, so they are left out of the snapshot of the
  // tree around storage.
  const std::vector<std::string> skipped = {"writable/update", "packages",
                                            "writable/UserDefaults.plist", "writable/Caches"};
  const auto aroundBefore = test::snapshotTree(_root, skipped);
  const auto storageBefore = test::snapshotTree(storage());
  int version = 0;
  for (const std::string& name : packages) {
    server.package = packageBytes(name);
    // A new version each time means the version check never stops the download, so every package
    // is fetched. The request count at the end depends on this.
    server.version = std::to_string(++version);
    _events.clear();
    AssetsManager* manager = makeManager(server.url("/pkg.zip"), server.url("/version"));
    manager->setMaxEntries(10);
    manager->setMaxUnpackedBytes(1024 * 1024);
    ASSERT_TRUE(updateAndWait(manager)) << name;
    EXPECT_EQ(_events.back(), "error 3") << name;
    EXPECT_EQ(test::snapshotTree(_root, skipped), aroundBefore) << name;
    EXPECT_EQ(test::snapshotTree(storage(), {"kite-update-temp-package.zip"}), storageBefore)
        << name;
  }
  EXPECT_EQ(server.requests("/pkg.zip"), packages.size());
}

// The limits are checked against the archive's directory as a whole, before the first entry is
// written.
TEST_F(AssetsManagerPlainTest, ClaimsOfTheDirectoryAreCheckedBeforeAnythingUnpacks) {
  test::UpdateServer server(false);
  test::writeFileBytes(storage() + "a.txt", "old a");
  const auto storageBefore = test::snapshotTree(storage());
  const struct {
    const char* package;
    uint64_t maxUnpackedBytes;
  } cases[] = {
      // 200 entries sharing the data of one: 200 MiB from 12 KB, under the default cap.
      {"overlap.zip", AssetsManager::kDefaultMaxUnpackedBytes},
      // Declared sizes over the cap.
      {"bomb.zip", 1024 * 1024},
      {"progress.zip", 20 * 65536 - 1},
  };
  int version = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.package);
    server.package = packageBytes(c.package);
    server.version = std::to_string(++version);
    _events.clear();
    AssetsManager* manager = makeManager(server.url("/pkg.zip"), server.url("/version"));
    manager->setMaxUnpackedBytes(c.maxUnpackedBytes);
    ASSERT_TRUE(updateAndWait(manager));
    EXPECT_EQ(_events.back(), "error 3");
    // No entry started to unpack.
    for (const std::string& event : _events) {
      // Unpacking progress starts at 1000, so any progress value below 1000 belongs to the
      // download and the directory checks.
      if (event.rfind("progress ", 0) == 0) {
        EXPECT_LT(std::stoi(event.substr(9)), 1000) << event;
      }
    }
    EXPECT_EQ(test::snapshotTree(storage(), {"kite-update-temp-package.zip"}), storageBefore);
  }
}

// An update that is already running blocks a second one and makes checkUpdate answer false.
// Dropping the manager does not end that update, and abortAllUpdates ends it without waiting for
// the transfer.
TEST_F(AssetsManagerPlainTest, ASecondUpdateWhileOneRunsDoesNothingAndLeavingAbortsIt) {
  test::UpdateServer server(false);
  AssetsManager* manager = makeManager(server.url("/slow.zip"), "default");
  manager->retain();
  manager->update();
  ASSERT_TRUE(test::pumpUntil([&] { return server.requests("/slow.zip") == 1; }));
  manager->update();
  EXPECT_FALSE(manager->checkUpdate());
  // Dropped by the caller, the manager lives on until its update has ended.
  const unsigned held = manager->getReferenceCount();
  manager->release();
  kite::PoolManager::getInstance()->getCurrentPool()->clear();
  // The test's retain and the pool's reference come off here, yet the manager can still be read,
  // so the running update holds a reference of its own.
  EXPECT_EQ(manager->getReferenceCount(), held - 2);
  ASSERT_TRUE(test::pumpUntil([&] { return !_events.empty(); }));  // download progress
  // The slow package never ends: an abort that waited for it would never return.
  test::CapturedStdout captured;
  const test::Stopwatch watch;
  // The slow package never finishes, so this can return promptly only if the abort stops the
  // transfer instead of waiting for it to end.
  AssetsManager::abortAllUpdates();
  EXPECT_TRUE(watch.within(test::kPromptly));
  const std::string log = captured.take();
  ASSERT_TRUE(test::pumpUntil([&] { return _events.back() == "error 1"; }));
  EXPECT_EQ(server.requests("/slow.zip"), 1u);
  // One line says what was cut, in place of the transfer's own words.
  EXPECT_THAT(log, HasSubstr("the update of " + server.url("/slow.zip") +
                             " is cut while downloading: the client is ending\n"));
  EXPECT_THAT(log, Not(HasSubstr("cannot download")));
}

// checkUpdate returns its answer directly on the calling thread, but its error notices are posted
// to later main-thread updates.
TEST_F(AssetsManagerPlainTest, CheckUpdateAnswersOnTheCallingThread) {
  test::UpdateServer server(false);
  AssetsManager* manager = makeManager(server.url("/pkg.zip"), "default");
  // With "default" as the version URL, there is always an update to make.
  EXPECT_TRUE(manager->checkUpdate());
  manager->setVersionFileUrl("");
  EXPECT_FALSE(manager->checkUpdate());

  manager->setVersionFileUrl(server.url("/version").c_str());
  EXPECT_TRUE(manager->checkUpdate());
  kite::UserDefault::getInstance()->setStringForKey(installedKey(server.url("/pkg.zip")).c_str(),
                                                    "1.0.1.0");
  kite::FileUtils::getInstance()->setSearchPaths({"elsewhere/"});
  EXPECT_FALSE(manager->checkUpdate());
  EXPECT_EQ(kite::FileUtils::getInstance()->getSearchPaths().front(), storage());
  manager->setVersionFileUrl(server.url("/missing").c_str());
  EXPECT_FALSE(manager->checkUpdate());
  // Neither the same-version result (error 2) nor the missing version file (error 1) has been
  // delivered yet.
  EXPECT_TRUE(_events.empty());  // the notices come with the next updates of the main thread
  ASSERT_TRUE(test::pumpUntil([&] { return _events.size() == 2; }));
  EXPECT_EQ(_events, (std::vector<std::string>{"error 2", "error 1"}));
  // Only the calls made with the real version URL reached /version, so it was requested twice.
  EXPECT_EQ(server.requests("/version"), 2u);

  manager->deleteVersion();
  EXPECT_EQ(manager->getVersion(), "");
}

// setDelegate with type 0, 1 or 2 registers the progress, success or error handler on a single
// delegate. A call without a type, with type 3, or with something that is not a function leaves
// those handlers as they were, and the later transcript with exactly three entries confirms it.
TEST_F(AssetsManagerPlainTest, OneLuaDelegateCollectsTheThreeKinds) {
  ASSERT_EQ(run(R"(
    heard = {}
    manager = cc.AssetsManager:create('u.zip', 'v', 's', nil, nil, nil)
    manager:setDelegate(function(...) heard[#heard + 1] = {'progress', ...} end, 0)
    manager:setDelegate(function(...) heard[#heard + 1] = {'success', ...} end, 1)
    manager:setDelegate(function(...) heard[#heard + 1] = {'error', ...} end, 2)
    manager:setDelegate(function() end)
    manager:setDelegate(function() end, 3)
    manager:setDelegate('not a function', 0)
    manager:retain()
  )"),
            "");
  // The manager is read from the Lua global and the stack is popped back, so later runs start with
  // the stack balanced.
  lua_getglobal(L, "manager");
  auto* manager = static_cast<AssetsManager*>(tolua_tousertype(L, -1, nullptr));
  lua_pop(L, 1);
  ASSERT_NE(manager, nullptr);
  auto* delegate = dynamic_cast<LuaAssetsManagerDelegateProtocol*>(manager->getDelegate());
  ASSERT_NE(delegate, nullptr);
  // The delegate is also the manager's user object, which ties the delegate's lifetime to the
  // manager.
  EXPECT_EQ(manager->getUserObject(), static_cast<kite::Ref*>(delegate));
  auto* handlers = kite::ScriptHandlerMgr::getInstance();
  using Type = kite::ScriptHandlerMgr::HandlerType;
  for (Type type :
       {Type::ASSETSMANAGER_PROGRESS, Type::ASSETSMANAGER_SUCCESS, Type::ASSETSMANAGER_ERROR}) {
    EXPECT_NE(handlers->getObjectHandler(static_cast<kite::Ref*>(delegate), type), 0);
  }
  // Only the three assets-manager handler types are registered for the delegate.
  EXPECT_EQ(handlers->getObjectHandler(static_cast<kite::Ref*>(delegate), Type::EVENT_ACC), 0);
  delegate->onProgress(42);
  delegate->onSuccess();
  // The handler receives UNCOMPRESS as 3, as the "error 3" in the transcript shows.
  delegate->onError(AssetsManager::UNCOMPRESS);
  ASSERT_EQ(run(R"(
    local text = {}
    for _, call in ipairs(heard) do text[#text + 1] = table.concat(call, ' ') end
    assert(table.concat(text, ',') == 'progress 42,success,error 3', table.concat(text, ','))
  )"),
            "");

  // The script replaces the user object: the manager still holds its delegate.
  manager->setUserObject(nullptr);
  // Clearing the user object does not unregister the delegate, so this progress still reaches the
  // script as the fourth call.
  delegate->onProgress(7);
  EXPECT_EQ(run("assert(#heard == 4 and heard[4][2] == 7)"), "");
  manager->release();
}

}  // namespace
