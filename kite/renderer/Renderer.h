#pragma once

#include <GLES2/gl2.h>
#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stack>
#include <vector>

#include "kite/math/Geometry.h"
#include "kite/math/Mat4.h"
#include "kite/math/VertexTypes.h"

namespace kite {

class RenderCommand;
class QuadCommand;
class GroupCommandManager;

// The commands of one render queue in three lists: negative global z order, zero (in
// arrival order), positive. Indices count through the three lists in that order. Borrows
// the commands. Main thread only.
class RenderQueue {
 public:
  void push_back(RenderCommand* command);
  ssize_t size() const;
  // Sorts the negative and the positive list by ascending global z order.
  void sort();
  // Null past the end.
  RenderCommand* operator[](ssize_t index) const;
  // Empties the lists, keeping their capacity.
  void clear();

 private:
  std::vector<RenderCommand*> _queueNegZ;
  std::vector<RenderCommand*> _queue0;
  std::vector<RenderCommand*> _queuePosZ;
};

// Turns a frame's render commands into GL ES 2.0 draw calls. During the scene visit nodes
// append commands with `addCommand`; `render` then sorts every queue, walks the main
// queue, draws consecutive quad commands of one material from a shared vertex buffer in
// one call, runs custom, batch and group commands in their place, and empties the queues. Owned
// by the director. Main thread only (the GL context is current there).
class Renderer {
 public:
  // Quads the shared vertex buffer holds; longer runs are drawn in several flushes.
  static constexpr int VBO_SIZE = 1024;

  // Makes no GL call.
  Renderer();
  ~Renderer();

  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Creates the GL buffers; until then `render` draws nothing. Called once the director
  // has a GL view and the configuration has read the GPU's capabilities.
  void initGLView();

  // Appends the command to the queue on top of the group stack (the main queue, 0, by
  // default). The command must stay alive until `render` returns.
  void addCommand(RenderCommand* command);
  void pushGroup(int renderQueueID);
  void popGroup();
  // Appends an empty queue and returns its id; queues are never removed.
  int createRenderQueue();

  // Draws the frame's commands (when a GL view is assigned) and empties every queue.
  void render();
  // Empties every queue and the batch without drawing.
  void clean();

  // Whether a box of `size` under the model-view `transform` overlaps the window.
  bool checkVisibility(const kmMat4& transform, const Size& size);

  // Draw calls and vertices of the last frame; code that issues its own draw calls adds
  // them here.
  size_t getDrawnBatches() const { return _drawnBatches; }
  size_t getDrawnVertices() const { return _drawnVertices; }
  void addDrawnBatches(size_t number) { _drawnBatches += number; }
  void addDrawnVertices(size_t number) { _drawnVertices += number; }

  GroupCommandManager* getGroupCommandManager() const { return _groupCommandManager; }

  // Narrows the GL paths `initGLView` may choose (vertex array objects, buffer mapping);
  // both are used by default when the context has them. Call before `initGLView`.
  void restrictGLPaths(bool allowVertexArrayObjects, bool allowBufferMapping);
  bool usesVertexArrayObject() const { return _useVAO; }
  bool usesBufferMapping() const { return _useMapBuffer; }

 private:
  void setupBuffer();
  void visitRenderQueue(int queueID);
  void drawQuadCommand(QuadCommand* command);
  void flush();
  // Flush steps: the filled quads into the vertex buffer, then the vertex layout bound.
  void uploadQuads();
  void bindQuadAttributes();

  std::stack<int> _commandGroupStack;
  std::vector<RenderQueue> _renderGroups;
  // The queues being drawn at the moment, so that a group cannot draw itself.
  std::vector<bool> _visiting;
  uint32_t _lastMaterialID = 0;

  // Consecutive quads of the buffer that come from one command (a command longer than the
  // buffer is batched as several runs).
  struct BatchedRun {
    QuadCommand* command;
    int quadCount;
  };
  std::vector<BatchedRun> _batchedQuadCommands;

  std::unique_ptr<std::array<V3F_C4B_T2F_Quad, VBO_SIZE>> _quads;
  std::unique_ptr<std::array<GLushort, VBO_SIZE * 6>> _indices;
  GLuint _quadVAO = 0;
  GLuint _buffersVBO[2] = {0, 0};
  int _numQuads = 0;
  bool _glViewAssigned = false;
  bool _allowVAO = true;
  bool _allowMapBuffer = true;
  bool _useVAO = false;
  bool _useMapBuffer = false;

  size_t _drawnBatches = 0;
  size_t _drawnVertices = 0;

  GroupCommandManager* _groupCommandManager;
};

}  // namespace kite
