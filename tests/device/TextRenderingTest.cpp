// System-font text into RGBA bitmaps: the pictures are compared with references made on
// this build (DejaVu Sans, FreeType 2.12), the sizes with the layout rules.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "kite/base/FontDefinition.h"
#include "kite/platform/Device.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/linux/FileUtilsLinux.h"
#include "kite/platform/linux/TextRasterizer.h"
#include "support/AllocationProbe.h"
#include "support/ChildProcess.h"
#include "support/GoldenImage.h"
#include "support/ScratchDir.h"

namespace {

using kite::Device;
using kite::FontDefinition;
using Align = Device::TextAlign;

constexpr int kUnset = -7;

struct Rendered {
  kite::Data data;
  int width = kUnset;
  int height = kUnset;

  bool ok() const { return !data.isNull(); }
  const unsigned char* pixel(int x, int y) const {
    return data.getBytes() + (size_t(y) * width + x) * 4;
  }
  // First row (from the top) and column (from the left) holding any ink; -1 when blank.
  int firstInkedRow() const {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (pixel(x, y)[3]) return y;
      }
    }
    return -1;
  }
  int firstInkedColumn() const {
    for (int x = 0; x < width; ++x) {
      for (int y = 0; y < height; ++y) {
        if (pixel(x, y)[3]) return x;
      }
    }
    return -1;
  }
  test::RgbaImage image() const {
    test::RgbaImage result;
    result.width = width;
    result.height = height;
    result.pixels.assign(data.getBytes(), data.getBytes() + data.getSize());
    return result;
  }
};

FontDefinition definition(const std::string& fontName = "DejaVu Sans", int fontSize = 32) {
  FontDefinition font;
  font.fontName = fontName;
  font.fontSize = fontSize;
  font.fontFillColor = kite::Color3B(255, 160, 0);
  return font;
}

Rendered render(const char* text, const FontDefinition& font, Align align = Align::CENTER,
                int maxTextureSize = Device::kDefaultMaxTextureSize) {
  Rendered result;
  result.data =
      Device::getTextureDataForText(text, font, align, result.width, result.height, maxTextureSize);
  return result;
}

bool samePixels(const Rendered& a, const Rendered& b) {
  return a.width == b.width && a.height == b.height && a.data.getSize() == b.data.getSize() &&
         std::memcmp(a.data.getBytes(), b.data.getBytes(), size_t(a.data.getSize())) == 0;
}

TEST(TextRendering, MatchesTheReferencePictures) {
  FontDefinition boxed = definition();
  boxed.dimensions = kite::Size(240, 64);
  const Rendered centred = render("Tavrin 123", boxed, Align::CENTER);
  ASSERT_TRUE(centred.ok());
  EXPECT_EQ(centred.width, 240);
  EXPECT_EQ(centred.height, 64);
  EXPECT_EQ(centred.data.getSize(), 240 * 64 * 4);
  EXPECT_TRUE(test::matchesGolden(centred.image(), "device_text_center"));

  const Rendered bottomRight = render("Tavrin 123", boxed, Align::BOTTOM_RIGHT);
  ASSERT_TRUE(bottomRight.ok());
  EXPECT_TRUE(test::matchesGolden(bottomRight.image(), "device_text_bottom_right"));

  FontDefinition stroked = definition();
  stroked.strokeEnabled = true;
  stroked.strokeSize = 2;
  stroked.strokeColor = kite::Color3B(0, 0, 255);  // the outline is black whatever is asked
  const Rendered outlined = render("Tavrin 123", stroked, Align::CENTER);
  ASSERT_TRUE(outlined.ok());
  EXPECT_TRUE(test::matchesGolden(outlined.image(), "device_text_stroke"));
}

TEST(TextRendering, FillsWithTheColourAsPremultipliedRGBA) {
  FontDefinition grey = definition();
  grey.fontFillColor = kite::Color3B(128, 128, 128);
  const Rendered text = render("Tavrin", grey);
  ASSERT_TRUE(text.ok());
  int solid = 0;
  for (int y = 0; y < text.height; ++y) {
    for (int x = 0; x < text.width; ++x) {
      const unsigned char* p = text.pixel(x, y);
      ASSERT_LE(p[0], p[3]);  // premultiplied: no channel above alpha
      if (p[3] == 255) {
        ++solid;
        EXPECT_EQ(p[0], 128);
        EXPECT_EQ(p[1], 128);
        EXPECT_EQ(p[2], 128);
      }
    }
  }
  EXPECT_GT(solid, 50);
}

