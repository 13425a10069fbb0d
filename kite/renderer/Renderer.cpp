/*
 * Collects render commands into numbered queues during the scene visit and replays them in render.
 * Each queue is sorted, the main queue is walked, and group commands descend into their own
 * queues. Quad commands are copied into one CPU buffer with transformed positions. flush uploads
 * that buffer and issues one indexed draw per run of equal material id. Other command types flush
 * first and forget the last material.
 */
#include "kite/renderer/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kite/base/Director.h"
#include "kite/renderer/BatchCommand.h"
#include "kite/renderer/CustomCommand.h"
#include "kite/renderer/GLExtensions.h"
#include "kite/renderer/GLProgram.h"
#include "kite/renderer/GLStateCache.h"
#include "kite/renderer/GroupCommand.h"
#include "kite/renderer/QuadCommand.h"
#include "kite/renderer/QuadVertexLayout.h"

namespace kite {

namespace {

// std::sort is not stable, so commands of equal nonzero order may swap; the zero list is never
// sorted and keeps arrival order.
bool lessGlobalOrder(const RenderCommand* a, const RenderCommand* b) {
  return a->getGlobalOrder() < b->getGlobalOrder();
}

void transformPosition(Vertex3F& position, const kmMat4& mv) {
  const kmVec3 in{position.x, position.y, position.z};
  kmVec3 out;
  kmVec3Transform(&out, &in, &mv);
  position = {out.x, out.y, out.z};
}

}  // namespace

void RenderQueue::push_back(RenderCommand* command) {
  const float z = command->getGlobalOrder();
  // A NaN order fails both tests and lands in the zero list.
  if (z < 0) {
    _queueNegZ.push_back(command);
  } else if (z > 0) {
    _queuePosZ.push_back(command);
  } else {
    _queue0.push_back(command);
  }
}

ssize_t RenderQueue::size() const {
  return ssize_t(_queueNegZ.size() + _queue0.size() + _queuePosZ.size());
}

void RenderQueue::sort() {
  std::sort(_queueNegZ.begin(), _queueNegZ.end(), lessGlobalOrder);
  std::sort(_queuePosZ.begin(), _queuePosZ.end(), lessGlobalOrder);
}

// Example: lists of 2, 3 and 1 commands; index 4 skips the 2 negative ones and returns _queue0[2].
RenderCommand* RenderQueue::operator[](ssize_t index) const {
  if (index < 0) return nullptr;
  size_t i = size_t(index);
  if (i < _queueNegZ.size()) return _queueNegZ[i];
  i -= _queueNegZ.size();
  if (i < _queue0.size()) return _queue0[i];
  i -= _queue0.size();
  if (i < _queuePosZ.size()) return _queuePosZ[i];
  return nullptr;
}

void RenderQueue::clear() {
  _queueNegZ.clear();
  _queue0.clear();
  _queuePosZ.clear();
}

Renderer::Renderer()
    : _quads(std::make_unique<std::array<V3F_C4B_T2F_Quad, VBO_SIZE>>()),
      _indices(std::make_unique<std::array<GLushort, VBO_SIZE * 6>>()),
      _groupCommandManager(new GroupCommandManager(this)) {
  // Queue 0 stays at the bottom of the group stack, so addCommand always has a target.
  _commandGroupStack.push(0);
  _renderGroups.emplace_back();
  _batchedQuadCommands.reserve(64);
}

Renderer::~Renderer() {
  // Group commands that outlive the renderer keep the manager alive; the null back pointer makes
  // their later getGroupID return 0 instead of calling a destroyed renderer.
  _groupCommandManager->_renderer = nullptr;
  _groupCommandManager->release();
  if (!_glViewAssigned) return;
  glDeleteBuffers(2, _buffersVBO);
  if (_useVAO) {
    glext::vertexArrays().deleteVertexArrays(1, &_quadVAO);
    GL::bindVAO(0);
  }
}

void Renderer::restrictGLPaths(bool allowVertexArrayObjects, bool allowBufferMapping) {
  _allowVAO = allowVertexArrayObjects;
  _allowMapBuffer = allowBufferMapping;
}

void Renderer::initGLView() {
  if (_glViewAssigned) return;
  // The indices never change, so they are written once and uploaded as static data.
  fillQuadIndices(_indices->data(), VBO_SIZE);
  _useVAO = _allowVAO && glext::hasVertexArrayObjects();
  _useMapBuffer = _allowMapBuffer && glext::hasMapBuffer();
  setupBuffer();
  _glViewAssigned = true;
}

void Renderer::setupBuffer() {
  constexpr GLsizeiptr vertexBytes = kQuadBytes * VBO_SIZE;
  constexpr GLsizeiptr indexBytes = sizeof(GLushort) * 6 * VBO_SIZE;
  // _quadVAO records the enabled attributes, pointers and element buffer binding made while it is
  // bound. It is therefore bound before them and unbound before the element buffer, so that
  // unbinding does not reach it.
  if (_useVAO) {
    glext::vertexArrays().genVertexArrays(1, &_quadVAO);
    GL::bindVAO(_quadVAO);
    glGenBuffers(2, _buffersVBO);
    glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
    glBufferData(GL_ARRAY_BUFFER, vertexBytes, _quads->data(), GL_DYNAMIC_DRAW);
    // These enables go straight to GL: they belong to _quadVAO, while GL::enableVertexAttribs
    // tracks array 0.
    for (GLuint index = 0; index < GLProgram::VERTEX_ATTRIB_MAX; ++index) {
      glEnableVertexAttribArray(index);
    }
    setQuadAttributePointers();
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffersVBO[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, indexBytes, _indices->data(), GL_STATIC_DRAW);
    GL::bindVAO(0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
  } else {
    glGenBuffers(2, _buffersVBO);
    GL::bindVAO(0);
    glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
    glBufferData(GL_ARRAY_BUFFER, vertexBytes, _quads->data(), GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffersVBO[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, indexBytes, _indices->data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  }
}

void Renderer::addCommand(RenderCommand* command) {
  _renderGroups[size_t(_commandGroupStack.top())].push_back(command);
}

void Renderer::pushGroup(int renderQueueID) {
  if (renderQueueID < 0 || size_t(renderQueueID) >= _renderGroups.size()) return;
  _commandGroupStack.push(renderQueueID);
}

void Renderer::popGroup() {
  // The main queue stays at the bottom.
  if (_commandGroupStack.size() > 1) _commandGroupStack.pop();
}

int Renderer::createRenderQueue() {
  _renderGroups.emplace_back();
  return int(_renderGroups.size() - 1);
}

void Renderer::render() {
  if (_glViewAssigned) {
    _drawnBatches = 0;
    _drawnVertices = 0;
    for (RenderQueue& queue : _renderGroups) queue.sort();
    // One flag per queue, so a group command never re-enters a queue already on the visit path.
    _visiting.assign(_renderGroups.size(), false);
    visitRenderQueue(0);
    flush();
    // The next frame assumes no material, so its first flush sets one.
    _lastMaterialID = 0;
  }
  clean();
}

void Renderer::clean() {
  for (RenderQueue& queue : _renderGroups) queue.clear();
  _batchedQuadCommands.clear();
  _numQuads = 0;
  _lastMaterialID = 0;
}

void Renderer::visitRenderQueue(int queueID) {
  _visiting[size_t(queueID)] = true;
  // Commands added while the queue is visited wait for the next frame. The queue is found
  // by index each time: a command may create queues, which moves them.
  const ssize_t size = _renderGroups[size_t(queueID)].size();
  for (ssize_t index = 0; index < size; ++index) {
    RenderCommand* command = _renderGroups[size_t(queueID)][index];
    if (!command) continue;
    switch (command->getType()) {
      case RenderCommand::Type::QUAD_COMMAND:
        drawQuadCommand(static_cast<QuadCommand*>(command));
        break;
      case RenderCommand::Type::CUSTOM_COMMAND:
        // Pending quads are drawn first so they keep their place before this command. The material
        // is forgotten so the next quads set program, texture and blend again.
        flush();
        _lastMaterialID = 0;
        static_cast<CustomCommand*>(command)->execute();
        break;
      case RenderCommand::Type::BATCH_COMMAND:
        flush();
        _lastMaterialID = 0;
        static_cast<BatchCommand*>(command)->execute();
        break;
      case RenderCommand::Type::GROUP_COMMAND: {
        flush();
        _lastMaterialID = 0;
        const int groupID = static_cast<GroupCommand*>(command)->getRenderQueueID();
        // A group must name another queue that is not already being drawn.
        if (groupID > 0 && size_t(groupID) < _visiting.size() && !_visiting[size_t(groupID)]) {
          visitRenderQueue(groupID);
        }
        break;
      }
      default:
        break;
    }
  }
  // Cleared on return, so another group command may enter this queue later.
  _visiting[size_t(queueID)] = false;
}

void Renderer::drawQuadCommand(QuadCommand* command) {
  const V3F_C4B_T2F_Quad* source = command->getQuads();
  ssize_t remaining = command->getQuadCount();
  if (!source || remaining <= 0) return;
  // A command that does not fit beside the batched quads gets an empty buffer, so it is split only
  // when longer than the whole buffer. Example: 3000 quads become 1024, 1024 and 952, and the last
  // 952 stay batched.
  if (_numQuads + remaining > VBO_SIZE) flush();
  // A command longer than the buffer is drawn in pieces of at most a buffer each.
  const kmMat4& mv = command->getModelView();
  while (remaining > 0) {
    if (_numQuads == VBO_SIZE) flush();
    const int count = int(std::min<ssize_t>(remaining, VBO_SIZE - _numQuads));
    V3F_C4B_T2F_Quad* target = &(*_quads)[size_t(_numQuads)];
    // The copy is transformed in place; the command's own quads stay unchanged.
    std::memcpy(target, source, size_t(count) * sizeof(V3F_C4B_T2F_Quad));
    for (int i = 0; i < count; ++i) {
      transformPosition(target[i].tl.vertices, mv);
      transformPosition(target[i].bl.vertices, mv);
      transformPosition(target[i].tr.vertices, mv);
      transformPosition(target[i].br.vertices, mv);
    }
    // One run per piece, so flush knows how many quads share each material.
    _batchedQuadCommands.push_back({command, count});
    _numQuads += count;
    source += count;
    remaining -= count;
  }
}

void Renderer::uploadQuads() {
  const GLsizeiptr bytes = kQuadBytes * _numQuads;
  glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
  bool uploaded = false;
  if (_useMapBuffer) {
    // Fresh storage first, so the GL need not wait for draws still reading the old one.
    glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_DYNAMIC_DRAW);
    void* mapped = glext::mapBuffer().mapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY_OES);
    if (mapped) {
      std::memcpy(mapped, _quads->data(), size_t(bytes));
      uploaded = glext::mapBuffer().unmapBuffer(GL_ARRAY_BUFFER) == GL_TRUE;
    }
  }
  // This is also the path when mapping is unused, the map fails or the unmap returns GL_FALSE.
  if (!uploaded) glBufferData(GL_ARRAY_BUFFER, bytes, _quads->data(), GL_DYNAMIC_DRAW);
}

void Renderer::bindQuadAttributes() {
  if (_useVAO) {
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    GL::bindVAO(_quadVAO);
  } else {
    GL::enableVertexAttribs(GL::VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
    // Needs _buffersVBO[0] still bound from uploadQuads: the pointers refer to the buffer bound at
    // this call.
    setQuadAttributePointers();
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffersVBO[1]);
  }
}

void Renderer::flush() {
  if (_numQuads <= 0 || _batchedQuadCommands.empty()) return;
  uploadQuads();
  bindQuadAttributes();

  ssize_t start = 0;
  ssize_t pending = 0;
  // Starting from the previous flush's material lets a continuing batch skip useMaterial.
  uint32_t current = _lastMaterialID;
  // start and pending count quads at 6 indices, or 12 bytes, each. Example: runs A 10, A 5, B 20
  // draw 90 indices from byte 0, then 120 indices from byte 180.
  auto draw = [&] {
    glDrawElements(GL_TRIANGLES, GLsizei(pending * 6), GL_UNSIGNED_SHORT,
                   reinterpret_cast<const GLvoid*>(start * 6 * sizeof(GLushort)));
    ++_drawnBatches;
    _drawnVertices += size_t(pending * 6);
    start += pending;
    pending = 0;
  };
  for (const BatchedRun& run : _batchedQuadCommands) {
    if (run.command->getMaterialID() != current) {
      if (pending > 0) draw();
      run.command->useMaterial();
      current = run.command->getMaterialID();
      _lastMaterialID = current;
    }
    pending += run.quadCount;
  }
  if (pending > 0) draw();

  if (_useVAO) {
    GL::bindVAO(0);
  } else {
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  }
  _batchedQuadCommands.clear();
  _numQuads = 0;
}

// Tests the screen-aligned bounding rectangle of the transformed box against the window, reading
// only m[0], m[1], m[4], m[5], m[12] and m[13]. Example: window 480×320, 100×50 box, identity:
// centreX = −190, halfX = 50, and 140 < 240.
bool Renderer::checkVisibility(const kmMat4& transform, const Size& size) {
  const Size& winSize = Director::getInstance()->getWinSize();
  const float screenHalfWidth = winSize.width * 0.5f;
  const float screenHalfHeight = winSize.height * 0.5f;
  const float a = size.width * 0.5f;
  const float b = size.height * 0.5f;
  const float* m = transform.mat;
  // The box's half axes on screen; its centre (a, b, 0) relative to the screen's centre.
  const float ax = a * m[0], ay = a * m[1];
  const float bx = b * m[4], by = b * m[5];
  const float centreX = ax + bx + m[12] - screenHalfWidth;
  const float centreY = ay + by + m[13] - screenHalfHeight;
  // Half the width and height of the box's bounding rectangle.
  const float halfX = std::fabs(ax) + std::fabs(bx);
  const float halfY = std::fabs(ay) + std::fabs(by);
  // The tests are strict, so a box that only touches an edge counts as not visible.
  return std::fabs(centreX) - halfX < screenHalfWidth &&
         std::fabs(centreY) - halfY < screenHalfHeight;
}

}  // namespace kite
