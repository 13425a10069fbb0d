// The renderer: batching of quad commands by material, splitting of runs longer than the
// vertex buffer, sorting by global z order, group and custom commands. Drawn headless on
// every GL path the context offers (vertex array objects or not, buffer mapping or not).
#include <GLES2/gl2.h>
#include <xxhash.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "RenderingFixture.h"
#include "kite/renderer/CustomCommand.h"
#include "kite/renderer/GLExtensions.h"
#include "kite/renderer/GLProgram.h"
#include "kite/renderer/GLStateCache.h"
#include "kite/renderer/GroupCommand.h"
#include "kite/renderer/QuadCommand.h"
#include "kite/renderer/Renderer.h"
#include "kite/renderer/ShaderCache.h"
#include "support/GoldenImage.h"

namespace {

using kite::BlendFunc;
using kite::Color4B;
using kite::CustomCommand;
using kite::GLProgram;
using kite::GroupCommand;
using kite::QuadCommand;
using kite::Renderer;
using kite::V3F_C4B_T2F_Quad;

// Returns a copy of a model-view that moves by (x, y) in the plane. kmMat4Translation fills m, and
// the pointer it returns is dereferenced into the result.
kmMat4 translation(float x, float y) {
  kmMat4 m;
  return *kmMat4Translation(&m, x, y, 0);
}

// The identity model-view is the default for addQuads, so quads stay at the positions they were
// built with.
kmMat4 identity() {
  kmMat4 m;
  return *kmMat4Identity(&m);
}

// Which GL paths the renderer may use in one instantiation. SetUp skips a combination whose
// feature the context lacks.
struct GLPaths {
  bool vertexArrayObjects;
  bool bufferMapping;
};

// Builds the test name from both flags, so {true, false} becomes "VAO_BufferData".
std::string pathName(const testing::TestParamInfo<GLPaths>& info) {
  return std::string(info.param.vertexArrayObjects ? "VAO" : "NoVAO") +
         (info.param.bufferMapping ? "_MapBuffer" : "_BufferData");
}

// A renderer on a 64 × 64 pixel projection, with the projection-only textured program
// over a white texture, so that quads show their vertex colours.
class RendererTest : public test::RenderingTest, public testing::WithParamInterface<GLPaths> {
 protected:
  // Order matters here. The paths are restricted before initGLView, and the two assertions then
  // confirm that the renderer took exactly the requested paths.
  void SetUp() override {
    RenderingTest::SetUp();
    // Once the base class has skipped the test, nothing below may run.
    if (IsSkipped()) return;
    const GLPaths paths = GetParam();
    if (paths.vertexArrayObjects && !kite::glext::hasVertexArrayObjects()) {
      GTEST_SKIP() << "the context has no vertex array objects";
    }
    if (paths.bufferMapping && !kite::glext::hasMapBuffer()) {
      GTEST_SKIP() << "the context has no buffer mapping";
    }
    _renderer = std::make_unique<Renderer>();
    _renderer->restrictGLPaths(paths.vertexArrayObjects, paths.bufferMapping);
    _renderer->initGLView();
    ASSERT_EQ(_renderer->usesVertexArrayObject(), paths.vertexArrayObjects);
    ASSERT_EQ(_renderer->usesBufferMapping(), paths.bufferMapping);
    _program = kite::ShaderCache::getInstance()->getProgram(
        GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP);
    // These are two textures with the same white texel. Swapping between them changes the
    // material, and so the batching, while every drawn colour stays the same.
    _white = whiteTexture();
    _otherWhite = whiteTexture();
  }

  // The commands are destroyed before the renderer, and both go before the base tear-down.
  void TearDown() override {
    _commands.clear();
    _renderer.reset();
    RenderingTest::TearDown();
  }

