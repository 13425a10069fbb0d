/*
 * Decides how a missing package ends a test from two facts: whether CI=true is set, and whether
 * the set-up script names the package.
 */
#include "support/SetUpPackages.h"

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "support/SourcePath.h"

namespace test {

namespace {

// Whether scripts/setup.sh lists each of `packages` (names parted by spaces) in its list.
bool listedBySetUp(const std::string& packages) {
  std::set<std::string> listed;
  std::ifstream script(sourcePath("scripts/setup.sh"));
  for (std::string line; std::getline(script, line);) {
    // Every word before a '#' counts as listed, commands included: "apt-get install -y libpng-dev
    // # images" adds apt-get, install, -y and libpng-dev.
    std::istringstream words(line.substr(0, line.find('#')));
    for (std::string word; words >> word;) listed.insert(word);
  }
  std::istringstream wanted(packages);
  for (std::string package; wanted >> package;) {
    // An empty `packages` passes, while an unreadable script lists nothing, so any package then
    // fails.
    if (!listed.count(package)) return false;
  }
  return true;
}

}  // namespace

bool setUpPackagesInstalled() {
  const char* ci = std::getenv("CI");
  return ci && std::string(ci) == "true";
}

bool missingPackageFails(const std::string& package) {
  // Under CI this is always a failure; elsewhere it is a failure only when the script does not
  // list the package.
  return setUpPackagesInstalled() || !listedBySetUp(package);
}

std::string missingPackageText(const std::string& package) {
  if (!listedBySetUp(package)) {
    return "needs " + package + ", which scripts/setup.sh does not install";
  }
  if (setUpPackagesInstalled()) {
    return "needs " + package + ", which scripts/setup.sh installs before every CI run";
  }
  return "needs " + package + " (scripts/setup.sh installs it)";
}

}  // namespace test
