// The texture cache: synchronous loads and the placeholder, keys, removal, reloading, the
// built-in textures, and asynchronous loads on the loader thread while frames run.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "TextureTestSupport.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/Image.h"
#include "kite/renderer/GLStateCache.h"
#include "kite/renderer/Texture2D.h"
#include "kite/renderer/TextureCache.h"
#include "support/GoldenImage.h"
#include "support/Waits.h"

namespace {

using kite::Color4B;
using kite::Texture2D;
using kite::TextureCache;

// Lets the tests see the loader's side.
class ProbeCache : public TextureCache {
 public:
  // Reads the size of _imageInfoQueue under _imageInfoMutex, because the test polls it from the
  // main thread while the loader thread may still be adding decoded images to it.
  size_t decodedWaiting() {
    std::lock_guard<std::mutex> lock(_imageInfoMutex);
    return _imageInfoQueue.size();
  }
  // True while a loader thread object exists; the tests use it to check that no thread is started
  // for cached files and that the thread is gone after waitForQuit.
  bool loaderStarted() const { return _loadingThread != nullptr; }
  // Checked once every request is answered, to see that the per-frame callback has been
  // unregistered.
  bool tickScheduled() const { return _tickScheduler != nullptr; }
};

// Whether any texel of the texture has ink (non-zero alpha), drawn unblended at (0, 0).
bool hasInk(Texture2D* texture) {
  // Clearing to fully transparent means any non-zero alpha read back must come from the texture;
  // GL_ONE, GL_ZERO writes the texture's own alpha instead of mixing it with the cleared colour.
  test::TextureTest::clear(Color4B(0, 0, 0, 0));
  kite::GL::blendFunc(GL_ONE, GL_ZERO);
  texture->drawAtPoint(kite::Point(0, 0));
  // Only the rectangle the texture covers is scanned, starting at the origin, because pixelAt
  // counts from the bottom left, where the texture was drawn.
  for (int y = 0; y < texture->getPixelsHigh(); ++y) {
    for (int x = 0; x < texture->getPixelsWide(); ++x) {
      if (test::TextureTest::pixelAt(x, y).a > 0) return true;
    }
  }
  return false;
}

// A PNG cut short after its header: the reader refuses it.
test::Bytes truncatedPng() {
  // Starting from a real fixture keeps the opening bytes of a PNG, so the load fails because the
  // data is cut short, not because the format is unknown.
  test::Bytes bytes = test::imageFixture("rgba.png");
  bytes.resize(60);
  return bytes;
}

class TextureCacheTest : public test::TextureTest {
 protected:
  // A 128 × 64 view, large enough for the fixtures and the placeholder to be drawn at the origin
  // and read back.
  TextureCacheTest() : TextureTest(128, 64) {}

  // The director's statistics labels keep the character sheet they made with the view; the
  // cache itself starts empty.
  void SetUp() override {
    TextureTest::SetUp();
    if (IsSkipped()) return;
    // Counts such as "Number of textures = 1" and the removal checks below rely on the cache
    // starting with no entries.
    cache()->removeTextureForKey(TextureCache::FPS_IMAGES_KEY);
  }

