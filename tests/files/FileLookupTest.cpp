/*
 * Checks how the file layer turns names into full paths. Search paths and resolution folders are
 * tried in order, answers are cached per name as asked, and a first search path goes before the
 * others. A leading "local/" skips that first path, hashed copies are stored under a path built
 * from the name's MD5, and a plist dictionary renames files. It also covers the default writable
 * folder. Each test runs on fresh folders from FileLayerTest, and a name that resolves to nothing
 * is returned unchanged.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FileTestSupport.h"
#include "kite/platform/linux/FileUtilsLinux.h"
#include "support/PrivateSessionBus.h"

namespace {

using Strings = std::vector<std::string>;

// MD5 digests of the names, worked out independently.
constexpr const char* kImageA = "18477431c84ebb7f8c7d7bd0a2b20cae";    // Image/a.png
// These two names differ only in the extension's case, yet have distinct digests.
constexpr const char* kSoundOgg = "532761b40128beb81dab795470dea1bf";  // Sound/bg.ogg
constexpr const char* kSoundMP3 = "e5a64423aed2e6ee62f6b3bda799271b";  // Sound/bg.MP3

class FileLookupTest : public test::FileLayerTest {
 protected:
  // A folder under the writable path; once added as a search path, it serves hashed copies.
  std::string hotUpdate() const { return _writable + "BremRes/"; }
  // Builds folder/<first digest character>/<digest><extension>, so a digest starting with '1' lies
  // under "data/1/".
  std::string hashed(const char* folder, const char* digest, const char* extension = "") const {
    return std::string(folder) + "/" + digest[0] + "/" + digest + extension;
  }
};

TEST_F(FileLookupTest, Md5OfNames) {
  EXPECT_EQ(kite::FileUtils::md5HexString(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(kite::FileUtils::md5HexString("Image/a.png"), kImageA);
  // Matching kImageA shows that md5HexString hashes only up to the first zero byte.
  EXPECT_EQ(kite::FileUtils::md5HexString(std::string("Image/a.png\0tail", 16)), kImageA);
}

TEST_F(FileLookupTest, SearchPathsAndResolutionsAreTriedInOrder) {
  _files->addSearchPath("LuaScript/");
  writeFile("bundle/LuaScript/Main.lua", "nested");
  EXPECT_EQ(_files->fullPathForFilename("Main.lua"), bundlePath("LuaScript/Main.lua"));
  writeFile("bundle/Main.lua", "root");
  EXPECT_EQ(_files->fullPathForFilename("Main.lua"), bundlePath("LuaScript/Main.lua"))
      << "cached under the name as asked";
  _files->purgeCachedEntries();
  // addSearchPath appends, so the search paths are "" and then "LuaScript/".
  EXPECT_EQ(_files->fullPathForFilename("Main.lua"), bundlePath("Main.lua")) << "root first";

  writeFile("bundle/img/x.png", "");
  writeFile("bundle/img/hd/x.png", "");
  EXPECT_EQ(_files->fullPathForFilename("img/x.png"), bundlePath("img/x.png"));
  _files->setSearchResolutionsOrder({"hd"});
  // A trailing slash is added, and the empty resolution is kept last so that "hd/" is tried first.
  EXPECT_EQ(_files->getSearchResolutionsOrder(), (Strings{"hd/", ""}));
  EXPECT_EQ(_files->fullPathForFilename("img/x.png"), bundlePath("img/hd/x.png"));

  // An unresolved name, relative or absolute, comes back as given.
  EXPECT_EQ(_files->fullPathForFilename("missing/y.png"), "missing/y.png");
  EXPECT_EQ(_files->fullPathForFilename("/abs/missing.png"), "/abs/missing.png");
  EXPECT_TRUE(_files->isFileExist("img/x.png"));
  EXPECT_FALSE(_files->isFileExist("missing/y.png"));
}

TEST_F(FileLookupTest, SearchPathListRules) {
  EXPECT_EQ(_files->getSearchPaths(), (Strings{""}));
  EXPECT_EQ(_files->getSearchResolutionsOrder(), (Strings{""}));
  _files->setSearchPaths({"a"});
  // setSearchPaths adds trailing slashes and appends "" when it is absent.
  EXPECT_EQ(_files->getSearchPaths(), (Strings{"a/", ""}));
  // Here "" is already present, so nothing is appended and the order stays as given.
  _files->setSearchPaths({"b/", "", "/abs", "b/"});
  EXPECT_EQ(_files->getSearchPaths(), (Strings{"b/", "", "/abs/", "b/"})) << "duplicates kept";
  _files->addSearchPath("b");
  // addSearchPath skips "b", which is already listed, and appends "c".
  _files->addSearchPath("c");
  EXPECT_EQ(_files->getSearchPaths(), (Strings{"b/", "", "/abs/", "b/", "c/"}));
  _files->setSearchResolutionsOrder({"", "x"});
  EXPECT_EQ(_files->getSearchResolutionsOrder(), (Strings{"", "x/"}));
  // Unlike addSearchPath, this appends a duplicate.
  _files->addSearchResolutionsOrder("x");
  EXPECT_EQ(_files->getSearchResolutionsOrder(), (Strings{"", "x/", "x/"}));
}

TEST_F(FileLookupTest, CacheSurvivesAdditionsButNotResets) {
  writeFile("bundle/c.png", "");
  std::string first = _writable + "first/";
  writeFile(first + "c.png", "");
  EXPECT_EQ(_files->fullPathForFilename("c.png"), bundlePath("c.png"));
  _files->setFirstSearchPath(first);
  _files->addSearchPath(first);
  // Adding paths leaves the cached answer in place.
  EXPECT_EQ(_files->fullPathForFilename("c.png"), bundlePath("c.png"));
  // Dropping this name from the cache lets the first search path win.
  _files->removePathFromPathCache("c.png");
  EXPECT_EQ(_files->fullPathForFilename("c.png"), first + "c.png");
  _files->setFirstSearchPath("");
  // Clearing the first search path does not purge the cached entry.
  EXPECT_EQ(_files->fullPathForFilename("c.png"), first + "c.png");
  _files->setSearchPaths({""});
  // setSearchPaths purges the cache, and first/ is no longer searched.
  EXPECT_EQ(_files->fullPathForFilename("c.png"), bundlePath("c.png"));
}

TEST_F(FileLookupTest, LocalPrefixSkipsTheFirstSearchPath) {
  std::string first = _writable + "first/";
  writeFile(first + "x.png", "");
  writeFile("bundle/x.png", "");
  _files->setFirstSearchPath(first);
  EXPECT_EQ(_files->fullPathForFilename("x.png"), first + "x.png");
  // The prefix is stripped and the first search path skipped, so the bundle copy is found.
  EXPECT_EQ(_files->fullPathForFilename("local/x.png"), bundlePath("x.png"));
  // When nothing is found, the name comes back without its prefix.
  EXPECT_EQ(_files->fullPathForFilename("local/none.png"), "none.png");
  // Only a leading "local/" counts.
  EXPECT_EQ(_files->fullPathForFilename("a/local/x.png"), "a/local/x.png");

  // Cached under "local/x.png" as asked.
  std::filesystem::remove(bundlePath("x.png"));
  EXPECT_EQ(_files->fullPathForFilename("local/x.png"), bundlePath("x.png"));
  // isFileExist does not strip the prefix.
  writeFile("bundle/y.png", "");
  EXPECT_FALSE(_files->isFileExist("local/y.png"));
  EXPECT_TRUE(_files->isFileExist("y.png"));
}

TEST_F(FileLookupTest, FirstSearchPathWinsOverTheBundle) {
  std::string first = _writable + "first/";
  writeFile("bundle/LuaScript/x.lua", "bundle");
  writeFile(first + "LuaScript/x.lua", "update");
  _files->setFirstSearchPath(first);
  _files->addSearchPath("LuaScript/");
  EXPECT_EQ(_files->fullPathForFilename("LuaScript/x.lua"), first + "LuaScript/x.lua");
  EXPECT_EQ(_files->getStringFromFile("LuaScript/x.lua"), "update");
}

TEST_F(FileLookupTest, HashedCopiesUnderTheHotUpdateFolder) {
  _files->addSearchPath(hotUpdate());
  // The hashed copies of the two sound names are stored in different folders, "docx" with the
  // extension kept and "data" without it.
  writeFile(hotUpdate() + hashed("data", kImageA), "image");
  writeFile(hotUpdate() + hashed("docx", kSoundOgg, ".ogg"), "sound");
  writeFile(hotUpdate() + hashed("data", kSoundMP3), "upper-case extension");

  EXPECT_EQ(_files->fullPathForFilename("Image/a.png"), hotUpdate() + hashed("data", kImageA));
  EXPECT_EQ(_files->getStringFromFile("Image/a.png"), "image");
  EXPECT_EQ(_files->fullPathForFilename("Sound/bg.ogg"),
            hotUpdate() + hashed("docx", kSoundOgg, ".ogg"));
  EXPECT_EQ(_files->fullPathForFilename("Sound/bg.MP3"), hotUpdate() + hashed("data", kSoundMP3));
  // Digests are taken from the exact name, so a change of case finds nothing.
  EXPECT_EQ(_files->fullPathForFilename("image/a.png"), "image/a.png") << "case counts";
  EXPECT_TRUE(_files->isFileExist("Image/a.png"));
}

TEST_F(FileLookupTest, NamesWithoutExtensionAreNotHashed) {
  _files->addSearchPath(hotUpdate());
  // "notes." ends with an empty extension; neither name maps to its digest path, even though that
  // file exists.
  for (const char* name : {"README", "notes."}) {
    std::string digest = kite::FileUtils::md5HexString(name);
    writeFile(hotUpdate() + "data/" + digest[0] + "/" + digest, "");
    EXPECT_EQ(_files->fullPathForFilename(name), name);
  }
}

TEST_F(FileLookupTest, HashedLookupPrecedence) {
  _files->addSearchPath(hotUpdate());
  std::string first = _writable + "first/";
  std::string hashedName = hashed("data", kImageA);

  writeFile(hotUpdate() + hashedName, "hashed under root");
  writeFile(hotUpdate() + "Image/a.png", "plain");
  // A plain file in a search path beats a hashed copy in the same folder.
  EXPECT_EQ(_files->getStringFromFile("Image/a.png"), "plain") << "the plain file wins";

  std::filesystem::remove(hotUpdate() + "Image/a.png");
  writeFile(first + hashedName, "hashed under first");
  _files->setFirstSearchPath(first);
  _files->purgeCachedEntries();
  // A hashed copy under the first search path beats anything later.
  EXPECT_EQ(_files->getStringFromFile("Image/a.png"), "hashed under first");

  writeFile(first + "Image/a.png", "relative under first");
  _files->purgeCachedEntries();
  // A plain file under the first search path beats a hashed copy there.
  EXPECT_EQ(_files->getStringFromFile("Image/a.png"), "relative under first");
}

TEST_F(FileLookupTest, HashedCopiesInTheBundle) {
  // Without a marker folder in the path the hashed name is looked up in the bundle.
  writeFile("bundle/" + hashed("data", kImageA), "bundled");
  EXPECT_EQ(_files->fullPathForFilename("Image/a.png"), bundlePath(hashed("data", kImageA)));
  EXPECT_EQ(_files->getStringFromFile("Image/a.png"), "bundled");
}

TEST_F(FileLookupTest, FilenameLookupDictionary) {
  writeFile("bundle/new.png", "");
  auto lookup = [](int version) {
    return "<plist version=\"1.0\"><dict><key>metadata</key><dict><key>version</key><integer>" +
           std::to_string(version) +
           "</integer></dict><key>filenames</key><dict><key>old.png</key><string>new.png"
           "</string></dict></dict></plist>";
  };
  writeFile("bundle/lookup2.plist", lookup(2));
  _files->loadFilenameLookup("lookup2.plist");
  // The version-2 dictionary has no effect, and a missing file leaves the state unchanged.
  EXPECT_EQ(_files->fullPathForFilename("old.png"), "old.png");
  _files->loadFilenameLookup("missing.plist");
  EXPECT_EQ(_files->fullPathForFilename("old.png"), "old.png");

  writeFile("bundle/lookup1.plist", lookup(1));
  _files->loadFilenameLookup("lookup1.plist");
  // Only the version-1 dictionary is applied: "old.png" is renamed to the bundled "new.png".
  EXPECT_EQ(_files->fullPathForFilename("old.png"), bundlePath("new.png"));
  // Maps the name through the dictionary and places it in the relative file's folder; an unmapped
  // name next to a file with no folder stays as given.
  EXPECT_EQ(_files->fullPathFromRelativeFile("old.png", "sheets/a.plist"), "sheets/new.png");
  EXPECT_EQ(_files->fullPathFromRelativeFile("b.png", "a.plist"), "b.png");
  EXPECT_TRUE(_files->isFileExist("old.png"));
}

TEST_F(FileLookupTest, DefaultWritableFolderFollowsXdg) {
  // An empty writable path makes getWritablePath compute the default and create that folder.
  kite::FileUtilsLinux::setWritablePath("");
  std::string home = _root + "home";
  {
    test::ScopedVariable homeFolder("HOME", home.c_str());
    test::ScopedVariable dataFolder("XDG_DATA_HOME", (_root + "xdg").c_str());
    EXPECT_EQ(_files->getWritablePath(), _root + "xdg/tavrin/");
    EXPECT_TRUE(std::filesystem::is_directory(_root + "xdg/tavrin"));
  }
  {
    test::ScopedVariable homeFolder("HOME", home.c_str());
    test::ScopedVariable dataFolder("XDG_DATA_HOME", nullptr);
    // Without XDG_DATA_HOME, the default falls back to $HOME/.local/share; the path ends with a
    // slash either way.
    EXPECT_EQ(_files->getWritablePath(), home + "/.local/share/tavrin/");
    EXPECT_TRUE(std::filesystem::is_directory(home + "/.local/share/tavrin"));
  }
  kite::FileUtilsLinux::setWritablePath(_writable);
  EXPECT_EQ(_files->getWritablePath(), _writable);
}

}  // namespace