  // A quad command over quads that live as long as the test.
  QuadCommand& addQuads(std::vector<V3F_C4B_T2F_Quad> quads, float z = 0,
                        const kmMat4& mv = identity(), GLuint texture = 0,
                        BlendFunc blend = BlendFunc::DISABLE) {
    // push_back on a deque leaves earlier elements in place, so the pointers already handed to
    // earlier commands stay valid for the whole test.
    _quadStore.push_back(std::move(quads));
    auto command = std::make_unique<QuadCommand>();
    // A texture of 0 selects the white texture.
    command->init(z, texture ? texture : _white, _program, blend, _quadStore.back().data(),
                  ssize_t(_quadStore.back().size()), mv);
    _renderer->addCommand(command.get());
    _commands.push_back(std::move(command));
    // Returns the command just stored, so a test can inspect it.
    return static_cast<QuadCommand&>(*_commands.back());
  }

  // func may be empty; UnknownCommandsAndEmptyCustomCommandsAreSkipped relies on that.
  CustomCommand& addCustom(float z, std::function<void()> func) {
    auto command = std::make_unique<CustomCommand>();
    command->init(z);
    command->func = std::move(func);
    _renderer->addCommand(command.get());
    _commands.push_back(std::move(command));
    return static_cast<CustomCommand&>(*_commands.back());
  }

