// The director's statistics display: three label atlases over the built-in character sheet,
// fed by the frame clock and the renderer's counts, switched on by configuration or by the
// debug console's "fps on".
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "DirectorFixture.h"
#include "kite/2d/LayerColor.h"
#include "kite/2d/Scene.h"
#include "kite/2d/labels/LabelAtlas.h"
#include "kite/base/Console.h"
#include "kite/base/EventCustom.h"
#include "kite/base/EventDispatcher.h"
#include "kite/platform/GLView.h"
#include "kite/platform/linux/CCEAGLView.h"
#include "kite/renderer/Texture2D.h"
#include "kite/renderer/TextureCache.h"
#include "support/FrameReadback.h"
#include "support/GoldenImage.h"
#include "support/Waits.h"

namespace {

constexpr int kStatsWidth = 200;
constexpr int kStatsHeight = 80;

// Reaches the director's statistics labels through pointers to its members.
class StatsProbe : public kite::Director {
 public:
  static kite::LabelAtlas* fps(kite::Director* d) { return d->*(&StatsProbe::_FPSLabel); }
  static kite::LabelAtlas* spf(kite::Director* d) { return d->*(&StatsProbe::_SPFLabel); }
  static kite::LabelAtlas* draws(kite::Director* d) { return d->*(&StatsProbe::_drawsLabel); }
};

class StatisticsDisplayTest : public test::DirectorFixture {
 protected:
  void SetUp() override {
    kite::CCEAGLView::setHeadless(true);
    DirectorFixture::SetUp();
    _view = kite::GLView::createWithRect("stats", kite::Rect(0, 0, kStatsWidth, kStatsHeight));
    if (!_view) GTEST_SKIP() << "no headless OpenGL ES 2.0 surface on this machine";
    _director->setOpenGLView(_view);
    _director->getEventDispatcher()->addCustomEventListener(
        kite::Director::EVENT_AFTER_DRAW,
        [this](kite::EventCustom*) { _frame = test::readFramebuffer(kStatsWidth, kStatsHeight); });
  }

  // A scene of one coloured layer, then 12 frames of 1/60 s: the frame rate is refreshed
  // once the frames add up to more than 0.1 s.
  void runColouredScene() {
    kite::Scene* scene = kite::Scene::create();
    scene->addChild(kite::LayerColor::create(kite::Color4B(30, 60, 90, 255)));
    runScene(scene);
    for (int i = 0; i < 12; ++i) tick();
  }

  kite::GLView* _view = nullptr;
  test::RgbaImage _frame;
};

TEST_F(StatisticsDisplayTest, LabelsAreMadeWithTheViewFromTheCharacterSheet) {
  kite::LabelAtlas* fps = StatsProbe::fps(_director);
  kite::LabelAtlas* spf = StatsProbe::spf(_director);
  kite::LabelAtlas* draws = StatsProbe::draws(_director);
  ASSERT_TRUE(fps && spf && draws);
  EXPECT_EQ(fps->getString(), "00.0");
  EXPECT_EQ(spf->getString(), "000");
  EXPECT_EQ(draws->getString(), "00000");
  kite::Texture2D* sheet =
      _director->getTextureCache()->getTextureForKey(kite::TextureCache::FPS_IMAGES_KEY);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(fps->getTexture(), sheet);
  EXPECT_EQ(sheet->getPixelFormat(), kite::Texture2D::PixelFormat::RGBA4444);
  EXPECT_NE(kite::Texture2D::getDefaultAlphaPixelFormat(),
            kite::Texture2D::PixelFormat::RGBA4444);  // restored afterwards
  EXPECT_EQ(fps->getItemWidth(), 12);
  EXPECT_EQ(fps->getItemHeight(), 32);
  EXPECT_EQ(fps->getPosition(), kite::Point(0, 0));
  EXPECT_EQ(spf->getPosition(), kite::Point(0, 22));
  EXPECT_EQ(draws->getPosition(), kite::Point(0, 44));

  // Twice the content scale: new labels at half the scale, lines 11 points apart.
  _director->setContentScaleFactor(2);
  EXPECT_NE(StatsProbe::fps(_director), nullptr);
  EXPECT_EQ(StatsProbe::fps(_director)->getScale(), 0.5f);
  EXPECT_EQ(StatsProbe::draws(_director)->getPosition(), kite::Point(0, 22));
  _director->setContentScaleFactor(1);
}

TEST_F(StatisticsDisplayTest, TheDisplayShowsRateAndCountsWithTheTestClock) {
  _director->setDisplayStats(true);
  runColouredScene();
  EXPECT_EQ(StatsProbe::fps(_director)->getString(), "60.0 / 0.000");
  EXPECT_EQ(StatsProbe::spf(_director)->getString().rfind("GL calls:", 0), 0u);
  EXPECT_EQ(StatsProbe::draws(_director)->getString().rfind("GL verts:", 0), 0u);
  EXPECT_TRUE(test::matchesGolden(_frame, "director_statistics"));

  // Off, the frame shows the scene only.
  _director->setDisplayStats(false);
  tick();
  EXPECT_TRUE(test::colourNear(test::pixel(_frame, 6, 6), kite::Color4B(30, 60, 90, 255)));
}

TEST_F(StatisticsDisplayTest, ConsoleFpsOnShowsTheSameDisplay) {
  kite::Console* console = _director->getConsole();
  int port = 0;
  for (int attempt = 0; attempt < 5 && !console->isRunning(); ++attempt) {
    // A port the system just handed out and let go of.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    ::close(probe);
    console->listenOnTCP(port);
  }
  ASSERT_TRUE(console->isRunning());

  const int client = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  const std::string command = "fps on\n";
  ASSERT_EQ(::send(client, command.data(), command.size(), MSG_NOSIGNAL), ssize_t(command.size()));

  // The console hands the switch to the main thread: run frames until it is done.
  ASSERT_FALSE(_director->isDisplayStats());
  const auto deadline = std::chrono::steady_clock::now() + test::kHangGuard;
  while (!_director->isDisplayStats() && std::chrono::steady_clock::now() < deadline) {
    _director->getScheduler()->update(0);
    pollfd wait{client, POLLIN, 0};
    if (::poll(&wait, 1, 5) > 0) {
      char discard[256];
      ::recv(client, discard, sizeof(discard), 0);
    }
  }
  ::close(client);
  console->stop();
  ASSERT_TRUE(_director->isDisplayStats());

  runColouredScene();
  EXPECT_TRUE(test::matchesGolden(_frame, "director_statistics"));
}

}  // namespace
