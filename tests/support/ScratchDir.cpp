#include "support/ScratchDir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/SourcePath.h"

namespace test {
namespace {

std::filesystem::path processFolder() {
  return std::filesystem::path(buildPath("test-output")) /
         ("scratch-" + std::to_string(::getpid()));
}

// "Suite.Test", with the "/" of parameterised names made a plain character.
std::string testName(const ::testing::TestInfo* info) {
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name()
                          : std::string("outside-a-test");
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return name;
}

// Each test starts without its folder (a repeated run starts afresh); the program's folder goes
// when every test passed.
class ScratchKeeper : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo& info) override {
    std::filesystem::remove_all(processFolder() / testName(&info));
  }
  void OnTestProgramEnd(const ::testing::UnitTest& unit) override {
    if (unit.Passed()) {
      std::error_code ignored;
      std::filesystem::remove_all(processFolder(), ignored);
    }
  }
};

[[maybe_unused]] const bool scratchKept = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ScratchKeeper);
  return true;
}();

}  // namespace

std::filesystem::path scratchDir(std::string_view name) {
  std::filesystem::path folder =
      processFolder() / testName(::testing::UnitTest::GetInstance()->current_test_info());
  if (!name.empty()) folder /= name;
  std::filesystem::create_directories(folder);
  return folder;
}

}  // namespace test
