/*
 * Defers a script's drawing to render time and then undoes its side effects. draw queues the
 * node's single custom command, and the renderer later calls onDraw through it. onDraw records the
 * model-view stack, passes the transform to the Lua handler, and then restores that stack, unbinds
 * the buffers and clears the GL state cache.
 */
#include "kite/scripting/lua/GLNode.h"

#include "kite/base/Ref.h"
#include "kite/math/GLMatrix.h"
#include "kite/renderer/GLStateCache.h"
#include "kite/renderer/Renderer.h"
#include "kite/scripting/lua/LuaEngine.h"
#include "kite/scripting/lua/LuaStack.h"
#include "kite/scripting/lua/ScriptHandlerMgr.h"

namespace kite {

namespace {

// Puts the model-view stack back as it was before a script's drawing: the same depth and
// the same matrix on top.
void restoreModelView(int depth, const kmMat4& top) {
  // The mode is selected first because the script may leave another matrix mode current. The pops
  // and pushes only bring the stack back to the recorded depth; the load then restores the
  // recorded top.
  kmGLMatrixMode(KM_GL_MODELVIEW);
  while (kmGLGetStackDepth(KM_GL_MODELVIEW) > depth) kmGLPopMatrix();
  while (kmGLGetStackDepth(KM_GL_MODELVIEW) < depth) kmGLPushMatrix();
  kmGLLoadMatrix(&top);
}

}  // namespace

GLNode* GLNode::create() { return autoreleased(new GLNode()); }

GLNode::~GLNode() = default;

void GLNode::draw(Renderer* renderer, const kmMat4& transform, bool transformUpdated) {
  _customCommand.init(_globalZOrder);
  // The transform is captured by value because the command runs after this visit has returned.
  _customCommand.func = [this, transform, transformUpdated] {
    onDraw(transform, transformUpdated);
  };
  renderer->addCommand(&_customCommand);
}

void GLNode::onDraw(const kmMat4& transform, bool transformUpdated) {
  const int handler = ScriptHandlerMgr::getInstance()->getObjectHandler(
      this, ScriptHandlerMgr::HandlerType::GL_NODE_DRAW);
  LuaEngine* engine = LuaEngine::getInstance();
  // A handler id of 0 means none is registered. In that case nothing is recorded or restored.
  if (handler == 0 || !engine) return;

  const int depth = kmGLGetStackDepth(KM_GL_MODELVIEW);
  kmMat4 top;
  kmGLGetMatrix(KM_GL_MODELVIEW, &top);

  LuaStack* stack = engine->getLuaStack();
  lua_State* L = stack->getLuaState();
  lua_newtable(L);
  // The table is 1-based: element k goes to entry k + 1.
  for (int k = 0; k < 16; ++k) {
    stack->pushFloat(transform.mat[k]);
    lua_rawseti(L, -2, k + 1);
  }
  stack->pushBoolean(transformUpdated);
  // Two arguments: the matrix table and the flag.
  stack->executeFunctionByHandler(handler, 2);
  stack->clean();

  restoreModelView(depth, top);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  // Dropping the cache makes later commands rebind their state instead of trusting values the
  // script may have changed.
  GL::forgetCachedState();
}

}  // namespace kite