  // Runs frames until `done`; false after the hang guard.
  bool tickUntil(const std::function<bool()>& done) {
    // done() is checked first, so no frame runs when the condition already holds; otherwise
    // pumpUntil keeps calling tick until done() is true or its guard gives up.
    return done() || test::pumpUntil([this] { tick(); }, done);
  }
};

TEST_F(TextureCacheTest, LoadsOnceAndFindsTheTextureByEitherName) {
  // SetUp made the bundle folder the bundle path, so the relative name "rgba.png" resolves to the
  // full path returned here.
  const std::string full = copyFixture("rgba.png");
  Texture2D* texture = cache()->addImage("rgba.png");
  ASSERT_NE(texture, nullptr);
  EXPECT_NE(texture->getName(), 0u);
  EXPECT_EQ(texture->getPixelsWide(), 13);
  // A second request, whether by the relative name or by the full path, returns the same pointer
  // instead of loading the file again.
  EXPECT_EQ(cache()->addImage("rgba.png"), texture);
  EXPECT_EQ(cache()->addImage(full), texture);
  EXPECT_EQ(cache()->getTextureForKey(full), texture);
  EXPECT_EQ(cache()->getTextureForKey("rgba.png"), texture);
  EXPECT_EQ(cache()->getTextureForKey("other.png"), nullptr);
  // addImage takes no reference for the caller; a caller that needs the texture after it is
  // removed from the cache must retain it.
  EXPECT_EQ(texture->getReferenceCount(), 1u) << "the cache holds the only reference";
  EXPECT_EQ(cache()->getDescription(), "<TextureCache | Number of textures = 1>");
  // An empty name gives null, unlike a missing file, which gives the placeholder.
  EXPECT_EQ(cache()->addImage(""), nullptr);
}

TEST_F(TextureCacheTest, MissingCorruptAndAbsurdFilesGiveTheNoImagePlaceholder) {
  const std::string corrupt = writeBundleFile("corrupt.png", truncatedPng());
  const std::string huge = writeBundleFile("huge.png", test::imageFixture("huge/huge.png"));
  const std::string missing = _bundle + "missing.png";

  // One missing file, one cut-short PNG and one fixture the cache turns away; each must produce
  // the same kind of placeholder.
  for (const std::string& path : {missing, corrupt, huge}) {
    SCOPED_TRACE(path);
    // Stdout is captured around the single addImage call, so the log checked below is exactly what
    // that call wrote.
    testing::internal::CaptureStdout();
    Texture2D* placeholder = cache()->addImage(path);
    const std::string logged = testing::internal::GetCapturedStdout();
    ASSERT_NE(placeholder, nullptr);
    EXPECT_NE(logged.find(path), std::string::npos) << "one log line names the file: " << logged;
    EXPECT_NE(placeholder->getName(), 0u);
    EXPECT_TRUE(placeholder->hasPremultipliedAlpha());
    EXPECT_GT(placeholder->getPixelsWide(), placeholder->getPixelsHigh()) << "\"NO IMG\"";
    EXPECT_TRUE(hasInk(placeholder));
    // Cached under the file's path: the next request does not try again.
    EXPECT_EQ(cache()->addImage(path), placeholder);
    EXPECT_EQ(cache()->getTextureForKey(path), placeholder);
  }
  // Each failing path is cached under its own key, so the missing file and the corrupt file get
  // two separate placeholder objects.
  EXPECT_NE(cache()->addImage(missing), cache()->addImage(corrupt));
}

TEST_F(TextureCacheTest, PlaceholderShowsNoImg) {
  Texture2D* placeholder = cache()->addImage(_bundle + "missing.png");
  ASSERT_NE(placeholder, nullptr);
  // The dark grey background shows the placeholder's transparent parts in the golden image; the
  // blend function matches its premultiplied alpha.
  clear(Color4B(30, 30, 30, 255));
  kite::GL::blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  placeholder->drawAtPoint(kite::Point(4, 4));
  EXPECT_TRUE(test::matchesGolden(readFramebuffer(), "textures_no_img"));
}

TEST_F(TextureCacheTest, RemovalKeepsWhatOthersHold) {
  copyFixture("rgba.png");
  copyFixture("rgb.png");
  copyFixture("grey16.png");
  Texture2D* kept = cache()->addImage("rgba.png");
  Texture2D* dropped = cache()->addImage("rgb.png");
  ASSERT_TRUE(kept && dropped);
  kept->retain();  // as a sprite would
  // Only entries whose sole reference is the cache's are dropped: rgb.png, at count 1, goes, while
  // rgba.png, at 2, stays.
  cache()->removeUnusedTextures();
  EXPECT_EQ(cache()->getTextureForKey("rgba.png"), kept);
  EXPECT_EQ(cache()->getTextureForKey("rgb.png"), nullptr);
  EXPECT_EQ(kept->getReferenceCount(), 2u);

  // removeTexture drops the cache's reference even though the test still holds one, so the count
  // falls from 2 to 1.
  cache()->removeTexture(kept);
  EXPECT_EQ(cache()->getTextureForKey("rgba.png"), nullptr);
  EXPECT_EQ(kept->getReferenceCount(), 1u);
  // This release gives up the test's last reference; removeTexture(nullptr) afterwards must do
  // nothing.
  kept->release();
  cache()->removeTexture(nullptr);

  ASSERT_NE(cache()->addImage("grey16.png"), nullptr);
  cache()->removeTextureForKey("grey16.png");  // the relative name finds the full path
  EXPECT_EQ(cache()->getTextureForKey("grey16.png"), nullptr);
  // An unknown key is ignored.
  cache()->removeTextureForKey("never-loaded.png");

  cache()->addImage("rgba.png");
  cache()->addImage("rgb.png");
  // removeAllTextures empties the cache regardless of how many references each texture has.
  cache()->removeAllTextures();
  EXPECT_EQ(cache()->getDescription(), "<TextureCache | Number of textures = 0>");
}

TEST_F(TextureCacheTest, CachedTextureInfoListsEveryTextureAndTheTotal) {
  const std::string full = copyFixture("rgba.png");
  Texture2D* texture = cache()->addImage("rgba.png");
  ASSERT_NE(texture, nullptr);
  const unsigned char pixels[64 * 64 * 4] = {};
  auto* image = new kite::Image();
  // 64 × 64 zeroed RGBA pixels at 8 bits per component, 16384 bytes, added under the key "/big"
  // without any file.
  ASSERT_TRUE(image->initWithRawData(pixels, sizeof pixels, 64, 64, 8));
  cache()->addImage(image, "/big");
  image->release();

  const std::string info = cache()->getCachedTextureInfo();
  // 13 × 9 × 32 bits >> 13 = 0 KB; 64 × 64 × 32 bits >> 13 = 16 KB.
  EXPECT_NE(info.find("\"" + full + "\" rc=1 id=" + std::to_string(texture->getName()) +
                      " 13 x 9 @ 32 bpp => 0 KB\n"),
            std::string::npos)
      << info;
  // The texture name given to "/big" is not known to the test, so a regular expression accepts any
  // id.
  EXPECT_TRUE(
      std::regex_search(info, std::regex("\"/big\" rc=2 id=[0-9]+ 64 x 64 @ 32 bpp => 16 KB\n")))
      << info;
  // (468 + 16384) bytes.
  EXPECT_NE(info.find("TextureCache dumpDebugInfo: 2 textures, for 16 KB (0.02 MB)\n"),
            std::string::npos)
      << info;
}

TEST_F(TextureCacheTest, ReloadDecodesTheFileAgainIntoTheSameTexture) {
  writeBundleFile("art.png", test::imageFixture("rgba.png"));
  Texture2D* texture = cache()->addImage("art.png");
  ASSERT_NE(texture, nullptr);

  // The same file name now holds different contents, so a successful reload can only show the grey
  // picture.
  writeBundleFile("art.png", test::imageFixture("grey_alpha.png"));
  EXPECT_TRUE(cache()->reloadTexture("art.png"));
  EXPECT_EQ(cache()->getTextureForKey("art.png"), texture);
  // The top-left texel now holds the grey picture's (I, I, I, A).
  kite::Image* grey = decodeFixture("grey_alpha.png");
  const unsigned char* texel = grey->getData();
  // grey_alpha.png decodes to two bytes per texel, intensity then alpha, which are spread here to
  // (I, I, I, A).
  const Color4B expected(texel[0], texel[0], texel[0], texel[1]);
  grey->release();
  clear();
  drawUnblended(texture, 0, 0, 1);
  // The decoded data's first texel is expected at the texture's top row, which is y =
  // getPixelsHigh() - 1 when counting from the bottom.
  EXPECT_TRUE(test::near(pixelAt(0, texture->getPixelsHigh() - 1), expected));

  writeBundleFile("art.png", truncatedPng());
  // A file that can no longer be decoded makes reloadTexture return false, as does an empty name.
  EXPECT_FALSE(cache()->reloadTexture("art.png"));
  EXPECT_FALSE(cache()->reloadTexture(""));

  copyFixture("rgb.png");
  // A name that is not cached is loaded as new, and the reload still reports success.
  EXPECT_TRUE(cache()->reloadTexture("rgb.png")) << "not cached: loaded";
  EXPECT_NE(cache()->getTextureForKey("rgb.png"), nullptr);
}

TEST_F(TextureCacheTest, BuiltInTextures) {
  Texture2D* white = cache()->getWhiteTexture();
  ASSERT_NE(white, nullptr);
  EXPECT_EQ(cache()->getTextureForKey("/cc_2x2_white_image"), white);
  EXPECT_EQ(white->getPixelsWide(), 2);
  EXPECT_EQ(cache()->getWhiteTexture(), white);
  clear();
  test::TextureTest::drawUnblended(white, 0, 0, 1);
  // (1, 1) lies inside the 2 × 2 texture drawn at the origin.
  EXPECT_TRUE(test::near(pixelAt(1, 1), Color4B(255, 255, 255, 255)));

  Texture2D* fire = cache()->getFireTexture();
  ASSERT_NE(fire, nullptr);
  EXPECT_EQ(cache()->getTextureForKey("/__firePngData"), fire);
  EXPECT_EQ(fire->getPixelsWide(), 32);
  EXPECT_EQ(fire->getPixelsHigh(), 32);
  EXPECT_FALSE(fire->hasPremultipliedAlpha());
  // A transparent clear with unblended drawing leaves the fire texture's own alpha in the
  // framebuffer for the checks below.
  clear(Color4B(0, 0, 0, 0));
  test::TextureTest::drawUnblended(fire, 0, 0, 1);
  EXPECT_GE(pixelAt(16, 16).a, 225);
  EXPECT_EQ(pixelAt(16, 16).r, 255);
  // Alpha rises from row 4 to row 10 toward the bright, opaque centre, while the corner and the
  // right edge stay fully transparent.
  EXPECT_LT(pixelAt(16, 4).a, pixelAt(16, 10).a);
  EXPECT_EQ(pixelAt(0, 0).a, 0);
  EXPECT_EQ(pixelAt(31, 16).a, 0);
}

class FPSImagesTest : public test::TextureTest {
 protected:
  // The view is exactly the sheet's 999 × 54 pixels, so the whole sheet fits and the readback
  // covers it.
  FPSImagesTest() : TextureTest(999, 54) {}

