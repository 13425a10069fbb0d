/*
 * Builds a node tree from a scene JSON file. The root and each nested "gameobjects" entry become
 * nodes through createObject, which makes their components through the class registry and reads
 * their transform. The tree is built with an explicit stack instead of recursion, and nesting is
 * capped at kMaxDepth levels. The reader retains the last root it built in _node, releasing it at
 * the next load or at destruction, and getNodeByTag searches that tree. After the nodes, the
 * document is handed to TriggerMng, even when no root was built.
 */
#include "kite/editor-data/SceneReader.h"

#include <string_view>
#include <typeinfo>
#include <vector>

#include "kite/2d/Node.h"
#include "kite/audio/SimpleAudioEngine.h"
#include "kite/base/Log.h"
#include "kite/base/ScriptSupport.h"
#include "kite/base/Vector.h"
#include "kite/editor-data/ComAttribute.h"
#include "kite/editor-data/ComAudio.h"
#include "kite/editor-data/ComController.h"
#include "kite/editor-data/ComRender.h"
#include "kite/editor-data/DictionaryHelper.h"
#include "kite/editor-data/ObjectFactory.h"
#include "kite/editor-data/TriggerMng.h"
#include "kite/platform/FileUtils.h"

namespace studio {

namespace {
SceneReader* s_sceneReader = nullptr;
}

// Each temporary TypeEntry registers its component class as a side effect and is discarded at
// once; the registry keeps copies. These four classes are registered once the reader is first
// created.
SceneReader::SceneReader() {
  ObjectFactory::TypeEntry("ComAttribute", &ComAttribute::createInstance);
  ObjectFactory::TypeEntry("ComRender", &ComRender::createInstance);
  ObjectFactory::TypeEntry("ComAudio", &ComAudio::createInstance);
  ObjectFactory::TypeEntry("ComController", &ComController::createInstance);
}

SceneReader::~SceneReader() {
  if (_node) _node->release();
}

SceneReader* SceneReader::getInstance() {
  if (!s_sceneReader) s_sceneReader = new SceneReader();
  return s_sceneReader;
}

// The helper singletons are torn down even when no reader exists. The script engine drops its
// binding to the reader before the reader is deleted.
void SceneReader::destroyInstance() {
  DictionaryHelper::destroyInstance();
  TriggerMng::destroyInstance();
  KiteAudio::SimpleAudioEngine::destroyInstance();
  SceneReader* reader = s_sceneReader;
  s_sceneReader = nullptr;
  if (!reader) return;
  if (kite::ScriptEngineProtocol* scripts =
          kite::ScriptEngineManager::getInstance()->getScriptEngine()) {
    scripts->removePlainObject(reader, typeid(SceneReader).name());
  }
  delete reader;
}

const char* SceneReader::sceneReaderVersion() { return "1.0.0.0"; }

kite::Node* SceneReader::createNodeWithSceneFile(const std::string& fileName,
                                                 AttachComponentType attachComponent) {
  // The old root is released before reading, so a failed load leaves _node null instead of
  // pointing at the previous tree.
  if (_node) {
    _node->release();
    _node = nullptr;
  }
  _attachComponentType = attachComponent;

  kite::FileUtils* files = kite::FileUtils::getInstance();
  const std::string content = files->getStringFromFile(files->fullPathForFilename(fileName));
  // A missing or empty file gives null without a log line.
  if (content.empty()) return nullptr;
  rapidjson::Document document;
  if (!parseJsonDocument(document, content.data(), content.size())) return nullptr;

  // Game objects still to build, the next one last; each is built before its children and
  // those before its next sibling.
  struct Pending {
    const rapidjson::Value* dict;
    kite::Node* parent;
    int depth;
  };
  std::vector<Pending> pending;
  DictionaryHelper* json = DictionaryHelper::getInstance();
  // Counts only the leading non-null entries, so entries after the first null are ignored.
  // Children are pushed in reverse so that they pop in order: A, B, C are pushed as C, B, A and
  // built as A, B, C.
  auto queueChildren = [&](const rapidjson::Value& dict, kite::Node* node, int depth) {
    const int count = json->getArrayCount(dict, "gameobjects");
    int read = 0;
    while (read < count && !json->getDictionaryAt(dict, "gameobjects", read).IsNull()) ++read;
    if (read == 0) return;
    // The root's children have depth 1. Children that would reach depth 257 are skipped as a whole
    // list, with one log line for each parent that has them.
    if (depth > kMaxDepth) {
      kite::log("SceneReader: %s nests game objects deeper than %d; skipped the deeper ones",
                kite::loggedText(fileName).c_str(), kMaxDepth);
      return;
    }
    for (int i = read - 1; i >= 0; --i) {
      pending.push_back({&json->getDictionaryAt(dict, "gameobjects", i), node, depth});
    }
  };

  // The listener may replace itself while it runs: the build calls its own copy.
  const Listener listener = _listener;
  // The root gets a fresh node because it has no parent. If the root's classname is not CCNode, no
  // tree is built.
  kite::Node* root = createObject(document, nullptr, attachComponent, listener);
  if (root) {
    queueChildren(document, root, 1);
    while (!pending.empty()) {
      const Pending next = pending.back();
      pending.pop_back();
      // A child that makes no node is skipped with its whole subtree, because its children are
      // never queued.
      if (kite::Node* node = createObject(*next.dict, next.parent, attachComponent, listener)) {
        queueChildren(*next.dict, node, next.depth + 1);
      }
    }
    // _node holds its own reference; the caller receives the same pointer.
    root->retain();
    _node = root;
  }
  TriggerMng::getInstance()->parse(document);
  return root;
}

kite::Node* SceneReader::createObject(const rapidjson::Value& dict, kite::Node* parent,
                                      AttachComponentType attachComponent,
                                      const Listener& listener) {
  DictionaryHelper* json = DictionaryHelper::getInstance();
  const char* className = json->getStringValue(dict, "classname");
  if (!className || std::string_view(className) != "CCNode") return nullptr;

  // A node with a parent is chosen only after the components are read, because a render component
  // may supply it.
  kite::Node* node = parent ? nullptr : kite::Node::create();
  kite::Vector<kite::Component*> components;
  kite::Vector<ComRender*> render;  // at most one: the last render component read

  const int count = json->getArrayCount(dict, "components");
  for (int i = 0; i < count; ++i) {
    const rapidjson::Value& entry = json->getDictionaryAt(dict, "components", i);
    // Reading stops at the first null entry, as it does for the child list.
    if (entry.IsNull()) break;
    const char* comName = json->getStringValue(entry, "classname");
    kite::Component* component =
        ObjectFactory::getInstance()->createComponent(comName ? comName : "");
    // A component whose serialize fails is dropped. The listener below still receives it, and it
    // also receives a null component.
    if (component && component->serialize(const_cast<rapidjson::Value*>(&entry))) {
      if (auto* renderComponent = dynamic_cast<ComRender*>(component)) {
        render.clear();
        render.pushBack(renderComponent);
      } else {
        components.pushBack(component);
      }
    }
    if (listener) listener(component, const_cast<rapidjson::Value*>(&entry));
  }

  if (parent) {
    ComRender* renderComponent = render.empty() ? nullptr : render.at(0);
    // In RENDER_NODE mode, the render component's own node becomes the child and the component is
    // not attached. The retain before setNode(nullptr) and the autorelease after addChild keep the
    // node alive during the hand-over. Otherwise, a plain node is made and the render component is
    // attached to it like the rest.
    if (attachComponent == RENDER_NODE && renderComponent) {
      node = renderComponent->getNode();
      node->retain();
      renderComponent->setNode(nullptr);
      parent->addChild(node);
      node->autorelease();
    } else {
      node = kite::Node::create();
      if (renderComponent) components.pushBack(renderComponent);
      parent->addChild(node);
    }
  }

  setPropertyFromJsonDict(dict, node);
  for (kite::Component* component : components) node->addComponent(component);
  return node;
}

void SceneReader::setPropertyFromJsonDict(const rapidjson::Value& root, kite::Node* node) {
  DictionaryHelper* json = DictionaryHelper::getInstance();
  // Defaults given here: visible unless "visible" is 0, tag -1, and both scales 1.
  node->setPosition(json->getFloatValue(root, "x"), json->getFloatValue(root, "y"));
  node->setVisible(json->getIntValue(root, "visible", 1) != 0);
  node->setTag(json->getIntValue(root, "objecttag", -1));
  node->setLocalZOrder(json->getIntValue(root, "zorder"));
  node->setScaleX(json->getFloatValue(root, "scalex", 1.0f));
  node->setScaleY(json->getFloatValue(root, "scaley", 1.0f));
  node->setRotation(json->getFloatValue(root, "rotation"));
}

// Depth-first, pre-order search that returns the first match. The root is checked first, and
// children are pushed in reverse so that the first child is examined before its siblings.
kite::Node* SceneReader::getNodeByTag(int tag) const {
  if (!_node) return nullptr;
  if (_node->getTag() == tag) return _node;
  std::vector<kite::Node*> pending(_node->getChildren().rbegin(), _node->getChildren().rend());
  while (!pending.empty()) {
    kite::Node* node = pending.back();
    pending.pop_back();
    if (node->getTag() == tag) return node;
    pending.insert(pending.end(), node->getChildren().rbegin(), node->getChildren().rend());
  }
  return nullptr;
}

}  // namespace studio