TEST(TextRendering, SizesTheBitmapByTheTextAndTheBox) {
  const FontDefinition font = definition();
  const Rendered tavrin = render("Tavrin", font);
  const Rendered numbers = render("123 and more", font);
  const Rendered both = render("Tavrin\n123 and more", font);
  ASSERT_TRUE(tavrin.ok() && numbers.ok() && both.ok());
  EXPECT_EQ(both.width, std::max(tavrin.width, numbers.width));
  EXPECT_EQ(both.height, 2 * tavrin.height);

  // A wider box keeps its width; a narrower one wraps the words onto lines of its width.
  FontDefinition wide = font;
  wide.dimensions = kite::Size(400.9f, 0);
  EXPECT_EQ(render("Tavrin", wide).width, 400);
  FontDefinition narrow = font;
  narrow.dimensions = kite::Size(float(numbers.width - 1), 0);
  const Rendered wrapped = render("123 and more", narrow);
  EXPECT_EQ(wrapped.width, numbers.width - 1);
  EXPECT_EQ(wrapped.height, 2 * numbers.height);
  // A single word wider than the box keeps its own width.
  FontDefinition tiny = font;
  tiny.dimensions = kite::Size(4, 0);
  const Rendered brokenWord = render("W", tiny);
  EXPECT_GT(brokenWord.width, 4);
  EXPECT_EQ(brokenWord.height, tavrin.height);

  // The stroke keeps ceil(size) pixels free on every side.
  FontDefinition stroked = font;
  stroked.strokeEnabled = true;
  stroked.strokeSize = 1.2f;
  const Rendered outlined = render("Tavrin", stroked);
  EXPECT_EQ(outlined.width, tavrin.width + 4);
  EXPECT_EQ(outlined.height, tavrin.height + 4);
}

TEST(TextRendering, AlignsTheTextInItsBox) {
  const FontDefinition font = definition();
  const Rendered natural = render("Tavrin", font);
  ASSERT_TRUE(natural.ok());
  FontDefinition boxed = font;
  boxed.dimensions = kite::Size(300, 120);
  const int spareWidth = 300 - natural.width;
  const int spareHeight = 120 - natural.height;

  const Rendered topLeft = render("Tavrin", boxed, Align::TOP_LEFT);
  const Rendered centre = render("Tavrin", boxed, Align::CENTER);
  const Rendered bottomRight = render("Tavrin", boxed, Align::BOTTOM_RIGHT);
  ASSERT_TRUE(topLeft.ok() && centre.ok() && bottomRight.ok());
  EXPECT_EQ(centre.firstInkedRow() - topLeft.firstInkedRow(), spareHeight / 2);
  EXPECT_EQ(bottomRight.firstInkedRow() - topLeft.firstInkedRow(), spareHeight);
  // Horizontal positions follow the line's advance, which the bitmap width rounds up.
  EXPECT_NEAR(centre.firstInkedColumn() - topLeft.firstInkedColumn(), spareWidth / 2.0, 1);
  EXPECT_NEAR(bottomRight.firstInkedColumn() - topLeft.firstInkedColumn(), spareWidth, 1);
  EXPECT_EQ(topLeft.firstInkedColumn(), natural.firstInkedColumn());

  // Unknown alignment bits act as left and bottom.
  EXPECT_TRUE(samePixels(render("Tavrin", boxed, Align(0x00)),
                         render("Tavrin", boxed, Align::BOTTOM_LEFT)));
}

