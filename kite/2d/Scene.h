#pragma once

#include "kite/2d/Node.h"

namespace kite {

// The root node of a tree the director runs; scene transitions derive from it. A scene
// fills the window (its content size is the director's window size), is anchored at its
// centre and ignores the anchor for positioning. Main thread only.
class Scene : public Node {
 public:
  // Autoreleased; null when there is no director.
  static Scene* create();

  ~Scene() override;

  // "<Scene | tag = %d>".
  std::string getDescription() const override;

  Scene* getScene() override { return this; }
  // Takes the director's window size as the content size; false without a director.
  bool init() override;

 protected:
  Scene();
};

}  // namespace kite