  // The sheet is drawn again here, in the default pixel format rather than the statistics
  // labels' RGBA4444.
  void SetUp() override {
    TextureTest::SetUp();
    if (IsSkipped()) return;
    cache()->removeTextureForKey(TextureCache::FPS_IMAGES_KEY);
  }
};

TEST_F(FPSImagesTest, StatisticsCharactersAreDrawnHere) {
  Texture2D* sheet = cache()->getFPSImagesTexture();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(cache()->getTextureForKey("/cc_fps_images"), sheet);
  EXPECT_EQ(sheet->getPixelsWide(), 999);
  EXPECT_EQ(sheet->getPixelsHigh(), 54);
  EXPECT_EQ(cache()->getFPSImagesTexture(), sheet);

  // Dark blue has a red channel of 0, so any red above 128 in the readback comes from a glyph, and
  // a blue of 120 marks an untouched background pixel.
  clear(Color4B(0, 60, 120, 255));
  kite::GL::blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  sheet->drawAtPoint(kite::Point(0, 0));
  const test::RgbaImage shot = readFramebuffer();
  // Every digit's 12 × 32 cell has ink; the rows below the cells are empty.
  for (int digit = 0; digit < 10; ++digit) {
    // Cells are 12 pixels wide, and the digits start at the third cell, so digit 0 starts at x =
    // 24 and digit 9 at x = 132.
    const int cellX = (2 + digit) * 12;  // '.', '/', then '0'
    int ink = 0;
    for (int y = 0; y < 32; ++y) {
      // readFramebuffer is top row first, so y from 0 to 31 covers the top 32 rows, where the
      // cells sit.
      for (int x = cellX; x < cellX + 12; ++x) ink += shot.at(x, y)[0] > 128;
    }
    EXPECT_GT(ink, 10) << "digit " << digit;
  }
  // Row 40 lies below the cells; every seventh column of it must keep the background's blue of
  // 120.
  for (int x = 0; x < 999; x += 7) EXPECT_EQ(shot.at(x, 40)[2], 120) << x;
  EXPECT_TRUE(test::matchesGolden(shot, "textures_fps_images"));
}

// ---------------------------------------------------------------------------------------
// Asynchronous loads.

struct Answer {
  std::string name;
  Texture2D* texture;
  bool onMainThread;
  // The director's total frame count when the callback ran; a strictly rising count shows that at
  // most one result is delivered per frame.
  unsigned int frame;
};

TEST_F(TextureCacheTest, AsyncCallbacksArriveOnTheMainThreadInOrderWhileFramesRun) {
  for (const char* name : {"rgba.png", "rgb.png", "grey16.png", "grey_alpha.png", "colour.jpg"}) {
    copyFixture(name);
  }
  writeBundleFile("corrupt.png", truncatedPng());
  // Duplicates, a missing file and a corrupt file are mixed in, so ordering, reuse and failure
  // paths all go through the asynchronous queue.
  const std::vector<std::string> names = {"rgba.png",    "missing.png", "rgb.png",
                                          "corrupt.png", "grey16.png",  "rgba.png",
                                          "colour.jpg",  "missing.png", "grey_alpha.png"};
  // A separate cache whose loader fields the test can inspect; the test releases it itself at the
  // end.
  auto* loader = new ProbeCache();
  const std::thread::id mainThread = std::this_thread::get_id();
  std::vector<Answer> answers;
  testing::internal::CaptureStdout();
  for (const std::string& name : names) {
    // The name is captured by value because the loop variable's string is gone by the time a frame
    // runs the callback; the retain keeps each texture alive until the final loop releases it.
    loader->addImageAsync(name, [&, name](Texture2D* texture) {
      answers.push_back(
          {name, texture, std::this_thread::get_id() == mainThread, _director->getTotalFrames()});
      if (texture) texture->retain();
    });
  }
  EXPECT_TRUE(loader->loaderStarted());
  // Every request counts, duplicates included: 9 here.
  EXPECT_EQ(loader->getAsyncRefCount(), int(names.size()));
  EXPECT_TRUE(answers.empty()) << "nothing is answered before a frame runs";

  // Stdout stays captured until every callback has run, so the corrupt file's log line, written
  // while the frames run, is part of it.
  ASSERT_TRUE(tickUntil([&] { return answers.size() == names.size(); }));
  const std::string logged = testing::internal::GetCapturedStdout();
  EXPECT_NE(logged.find(_bundle + "corrupt.png"), std::string::npos) << logged;

  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(answers[i].name, names[i]);
    EXPECT_TRUE(answers[i].onMainThread);
    ASSERT_NE(answers[i].texture, nullptr);
    EXPECT_NE(answers[i].texture->getName(), 0u);
    EXPECT_EQ(loader->getTextureForKey(names[i]), answers[i].texture);
    if (i > 0) {
      // Strictly increasing frame numbers mean that no two results came in the same frame.
      EXPECT_GT(answers[i].frame, answers[i - 1].frame) << "one result per frame";
    }
  }
  EXPECT_EQ(answers[5].texture, answers[0].texture) << "the same file gives the same texture";
  EXPECT_EQ(answers[7].texture, answers[1].texture);
  // The placeholders are what a synchronous load gives too.
  EXPECT_EQ(loader->addImage("missing.png"), answers[1].texture);
  EXPECT_EQ(loader->addImage("corrupt.png"), answers[3].texture);
  EXPECT_GT(answers[1].texture->getPixelsWide(), answers[1].texture->getPixelsHigh());
  EXPECT_EQ(answers[2].texture->getPixelFormat(), Texture2D::PixelFormat::RGBA8888);

