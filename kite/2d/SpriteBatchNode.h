#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "kite/2d/Node.h"
#include "kite/2d/TextureProtocol.h"
#include "kite/math/BlendFunc.h"
#include "kite/renderer/BatchCommand.h"

namespace kite {

class Sprite;
class Texture2D;
class TextureAtlas;

// Draws all its descendant sprites, which share its texture, with one batch command: each
// descendant keeps its quad at its own index of the node's texture atlas, in the order of
// the children's z orders (children below z 0 before their parent). The atlas grows by a
// third when full, up to TextureAtlas::MAX_CAPACITY quads. Owns the atlas; the descendants
// are held by the scene graph, not by the list kept here, and leave batched mode when the
// node goes. `create` functions return autoreleased nodes. Main thread only.
class SpriteBatchNode : public Node, public TextureProtocol {
 public:
  // Capacity used when 0 is asked for.
  static constexpr ssize_t DEFAULT_CAPACITY = 29;

  static SpriteBatchNode* createWithTexture(Texture2D* texture,
                                            ssize_t capacity = DEFAULT_CAPACITY);
  // The texture cache's texture for the file.
  static SpriteBatchNode* create(const std::string& fileImage, ssize_t capacity = DEFAULT_CAPACITY);

  ~SpriteBatchNode() override;

  // An empty texture and the default capacity.
  bool init() override;
  bool initWithTexture(Texture2D* texture, ssize_t capacity);
  bool initWithFile(const std::string& fileImage, ssize_t capacity);

  // "<SpriteBatchNode | tag = %d>".
  std::string getDescription() const override;

  TextureAtlas* getTextureAtlas() const { return _textureAtlas; }
  // Retains the new atlas, releases the old one.
  void setTextureAtlas(TextureAtlas* textureAtlas);
  // In atlas order: the sprite at position i has atlas index i.
  const std::vector<Sprite*>& getDescendants() const { return _descendants; }

  Texture2D* getTexture() const override;
  void setTexture(Texture2D* texture) override;
  void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
  const BlendFunc& getBlendFunc() const override { return _blendFunc; }

  // Children must be sprites of the node's texture, with subtrees of such sprites;
  // anything else is refused with a log line.
  using Node::addChild;
  void addChild(Node* child, int localZOrder, int tag) override;
  void removeChild(Node* child, bool cleanup) override;
  void removeChildAtIndex(ssize_t index, bool cleanup);
  void removeAllChildrenWithCleanup(bool cleanup) override;
  // Nothing when the z order is unchanged; the atlas is re-sorted at the next visit.
  void reorderChild(Node* child, int localZOrder) override;
  void sortAllChildren() override;
  void reorderBatch(bool reorder) { _reorderChildDirty = reorder; }

  // Sorts, then draws itself; the children are updated from `draw`, not visited.
  void visit(Renderer* renderer, const kmMat4& parentTransform,
             bool parentTransformUpdated) override;
  using Node::draw;
  using Node::visit;
  void draw(Renderer* renderer, const kmMat4& transform, bool transformUpdated) override;

  // --- Atlas bookkeeping (also used by the batch's sprites and by tile-map layers) ---
  // Puts the sprite and its subtree at the end of the atlas.
  void appendChild(Sprite* sprite);
  // Takes the sprite and its subtree out of the atlas and out of batched mode.
  void removeSpriteFromAtlas(Sprite* sprite);
  // Grows the capacity by a third; false when the atlas cannot grow.
  bool increaseAtlasCapacity();
  // Gives the subtree of `parent` consecutive atlas indices from `index` in drawing order;
  // returns the next free index.
  ssize_t rebuildIndexInOrder(Node* parent, ssize_t index);
  ssize_t highestAtlasIndexInChild(Sprite* sprite);
  ssize_t lowestAtlasIndexInChild(Sprite* sprite);
  // The atlas index a child with local z order `z` should take among its siblings.
  ssize_t atlasIndexForChild(Sprite* sprite, int z);
  // Inserts the sprite's quad at `index` without adding it to the scene graph.
  void insertQuadFromSprite(Sprite* sprite, ssize_t index);
  // Adds the sprite to the scene graph with atlas index `z` and no quad.
  SpriteBatchNode* addSpriteWithoutQuad(Sprite* child, int z, int tag);

  // Whether the node and its subtree are sprites of this node's texture; logs the first
  // that is not, naming `caller`.
  bool canHold(Node* node, const char* caller) const;

  // Children in (local z, arrival) order, keeping the order of equal keys: re-indexing
  // resets the arrivals of batched sprites to 0.
  static void sortChildrenStably(Vector<Node*>& children);

 protected:
  SpriteBatchNode() = default;

  void updateBlendFunc();
  void updateAtlasIndex(Sprite* sprite, ssize_t* curIndex);
  // Takes the atlas index `*curIndex` for the sprite and advances it.
  void takeAtlasIndex(Sprite* sprite, ssize_t* curIndex);
  // Exchanges the quads and descendants at the two atlas positions.
  void swap(ssize_t oldIndex, ssize_t newIndex);

  TextureAtlas* _textureAtlas = nullptr;
  BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
  BatchCommand _batchCommand;
  std::vector<Sprite*> _descendants;
};

}  // namespace kite