  std::unique_ptr<Renderer> _renderer;
  GLProgram* _program = nullptr;
  GLuint _white = 0;
  GLuint _otherWhite = 0;
  std::deque<std::vector<V3F_C4B_T2F_Quad>> _quadStore;
  // Owns every command added through the helpers; the renderer is only given raw pointers.
  std::vector<std::unique_ptr<kite::RenderCommand>> _commands;
};

const Color4B kRed(255, 0, 0, 255);
const Color4B kGreen(0, 255, 0, 255);
const Color4B kBlue(0, 0, 255, 255);
const Color4B kBlack(0, 0, 0, 255);

TEST_P(RendererTest, ConsecutiveQuadsOfOneMaterialDrawInOneCall) {
  // Different model-views share the call: positions move to world space on the CPU.
  addQuads({quad(0, 0, 8, 8, kRed), quad(10, 0, 8, 8, kGreen)});
  // The blue quad is moved by (20, 30) to cover 20..28 × 30..38. That is why (24, 34) is blue and
  // (4, 34) stays black.
  addQuads({quad(0, 0, 8, 8, kBlue)}, 0, translation(20, 30));
  _renderer->render();

  EXPECT_EQ(_renderer->getDrawnBatches(), 1u);
  // 18 vertices are three quads at six vertices each, all in the single batch.
  EXPECT_EQ(_renderer->getDrawnVertices(), 18u);
  EXPECT_EQ(pixelAt(4, 4), kRed);
  EXPECT_EQ(pixelAt(14, 4), kGreen);
  EXPECT_EQ(pixelAt(24, 34), kBlue);
  EXPECT_EQ(pixelAt(4, 34), kBlack);
  GLint current = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  // The program used for the batch is still current in GL after render returns.
  EXPECT_EQ(GLuint(current), _program->getProgram());
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_P(RendererTest, BatchesBreakWhereTheMaterialChanges) {
  struct Case {
    const char* what;
    GLuint secondTexture;  // 0: the first command's texture
    BlendFunc secondBlend;
    // This is 1 only when the middle command keeps the neighbours' material. Any change separates
    // red, green and blue, so the expectation below becomes three.
    size_t batches;
  } cases[] = {
      {"same material", 0, BlendFunc::DISABLE, 1},
      {"other texture", 1, BlendFunc::DISABLE, 2},
      {"other blend", 0, BlendFunc::ALPHA_PREMULTIPLIED, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case draws on a cleared framebuffer. The previous case's render already consumed its
    // commands.
    clear();
    addQuads({quad(0, 0, 8, 8, kRed)});
    addQuads({quad(10, 0, 8, 8, kGreen)}, 0, identity(), c.secondTexture ? _otherWhite : _white,
             c.secondBlend);
    addQuads({quad(20, 0, 8, 8, kBlue)});
    _renderer->render();
    // The third command's material equals the first's, but they are not neighbours.
    EXPECT_EQ(_renderer->getDrawnBatches(), c.batches == 1 ? 1u : 3u);
    EXPECT_EQ(pixelAt(4, 4), kRed);
    EXPECT_EQ(pixelAt(14, 4), kGreen);
    EXPECT_EQ(pixelAt(24, 4), kBlue);
  }
}

TEST_P(RendererTest, CustomCommandSplitsABatchAndTheNextQuadSetsItsMaterialAgain) {
  addQuads({quad(0, 0, 8, 8, kRed)});
  bool ran = false;
  // The routine sets program and texture to 0 through the cache. The green quad is therefore drawn
  // correctly only if its command sets its material again, rather than relying on the state the
  // red batch left.
  addCustom(0, [&] {
    ran = true;
    // State that a custom drawing routine may leave behind.
    kite::GL::useProgram(0);
    kite::GL::bindTexture2D(0);
  });
  addQuads({quad(10, 0, 8, 8, kGreen)});
  _renderer->render();

  EXPECT_TRUE(ran);
  // The custom command ends the red batch, and the green quad starts a second one.
  EXPECT_EQ(_renderer->getDrawnBatches(), 2u);
  EXPECT_EQ(pixelAt(4, 4), kRed);
  EXPECT_EQ(pixelAt(14, 4), kGreen) << "the second quad was drawn without its material";
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_P(RendererTest, AFullBufferFlushesBeforeTheCommandThatDoesNotFit) {
  // 1024 one-pixel quads in four commands fill the buffer exactly.
  for (int command = 0; command < 4; ++command) {
    std::vector<V3F_C4B_T2F_Quad> quads;
    for (int i = 0; i < 256; ++i) {
      const int n = command * 256 + i;
      // Positions n % 32 and n / 32 lay the 1024 quads out as a 32 × 32 pixel block.
      quads.push_back(quad(float(n % 32), float(n / 32), 1, 1, kGreen));
    }
    addQuads(std::move(quads));
  }
  _renderer->render();
  // 1024 quads × 6 = 6144 vertices in one batch. Four commands that exactly fill the buffer do not
  // cause an early flush.
  EXPECT_EQ(_renderer->getDrawnBatches(), 1u);
  EXPECT_EQ(_renderer->getDrawnVertices(), 6144u);

  // render emptied the previous frame's queue, so these commands can be destroyed before the next
  // frame's are added.
  _commands.clear();
  for (int command = 0; command < 4; ++command) {
    addQuads(std::vector<V3F_C4B_T2F_Quad>(256, quad(0, 0, 1, 1, kGreen)));
  }
  // The 1025th quad does not fit, so the full buffer is flushed first. This gives two batches and
  // 1025 × 6 = 6150 vertices.
  addQuads({quad(40, 40, 4, 4, kRed)});
  _renderer->render();
  EXPECT_EQ(_renderer->getDrawnBatches(), 2u);
  EXPECT_EQ(_renderer->getDrawnVertices(), 6150u);
  EXPECT_EQ(pixelAt(41, 41), kRed);
}

TEST_P(RendererTest, ACommandLargerThanTheBufferIsDrawnInPieces) {
  // 2500 one-pixel quads in one command, each coloured by its index, after three quads
  // already in the buffer.
  addQuads({quad(60, 60, 1, 1, kBlue), quad(61, 60, 1, 1, kBlue), quad(62, 60, 1, 1, kBlue)});
  std::vector<V3F_C4B_T2F_Quad> quads;
  for (int i = 0; i < 2500; ++i) {
    // The colour encodes the index. For i = 300, red is 300 % 256 = 44 and green is 300 / 256 × 20
    // = 20, and the quad sits at (0, 6) before the translation by (2, 3).
    quads.push_back(quad(float(i % 50), float(i / 50), 1, 1,
                         Color4B(uint8_t(i % 256), uint8_t(i / 256 * 20), 200, 255)));
  }
  addQuads(std::move(quads), 0, translation(2, 3));
  _renderer->render();

  // 3 quads, then 1021 + 1024 + 455 after the flush that makes room at the first piece.
  EXPECT_EQ(_renderer->getDrawnVertices(), 2503u * 6);
  EXPECT_EQ(_renderer->getDrawnBatches(), 4u);
  int wrong = 0;
  for (int i = 0; i < 2500; ++i) {
    const Color4B want(uint8_t(i % 256), uint8_t(i / 256 * 20), 200, 255);
    // Mismatches are counted, so a wrong split shows up as a single failed expectation instead of
    // thousands.
    wrong += !(pixelAt(2 + i % 50, 3 + i / 50) == want);
  }
  EXPECT_EQ(wrong, 0);
  // The three blue quads added before the large command still show after the split.
  EXPECT_EQ(pixelAt(61, 60), kBlue);
}

TEST_P(RendererTest, QueuesDrawInGlobalZOrder) {
  std::vector<std::string> order;
  const std::pair<float, const char*> commands[] = {
      {-1, "-1"}, {0, "0a"}, {0, "0b"}, {2, "2"}, {-5, "-5"}};
  for (const auto& [z, name] : commands) {
    addCustom(z, [&order, name = std::string(name)] { order.push_back(name); });
  }
  _renderer->render();
  EXPECT_EQ(order, (std::vector<std::string>{"-5", "-1", "0a", "0b", "2"}));

  // Cleared after the frame: the next frame draws nothing of it.
  order.clear();
  _renderer->render();
  EXPECT_TRUE(order.empty());
}

TEST_P(RendererTest, AGroupDrawsItsQueueSortedAtItsOwnPlace) {
  std::vector<std::string> order;
  // record returns a closure that captures the name it was given.
  auto record = [&order](const char* name) { return [&order, name] { order.push_back(name); }; };
  addCustom(0, record("A"));
  // The group takes its own queue id. addCommand places the group in the main queue at z 0, and
  // commands added between pushGroup and popGroup go to the group's queue.
  GroupCommand group(_renderer.get());
  group.init(0);
  _renderer->addCommand(&group);
  _renderer->pushGroup(group.getRenderQueueID());
  addCustom(1, record("group z1"));
  addCustom(0, record("group z0"));
  addCustom(-1, record("group z-1"));
  _renderer->popGroup();
  // D has the same z 0 as A and the group, so the three keep their insertion order.
  addCustom(0, record("D"));
  addCustom(-3, record("main z-3"));
  _renderer->render();

  // The group's three commands appear together, sorted among themselves, in the group's slot. main
  // z-3 still comes before everything.
  EXPECT_EQ(order,
            (std::vector<std::string>{"main z-3", "A", "group z-1", "group z0", "group z1", "D"}));
}

class OddCommand : public kite::RenderCommand {
 public:
  // The type value is cast from an integer, and the test below expects the renderer to pass over
  // such a command without drawing.
  OddCommand() { _type = static_cast<Type>(99); }
};

TEST_P(RendererTest, UnknownCommandsAndEmptyCustomCommandsAreSkipped) {
  OddCommand odd;
  _renderer->addCommand(&odd);
  // A custom command with an empty function and a quad command with no quads must both be skipped,
  // which leaves the red quad as the only batch.
  addCustom(0, nullptr);
  addQuads({quad(0, 0, 8, 8, kRed)});
  addQuads({});  // no quads at all
  _renderer->render();
  EXPECT_EQ(_renderer->getDrawnBatches(), 1u);
  EXPECT_EQ(pixelAt(4, 4), kRed);
}

TEST_P(RendererTest, EmptyFrameDrawsNothing) {
  _renderer->render();
  EXPECT_EQ(_renderer->getDrawnBatches(), 0u);
  EXPECT_EQ(_renderer->getDrawnVertices(), 0u);
  EXPECT_EQ(pixelAt(10, 10), kBlack);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Overlapping quads of three materials added out of z order, a group drawn in the middle
// and blended quads on top.
TEST_P(RendererTest, SceneMatchesTheReference) {
  // A 2 × 2 checker texture, so the textured quad looks different from the white-textured ones in
  // the reference image.
  const GLuint checker =
      makeTexture(2, 2, {255, 255, 255, 255, 90, 90, 90, 255, 90, 90, 90, 255, 255, 255, 255, 255});
  // The quads are added with z 2, -1 and 0. Sorting draws blue (-1) first, then green (0), then
  // the group (1), and orange (2) last.
  addQuads({quad(4, 4, 30, 30, Color4B(255, 200, 0, 255))}, 2);
  addQuads({quad(14, 14, 30, 30, Color4B(0, 120, 255, 255))}, -1, identity(), checker);
  addQuads({quad(24, 24, 30, 30, Color4B(40, 220, 80, 255))}, 0);

  GroupCommand group(_renderer.get());
  // The group sits at z 1 in the main queue, between the green and orange quads.
  group.init(1);
  _renderer->addCommand(&group);
  _renderer->pushGroup(group.getRenderQueueID());
  // Half-alpha premultiplied colours are drawn with premultiplied blending. The second quad
  // reaches 48 + 20 = 68, past the 64-pixel width, and is clipped.
  addQuads({quad(0, 0, 20, 20, Color4B(128, 0, 0, 128))}, 0, translation(40, 4), 0,
           BlendFunc::ALPHA_PREMULTIPLIED);
  addQuads({quad(0, 0, 20, 20, Color4B(0, 0, 128, 128))}, 0, translation(48, 12), 0,
           BlendFunc::ALPHA_PREMULTIPLIED);
  _renderer->popGroup();
  _renderer->render();

  // Pixel (20, 20) lies inside both the orange quad (4..34) and the blue one (14..44). Orange, at
  // z 2, is drawn last.
  EXPECT_EQ(pixelAt(20, 20), Color4B(255, 200, 0, 255)) << "z 2 is on top";
  EXPECT_TRUE(test::matchesGolden(readFramebuffer(), "renderer_scene"));
}

// The four instantiations cover every combination of the two flags.
INSTANTIATE_TEST_SUITE_P(GLPaths, RendererTest,
                         testing::Values(GLPaths{true, true}, GLPaths{true, false},
                                         GLPaths{false, true}, GLPaths{false, false}),
                         pathName);

// Rendering before the GL view exists draws nothing and drops the frame's commands.
TEST(RendererWithoutGLView, RenderDropsTheCommands) {
  // initGLView is never called on this renderer.
  Renderer renderer;
  bool ran = false;
  CustomCommand command;
  command.init(0);
  command.func = [&] { ran = true; };
  renderer.addCommand(&command);
  renderer.render();
  EXPECT_FALSE(ran);
  EXPECT_EQ(renderer.getDrawnBatches(), 0u);
}

TEST(GroupCommandManager, HandsOutTheLowestFreeQueueAgain) {
  Renderer renderer;
  auto first = std::make_unique<GroupCommand>(&renderer);
  GroupCommand second(&renderer);
  // Ids start at 1 and count upward.
  EXPECT_EQ(first->getRenderQueueID(), 1);
  EXPECT_EQ(second.getRenderQueueID(), 2);

  // Destroying the first group frees id 1, and the next group takes it.
  first.reset();
  GroupCommand third(&renderer);
  EXPECT_EQ(third.getRenderQueueID(), 1);

  // init gives the id back and takes the only free one: the same.
  third.init(0);
  EXPECT_EQ(third.getRenderQueueID(), 1);
  // Only queues 1 and 2 were ever made, because reusing id 1 made no new one. The next queue
  // created is therefore 3.
  EXPECT_EQ(renderer.createRenderQueue(), 3) << "two queues were made for the groups";
}

TEST(GroupCommandManager, AGroupMayOutliveItsRenderer) {
  auto renderer = std::make_unique<Renderer>();
  GroupCommand group(renderer.get());
  GroupCommand other(renderer.get());
  // The renderer is destroyed while both groups still exist.
  renderer.reset();
  // Each takes back its own id; nothing reaches the destroyed renderer.
  group.init(0);
  other.init(0);
  EXPECT_EQ(group.getRenderQueueID(), 1);
  EXPECT_EQ(other.getRenderQueueID(), 2);
}

using MaterialTest = test::RenderingTest;

TEST_F(MaterialTest, MaterialIdHashesProgramBlendAndTexture) {
  kite::ShaderCache* cache = kite::ShaderCache::getInstance();
  GLProgram* program = cache->getProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP);
  GLProgram* other = cache->getProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR);
  V3F_C4B_T2F_Quad q = quad(0, 0, 1, 1, kRed);
  // Builds a throwaway command on each call and returns its material id, so only the three
  // arguments vary between calls.
  auto material = [&](GLProgram* p, BlendFunc blend, GLuint texture) {
    QuadCommand command;
    command.init(0, texture, p, blend, &q, 1, identity());
    return command.getMaterialID();
  };

  const uint32_t nonPremultiplied = material(program, BlendFunc::ALPHA_NON_PREMULTIPLIED, 7);
  EXPECT_EQ(material(program, BlendFunc::ALPHA_NON_PREMULTIPLIED, 7), nonPremultiplied);
  EXPECT_NE(material(program, BlendFunc::ALPHA_PREMULTIPLIED, 7), nonPremultiplied);
  EXPECT_NE(material(program, BlendFunc::ALPHA_NON_PREMULTIPLIED, 8), nonPremultiplied);
  EXPECT_NE(material(other, BlendFunc::ALPHA_NON_PREMULTIPLIED, 7), nonPremultiplied);
  // Blend pairs outside the four known ones share one blend id.
  EXPECT_EQ(material(program, {GL_DST_COLOR, GL_ZERO}, 7),
            material(program, {GL_ZERO, GL_SRC_COLOR}, 7));

  // 12 little-endian bytes: program name, blend id (2 for non-premultiplied), texture.
  const uint32_t name = program->getProgram();
  const uint8_t key[12] = {uint8_t(name),
                           uint8_t(name >> 8),
                           uint8_t(name >> 16),
                           uint8_t(name >> 24),
                           2,
                           0,
                           0,
                           0,
                           7,
                           0,
                           0,
                           0};
  // The id is XXH32 over the 12 key bytes with seed 0. For a program name of 5, for example, the
  // key would be 5, 0, 0, 0, 2, 0, 0, 0, 7, 0, 0, 0.
  EXPECT_EQ(nonPremultiplied, XXH32(key, sizeof key, 0));
}

TEST_F(MaterialTest, ReinitialisingACommandUpdatesTheMaterialOnlyOnChange) {
  GLProgram* program = kite::ShaderCache::getInstance()->getProgram(
      GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP);
  V3F_C4B_T2F_Quad q = quad(0, 0, 1, 1, kRed);
  QuadCommand command;
  command.init(0, 3, program, BlendFunc::ADDITIVE, &q, 1, identity());
  const uint32_t first = command.getMaterialID();
  // Changing only z and the model-view keeps the material id, and the new order and matrix are
  // still stored.
  command.init(4, 3, program, BlendFunc::ADDITIVE, &q, 1, translation(1, 2));
  EXPECT_EQ(command.getMaterialID(), first);
  EXPECT_EQ(command.getGlobalOrder(), 4);
  // kmMat4 is column-major, so element 13 holds the y translation, which is 2 here.
  EXPECT_EQ(command.getModelView().mat[13], 2);
  command.init(4, 3, program, BlendFunc::DISABLE, &q, 1, identity());
  // Changing the blend function alone changes the id.
  EXPECT_NE(command.getMaterialID(), first);
}

}  // namespace
