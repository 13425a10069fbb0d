// CPU cost of one frame's visit of a node tree, per node: unchanged trees, trees whose
// root moves every frame (every model-view matrix recomputed), and trees of quads drawn
// through the renderer on a headless GL context: visit, command sorting, batching, vertex
// upload and draw calls. A one-pixel scissor keeps the software rasteriser's fill time out
// of the figure.
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "kite/2d/Node.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/base/Director.h"
#include "kite/math/GLMatrix.h"
#include "kite/platform/linux/HeadlessGLContext.h"
#include "kite/renderer/GLProgram.h"
#include "kite/renderer/GLStateCache.h"
#include "kite/renderer/QuadCommand.h"
#include "kite/renderer/Renderer.h"
#include "kite/renderer/ShaderCache.h"

namespace {

constexpr int kFanOut = 8;
constexpr int kWindow = 256;

// A 2 x 2 point quad, queued as one quad command per frame.
class QuadNode : public kite::Node {
 public:
  static QuadNode* create() {
    auto* node = new QuadNode();
    node->setContentSize(kite::Size(2, 2));
    node->setShaderProgram(kite::ShaderCache::getInstance()->getProgram(
        kite::GLProgram::SHADER_NAME_POSITION_COLOR_NO_MVP));
    const kite::Color4B color(200, 120, 40, 255);
    node->_quad.tl = {{0, 2, 0}, color, {0, 0}};
    node->_quad.bl = {{0, 0, 0}, color, {0, 0}};
    node->_quad.tr = {{2, 2, 0}, color, {0, 0}};
    node->_quad.br = {{2, 0, 0}, color, {0, 0}};
    node->autorelease();
    return node;
  }

  using Node::draw;
  void draw(kite::Renderer* renderer, const kmMat4& transform, bool) override {
    _command.init(_globalZOrder, 0, _shaderProgram, kite::BlendFunc::ALPHA_NON_PREMULTIPLIED,
                  &_quad, 1, transform);
    renderer->addCommand(&_command);
  }

 private:
  kite::V3F_C4B_T2F_Quad _quad{};
  kite::QuadCommand _command;
};

// `count` nodes, filled breadth first with kFanOut children per node, spread over the
// window. The root is returned retained.
template <class NodeType>
kite::Node* buildTree(int count) {
  kite::AutoreleasePool pool("bench tree");
  std::vector<kite::Node*> nodes;
  nodes.reserve(size_t(count));
  kite::Node* root = NodeType::create();
  root->retain();
  nodes.push_back(root);
  for (int i = 1; i < count; ++i) {
    kite::Node* node = NodeType::create();
    node->setPosition(float(i * 37 % kWindow) / 8, float(i * 53 % kWindow) / 8);
    nodes[size_t((i - 1) / kFanOut)]->addChild(node, i % 3 - 1);
    nodes.push_back(node);
  }
  return root;
}

kmMat4 identity() {
  kmMat4 m;
  return *kmMat4Identity(&m);
}

void setPerNodeCounter(benchmark::State& state, int count) {
  state.counters["per_node"] = benchmark::Counter(
      double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_VisitUnchanged(benchmark::State& state) {
  const int count = int(state.range(0));
  kite::Node* root = buildTree<kite::Node>(count);
  const kmMat4 parent = identity();
  for (auto _ : state) {
    root->visit(nullptr, parent, false);
    benchmark::ClobberMemory();
  }
  setPerNodeCounter(state, count);
  root->release();
}
BENCHMARK(BM_VisitUnchanged)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_VisitMovingRoot(benchmark::State& state) {
  const int count = int(state.range(0));
  kite::Node* root = buildTree<kite::Node>(count);
  const kmMat4 parent = identity();
  float x = 0;
  for (auto _ : state) {
    root->setPositionX(x += 0.5f);
    root->visit(nullptr, parent, false);
    benchmark::ClobberMemory();
  }
  setPerNodeCounter(state, count);
  root->release();
}
BENCHMARK(BM_VisitMovingRoot)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_VisitAndDraw(benchmark::State& state) {
  std::string error;
  auto gl = kite::HeadlessGLContext::create(kWindow, kWindow, &error);
  if (!gl) {
    state.SkipWithError(("no headless GL context: " + error).c_str());
    return;
  }
  kite::GL::invalidateStateCache();
  kite::ShaderCache::destroyInstance();
  kmMat4 projection;
  kmMat4OrthographicProjection(&projection, 0, kWindow, 0, kWindow, -1024, 1024);
  kmGLMatrixMode(KM_GL_PROJECTION);
  kmGLLoadMatrix(&projection);
  kmGLMatrixMode(KM_GL_MODELVIEW);
  kmGLLoadIdentity();
  {
    const int count = int(state.range(0));
    kite::Node* root = buildTree<QuadNode>(count);
    kite::Renderer renderer;
    renderer.initGLView();
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    const kmMat4 parent = identity();
    float x = 0;
    for (auto _ : state) {
      root->setPositionX(x = x > 8 ? 0 : x + 0.5f);
      glClear(GL_COLOR_BUFFER_BIT);
      root->visit(&renderer, parent, false);
      renderer.render();
      glFinish();
    }
    setPerNodeCounter(state, count);
    root->release();
  }
  kite::ShaderCache::destroyInstance();
  kite::GL::invalidateStateCache();
}
BENCHMARK(BM_VisitAndDraw)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  kite::Director::getInstance();  // nodes take their services from it
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
