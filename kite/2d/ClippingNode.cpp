#include "kite/2d/ClippingNode.h"

#include "kite/2d/DrawPrimitives.h"
#include "kite/base/Log.h"
#include "kite/math/GLMatrix.h"
#include "kite/renderer/GLProgram.h"
#include "kite/renderer/Renderer.h"
#include "kite/renderer/ShaderCache.h"

namespace kite {

int ClippingNode::s_layer = -1;

namespace {

void setProgramRecursively(Node* node, GLProgram* program) {
  node->setShaderProgram(program);
  for (Node* child : node->getChildren()) setProgramRecursively(child, program);
}

}  // namespace

ClippingNode* ClippingNode::create() { return create(nullptr); }

ClippingNode* ClippingNode::create(Node* stencil) {
  auto* node = new ClippingNode();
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
  if (_stencil) _stencil->onExitTransitionDidStart();
  Node::onExitTransitionDidStart();
}

void ClippingNode::onExit() {
  if (_stencil) _stencil->onExit();
  Node::onExit();
}

void ClippingNode::visitChildren(Renderer* renderer, bool dirty) {
  if (_children.empty()) {
    draw(renderer, _modelViewTransform, dirty);
    return;
  }
  sortAllChildren();
  ssize_t i = 0;
  for (; i < _children.size(); ++i) {
    Node* child = _children.at(i);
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
  renderer->pushGroup(_groupCommand.getRenderQueueID());

  _beforeVisitCmd.init(_globalZOrder);
  _beforeVisitCmd.func = [this] { onBeforeVisit(); };
  renderer->addCommand(&_beforeVisitCmd);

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
  _afterDrawStencilCmd.func = [this] { onAfterDrawStencil(); };
  renderer->addCommand(&_afterDrawStencilCmd);

  visitChildren(renderer, dirty);

  _afterVisitCmd.init(_globalZOrder);
  _afterVisitCmd.func = [this] { onAfterVisit(); };
  renderer->addCommand(&_afterVisitCmd);

  renderer->popGroup();
  kmGLPopMatrix();
}

void ClippingNode::onBeforeVisit() {
  ++s_layer;
  GLint stencilBits = 0;
  glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
  _clipping = s_layer < stencilBits;
  if (!_clipping) {
    // The stencil must not show: its draw calls reach no buffer until after-stencil.
    if (!_loggedTooDeep) {
      log("ClippingNode: stencil layer %d needs more than the framebuffer's %d stencil bits; "
          "children drawn unclipped",
          s_layer, stencilBits);
      _loggedTooDeep = true;
    }
    glGetBooleanv(GL_COLOR_WRITEMASK, _currentColorWriteMask);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &_currentDepthWriteMask);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask(GL_FALSE);
    return;
  }

  const GLint mask = GLint(1u << s_layer);
  _mask_layer_le = mask | (mask - 1);

  _currentStencilEnabled = glIsEnabled(GL_STENCIL_TEST);
  GLint value = 0;
  glGetIntegerv(GL_STENCIL_WRITEMASK, &value);
  _currentStencilWriteMask = GLuint(value);
  glGetIntegerv(GL_STENCIL_FUNC, &value);
  _currentStencilFunc = GLenum(value);
  glGetIntegerv(GL_STENCIL_REF, &_currentStencilRef);
  glGetIntegerv(GL_STENCIL_VALUE_MASK, &value);
  _currentStencilValueMask = GLuint(value);
  glGetIntegerv(GL_STENCIL_FAIL, &value);
  _currentStencilFail = GLenum(value);
  glGetIntegerv(GL_STENCIL_PASS_DEPTH_FAIL, &value);
  _currentStencilPassDepthFail = GLenum(value);
  glGetIntegerv(GL_STENCIL_PASS_DEPTH_PASS, &value);
  _currentStencilPassDepthPass = GLenum(value);

  glEnable(GL_STENCIL_TEST);
  glStencilMask(GLuint(mask));
  glGetBooleanv(GL_DEPTH_WRITEMASK, &_currentDepthWriteMask);
  glDepthMask(GL_FALSE);

  // Clear this layer's bit (set it, when inverted) over the whole screen.
  glStencilFunc(GL_NEVER, mask, GLuint(mask));
  glStencilOp(_inverted ? GL_REPLACE : GL_ZERO, GL_KEEP, GL_KEEP);
  kmGLMatrixMode(KM_GL_MODELVIEW);
  kmGLPushMatrix();
  kmGLLoadIdentity();
  kmGLMatrixMode(KM_GL_PROJECTION);
  kmGLPushMatrix();
  kmGLLoadIdentity();
  DrawPrimitives::drawSolidRect(Point(-1, -1), Point(1, 1), Color4F(1, 1, 1, 1));
  kmGLMatrixMode(KM_GL_PROJECTION);
  kmGLPopMatrix();
  kmGLMatrixMode(KM_GL_MODELVIEW);
  kmGLPopMatrix();

  // The stencil's own pixels reach only the stencil buffer.
  glStencilFunc(GL_NEVER, mask, GLuint(mask));
  glStencilOp(_inverted ? GL_ZERO : GL_REPLACE, GL_KEEP, GL_KEEP);
}

void ClippingNode::onAfterDrawStencil() {
  glDepthMask(_currentDepthWriteMask);
  if (!_clipping) {
    glColorMask(_currentColorWriteMask[0], _currentColorWriteMask[1], _currentColorWriteMask[2],
                _currentColorWriteMask[3]);
    return;
  }
  glStencilFunc(GL_EQUAL, _mask_layer_le, GLuint(_mask_layer_le));
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

void ClippingNode::onAfterVisit() {
  if (_clipping) {
    glStencilFunc(_currentStencilFunc, _currentStencilRef, _currentStencilValueMask);
    glStencilOp(_currentStencilFail, _currentStencilPassDepthFail, _currentStencilPassDepthPass);
    glStencilMask(_currentStencilWriteMask);
    if (!_currentStencilEnabled) glDisable(GL_STENCIL_TEST);
  }
  --s_layer;
}

}  // namespace kite
