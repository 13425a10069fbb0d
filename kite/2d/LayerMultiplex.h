#pragma once

#include <string>
#include <vector>

#include "kite/2d/Layer.h"
#include "kite/base/Vector.h"

namespace kite {

// Holds several layers and shows one of them at a time as its only layer child. The list
// retains its layers; `switchToAndReleaseMe` drops the shown layer from it, leaving an
// empty entry that can no longer be shown. `create` functions return autoreleased
// multiplexes. Main thread only.
class LayerMultiplex : public Layer {
 public:
  // An empty multiplex; fill it with `addLayer`.
  static LayerMultiplex* create();
  // Shows the first layer. Null when the array is empty.
  static LayerMultiplex* createWithArray(const Vector<Layer*>& layers);
  static LayerMultiplex* createWithLayer(Layer* layer);

  ~LayerMultiplex() override;

  // "<LayerMultiplex | Tag = %d, Layers = %d" with the number of children.
  std::string getDescription() const override;
  bool init() override;
  // False when the array is empty.
  bool initWithArray(const Vector<Layer*>& layers);

  // Appends the layer to the list without showing it.
  void addLayer(Layer* layer);
  // Replaces the shown layer (removed with cleanup) by layer n. An index outside the list,
  // or an entry already released, is refused with a log line.
  void switchTo(int n);
  // The same, and the layer shown until now leaves the list (refused when n is that
  // layer).
  void switchToAndReleaseMe(int n);

  int getEnabledLayer() const { return int(_enabledLayer); }
  // The list's entry n (null once released or outside the list).
  Layer* getLayerAt(int n) const;
  int getLayerCount() const { return int(_layers.size()); }

 protected:
  LayerMultiplex();

 private:
  bool canSwitchTo(int n, const char* caller) const;

  unsigned int _enabledLayer = 0;
  // Retained; an entry is null once released by `switchToAndReleaseMe`.
  std::vector<Layer*> _layers;
};

}  // namespace kite
