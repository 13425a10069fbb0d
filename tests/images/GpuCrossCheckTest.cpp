// The software ETC1 and S3TC decoders against the GL's own decoders: random blocks are
// uploaded compressed to the software GPU, drawn texel for pixel and read back.
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "kite/platform/image/ETC1.h"
#include "kite/platform/image/S3TC.h"
#include "support/HeadlessGLTest.h"

namespace {

constexpr int kSide = 16;  // texture and frame size: 16 blocks

GLuint compile(GLenum kind, const char* source) {
  GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  return shader;
}

class GpuCrossCheck : public test::HeadlessGLTest {
 protected:
  GpuCrossCheck() : HeadlessGLTest(kSide, kSide) {}

  void SetUp() override {
    HeadlessGLTest::SetUp();
    if (IsSkipped()) return;
    _extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  }

  bool hasExtension(const char* name) const { return _extensions.find(name) != std::string::npos; }

  // Draws the compressed texture over the whole frame, first data row at the top, and
  // answers the frame in data order.
  std::vector<uint8_t> drawCompressed(GLenum format, const std::vector<uint8_t>& blocks) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glCompressedTexImage2D(GL_TEXTURE_2D, 0, format, kSide, kSide, 0, GLsizei(blocks.size()),
                           blocks.data());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    GLuint program = glCreateProgram();
    GLuint vs = compile(GL_VERTEX_SHADER,
                        "attribute vec2 a_position;\n"
                        "varying vec2 v_texCoord;\n"
                        "void main() { gl_Position = vec4(a_position, 0.0, 1.0);\n"
                        "  v_texCoord = vec2(a_position.x, -a_position.y) * 0.5 + 0.5; }\n");
    GLuint fs = compile(GL_FRAGMENT_SHADER,
                        "precision highp float;\n"
                        "varying vec2 v_texCoord;\n"
                        "uniform sampler2D u_texture;\n"
                        "void main() { gl_FragColor = texture2D(u_texture, v_texCoord); }\n");
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glBindAttribLocation(program, 0, "a_position");
    glLinkProgram(program);
    glUseProgram(program);
    const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, quad);
    glDisable(GL_BLEND);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    std::vector<uint8_t> frame = readFramebuffer().pixels;
    glDeleteProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    glDeleteTextures(1, &texture);
    return frame;
  }

  std::mt19937 _random{20240613};
  std::string _extensions;
};

std::vector<uint8_t> randomBytes(std::mt19937& random, size_t n) {
  std::vector<uint8_t> out(n);
  for (uint8_t& b : out) b = uint8_t(random());
  return out;
}

// Largest per-channel difference, colour and alpha apart.
struct Difference {
  int colour = 0;
  int alpha = 0;
};

Difference compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  Difference d;
  for (size_t i = 0; i < a.size(); ++i) {
    const int diff = std::abs(int(a[i]) - int(b[i]));
    int& slot = i % 4 == 3 ? d.alpha : d.colour;
    if (diff > slot) slot = diff;
  }
  return d;
}

TEST_F(GpuCrossCheck, ETC1MatchesTheGLExactly) {
  if (!hasExtension("GL_OES_compressed_ETC1_RGB8_texture")) GTEST_SKIP() << "no ETC1 in this GL";
  std::vector<uint8_t> blocks =
      randomBytes(_random, kite::etc1_get_encoded_data_size(kSide, kSide));
  // A differential base may not leave 0-31 (such blocks mean other things in later formats).
  for (size_t b = 0; b < blocks.size(); b += 8) {
    if (!(blocks[b + 3] & 2)) continue;
    for (int c = 0; c < 3; ++c) {
      const int base = blocks[b + c] >> 3;
      const int delta = (blocks[b + c] & 4) ? (blocks[b + c] & 7) - 8 : (blocks[b + c] & 7);
      if (base + delta < 0 || base + delta > 31) blocks[b + c] &= 0xF8;
    }
  }
  std::vector<uint8_t> rgb(kSide * kSide * 3);
  ASSERT_EQ(kite::etc1_decode_image(blocks.data(), rgb.data(), kSide, kSide, 3, kSide * 3), 0);
  std::vector<uint8_t> ours;
  for (size_t i = 0; i < rgb.size(); i += 3)
    ours.insert(ours.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});

  const std::vector<uint8_t> gpu = drawCompressed(GL_ETC1_RGB8_OES, blocks);
  const Difference d = compare(ours, gpu);
  EXPECT_EQ(d.colour, 0);
  EXPECT_EQ(d.alpha, 0);
}

TEST_F(GpuCrossCheck, S3TCMatchesTheGLWithinEndPointRounding) {
  if (!hasExtension("GL_EXT_texture_compression_s3tc")) GTEST_SKIP() << "no S3TC in this GL";
  struct Case {
    kite::S3TCDecodeFlag flag;
    GLenum format;
    size_t blockSize;
  };
  for (const Case& c : {Case{kite::S3TCDecodeFlag::DXT1, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 8},
                        Case{kite::S3TCDecodeFlag::DXT3, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 16},
                        Case{kite::S3TCDecodeFlag::DXT5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 16}}) {
    SCOPED_TRACE(int(c.flag));
    const std::vector<uint8_t> blocks = randomBytes(_random, 16 * c.blockSize);
    std::vector<uint8_t> ours(kSide * kSide * 4);
    kite::s3tc_decode(blocks.data(), ours.data(), kSide, kSide, c.flag);
    const Difference d = compare(ours, drawCompressed(c.format, blocks));
    // Our end points take 5-bit red and blue as v << 3 (up to 7 below the GL, which
    // repeats the top bits), and thirds are taken as x 21 / 64 (up to 4 lower still).
    // Alpha agrees up to rounding.
    EXPECT_LE(d.colour, 12);
    EXPECT_LE(d.alpha, 1);
  }
}

}  // namespace
