/*
 * Compares a rendered image with a reference PNG under tests/golden in the source tree. When they
 * disagree it writes the rendered picture and a difference picture to an output folder, by default
 * the build's test-output; when they agree it removes pictures left there by an earlier failure.
 */
#include "support/GoldenImage.h"

#include <cstdlib>
#include <filesystem>

#include "support/SourcePath.h"

namespace test {

std::string testOutputDir() {
  const std::string folder = buildPath("test-output");
  std::filesystem::create_directories(folder);
  return folder;
}

::testing::AssertionResult matchesGolden(const RgbaImage& actual, const std::string& name,
                                         int tolerance, const std::string& outputDir) {
  const std::string goldenPath = sourcePath("tests/golden/") + name + ".png";
  const std::string folder = outputDir.empty() ? testOutputDir() : outputDir;
  const std::string actualPath = folder + "/" + name + ".actual.png";
  const std::string diffPath = folder + "/" + name + ".diff.png";
  // The variable only creates a missing reference; an existing one is still compared and never
  // overwritten.
  const char* update = std::getenv("TAVRIN_UPDATE_GOLDEN");
  if (!std::filesystem::exists(goldenPath) && update && std::string(update) == "1") {
    writePng(goldenPath, actual);
    return ::testing::AssertionSuccess() << "wrote new reference " << goldenPath;
  }

  RgbaImage golden;
  std::string error;
  // A missing or unreadable reference fails the test and leaves the rendered picture to inspect or
  // copy into place.
  if (!readPng(goldenPath, golden, &error)) {
    writePng(actualPath, actual);
    return ::testing::AssertionFailure()
           << "no reference image (" << error << "); rendered picture in " << actualPath;
  }
  if (golden.width != actual.width || golden.height != actual.height) {
    writePng(actualPath, actual);
    return ::testing::AssertionFailure()
           << name << ": size " << actual.width << "x" << actual.height << ", reference "
           << golden.width << "x" << golden.height;
  }

  RgbaImage diff = actual;
  int differing = 0;
  int worst = 0;
  for (size_t i = 0; i < actual.pixels.size(); i += 4) {
    int pixelWorst = 0;
    for (size_t c = 0; c < 4; ++c) {
      // A pixel's distance is its largest channel difference: (10,20,30,255) against
      // (12,20,25,255) gives 5.
      pixelWorst = std::max(pixelWorst, std::abs(int(actual.pixels[i + c]) - golden.pixels[i + c]));
    }
    worst = std::max(worst, pixelWorst);
    const bool bad = pixelWorst > tolerance;
    differing += bad;
    // In the difference picture a pixel past tolerance turns opaque red; the others keep a quarter
    // of their own colour (200 becomes 50) with full alpha.
    diff.pixels[i] = bad ? 255 : actual.pixels[i] / 4;
    diff.pixels[i + 1] = bad ? 0 : actual.pixels[i + 1] / 4;
    diff.pixels[i + 2] = bad ? 0 : actual.pixels[i + 2] / 4;
    diff.pixels[i + 3] = 255;
  }
  if (differing == 0) {
    // Pictures of an earlier failure would read as a failure of this run.
    std::error_code ignored;
    std::filesystem::remove(actualPath, ignored);
    std::filesystem::remove(diffPath, ignored);
    return ::testing::AssertionSuccess();
  }

  writePng(actualPath, actual);
  writePng(diffPath, diff);
  return ::testing::AssertionFailure()
         << name << ": " << differing << " pixels differ by more than " << tolerance << " (worst "
         << worst << "); see " << actualPath << " and " << diffPath;
}

}  // namespace test
