#pragma once

#include <sys/types.h>

#include <string>

#include "kite/2d/Node.h"
#include "kite/2d/TextureProtocol.h"
#include "kite/math/BlendFunc.h"
#include "kite/renderer/BatchCommand.h"

namespace kite {

class ParticleSystem;
class TextureAtlas;

// Draws the quads of several particle systems that share one texture and one blend
// function with one batch command. Its children are particle systems kept in ascending
// local z order (equal z in arrival order); child k owns the atlas quads [atlas index,
// atlas index + capacity), atlas indices being the running sums of the capacities. The
// children are updated by the scheduler like any node and write their quads in place; the
// batch never visits them. Owns its atlas (TextureAtlas::MAX_CAPACITY quads at most).
// `create` functions return autoreleased nodes. Main thread only.
class ParticleBatchNode : public Node, public TextureProtocol {
 public:
  static constexpr int DEFAULT_CAPACITY = 500;

  static ParticleBatchNode* createWithTexture(Texture2D* texture, int capacity = DEFAULT_CAPACITY);
  // The texture cache's texture for the image file.
  static ParticleBatchNode* create(const std::string& fileImage, int capacity = DEFAULT_CAPACITY);

  ~ParticleBatchNode() override;

  bool initWithTexture(Texture2D* texture, int capacity);
  bool initWithFile(const std::string& fileImage, int capacity);

  // Only particle systems are taken, and only while the atlas can hold their capacity;
  // anything else is refused with a log line. The first child gives the batch its blend
  // function.
  using Node::addChild;
  void addChild(Node* child, int zOrder, int tag) override;
  // Places the system's run of quads at `index` (growing the atlas when needed) and renumbers
  // the children.
  void insertChild(ParticleSystem* system, int index);
  // The child draws by itself again.
  void removeChild(Node* child, bool cleanup) override;
  void removeChildAtIndex(ssize_t index, bool cleanup);
  void removeAllChildrenWithCleanup(bool cleanup) override;
  // Moves the child and its run of quads among its siblings.
  void reorderChild(Node* child, int zOrder) override;

  using Node::visit;
  void visit(Renderer* renderer, const kmMat4& parentTransform,
             bool parentTransformUpdated) override;
  using Node::draw;
  void draw(Renderer* renderer, const kmMat4& transform, bool transformUpdated) override;

  // Collapses the quad to a point so it shows nothing.
  void disableParticle(int particleIndex);

  Texture2D* getTexture() const override;
  // With a texture whose alpha is not premultiplied, the default blending turns into
  // non-premultiplied blending.
  void setTexture(Texture2D* texture) override;
  void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
  const BlendFunc& getBlendFunc() const override { return _blendFunc; }

  TextureAtlas* getTextureAtlas() const { return _textureAtlas; }
  // Retains the new atlas, releases the old one.
  void setTextureAtlas(TextureAtlas* atlas);

 protected:
  ParticleBatchNode() = default;

  // Atlas indices as the running sums of the children's capacities.
  void updateAllAtlasIndexes();
  // Position among the children of a new child with local z order `z`.
  ssize_t searchNewPositionInChildrenForZ(int z) const;

  TextureAtlas* _textureAtlas = nullptr;
  BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
  BatchCommand _batchCommand;
};

}  // namespace kite
