#pragma once

#include <rapidjson/document.h>

#include <functional>
#include <string>

namespace kite {
class Component;
class Node;
class Ref;
}  // namespace kite

namespace studio {

class ComRender;

// Builds node trees from scene files written by the scene editor (JSON): every game object
// ("classname" "CCNode") becomes a node with its transform, the components of its
// "components" list (made by the editor class registry and read by their `serialize`) and
// its "gameobjects" children; the document then goes to the trigger manager. Game objects
// of another class are skipped with their subtrees, as are those nested deeper than
// kMaxDepth (with a log line); unknown components are left out. The tree is built without
// recursion. One instance, made on first use and deleted by `destroyInstance`; not
// reference-counted. Main thread only.
class SceneReader {
 public:
  // How a game object's render component is used.
  enum AttachComponentType : int {
    // The game object is a new empty node and holds the render component.
    NEW_NODE = 0,
    // The render component's node is the game object's node; the component is dropped.
    RENDER_NODE = 1,
  };

  // Nesting depth of game objects below the root that is still read.
  static constexpr int kMaxDepth = 256;

  // Called for every component entry while a scene is built: the component made for it
  // (null when none was) and the entry's `const rapidjson::Value*`, valid during the call.
  using Listener = std::function<void(kite::Ref*, void*)>;

  static SceneReader* getInstance();
  // Also destroys the JSON accessors, the trigger manager and the audio facade.
  static void destroyInstance();
  static const char* sceneReaderVersion();

  virtual ~SceneReader();

  SceneReader(const SceneReader&) = delete;
  SceneReader& operator=(const SceneReader&) = delete;

  // The root node (autoreleased; the reader keeps it too, until the next scene) of the
  // scene file, or null when the file cannot be read, is not JSON or its top-level object
  // is not a game object. Stores the attach type.
  kite::Node* createNodeWithSceneFile(const std::string& fileName,
                                      AttachComponentType attachComponent = NEW_NODE);
  // An empty function clears the listener. A listener set while a scene is being built
  // hears the next scene.
  void setTarget(const Listener& selector) { _listener = selector; }
  // The root of the last scene when its tag matches, else the first node below it with the
  // tag (depth first, children in order, each before its own children); null without one.
  kite::Node* getNodeByTag(int tag) const;
  AttachComponentType getAttachComponentType() const { return _attachComponentType; }

 protected:
  SceneReader();

 private:
  // The node of one game object with its components, added to `parent` when there is one;
  // null when the object is not a game object.
  kite::Node* createObject(const rapidjson::Value& dict, kite::Node* parent,
                           AttachComponentType attachComponent, const Listener& listener);
  void setPropertyFromJsonDict(const rapidjson::Value& root, kite::Node* node);

  Listener _listener;
  // The root of the last scene, retained so that `getNodeByTag` never reads a freed tree.
  kite::Node* _node = nullptr;
  AttachComponentType _attachComponentType = NEW_NODE;
};

}  // namespace studio