  EXPECT_EQ(loader->getAsyncRefCount(), 0);
  EXPECT_FALSE(loader->tickScheduled()) << "the tick stops once every request is answered";

  for (const Answer& answer : answers) answer.texture->release();
  loader->release();
}

TEST_F(TextureCacheTest, AsyncResultsAreUploadedOnePerFrame) {
  for (const char* name : {"rgba.png", "rgb.png", "grey16.png"}) copyFixture(name);
  auto* loader = new ProbeCache();
  std::vector<std::string> answered;
  for (const char* name : {"rgba.png", "rgb.png", "grey16.png"}) {
    loader->addImageAsync(name, [&answered, name](Texture2D*) { answered.push_back(name); });
  }
  // No frame runs while this waits, so the three decoded images stay queued and uncollected.
  ASSERT_TRUE(test::waitUntil([&] { return loader->decodedWaiting() >= 3; }));
  ASSERT_EQ(loader->decodedWaiting(), 3u);
  tick();  // the scheduler starts a new timer's clock on its first frame
  EXPECT_TRUE(answered.empty());
  // Each frame hands out exactly one answer, in request order, and lowers the pending count by
  // one: 2, then 1, then 0.
  for (size_t frame = 1; frame <= 3; ++frame) {
    tick();
    EXPECT_EQ(answered.size(), frame);
    EXPECT_EQ(loader->getAsyncRefCount(), int(3 - frame));
  }
  EXPECT_EQ(answered, (std::vector<std::string>{"rgba.png", "rgb.png", "grey16.png"}));
  // A fourth frame with nothing pending gives no further answer.
  tick();
  EXPECT_EQ(answered.size(), 3u);
  loader->release();
}

