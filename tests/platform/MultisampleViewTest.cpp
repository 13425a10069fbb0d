// A view made with multisampling draws into a multisample framebuffer and shows the frame
// resolved: the edges of a shape get the colours between inside and outside. A script's "gl"
// calls on such a view draw into the pair and read the frame being drawn, and a view asking
// for more samples than the driver has gets the driver's maximum.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "kite/2d/DrawNode.h"
#include "kite/2d/Scene.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/base/Director.h"
#include "kite/base/EventDispatcher.h"
#include "kite/base/EventListenerCustom.h"
#include "kite/platform/CCDirectorCaller.h"
#include "kite/platform/GLView.h"
#include "kite/platform/linux/CCEAGLView.h"
#include "kite/scripting/lua/LuaModules.h"
#include "lua.hpp"
#include "support/FrameReadback.h"
#include "support/TestClock.h"

namespace {

constexpr int kSide = 64;

// Pixels neither black nor white: where a multisampled edge blends the two.
int blendedPixels(const test::RgbaImage& image) {
  int count = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const int red = image.at(x, y)[0];
      if (red >= 32 && red <= 223) ++count;
    }
  }
  return count;
}

// A white triangle on black, drawn by the director into a headless view made with or
// without multisampling; each frame is read as the program's screenshots read it (while the
// frame is presented), during the frame (as a draw handler reads it) and after it (the frame
// shown).
class MultisampleViewFixture : public ::testing::Test {
 protected:
  void setUpView(bool multisampled) {
    kite::CCEAGLView::setHeadless(true);
    _surface =
        kite::CCEAGLView::viewWithFrame(kite::Rect(0, 0, kSide, kSide), kite::kEAGLColorFormatRGBA8,
                                        kite::kDepth24Stencil8, false, multisampled, 4);
    ASSERT_NE(_surface, nullptr) << "no headless OpenGL ES surface";
    _view = kite::GLView::createWithEAGLView(_surface);
    _view->retain();
    director()->setOpenGLView(_view);
    auto* triangle = kite::DrawNode::create();
    triangle->drawTriangle(kite::Point(5, 3), kite::Point(58, 17), kite::Point(21, 60),
                           kite::Color4F(1, 1, 1, 1));
    kite::Scene* scene = kite::Scene::create();
    scene->addChild(triangle);
    director()->runWithScene(scene);
    director()->drawScene();  // the director's first tick draws nothing
    _surface->setBeforePresent([this] { _presented = readSurface(); });
    _afterDraw = director()->getEventDispatcher()->addCustomEventListener(
        kite::Director::EVENT_AFTER_DRAW, [this](kite::EventCustom*) {
          if (!_readDuringFrame) return;
          _surface->prepareToReadPixels();
          _duringFrame = readSurface();
        });
  }

  void TearDown() override {
    if (!_view) return;
    _surface->setBeforePresent(nullptr);
    director()->getEventDispatcher()->removeEventListener(_afterDraw);
    director()->end();
    director()->mainLoop();
    kite::CCDirectorCaller::destroy();
    _view->release();
  }

  kite::Director* director() { return kite::Director::getInstance(); }

  test::RgbaImage readSurface() {
    const kite::Size size = _surface->surfaceSize();
    return test::readFramebuffer(int(size.width), int(size.height));
  }

  void drawFrame() {
    _clock.advance(std::chrono::milliseconds(16));
    director()->drawScene();
    _shown = readSurface();
  }

  // The three reads of the frame agree, and the triangle's middle is white.
  void expectOneFrame() {
    ASSERT_EQ(_presented.pixels.size(), _shown.pixels.size());
    EXPECT_TRUE(_presented.pixels == _shown.pixels)
        << "the screenshot differs from the frame shown";
    if (_readDuringFrame) {
      EXPECT_TRUE(_duringFrame.pixels == _shown.pixels)
          << "the read during the frame differs from the frame shown";
    }
    EXPECT_TRUE(
        test::colourNear(test::pixel(_shown, 28, 27), kite::Color4B(255, 255, 255, 255), 0));
    EXPECT_EQ(test::pixel(_shown, 60, 60).r, 0);
  }

  test::TestClock _clock;
  kite::CCEAGLView* _surface = nullptr;
  kite::GLView* _view = nullptr;
  kite::EventListenerCustom* _afterDraw = nullptr;
  test::RgbaImage _presented, _duringFrame, _shown;
  // Reading during a frame resolves it too: off, the frame shown is what the present made.
  bool _readDuringFrame = false;
};

class MultisampleView : public MultisampleViewFixture, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override { setUpView(GetParam()); }
};

