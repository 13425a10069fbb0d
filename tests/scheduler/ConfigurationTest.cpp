// The engine's settings and the GPU capabilities read from a real (software) GL context.
#include <GLES2/gl2.h>

#include <string>

#include "kite/base/Configuration.h"
#include "support/HeadlessGLTest.h"

namespace {

using kite::Configuration;
using kite::Value;

// Gives an empty string when glGetString returns null, so the result can be compared as a
// std::string even with no usable context.
std::string glString(GLenum name) {
  const GLubyte* text = glGetString(name);
  return text ? reinterpret_cast<const char*>(text) : "";
}

// Starts at 0, so a query that writes nothing reads as 0.
int glInt(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

class ConfigurationGLTest : public test::HeadlessGLTest {
 protected:
  // Destroys any earlier singleton before gathering, so each test reads its values from its own
  // fresh context. The gathering is skipped when the base fixture skipped for lack of GL.
  void SetUp() override {
    HeadlessGLTest::SetUp();
    if (IsSkipped()) return;
    Configuration::destroyInstance();
    config = Configuration::getInstance();
    config->gatherGPUInfo();
  }
  // Destroys the singleton before the base teardown, so no gathered values carry over into the
  // next test.
  void TearDown() override {
    Configuration::destroyInstance();
    HeadlessGLTest::TearDown();
  }

  Configuration* config = nullptr;
};

TEST_F(ConfigurationGLTest, ReadsStringsAndLimitsFromTheContext) {
  EXPECT_EQ(config->getValue("gl.vendor").asString(), glString(GL_VENDOR));
  EXPECT_EQ(config->getValue("gl.version").asString(), glString(GL_VERSION));
  const std::string renderer = config->getValue("gl.renderer").asString();
  EXPECT_EQ(renderer, glString(GL_RENDERER));
  // Pins the test to Mesa's llvmpipe software renderer; another driver fails this line.
  EXPECT_NE(renderer.find("llvmpipe"), std::string::npos) << renderer;

  const int maxTextureSize = glInt(GL_MAX_TEXTURE_SIZE);
  EXPECT_GE(maxTextureSize, 2048);
  EXPECT_EQ(config->getMaxTextureSize(), maxTextureSize);
  EXPECT_EQ(config->getValue("gl.max_texture_size"), Value(maxTextureSize));
  EXPECT_EQ(config->getValue("gl.max_texture_units"),
            Value(glInt(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS)));
  EXPECT_GT(config->getValue("gl.max_texture_units").asInt(), 0);
  // llvmpipe offers GL ES 3, where the multisample limit exists.
  EXPECT_GT(config->getValue("gl.max_samples_allowed").asInt(), 0);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));  // gathering leaves no GL error behind
}

TEST_F(ConfigurationGLTest, ExtensionFlagsFollowTheContextsExtensionList) {
  const std::string extensions = glString(GL_EXTENSIONS);
  ASSERT_FALSE(extensions.empty());
  auto has = [&](const char* name) { return extensions.find(name) != std::string::npos; };
  // Each row pairs a configuration key with an extension name, plus an optional getter to check
  // against the same answer. A nullptr getter means only the key is checked: ETC1 has its own
  // rule, checked below.
  struct Flag {
    const char* key;
    const char* extension;
    bool (Configuration::*getter)() const;
  };
  const Flag flags[] = {
      {"gl.supports_ETC1", "GL_OES_compressed_ETC1_RGB8_texture", nullptr},
      {"gl.supports_S3TC", "GL_EXT_texture_compression_s3tc", &Configuration::supportsS3TC},
      {"gl.supports_ATITC", "GL_AMD_compressed_ATC_texture", &Configuration::supportsATITC},
      {"gl.supports_PVRTC", "GL_IMG_texture_compression_pvrtc", &Configuration::supportsPVRTC},
      {"gl.supports_BGRA8888", "GL_IMG_texture_format_BGRA888", &Configuration::supportsBGRA8888},
      {"gl.supports_discard_framebuffer", "GL_EXT_discard_framebuffer", nullptr},
      {"gl.supports_vertex_array_object", "vertex_array_object",
       &Configuration::supportsShareableVAO},
  };
  for (const Flag& flag : flags) {
    SCOPED_TRACE(flag.key);
    // The has() lambda matches substrings, so "vertex_array_object" is satisfied by any prefixed
    // form of that extension.
    EXPECT_EQ(config->getValue(flag.key), Value(has(flag.extension)));
    if (flag.getter) {
      EXPECT_EQ((config->*flag.getter)(), has(flag.extension));
    }
  }
  // What Mesa's software renderer is known to offer.
  EXPECT_TRUE(config->supportsShareableVAO());
  EXPECT_TRUE(config->checkForGLExtension("GL_OES_vertex_array_object"));
  EXPECT_TRUE(config->supportsS3TC());
  EXPECT_TRUE(config->getValue("gl.supports_ETC1").asBool());
  // The ETC1 key can be true from the extension list while supportsETC() still answers false.
  EXPECT_FALSE(config->supportsETC());  // ETC is always decoded in software
  EXPECT_FALSE(config->supportsPVRTC());
  EXPECT_TRUE(config->supportsNPOT());
  EXPECT_EQ(config->getValue("gl.supports_NPOT"), Value(true));
  EXPECT_FALSE(config->checkForGLExtension("GL_KITE_no_such_extension"));
  EXPECT_TRUE(config->checkForGLExtension("compressed_ETC1"));  // a substring is enough
}

