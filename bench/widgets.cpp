// Widgets against plain nodes: the CPU cost of one frame's visit and draw of trees of
// 1,000 and 10,000 widgets in layouts (absolute layouts inside, widgets at the leaves,
// each drawing one quad), printed as a ratio to a plain node tree of the same shape; and
// the placement cost per child of linear and relative layouts of 1,000 and 10,000
// children. A one-pixel scissor keeps the software rasteriser's fill time out.
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchGL.h"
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
#include "kite/ui/Layout.h"
#include "kite/ui/LayoutParameter.h"
#include "kite/ui/Widget.h"

namespace {

constexpr int kFanOut = 8;
constexpr int kWindow = 256;

// One 2 × 2 quad drawn by any node class.
template <class Base>
class Quad : public Base {
 public:
  static Quad* create() {
    auto* node = new Quad();
    node->init();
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
  using kite::Node::draw;
  void draw(kite::Renderer* renderer, const kmMat4& transform, bool) override {
    _command.init(this->_globalZOrder, 0, this->_shaderProgram,
                  kite::BlendFunc::ALPHA_NON_PREMULTIPLIED, &_quad, 1, transform);
    renderer->addCommand(&_command);
  }

 private:
  kite::V3F_C4B_T2F_Quad _quad{};
  kite::QuadCommand _command;
};

// `count` nodes filled breadth first with kFanOut children per inner node; inner nodes are
// of class Inner, leaves of class Leaf. The root is returned retained.
template <class Inner, class Leaf>
kite::Node* buildTree(int count) {
  kite::AutoreleasePool pool("bench tree");
  std::vector<kite::Node*> nodes;
  const int innerCount = (count - 1 + kFanOut - 1) / kFanOut;
  kite::Node* root = Inner::create();
  root->retain();
  nodes.push_back(root);
  for (int i = 1; i < count; ++i) {
    kite::Node* node = i < innerCount ? static_cast<kite::Node*>(Inner::create())
                                      : static_cast<kite::Node*>(Leaf::create());
    node->setPosition(float(i * 37 % kWindow) / 8, float(i * 53 % kWindow) / 8);
    nodes[size_t((i - 1) / kFanOut)]->addChild(node, i % 3 - 1);
    nodes.push_back(node);
  }
  return root;
}

using WidgetTreeInner = Quad<kite::ui::Layout>;
using WidgetTreeLeaf = Quad<kite::ui::Widget>;
using NodeTree = Quad<kite::Node>;

kmMat4 identity() {
  kmMat4 m;
  return *kmMat4Identity(&m);
}

// One frame: visit, render, finish; the root moves so every transform is recomputed.
void drawTreeFrame(kite::Node* root, kite::Renderer* renderer, float* x) {
  const kmMat4 parent = identity();
  root->setPositionX(*x = *x > 8 ? 0 : *x + 0.5f);
  glClear(GL_COLOR_BUFFER_BIT);
  root->visit(renderer, parent, false);
  renderer->render();
  glFinish();
}

template <class Inner, class Leaf>
void BM_VisitAndDraw(benchmark::State& state) {
  BenchGL gl(kWindow);
  if (!gl.ok()) {
    state.SkipWithError(gl.error().c_str());
    return;
  }
  const int count = int(state.range(0));
  kite::Node* root = buildTree<Inner, Leaf>(count);
  {
    kite::Renderer renderer;
    renderer.initGLView();
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    float x = 0;
    for (auto _ : state) drawTreeFrame(root, &renderer, &x);
  }
  state.counters["per_node"] = benchmark::Counter(
      double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  root->release();
}
BENCHMARK_TEMPLATE(BM_VisitAndDraw, NodeTree, NodeTree)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_VisitAndDraw, WidgetTreeInner, WidgetTreeLeaf)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond);

// A layout of `count` 4 × 4 widget children; relative children each stand below the one
// before (listed in order, so one pass places them).
kite::ui::Layout* buildPlacementLayout(int type, int count) {
  kite::AutoreleasePool pool("bench layout");
  kite::ui::Layout* layout = kite::ui::Layout::create();
  layout->retain();
  layout->setLayoutType(type);
  layout->setSize(kite::Size(kWindow, kWindow));
  for (int i = 0; i < count; ++i) {
    kite::ui::Widget* child = kite::ui::Widget::create();
    child->ignoreContentAdaptWithSize(false);
    child->setSize(kite::Size(4, 4));
    layout->addChild(child);
    if (type == kite::ui::LAYOUT_RELATIVE) {
      auto* parameter = static_cast<kite::ui::RelativeLayoutParameter*>(
          child->getLayoutParameter(kite::ui::LAYOUT_PARAMETER_RELATIVE));
      parameter->setRelativeName(std::to_string(i).c_str());
      parameter->setRelativeToWidgetName(i > 0 ? std::to_string(i - 1).c_str() : "");
      parameter->setAlign(i > 0 ? 19 : 1);
    } else {
      static_cast<kite::ui::LinearLayoutParameter*>(
          child->getLayoutParameter(kite::ui::LAYOUT_PARAMETER_LINEAR))
          ->setGravity(kite::ui::LINEAR_GRAVITY_CENTER_HORIZONTAL);
    }
  }
  return layout;
}

void BM_Placement(benchmark::State& state) {
  const int type = int(state.range(0));
  const int count = int(state.range(1));
  kite::ui::Layout* layout = buildPlacementLayout(type, count);
  for (auto _ : state) {
    layout->requestDoLayout();
    layout->doLayout();
    benchmark::ClobberMemory();
  }
  state.counters["per_child"] = benchmark::Counter(
      double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetLabel(type == kite::ui::LAYOUT_RELATIVE ? "relative" : "linear vertical");
  layout->release();
}
BENCHMARK(BM_Placement)
    ->Args({kite::ui::LAYOUT_LINEAR_VERTICAL, 1000})
    ->Args({kite::ui::LAYOUT_LINEAR_VERTICAL, 10000})
    ->Args({kite::ui::LAYOUT_RELATIVE, 1000})
    ->Args({kite::ui::LAYOUT_RELATIVE, 10000})
    ->Unit(benchmark::kMicrosecond);

// Seconds per frame of a tree, the best of a few rounds.
template <class Inner, class Leaf>
double secondsPerFrame(int count) {
  kite::Node* root = buildTree<Inner, Leaf>(count);
  double best = 1e9;
  {
    kite::Renderer renderer;
    renderer.initGLView();
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    float x = 0;
    const int frames = count >= 10000 ? 20 : 100;
    for (int round = 0; round < 5; ++round) {
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < frames; ++i) drawTreeFrame(root, &renderer, &x);
      const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
      best = std::min(best, spent.count() / frames);
    }
  }
  root->release();
  return best;
}

void printWidgetToNodeRatios() {
  BenchGL gl(kWindow);
  if (!gl.ok()) {
    std::printf("widgets: %s\n", gl.error().c_str());
    return;
  }
  for (int count : {1000, 10000}) {
    const double nodes = secondsPerFrame<NodeTree, NodeTree>(count);
    const double widgets = secondsPerFrame<WidgetTreeInner, WidgetTreeLeaf>(count);
    std::printf("visit and draw of %d: %.1f ns per widget, %.1f ns per node, ratio %.2f\n", count,
                widgets * 1e9 / count, nodes * 1e9 / count, widgets / nodes);
  }
}

}  // namespace

int main(int argc, char** argv) {
  kite::Director::getInstance();  // nodes take their services from it
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  printWidgetToNodeRatios();
  benchmark::Shutdown();
  return 0;
}
