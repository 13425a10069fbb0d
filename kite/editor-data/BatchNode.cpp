/*
 * Draws its children in z order, wrapping each run of consecutive armature children in a render
 * group command while the commands of other children go straight into the enclosing queue between
 * the groups. addChild and removeChild point armatures at this node or away from it, and visit
 * refreshes the model-view matrix when needed and hands it to draw. draw reuses the stored group
 * commands by index each frame and creates one only when a frame has more runs than it has
 * commands; the children armature, armature, sprite, armature give two groups.
 */
#include "kite/editor-data/BatchNode.h"

#include "kite/editor-data/Armature.h"
#include "kite/math/GLMatrix.h"
#include "kite/renderer/GLProgram.h"
#include "kite/renderer/Renderer.h"
#include "kite/renderer/ShaderCache.h"

namespace studio {

BatchNode* BatchNode::create() {
  auto* node = new BatchNode();
  return kite::autoreleasedOrNull(node, node->init());
}

BatchNode::~BatchNode() = default;

bool BatchNode::init() {
  // The shader is set even when the base init fails; the base result alone decides success.
  const bool initialised = kite::Node::init();
  setShaderProgram(kite::ShaderCache::getInstance()->getProgram(
      kite::GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR));
  return initialised;
}

void BatchNode::addChild(kite::Node* child, int localZOrder, int tag) {
  kite::Node::addChild(child, localZOrder, tag);
  if (auto* armature = dynamic_cast<Armature*>(child)) {
    armature->setBatchNode(this);
    // The first armature makes sure one group command exists; draw adds more as runs need them.
    if (_groupCommands.empty()) _groupCommands.push_back(std::make_unique<kite::GroupCommand>());
  }
}

void BatchNode::removeChild(kite::Node* child, bool cleanup) {
  if (auto* armature = dynamic_cast<Armature*>(child)) armature->setBatchNode(nullptr);
  kite::Node::removeChild(child, cleanup);
}

void BatchNode::visit(kite::Renderer* renderer, const kmMat4& parentTransform,
                      bool parentTransformUpdated) {
  if (!_visible) return;
  const bool dirty = parentTransformUpdated || _transformUpdated;
  // Unless this node or one above it changed, the model-view matrix stored on an earlier frame is
  // reused.
  if (dirty) _modelViewTransform = transform(parentTransform);
  _transformUpdated = false;

  kmGLPushMatrix();
  kmGLLoadMatrix(&_modelViewTransform);
  // Sorting first means runs are formed in z order, not in insertion order.
  sortAllChildren();
  draw(renderer, _modelViewTransform, dirty);
  kmGLPopMatrix();
}

void BatchNode::draw(kite::Renderer* renderer, const kmMat4& transform, bool transformUpdated) {
  _groupsUsed = 0;
  bool groupOpen = false;
  // A child's visit may change the child list: walk a copy.
  const kite::Vector<kite::Node*> children = _children;
  for (kite::Node* child : children) {
    if (auto* armature = dynamic_cast<Armature*>(child)) {
      if (!groupOpen) {
        // One group command per run: a command can stand only once in its parent queue.
        if (_groupsUsed == _groupCommands.size()) {
          _groupCommands.push_back(std::make_unique<kite::GroupCommand>(renderer));
        }
        kite::GroupCommand* group = _groupCommands[_groupsUsed++].get();
        group->init(_globalZOrder);
        renderer->addCommand(group);
        // Armature commands issued after this push land in the group's own queue until popGroup.
        renderer->pushGroup(group->getRenderQueueID());
        groupOpen = true;
      }
      armature->visit(renderer, transform, transformUpdated);
    } else {
      // A non-armature child ends the run, so its commands go to the enclosing queue.
      if (groupOpen) {
        renderer->popGroup();
        groupOpen = false;
      }
      child->visit(renderer, transform, transformUpdated);
    }
  }
  // A run that reaches the last child is still open here.
  if (groupOpen) renderer->popGroup();
}

}  // namespace studio