// Gathering again overwrites every stored value, rather than keeping the first run's values. After
// the context is dropped, strings read empty, limits read 0 and extension checks fail, while NPOT
// support stays true.
TEST_F(ConfigurationGLTest, GatheringAgainWithoutAContextReflectsTheSecondRun) {
  ASSERT_TRUE(config->supportsShareableVAO());
  // Releasing the fixture's context leaves no current context for the second gatherGPUInfo.
  _gl.reset();  // no current context any more
  config->gatherGPUInfo();
  EXPECT_EQ(config->getValue("gl.vendor"), Value(""));
  EXPECT_EQ(config->getValue("gl.renderer"), Value(""));
  EXPECT_EQ(config->getMaxTextureSize(), 0);
  EXPECT_EQ(config->getValue("gl.max_texture_units"), Value(0));
  EXPECT_EQ(config->getValue("gl.max_samples_allowed"), Value(0));
  EXPECT_FALSE(config->supportsShareableVAO());
  EXPECT_FALSE(config->supportsS3TC());
  EXPECT_FALSE(config->checkForGLExtension("GL_OES_vertex_array_object"));
  EXPECT_TRUE(config->supportsNPOT());
}

// getInfo must list both the keys and their values, such as the version and renderer texts.
TEST_F(ConfigurationGLTest, InfoListsEveryValue) {
  const std::string info = config->getInfo();
  for (const char* text : {"kite.version", "kite 3.0", "gl.renderer", "llvmpipe",
                           "gl.max_texture_size", "gl.supports_vertex_array_object"}) {
    EXPECT_NE(info.find(text), std::string::npos) << text;
  }
}

// A plain test with no GL. It destroys the singleton at start and end, so it sees and leaves a
// fresh instance.
TEST(Configuration, NamedSettingsAndDefaults) {
  Configuration::destroyInstance();
  Configuration* config = Configuration::getInstance();
  EXPECT_EQ(Configuration::getInstance(), config);
  EXPECT_EQ(config->getValue("kite.version"), Value("kite 3.0"));
  EXPECT_EQ(config->getValue("kite.compiled_with_profiler"), Value(false));
  EXPECT_EQ(config->getValue("kite.compiled_with_gl_state_cache"), Value(true));
  EXPECT_EQ(config->getValue("kite.build_type"), Value("RELEASE"));
  // Nothing stores the director's settings: their defaults come back untouched.
  EXPECT_EQ(config->getValue("kite.fps", Value(60)), Value(60));
  EXPECT_EQ(config->getValue("kite.gl.projection", Value("3d")), Value("3d"));
  EXPECT_EQ(config->getValue("kite.display_fps", Value(false)), Value(false));
  EXPECT_TRUE(config->getValue("kite.texture.pixel_format_for_png").isNull());
  // Nothing gathered yet.
  EXPECT_FALSE(config->checkForGLExtension("GL_OES_vertex_array_object"));
  EXPECT_EQ(config->getMaxTextureSize(), 0);
  EXPECT_TRUE(config->getValue("gl.vendor").isNull());
  Configuration::destroyInstance();
}

}  // namespace
