// The Lua face of FileUtilsEx: names, arguments and results.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "kite/base/BuildSettings.h"
#include "kite/platform/FileUtils.h"
#include "network/NetworkTestSupport.h"

namespace {

// The fixture adds nothing of its own to test::NetworkTest.
class FileBindingsTest : public test::NetworkTest {};

TEST_F(FileBindingsTest, FileUtilsExFromLua) {
  { std::ofstream(writable() + "source.txt") << "abc"; }
  // The key is handed to the script so it can check that getFixedHeadKey equals commonMd5 of 'x',
  // the key and 'y' joined.
  lua_pushstring(L, kite::build::fixedHeadKey().c_str());
  lua_setglobal(L, "HEAD_KEY");
  lua_pushstring(L, writable().c_str());
  lua_setglobal(L, "WRITABLE");
  // The script passes only when run returns an empty string.
  EXPECT_EQ(run(R"(
    assert(FileUtilsEx:MkMulDir('BremRes\\a\\b') == true)
    assert(FileUtilsEx:commonMd5('abc') == '900150983cd24fb0d6963f7d28e17f72')
    assert(FileUtilsEx:FileMd5(WRITABLE .. 'source.txt') == '900150983cd24fb0d6963f7d28e17f72')
    assert(FileUtilsEx:getFixedHeadKey('x', 'y') == FileUtilsEx:commonMd5('x' .. HEAD_KEY .. 'y'))
    assert(FileUtilsEx:copyFile(WRITABLE .. 'source.txt', 'BremRes/a/copy.txt') == true)
    assert(FileUtilsEx:copyFile(WRITABLE .. 'missing.txt', 'BremRes/a/none.txt') == false)
    assert(FileUtilsEx:moveFile('BremRes/a/copy.txt', 'BremRes/a/b/moved.txt') == true)
    assert(FileUtilsEx:moveFile('BremRes/a/copy.txt', 'BremRes/x.txt') == false)
    assert(FileUtilsEx:getZipBufferString('anything') == '')
    assert(FileUtilsEx:removeAllFileInPath('BremRes') == true)
    assert(FileUtilsEx:removeFile('BremRes/a/b') == true)
    assert(FileUtilsEx:removeFile('/etc/hostname') == false)
    FileUtilsEx:setUseCode(true)
    -- Wrong argument counts do nothing and return nothing.
    assert(select('#', FileUtilsEx:MkMulDir()) == 0)
    assert(select('#', FileUtilsEx:copyFile('source.txt')) == 0)
  )"),
            "");
  // Relative paths land under writable(). BremRes/a still exists after removeAllFileInPath
  // returned true, so that call leaves directories, while removeFile took away b.
  EXPECT_TRUE(std::filesystem::is_directory(writable() + "BremRes/a"));
  EXPECT_FALSE(std::filesystem::exists(writable() + "BremRes/a/b"));
  // The refused removeFile left the system file in place.
  EXPECT_TRUE(std::filesystem::exists("/etc/hostname"));
  EXPECT_TRUE(kite::FileUtils::isUseResourceCode());
  // The flag set from Lua is global, so it is cleared for later tests.
  kite::FileUtils::setUseResourceCode(false);
}

}  // namespace