// A family the machine lacks is drawn with the face fontconfig substitutes for it, as any
// other program would draw it, and says nothing.
TEST(TextRendering, AMissingFamilyIsFontconfigsSubstituteWithoutALogLine) {
  for (const char* family : {"Helvetica", "Courier", "No Such Family 7"}) {
    std::string path;
    int faceIndex = 0;
    ASSERT_TRUE(kite::findSystemFontFile(family, path, faceIndex)) << family;
    testing::internal::CaptureStdout();
    const Rendered first = render("Tavrin 123", definition(family));
    const Rendered again = render("Tavrin 123", definition(family));
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(first.ok()) << family;
    EXPECT_TRUE(samePixels(first, render("Tavrin 123", definition(path))))
        << family << ": " << path;
    EXPECT_TRUE(samePixels(first, again)) << family;
    EXPECT_EQ(output, "") << family;
  }
}

// fontconfig loses a few strings of a configuration folder's path 93 characters or longer (a
// deep checkout's test home): its own loss, which must not fail a program that lays out text.
// The leak report comes at a program's exit, so a program of its own lays the text out: this
// one, running the test above.
TEST(TextRendering, LaysOutTextUnderALongConfigFolderWithoutALeakReport) {
  const std::filesystem::path config = test::scratchDir() / std::string(100, 'h') / ".config";
  ASSERT_GE(config.string().size(), 93u);
  std::filesystem::create_directories(config);
  const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  const test::CommandRun run = test::runCommand(
      "XDG_CONFIG_HOME='" + config.string() + "' '" + program +
      "' --gtest_filter=TextRendering.AMissingFamilyIsFontconfigsSubstituteWithoutALogLine 2>&1");
  EXPECT_NE(run.output.find("[  PASSED  ] 1 test."), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("LeakSanitizer"), std::string::npos) << run.output;
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
}

// Blocks that nothing points to once the function has returned.
[[gnu::noinline]] void leakBlocks() {
  for (int i = 0; i < 16; ++i) {
    volatile char* block = new char[4321];
    block[0] = 'l';
  }
}

// The leak checker passes over fontconfig's loading alone: what the same thread leaks once the
// text is laid out is reported at the program's exit (here a death test's, run afresh, so that
// this thread is the one that loads fontconfig).
TEST(TextRendering, ALeakAfterFontconfigsLoadingIsReported) {
  if (!test::AllocationProbe::available()) GTEST_SKIP() << "no leak checker in this build";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (!render("Tavrin 123", definition()).ok()) std::exit(0);
        leakBlocks();
        std::exit(0);
      },
      [](int status) { return status != 0; }, "LeakSanitizer: detected memory leaks.*leakBlocks");
}

TEST(TextRendering, AMissingFontFileFallsBackToTheDefaultWithOneLogLine) {
  const Rendered reference = render("Tavrin 123", definition(""));
  ASSERT_TRUE(reference.ok());
  EXPECT_TRUE(samePixels(reference, render("Tavrin 123", definition("DejaVu Sans"))));

  const char* missing = "fonts/not-there.ttf";
  testing::internal::CaptureStdout();
  const Rendered first = render("Tavrin 123", definition(missing));
  const Rendered again = render("Tavrin 123", definition(missing));
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(samePixels(reference, first));
  EXPECT_TRUE(samePixels(reference, again));
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
  EXPECT_NE(output.find(missing), std::string::npos) << output;
  EXPECT_NE(output.find("DejaVu Sans"), std::string::npos) << output;
}

// Bundled fonts come through the file layer; a file that is no font is refused.
class BundledFonts : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavrin-fonts-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    _bundle = pattern + "/";
    std::filesystem::create_directories(_bundle + "fonts");
    kite::FileUtilsLinux::setBundlePath(_bundle);
    kite::FileUtilsLinux::setWritablePath(_bundle + "writable");
  }
  void TearDown() override {
    kite::FileUtils::destroyInstance();
    kite::FileUtilsLinux::setBundlePath("");
    kite::FileUtilsLinux::setWritablePath("");
    std::error_code error;
    std::filesystem::remove_all(_bundle, error);
  }
  std::string _bundle;
};

