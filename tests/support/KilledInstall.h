#pragma once

#include "extensions/assets-manager/PackageUnpacker.h"

namespace test {

// Runs an install (unpackPackage with `settings`) in a child process that is killed with
// SIGKILL after the install's step `killAt` (never when 0), so that the folders are left as a
// kill at that moment leaves them. Answers the number of steps the whole install took, or -1
// when it was killed; a failed install or any other end fails the running test.
int installKilledAfterStep(kite::extension::UnpackSettings settings, int killAt);

}  // namespace test