TEST_F(TextureCacheTest, AsyncRequestsForCachedFilesAreAnsweredAtOnce) {
  copyFixture("rgba.png");
  auto* loader = new ProbeCache();
  Texture2D* cached = loader->addImage("rgba.png");
  std::vector<Texture2D*> answered;
  // A file that is already cached is answered inside the call itself, without a thread and without
  // a pending count.
  loader->addImageAsync("rgba.png", [&](Texture2D* texture) { answered.push_back(texture); });
  loader->addImageAsync("rgba.png", [&](Texture2D* texture) { answered.push_back(texture); });
  EXPECT_EQ(answered, (std::vector<Texture2D*>{cached, cached}));
  EXPECT_FALSE(loader->loaderStarted());
  EXPECT_EQ(loader->getAsyncRefCount(), 0);
  // An empty name is also answered at once, with null.
  loader->addImageAsync("", [&](Texture2D* texture) { answered.push_back(texture); });
  EXPECT_EQ(answered.back(), nullptr);
  loader->release();
}

TEST_F(TextureCacheTest, LoaderRestartsAfterQuittingAndStopsWithTheCache) {
  copyFixture("rgba.png");
  copyFixture("rgb.png");
  auto* loader = new ProbeCache();
  int answered = 0;
  loader->addImageAsync("rgba.png", [&](Texture2D*) { ++answered; });
  loader->waitForQuit();  // finishes the request it has first
  EXPECT_FALSE(loader->loaderStarted());
  // The decoded result survives the thread's exit and is still handed out by later frames.
  ASSERT_TRUE(tickUntil([&] { return answered == 1; }));

  // A new request after the quit starts the loader thread again.
  loader->addImageAsync("rgb.png", [&](Texture2D*) { ++answered; });
  EXPECT_TRUE(loader->loaderStarted());
  ASSERT_TRUE(tickUntil([&] { return answered == 2; }));

  // Destroyed with requests still pending: the thread is joined, nothing is answered.
  copyFixture("grey16.png");
  loader->addImageAsync("grey16.png", [&](Texture2D*) { ++answered; });
  // Releasing destroys the cache while grey16.png is still pending; the following frame gives any
  // stray callback a chance to run, and the count must stay at 2.
  loader->release();
  tick();
  EXPECT_EQ(answered, 2);
}

