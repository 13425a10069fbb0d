/*
 * Implements stencil clipping by queuing render commands in order inside a group. One command
 * begins the node's stencil layer, then come the stencil's own draws and a command that switches
 * the layer from writing the mask to testing it. The children's draws follow, then a command that
 * ends the layer. The lambdas capture the node, so they read its stencil layer and inverted flag
 * when the renderer runs them, not at visit time. Lifecycle callbacks are forwarded to the stencil
 * because it is not a child.
 */
#include "kite/2d/ClippingNode.h"

#include "kite/base/Log.h"
#include "kite/math/GLMatrix.h"
#include "kite/renderer/GLProgram.h"
#include "kite/renderer/Renderer.h"
#include "kite/renderer/ShaderCache.h"

namespace kite {

namespace {

// The program is given to the whole subtree, since the stencil's children draw into the mask too.
void setProgramRecursively(Node* node, GLProgram* program) {
  node->setShaderProgram(program);
  for (Node* child : node->getChildren()) setProgramRecursively(child, program);
}

}  // namespace

ClippingNode* ClippingNode::create() { return create(nullptr); }

ClippingNode* ClippingNode::create(Node* stencil) {
  auto* node = new ClippingNode();
  // init with a stencil always returns true, so its result is not checked.
  node->init(stencil);
  node->autorelease();
  return node;
}

ClippingNode::~ClippingNode() {
  if (_stencil) {
    _stencil->stopAllActions();
    _stencil->release();
  }
}

bool ClippingNode::init() { return init(nullptr); }

bool ClippingNode::init(Node* stencil) {
  setStencil(stencil);
  _alphaThreshold = 1;
  _inverted = false;
  return true;
}

void ClippingNode::setStencil(Node* stencil) {
  if (stencil == _stencil) return;
  if (stencil) stencil->retain();
  if (_stencil) _stencil->release();
  _stencil = stencil;
}

void ClippingNode::onEnter() {
  Node::onEnter();
  if (_stencil) _stencil->onEnter();
}

void ClippingNode::onEnterTransitionDidFinish() {
  Node::onEnterTransitionDidFinish();
  if (_stencil) _stencil->onEnterTransitionDidFinish();
}

void ClippingNode::onExitTransitionDidStart() {
  // Exit runs the stencil before the node, the reverse of entry.
  if (_stencil) _stencil->onExitTransitionDidStart();
  Node::onExitTransitionDidStart();
}

void ClippingNode::onExit() {
  if (_stencil) _stencil->onExit();
  Node::onExit();
}

void ClippingNode::visitChildren(Renderer* renderer, bool dirty) {
  // With no children only the node's own draw is queued.
  if (_children.empty()) {
    draw(renderer, _modelViewTransform, dirty);
    return;
  }
  sortAllChildren();
  ssize_t i = 0;
  for (; i < _children.size(); ++i) {
    Node* child = _children.at(i);
    // The children are sorted, so the first one with z 0 or more ends the run drawn beneath the
    // node.
    if (!child || child->getLocalZOrder() >= 0) break;
    child->visit(renderer, _modelViewTransform, dirty);
  }
  draw(renderer, _modelViewTransform, dirty);
  for (; i < _children.size(); ++i) _children.at(i)->visit(renderer, _modelViewTransform, dirty);
}

void ClippingNode::visit(Renderer* renderer, const kmMat4& parentTransform,
                         bool parentTransformUpdated) {
  if (!_visible) return;
  // Nothing to clip with: the children are drawn as a plain node draws them.
  if (!_stencil) {
    Node::visit(renderer, parentTransform, parentTransformUpdated);
    return;
  }
  const bool dirty = _transformUpdated || parentTransformUpdated;
  if (dirty) kmMat4Multiply(&_modelViewTransform, &parentTransform, &getNodeToParentTransform());
  _transformUpdated = false;
  kmGLPushMatrix();
  kmGLLoadMatrix(&_modelViewTransform);

  _groupCommand.init(_globalZOrder);
  renderer->addCommand(&_groupCommand);
  // Every command queued until popGroup goes into the group's own queue, so the layer's begin and
  // end bracket exactly the stencil and the children.
  renderer->pushGroup(_groupCommand.getRenderQueueID());

  _beforeVisitCmd.init(_globalZOrder);
  _beforeVisitCmd.func = [this] {
    _stencilLayer.begin(_inverted, "ClippingNode", "children drawn unclipped");
  };
  renderer->addCommand(&_beforeVisitCmd);

  // At a threshold of 1 or more the stencil keeps its own programs.
  if (_alphaThreshold < 1) {
    GLProgram* program = ShaderCache::getInstance()->getProgram(
        GLProgram::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST_NO_MV);
    if (program) {
      const GLint alphaValueLocation =
          program->getUniformLocation(GLProgram::UNIFORM_NAME_ALPHA_TEST_VALUE);
      program->use();
      program->setUniformLocationWith1f(alphaValueLocation, _alphaThreshold);
      setProgramRecursively(_stencil, program);
    }
  }
  _stencil->visit(renderer, _modelViewTransform, dirty);

  _afterDrawStencilCmd.init(_globalZOrder);
  _afterDrawStencilCmd.func = [this] { _stencilLayer.afterStencil(); };
  renderer->addCommand(&_afterDrawStencilCmd);

  visitChildren(renderer, dirty);

  _afterVisitCmd.init(_globalZOrder);
  _afterVisitCmd.func = [this] { _stencilLayer.end(); };
  renderer->addCommand(&_afterVisitCmd);

  renderer->popGroup();
  kmGLPopMatrix();
}

}  // namespace kite