TEST_P(MultisampleView, EdgesBlendOnlyWhenMultisampledAlsoAfterAResize) {
  const bool multisampled = GetParam();
  EXPECT_EQ(_surface->samplesToUse(), multisampled ? 4u : 0u);
  EXPECT_EQ(_surface->msaaFramebuffer() != 0, multisampled);

  drawFrame();
  expectOneFrame();
  const int blended = blendedPixels(_shown);
  if (multisampled) {
    // Three edges of some 50 to 60 pixels each.
    EXPECT_GT(blended, 60);
  } else {
    EXPECT_EQ(blended, 0);
  }

  // Resizing draws a frame at once, into buffers of the new size.
  _readDuringFrame = true;
  _clock.advance(std::chrono::milliseconds(16));
  _surface->onFramebufferResize(96, 80);
  EXPECT_EQ(_surface->surfaceSize(), kite::Size(96, 80));
  _shown = readSurface();
  expectOneFrame();
  drawFrame();
  expectOneFrame();
  EXPECT_EQ(test::pixel(_shown, 90, 75).r, 0);
  if (multisampled) {
    EXPECT_GT(blendedPixels(_shown), 60);
  } else {
    EXPECT_EQ(blendedPixels(_shown), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Views, MultisampleView, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Multisampled" : "SingleSampled";
                         });

// A script drawing on and reading from a multisampled view, frame by frame. Each case follows
// a frame that was red everywhere, runs its Lua (inside a coroutine, as game code may) while
// the frame is drawn: green over the whole view, and maybe a read of a pixel into `read`. The
// read sees the frame being drawn, and the frame then shown is green everywhere.
class ScriptOnMultisampledView : public MultisampleViewFixture {
 protected:
  void SetUp() override {
    setUpView(true);
    if (HasFatalFailure()) return;
    ASSERT_NE(_surface->msaaFramebuffer(), 0u);
    L = luaL_newstate();
    luaL_openlibs(L);
    tolua_opengl_open(L);
    ASSERT_EQ(run(R"(
      FRAMEBUFFER, TEXTURE_2D, RGBA, UBYTE = 0x8D40, 0x0DE1, 0x1908, 0x1401
      SCISSOR_TEST, COLOR_BUFFER_BIT, COLOR_ATTACHMENT0 = 0x0C11, 0x4000, 0x8CE0
      function fill(r, g, b)
        gl.disable(SCISSOR_TEST)
        gl.clearColor(r, g, b, 1)
        gl.clear(COLOR_BUFFER_BIT)
      end
    )"),
              "");
  }

  void TearDown() override {
    if (L) lua_close(L);
    MultisampleViewFixture::TearDown();
  }

  // Runs `code` in a coroutine; answers the Lua error, or "".
  std::string run(const std::string& code) {
    const std::string wrapped = "local ok, err = coroutine.resume(coroutine.create(function()\n" +
                                code + "\nend)) if not ok then error(err, 0) end";
    if (luaL_dostring(L, wrapped.c_str()) == 0) return "";
    std::string error = lua_tostring(L, -1);
    lua_pop(L, 1);
    return error;
  }

  void frame(const std::string& code) {
    _surface->beginFrame();
    ASSERT_EQ(run(code), "");
    _surface->swapBuffers();
  }

  lua_State* L = nullptr;
};

TEST_F(ScriptOnMultisampledView, ReadsSeeTheFrameDrawnAndTheFrameShownHoldsAllOfIt) {
  const struct {
    const char* name;
    const char* code;
    bool reads;
  } cases[] = {
      {"gl.readPixels", "fill(0, 1, 0) read = gl.readPixels(40, 40, 1, 1, RGBA, UBYTE, 4)", true},
      {"gl.copyTexImage2D", R"(
        fill(0, 1, 0)
        local texture = gl._createTexture()
        gl._bindTexture(TEXTURE_2D, texture)
        gl.copyTexImage2D(TEXTURE_2D, 0, RGBA, 40, 40, 1, 1, 0)
        local framebuffer = gl._createFramebuffer(0)
        gl._bindFramebuffer(FRAMEBUFFER, framebuffer)
        gl.framebufferTexture2D(FRAMEBUFFER, COLOR_ATTACHMENT0, TEXTURE_2D, texture, 0)
        read = gl.readPixels(0, 0, 1, 1, RGBA, UBYTE, 4)
        gl._bindFramebuffer(FRAMEBUFFER, 0)
        gl._deleteFramebuffer(framebuffer)
        gl._deleteTexture(texture))",
       true},
      // Framebuffer 0 from a script is the view's: what follows is drawn into the pair.
      {"a draw after the script's own framebuffer", R"(
        local framebuffer = gl._createFramebuffer(0)
        gl._bindFramebuffer(FRAMEBUFFER, framebuffer)
        gl._bindFramebuffer(FRAMEBUFFER, 0)
        gl._deleteFramebuffer(framebuffer)
        fill(0, 1, 0))",
       false},
      // The present's resolve is not clipped by a scissor box the frame leaves on.
      {"a scissor box left on", "fill(0, 1, 0) gl.enable(SCISSOR_TEST) gl.scissor(0, 0, 1, 1)",
       false},
  };
  const kite::Color4B green(0, 255, 0, 255);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    frame("fill(1, 0, 0)");
    ASSERT_EQ(run("read = nil"), "");
    frame(c.code);
    EXPECT_TRUE(test::colourNear(test::readPixel(40, 40), green, 0)) << "the frame shown";
    EXPECT_TRUE(test::colourNear(test::readPixel(3, 60), green, 0)) << "the frame shown";
    if (c.reads) {
      EXPECT_EQ(run("assert(read[1] == 0 and read[2] == 255 and read[4] == 255, "
                    "'read ' .. table.concat(read, ' '))"),
                "");
    }
  }
}

// Samples beyond the driver's maximum get its maximum, never a single-sampled view.
TEST_F(MultisampleViewFixture, SamplesAskedForAreLimitedToTheDriversMaximum) {
  setUpView(true);
  if (HasFatalFailure()) return;
  GLint most = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &most);
  ASSERT_GE(most, 2);
  for (const unsigned asked : {2u, unsigned(most), unsigned(most) + 1, 8u, 64u}) {
    kite::AutoreleasePool pool;
    kite::CCEAGLView* view = kite::CCEAGLView::viewWithFrame(
        kite::Rect(0, 0, 16, 16), kite::kEAGLColorFormatRGBA8, 0, false, true, asked);
    ASSERT_NE(view, nullptr);
    EXPECT_NE(view->msaaFramebuffer(), 0u) << asked << " samples asked for";
    EXPECT_EQ(view->samplesToUse(), std::min(asked, unsigned(most))) << asked << " asked for";
  }
  ASSERT_TRUE(_surface->makeCurrent());
}

}  // namespace
