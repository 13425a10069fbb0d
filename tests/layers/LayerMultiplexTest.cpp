#include <gtest/gtest.h>

#include "director/DirectorFixture.h"
#include "kite/2d/Layer.h"
#include "kite/2d/LayerMultiplex.h"
#include "kite/2d/Scene.h"

namespace {

using kite::Layer;
using kite::LayerMultiplex;

// Counts the cleanups it receives.
class CountingLayer : public Layer {
 public:
  static CountingLayer* create(int* cleanups) {
    auto* layer = new CountingLayer(cleanups);
    layer->init();
    layer->autorelease();
    return layer;
  }
  void cleanup() override {
    ++*_cleanups;
    Layer::cleanup();
  }

 private:
  explicit CountingLayer(int* cleanups) : _cleanups(cleanups) {}
  int* _cleanups;
};

class LayerMultiplexTest : public test::DirectorFixture {
 protected:
  void SetUp() override {
    DirectorFixture::SetUp();
    for (int i = 0; i < 3; ++i) {
      _layers[i] = CountingLayer::create(&_cleanups[i]);
      _list.pushBack(_layers[i]);
    }
  }

  // The only child, which must be the shown layer.
  kite::Node* shown(LayerMultiplex* multiplex) {
    return multiplex->getChildrenCount() == 1 ? multiplex->getChildren().at(0) : nullptr;
  }

  CountingLayer* _layers[3] = {};
  int _cleanups[3] = {};
  int _extraCleanups = 0;
  kite::Vector<Layer*> _list;
};

TEST_F(LayerMultiplexTest, ShowsOneLayerAtATime) {
  LayerMultiplex* multiplex = LayerMultiplex::createWithArray(_list);
  ASSERT_NE(multiplex, nullptr);
  EXPECT_EQ(shown(multiplex), _layers[0]);
  multiplex->setTag(2);
  EXPECT_EQ(multiplex->getDescription(), "<LayerMultiplex | Tag = 2, Layers = 1");

  multiplex->switchTo(2);
  EXPECT_EQ(shown(multiplex), _layers[2]);
  EXPECT_EQ(multiplex->getEnabledLayer(), 2);
  EXPECT_EQ(_cleanups[0], 1);  // removed with cleanup
  EXPECT_EQ(_layers[0]->getParent(), nullptr);

  // Added to the list only; shown when switched to.
  CountingLayer* extra = CountingLayer::create(&_extraCleanups);
  multiplex->addLayer(extra);
  EXPECT_EQ(multiplex->getLayerCount(), 4);
  EXPECT_EQ(extra->getParent(), nullptr);
  multiplex->switchTo(3);
  EXPECT_EQ(shown(multiplex), extra);
}

TEST_F(LayerMultiplexTest, SwitchToAndReleaseMeDropsTheShownLayerFromTheList) {
  LayerMultiplex* multiplex = LayerMultiplex::createWithArray(_list);
  _layers[0]->retain();
  const unsigned int references = _layers[0]->getReferenceCount();

  multiplex->switchToAndReleaseMe(1);
  EXPECT_EQ(shown(multiplex), _layers[1]);
  EXPECT_EQ(multiplex->getLayerAt(0), nullptr);
  // One reference for the child and one for the list are gone.
  EXPECT_EQ(_layers[0]->getReferenceCount(), references - 2);

  // The released entry and indices outside the list are refused; the shown layer stays.
  for (int bad : {0, -1, 3}) {
    multiplex->switchTo(bad);
    EXPECT_EQ(shown(multiplex), _layers[1]) << bad;
  }
  // So is releasing the layer that would be shown next.
  multiplex->switchToAndReleaseMe(1);
  EXPECT_EQ(shown(multiplex), _layers[1]);
  EXPECT_EQ(multiplex->getLayerAt(1), _layers[1]);
  _layers[0]->release();
}

TEST_F(LayerMultiplexTest, AnEmptyArrayMakesNoMultiplex) {
  EXPECT_EQ(LayerMultiplex::createWithArray(kite::Vector<Layer*>()), nullptr);
  EXPECT_EQ(LayerMultiplex::createWithLayer(nullptr), nullptr);
  LayerMultiplex* empty = LayerMultiplex::create();
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->getChildrenCount(), 0);
  empty->switchTo(0);  // nothing to show
  EXPECT_EQ(empty->getChildrenCount(), 0);
}

TEST_F(LayerMultiplexTest, DestructionCleansUpEveryListedLayer) {
  auto* multiplex = LayerMultiplex::createWithArray(_list);
  multiplex->retain();
  tick();  // the pool drops its references
  for (CountingLayer* layer : _layers) layer->retain();
  multiplex->release();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(_cleanups[i], 1) << i;
    EXPECT_EQ(_layers[i]->getReferenceCount(), 2u) << i;  // ours and the test list's
    _layers[i]->release();
  }
}

}  // namespace
