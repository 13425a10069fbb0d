/*
 * Keeps a retained list of layers and adds the selected one as its child. _enabledLayer indexes
 * the shown entry. Switching removes that child with cleanup and adds the new one;
 * switchToAndReleaseMe also clears the old entry and drops the list's reference to it. The
 * destructor releases whatever entries remain.
 */
#include "kite/2d/LayerMultiplex.h"

#include "kite/base/Log.h"
#include "kite/base/StringUtils.h"

namespace kite {

LayerMultiplex::LayerMultiplex() = default;

LayerMultiplex::~LayerMultiplex() {
  // Entries cleared by switchToAndReleaseMe were already released, so they are skipped.
  for (Layer* layer : _layers) {
    if (!layer) continue;
    layer->cleanup();
    layer->release();
  }
}

LayerMultiplex* LayerMultiplex::create() {
  auto* multiplex = new LayerMultiplex();
  if (multiplex->init()) {
    multiplex->autorelease();
    return multiplex;
  }
  delete multiplex;
  return nullptr;
}

LayerMultiplex* LayerMultiplex::createWithArray(const Vector<Layer*>& layers) {
  auto* multiplex = new LayerMultiplex();
  if (multiplex->initWithArray(layers)) {
    multiplex->autorelease();
    return multiplex;
  }
  delete multiplex;
  return nullptr;
}

LayerMultiplex* LayerMultiplex::createWithLayer(Layer* layer) {
  Vector<Layer*> layers;
  // A null layer leaves the array empty, so initWithArray fails and the result is null.
  if (layer) layers.pushBack(layer);
  return createWithArray(layers);
}

bool LayerMultiplex::init() {
  if (!Layer::init()) return false;
  _enabledLayer = 0;
  return true;
}

bool LayerMultiplex::initWithArray(const Vector<Layer*>& layers) {
  // An empty array fails here, so a multiplex built from an array always has a layer at index 0 to
  // show.
  if (layers.empty()) {
    log("LayerMultiplex::initWithArray: no layers");
    return false;
  }
  if (!Layer::init()) return false;
  _layers.reserve(size_t(layers.size()));
  for (Layer* layer : layers) {
    layer->retain();
    _layers.push_back(layer);
  }
  _enabledLayer = 0;
  addChild(_layers[0]);
  return true;
}

void LayerMultiplex::addLayer(Layer* layer) {
  if (!layer) return;
  layer->retain();
  _layers.push_back(layer);
}

Layer* LayerMultiplex::getLayerAt(int n) const {
  // Negative n is tested first, so the size_t conversion never sees it.
  return n >= 0 && size_t(n) < _layers.size() ? _layers[size_t(n)] : nullptr;
}

bool LayerMultiplex::canSwitchTo(int n, const char* caller) const {
  if (getLayerAt(n)) return true;
  log("LayerMultiplex::%s: no layer at index %d of %d", caller, n, getLayerCount());
  return false;
}

void LayerMultiplex::switchTo(int n) {
  if (!canSwitchTo(n, "switchTo")) return;
  // An empty multiplex from create() has no entry 0, so its first switch only adds. Switching to
  // the shown index removes that layer with cleanup and adds it again.
  if (Layer* current = getLayerAt(int(_enabledLayer))) removeChild(current, true);
  _enabledLayer = unsigned(n);
  addChild(_layers[size_t(n)]);
}

void LayerMultiplex::switchToAndReleaseMe(int n) {
  if (!canSwitchTo(n, "switchToAndReleaseMe")) return;
  if (unsigned(n) == _enabledLayer) {
    log("LayerMultiplex::switchToAndReleaseMe: layer %d is the one to release", n);
    return;
  }
  if (Layer* current = getLayerAt(int(_enabledLayer))) {
    removeChild(current, true);
    // The entry is cleared before the list's reference is dropped, so neither the destructor nor
    // getLayerAt sees the released layer.
    _layers[_enabledLayer] = nullptr;
    current->release();
  }
  _enabledLayer = unsigned(n);
  addChild(_layers[size_t(n)]);
}

std::string LayerMultiplex::getDescription() const {
  return StringUtils::format("<LayerMultiplex | Tag = %d, Layers = %d", _tag,
                             int(_children.size()));
}

}  // namespace kite
