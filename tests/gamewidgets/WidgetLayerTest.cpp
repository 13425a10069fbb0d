// The keyed container widget: the 25 placement kinds, keys, zoom, particle batching, and its
// touches delivered to a Lua function.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/widgets/WidgetLayer.h"
#include "kite/2d/Layer.h"
#include "kite/2d/particles/ParticleSystemQuad.h"
#include "kite/renderer/Texture2D.h"
#include "kite/scripting/lua/LuaEngine.h"
#include "kite/scripting/lua/LuaStack.h"
#include "kite/scripting/lua/tolua_fix.h"
#include "ui/UiFixture.h"

namespace {

using kite::Point;
using kite::Size;

class WidgetLayerTest : public test::UiSceneTest {
 protected:
  static kite::Node* nodeOfSize(const Size& size) {
    auto* node = kite::Node::create();
    node->setContentSize(size);
    node->setAnchorPoint(Point(0.5f, 0.5f));
    return node;
  }
  static WidgetLayer* container(const Size& size) {
    WidgetLayer* layer = WidgetLayer::create();
    layer->setSize(size);
    return layer;
  }
  // A particle system drawing one solid texture of its own.
  static kite::ParticleSystemQuad* particles() {
    const uint8_t texel[] = {255, 255, 255, 255};
    auto* texture = new kite::Texture2D();
    texture->initWithData(texel, sizeof texel, kite::Texture2D::PixelFormat::RGBA8888, 1, 1,
                          Size(1, 1));
    auto* system = kite::ParticleSystemQuad::createWithTotalParticles(5);
    system->setTexture(texture);
    texture->release();
    system->setContentSize(Size(20, 10));
    return system;
  }
  static size_t batchCount(WidgetLayer* layer) {
    auto* particleLayer = layer->getChildNodeByKey("particleLayer");
    return particleLayer ? size_t(particleLayer->getChildrenCount()) : 0;
  }
};

TEST_F(WidgetLayerTest, TwentyFiveKindsOfPlacement) {
  // A 100 × 40 node, anchor (0.5, 0.5), in a 300 × 200 container.
  const Point expected[] = {{150, 100}, {150, 180}, {50, 100},  {150, 20},  {250, 100},
                            {50, 180},  {250, 180}, {50, 20},   {250, 20},  {150, 220},
                            {-50, 100}, {150, -20}, {350, 100}, {-50, 220}, {350, 220},
                            {-50, -20}, {350, -20}, {50, 220},  {250, 220}, {50, -20},
                            {250, -20}, {-50, 180}, {-50, 20},  {350, 180}, {350, 20}};
  WidgetLayer* layer = container(Size(300, 200));
  for (int kind = 1; kind <= 25; ++kind) {
    kite::Node* node = nodeOfSize(Size(100, 40));
    layer->addNode(node, "", "", int16_t(kind));
    EXPECT_EQ(node->getPosition(), expected[kind - 1]) << "kind " << kind;
  }
  // Unknown kinds keep the position; the offset still applies.
  for (int kind : {0, 26, -3}) {
    kite::Node* node = nodeOfSize(Size(100, 40));
    node->setPosition(7, 8);
    layer->addNode(node, "", "", int16_t(kind), Point(1, 2));
    EXPECT_EQ(node->getPosition(), Point(8, 10)) << "kind " << kind;
  }
}

TEST_F(WidgetLayerTest, KeysSizesAndRelativePlacement) {
  // An empty container takes the size of its first node.
  WidgetLayer* layer = WidgetLayer::create();
  kite::Node* first = nodeOfSize(Size(100, 40));
  layer->addNode(first, "first", "");
  EXPECT_EQ(layer->getSize(), Size(100, 40));
  EXPECT_EQ(first->getPosition(), Point(50, 20));
  // A node of size 0 is placed as 1 × 1.
  kite::Node* dot = nodeOfSize(Size(0, 0));
  layer->addNode(dot, "dot", "", WidgetLayer::kLeftBottom);
  EXPECT_EQ(dot->getPosition(), Point(0.5f, 0.5f));
  // Against a keyed child: right of "first" (its box 0..100 × 0..40), centred on it.
  kite::Node* side = nodeOfSize(Size(10, 10));
  layer->addNode(side, "side", "first", WidgetLayer::kRightOfCentre);
  EXPECT_EQ(side->getPosition(), Point(105, 20));
  // A taken key keeps its first node; the second is still added and placed.
  kite::Node* again = nodeOfSize(Size(10, 10));
  layer->addNode(again, "first", "", WidgetLayer::kLeftBottom);
  EXPECT_EQ(layer->getChildNodeByKey("first"), first);
  EXPECT_EQ(again->getParent(), layer);
  EXPECT_EQ(again->getPosition(), Point(5, 5));

  layer->setChildPostion("side", Point(3, 4));
  EXPECT_EQ(side->getPosition(), Point(3, 4));
  layer->setChildPostion("side", "first", WidgetLayer::kLeftOfCentre);
  EXPECT_EQ(side->getPosition(), Point(-5, 20));
  layer->setChildPostion("nobody", Point(1, 1));  // nothing happens

  side->setScale(3);
  layer->setChildZoom("side", 0);
  EXPECT_EQ(side->getScale(), 3.0f);
  layer->setChildZoom("side");
  EXPECT_EQ(side->getScale(), 1.0f);

  layer->removeChildByKey("side");
  EXPECT_EQ(layer->getChildByKey("side"), nullptr);
  EXPECT_EQ(side->getParent(), nullptr);

  // The container placed against another node.
  kite::Node* target = nodeOfSize(Size(300, 200));
  target->setAnchorPoint(Point(0, 0));
  // The container (100 × 40, anchor (0.5, 0.5)) in the target's lower right corner.
  layer->relativeWithNode(target, WidgetLayer::kRightBottom);
  EXPECT_EQ(layer->getPosition(), Point(250, 20));
}

TEST_F(WidgetLayerTest, ParticlesShareOneBatchNodePerTexture) {
  WidgetLayer* layer = container(Size(200, 100));
  runWithRoot(layer);
  kite::ParticleSystemQuad* a = particles();
  kite::ParticleSystemQuad* b = particles();  // another texture
  layer->addParticle(a, "a", "");
  layer->addParticle(b, "b", "", WidgetLayer::kRightCentre);
  EXPECT_EQ(batchCount(layer), 2u);
  EXPECT_EQ(layer->getChildByKey("a"), a);
  EXPECT_EQ(layer->getChildNodeByKey("a"), nullptr);  // particles are not nodes of the table
  // Right inside, centred vertically, by the system's own anchor and its 20 × 10 size.
  const Point anchor = b->isIgnoreAnchorPointForPosition() ? Point(0, 0) : b->getAnchorPoint();
  EXPECT_EQ(b->getPosition(), Point(200 + 20 * (anchor.x - 1), 50 + 10 * (anchor.y - 0.5f)));
  // A taken key: the second system is not added.
  kite::ParticleSystemQuad* c = particles();
  layer->addParticle(c, "a", "");
  EXPECT_EQ(c->getParent(), nullptr);
  // A system that left its batch node is dropped by the next add, and its empty batch too.
  b->removeFromParent();
  layer->addParticle(c, "", "");
  EXPECT_EQ(layer->getChildByKey("b"), nullptr);
  EXPECT_EQ(batchCount(layer), 2u);  // a's and c's
  layer->removeParticleByKey("a");
  EXPECT_EQ(layer->getChildByKey("a"), nullptr);
  EXPECT_EQ(batchCount(layer), 1u);
  // After everything goes, a new particle makes and attaches a new layer.
  layer->removeAllChilds();
  EXPECT_EQ(layer->getChildrenCount(), 0);
  kite::ParticleSystemQuad* d = particles();
  layer->addParticle(d, "d", "");
  ASSERT_NE(layer->getChildNodeByKey("particleLayer"), nullptr);
  EXPECT_EQ(layer->getChildNodeByKey("particleLayer")->getParent(), layer);
  EXPECT_NE(d->getParent(), nullptr);
  drawFrame();  // draws clean
}

TEST_F(WidgetLayerTest, TouchesGoToTheLuaFunction) {
  kite::LuaStack* stack = LuaHandler::getLuaStack();
  ASSERT_NE(stack, nullptr);
  lua_State* L = stack->getLuaState();
  ASSERT_EQ(luaL_dostring(L, R"(
    widgetTouches = {}
    widgetAnswer = false
    widgetHandler = function(name, x, y)
      local function whole(v) return math.floor(v + 0.5) end
      widgetTouches[#widgetTouches + 1] = name .. ' ' .. whole(x) .. ' ' .. whole(y)
      return widgetAnswer
    end)"),
            0);
  auto touchesSeen = [&] {
    std::vector<std::string> seen;
    lua_getglobal(L, "widgetTouches");
    for (int i = 1; i <= int(lua_objlen(L, -1)); ++i) {
      lua_rawgeti(L, -1, i);
      seen.push_back(lua_tostring(L, -1));
      lua_pop(L, 1);
    }
    lua_settop(L, 0);
    return seen;
  };

  // A 40 × 40 container centred at (20, 20): its box covers 0..40 on both axes.
  WidgetLayer* layer = container(Size(40, 40));
  layer->setPosition(Point(20, 20));
  layer->setTouchEnabled(true);
  runWithRoot(layer);
  // Without a handler a touch inside is claimed (its end reaches the widget).
  touchBegin(30, 30);
  touchEnd(30, 30);
  EXPECT_TRUE(touchesSeen().empty());

  lua_getglobal(L, "widgetHandler");
  layer->registerLuaHandler(toluafix_ref_function(L, -1, 0));
  lua_settop(L, 0);
  // The function answers false: the touch is not claimed, so nothing more arrives.
  touchBegin(30, 30);
  touchMove(32, 30);
  touchEnd(32, 30);
  EXPECT_EQ(touchesSeen(), std::vector<std::string>{"TouchBegan 30 30"});
  ASSERT_EQ(luaL_dostring(L, "widgetTouches = {} widgetAnswer = true"), 0);
  touchBegin(30, 30);
  touchMove(32, 30);
  touchEnd(32, 30);
  EXPECT_EQ(touchesSeen(),
            (std::vector<std::string>{"TouchBegan 30 30", "TouchMoved 32 30", "TouchEnded 32 30"}));
  // Outside the container nothing is claimed and Lua hears nothing.
  ASSERT_EQ(luaL_dostring(L, "widgetTouches = {}"), 0);
  touchBegin(60, 60);
  touchEnd(60, 60);
  EXPECT_TRUE(touchesSeen().empty());
  layer->unregisterLuaHandler();
}

}  // namespace