TEST_F(TextureCacheTest, TheDirectorOwnsTheCacheAndAppliesTheTextureSettings) {
  EXPECT_NE(cache(), nullptr);
  EXPECT_EQ(TextureCache::getInstance(), cache());
  // Values that differ from the director's defaults, so setDefaultValues has a visible effect.
  Texture2D::setDefaultAlphaPixelFormat(Texture2D::PixelFormat::AUTO);
  Texture2D::PVRImagesHavePremultipliedAlpha(true);
  _director->setDefaultValues();
  EXPECT_EQ(Texture2D::getDefaultAlphaPixelFormat(), Texture2D::PixelFormat::RGBA8888);
  EXPECT_FALSE(Texture2D::getPVRImagesHavePremultipliedAlpha());

  // A memory warning drops the textures nothing else holds.
  copyFixture("rgba.png");
  copyFixture("rgb.png");
  Texture2D* held = cache()->addImage("rgba.png");
  held->retain();
  cache()->addImage("rgb.png");
  testing::internal::CaptureStdout();
  // purgeCachedData logs the cache description after dropping rgb.png; only the retained rgba.png
  // remains.
  _director->purgeCachedData();
  EXPECT_NE(testing::internal::GetCapturedStdout().find("<TextureCache | Number of textures = 1>"),
            std::string::npos);
  EXPECT_EQ(cache()->getTextureForKey("rgba.png"), held);
  EXPECT_EQ(cache()->getTextureForKey("rgb.png"), nullptr);
  held->release();
}

TEST_F(TextureCacheTest, TheDirectorWaitsForTheLoaderWhenItEnds) {
  copyFixture("rgba.png");
  int answered = 0;
  // The request goes through the director's own cache; no frame runs, so the callback cannot fire,
  // and TearDown's end and final loop must cope with a loader that may still be busy.
  cache()->addImageAsync("rgba.png", [&](Texture2D*) { ++answered; });
  // TearDown ends the director while the request may still be on the loader thread.
  EXPECT_EQ(answered, 0);
}

}  // namespace
