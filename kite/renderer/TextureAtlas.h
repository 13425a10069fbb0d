#pragma once

#include <GLES2/gl2.h>
#include <sys/types.h>

#include <string>

#include "kite/base/Ref.h"
#include "kite/math/VertexTypes.h"

namespace kite {

class Texture2D;

// An array of textured quads that share one texture, kept in a GL vertex buffer beside a
// fixed index buffer (quad i: 4i, 4i+1, 4i+2, 4i+3, 4i+2, 4i+1) and drawn with one draw
// call. Sprite batches, particle batches, tile-map layers and atlas nodes keep their quads
// in one. Indices are 16-bit, so one draw call reaches MAX_CAPACITY quads; an atlas made
// larger (tile-map layers) draws its quads in runs of MAX_CAPACITY, each run with its own
// vertex offset into the one buffer. Indices and counts out of range are refused with a
// log line. Vertex array objects and buffer mapping are used when the director's renderer
// uses them. Retains its texture. Main thread only.
class TextureAtlas : public Ref {
 public:
  // The quads one draw call addresses; sprite and particle batches grow no further.
  static constexpr ssize_t MAX_CAPACITY = 16384;
  // The largest atlas: 96 MiB of quads.
  static constexpr ssize_t MAX_TOTAL_CAPACITY = MAX_CAPACITY * 64;

  // Autoreleased, or null when initialisation fails.
  static TextureAtlas* create(const std::string& file, ssize_t capacity);
  static TextureAtlas* createWithTexture(Texture2D* texture, ssize_t capacity);

  TextureAtlas();
  ~TextureAtlas() override;

  virtual std::string getDescription() const;

  // The texture from the director's texture cache.
  bool initWithFile(const std::string& file, ssize_t capacity);
  // Room for `capacity` zeroed quads; false when they cannot be allocated or the
  // capacity is negative or above MAX_TOTAL_CAPACITY.
  bool initWithTexture(Texture2D* texture, ssize_t capacity);

  ssize_t getTotalQuads() const { return _totalQuads; }
  ssize_t getCapacity() const { return _capacity; }
  Texture2D* getTexture() const { return _texture; }
  // Retains the new texture, releases the old one.
  void setTexture(Texture2D* texture);
  // The quad array, for the caller to change: marks the atlas dirty.
  V3F_C4B_T2F_Quad* getQuads();
  bool isDirty() const { return _dirty; }
  void setDirty(bool dirty) { _dirty = dirty; }

  // Copies the quad to index (< capacity); total quads grows to index + 1 when needed.
  void updateQuad(V3F_C4B_T2F_Quad* quad, ssize_t index);
  // Inserts the quad at index (<= total quads < capacity), moving the later ones up.
  void insertQuad(V3F_C4B_T2F_Quad* quad, ssize_t index);
  void removeQuadAtIndex(ssize_t index);
  void removeQuadsAtIndex(ssize_t index, ssize_t amount);
  void removeAllQuads() { _totalQuads = 0; }
  void increaseTotalQuadsWith(ssize_t amount);
  // Moves the run of `amount` quads at oldIndex so that it begins at newIndex.
  void moveQuadsFromIndex(ssize_t oldIndex, ssize_t amount, ssize_t newIndex);
  // Moves the quads from index to the end of the used ones so they begin at newIndex.
  void moveQuadsFromIndex(ssize_t index, ssize_t newIndex);
  // Zeroes a run of quads.
  void fillWithEmptyQuadsFromIndex(ssize_t index, ssize_t amount);

  // Changes the capacity, keeping the quads that fit and zeroing new ones; total quads is
  // cut to the new capacity. False (and an empty atlas) when memory runs out.
  bool resizeCapacity(ssize_t capacity);

  // Draws all used quads, one draw call per MAX_CAPACITY of them; the caller has set
  // program and blending.
  void drawQuads();
  // Draws `numberOfQuads` quads from quad `start`, limited to the capacity.
  void drawNumberOfQuads(ssize_t numberOfQuads, ssize_t start = 0);

 protected:
  // Quads that have indices: the capacity, at most MAX_CAPACITY.
  ssize_t indexedQuads() const;
  void setupIndices();
  void setupVBOandVAO();
  void setupVBO();
  void mapBuffers();
  // Whether [index, index + amount) lies within [0, limit]; logs what it refuses.
  bool checkRange(ssize_t index, ssize_t amount, ssize_t limit, const char* operation) const;

  GLushort* _indices = nullptr;
  GLuint _VAOname = 0;
  GLuint _buffersVBO[2] = {0, 0};
  bool _dirty = false;
  ssize_t _totalQuads = 0;
  ssize_t _capacity = 0;
  Texture2D* _texture = nullptr;
  V3F_C4B_T2F_Quad* _quads = nullptr;
  // Decided at initialisation from the configuration.
  bool _useVAO = false;
  bool _useMapBuffer = false;
  bool _buffersMade = false;
  // Quads from 0 that the vertex buffer holds up to date (when not dirty).
  ssize_t _uploadedQuads = 0;
};

}  // namespace kite