TEST_F(BundledFonts, AreFoundInTheBundleAndRenderTheirOwnFace) {
  const std::string serif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
  ASSERT_TRUE(std::filesystem::exists(serif)) << "fonts-dejavu-core is not installed";
  std::filesystem::copy_file(serif, _bundle + "fonts/Body.ttf");

  const Rendered bundled = render("Tavrin 123", definition("fonts/Body.ttf"));
  const Rendered system = render("Tavrin 123", definition("DejaVu Serif"));
  const Rendered byPath = render("Tavrin 123", definition(serif));
  ASSERT_TRUE(bundled.ok());
  EXPECT_TRUE(samePixels(bundled, system));
  EXPECT_TRUE(samePixels(bundled, byPath));
  EXPECT_FALSE(samePixels(bundled, render("Tavrin 123", definition())));
}

TEST_F(BundledFonts, AFileThatIsNoFontFallsBackToTheDefault) {
  {
    FILE* file = std::fopen((_bundle + "fonts/Broken.ttf").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("this is not a TrueType font", file);
    std::fclose(file);
  }
  testing::internal::CaptureStdout();
  const Rendered broken = render("Tavrin", definition("fonts/Broken.ttf"));
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(samePixels(broken, render("Tavrin", definition())));
  EXPECT_NE(output.find("Broken.ttf"), std::string::npos) << output;
}

TEST(TextRendering, RefusesBitmapsAboveTheMaximumTextureSize) {
  std::string longText(160, 'W');
  testing::internal::CaptureStdout();
  const Rendered tooWide = render(longText.c_str(), definition("DejaVu Sans", 64));
  FontDefinition tallBox = definition();
  tallBox.dimensions = kite::Size(100, 5000);
  const Rendered tooHigh = render("Tavrin", tallBox);
  const Rendered belowOwnLimit = render("Tavrin 123", definition(), Align::CENTER, 64);
  const std::string output = testing::internal::GetCapturedStdout();
  for (const Rendered* refused : {&tooWide, &tooHigh, &belowOwnLimit}) {
    EXPECT_FALSE(refused->ok());
    EXPECT_EQ(refused->width, kUnset);
    EXPECT_EQ(refused->height, kUnset);
  }
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 3) << output;
  EXPECT_NE(output.find("maximum texture size 4096"), std::string::npos) << output;
}

TEST(TextRendering, KeepsSizesAbove16BitsWhole) {
  FontDefinition wide = definition("DejaVu Sans", 12);
  wide.dimensions = kite::Size(40000, 0);
  const Rendered text = render("Tavrin", wide, Align::LEFT, 65536);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(text.width, 40000);
  EXPECT_GT(text.height, 0);
  EXPECT_EQ(text.data.getSize(), ssize_t(40000) * text.height * 4);
}

TEST(TextRendering, ReadsUtf8AndMarksBrokenSequences) {
  const Rendered accented = render("Gr\xC3\xBC\xC3\x9F e", definition());
  const Rendered plain = render("Gru e", definition());
  ASSERT_TRUE(accented.ok());
  EXPECT_FALSE(samePixels(accented, plain));
  // A truncated sequence, a byte that never starts one and a surrogate each become one
  // replacement mark instead of being read past.
  for (const char* broken : {"ab\xE2\x82", "\xF8x", "\xED\xA0\x80"}) {
    EXPECT_TRUE(render(broken, definition()).ok()) << broken;
  }
  // The engine's one UTF-8 reader steps by the lead byte, so the "x" goes with the mark.
  EXPECT_TRUE(samePixels(render("\xE2\x82x", definition()), render("\xEF\xBF\xBD", definition())));
}

TEST(TextRendering, GivesNothingForNoTextOrNoSize) {
  Rendered none;
  none.data =
      Device::getTextureDataForText(nullptr, definition(), Align::CENTER, none.width, none.height);
  EXPECT_FALSE(none.ok());
  EXPECT_EQ(none.width, kUnset);

  const Rendered empty = render("", definition());
  EXPECT_FALSE(empty.ok());
  EXPECT_EQ(empty.height, kUnset);

  testing::internal::CaptureStdout();
  const Rendered sizeless = render("Tavrin", definition("DejaVu Sans", 0));
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(sizeless.ok());
  EXPECT_NE(output.find("font size 0"), std::string::npos) << output;
}

}  // namespace
