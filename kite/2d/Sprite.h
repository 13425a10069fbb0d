#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "kite/2d/Node.h"
#include "kite/2d/TextureProtocol.h"
#include "kite/math/BlendFunc.h"
#include "kite/math/VertexTypes.h"
#include "kite/renderer/QuadCommand.h"

namespace kite {

class SpriteBatchNode;
class SpriteFrame;
class Texture2D;
class TextureAtlas;

// The textured-quad node: a rectangle of a texture (often a sprite frame of a sprite
// sheet) shown with the node's transform, colour and opacity. On its own it queues one quad
// command per frame, which the renderer batches with neighbouring quads of the same
// material. Inside a SpriteBatchNode it only keeps its quad up to date in the batch node's
// atlas, at its atlas index, and the batch node draws all of them at once; it then only
// takes sprites as children. Retains its texture; the batch node and its atlas are
// borrowed. `create` functions return autoreleased sprites, or null when initialisation
// fails. Main thread only.
class Sprite : public Node, public TextureProtocol {
 public:
  // Atlas index of a sprite that has no quad in an atlas.
  static constexpr ssize_t INDEX_NOT_INITIALIZED = -1;

  // The 2 × 2 white texture with a zero rect.
  static Sprite* create();
  // The texture cache's texture for the file ("NO IMG" when it cannot be decoded).
  static Sprite* create(const std::string& filename);
  static Sprite* create(const std::string& filename, const Rect& rect);
  static Sprite* createWithTexture(Texture2D* texture);
  static Sprite* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated = false);
  // Null for a null frame.
  static Sprite* createWithSpriteFrame(SpriteFrame* spriteFrame);
  // The sprite frame cache's frame (its placeholder for an unknown name).
  static Sprite* createWithSpriteFrameName(const std::string& spriteFrameName);

  // "<Sprite | Tag = %d, TextureID = %d>".
  std::string getDescription() const override;

  // --- Node transform setters: in a batch, they mark the quad for rewriting ---
  void setScaleX(float scaleX) override;
  void setScaleY(float scaleY) override;
  void setScale(float scale) override;
  void setScale(float scaleX, float scaleY) override;
  using Node::setPosition;
  void setPosition(const Point& position) override;
  void setPositionZ(float positionZ) override;
  void setSkewX(float skewX) override;
  void setSkewY(float skewY) override;
  void setAnchorPoint(const Point& anchorPoint) override;
  void setVisible(bool visible) override;
  void setRotation(float rotation) override;
  void setRotationSkewX(float rotationX) override;
  void setRotationSkewY(float rotationY) override;
  void ignoreAnchorPointForPosition(bool ignore) override;

  // --- Children (a batched sprite takes only sprites of the batch node's texture) ---
  using Node::addChild;
  void addChild(Node* child, int localZOrder, int tag) override;
  void removeChild(Node* child, bool cleanup) override;
  void removeAllChildrenWithCleanup(bool cleanup) override;
  void reorderChild(Node* child, int localZOrder) override;
  void sortAllChildren() override;

  using Node::draw;
  void draw(Renderer* renderer, const kmMat4& transform, bool transformUpdated) override;
  // Batched: rewrites the quad in the atlas when dirty, then the children's.
  void updateTransform() override;

  // With it set (premultiplied textures), opacity also scales r, g and b.
  void setOpacityModifyRGB(bool modify) override;
  bool isOpacityModifyRGB() const override { return _opacityModifyRGB; }

  // The white texture with a zero rect.
  bool init() override;

  // --- Batch mode ---
  virtual SpriteBatchNode* getBatchNode() const { return _batchNode; }
  // Entered and left by the batch node.
  virtual void setBatchNode(SpriteBatchNode* batchNode);
  virtual bool isDirty() const { return _dirty; }
  virtual void setDirty(bool dirty) { _dirty = dirty; }
  ssize_t getAtlasIndex() const { return _atlasIndex; }
  void setAtlasIndex(ssize_t atlasIndex) { _atlasIndex = atlasIndex; }
  TextureAtlas* getTextureAtlas() const { return _textureAtlas; }
  void setTextureAtlas(TextureAtlas* textureAtlas) { _textureAtlas = textureAtlas; }

  // --- Texture and rectangle ---
  // The texture cache's texture for the file, shown whole.
  virtual void setTexture(const std::string& filename);
  // Null means the 2 × 2 white texture. Ignored while batched.
  void setTexture(Texture2D* texture) override;
  Texture2D* getTexture() const override { return _texture; }
  // The rect (points) of the texture shown, unrotated and untrimmed.
  virtual void setTextureRect(const Rect& rect);
  // `untrimmedSize` becomes the content size.
  virtual void setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize);
  virtual void setVertexRect(const Rect& rect) { _rect = rect; }
  const Rect& getTextureRect() const { return _rect; }
  bool isTextureRectRotated() const { return _rectRotated; }
  // Where the rect's bottom-left lies inside the content box.
  const Point& getOffsetPosition() const { return _offsetPosition; }
  const V3F_C4B_T2F_Quad& getQuad() const { return _quad; }

  // --- Sprite frames ---
  // The sprite frame cache's frame of that name.
  virtual void setSpriteFrame(const std::string& spriteFrameName);
  virtual void setSpriteFrame(SpriteFrame* newFrame);
  virtual void setDisplayFrame(SpriteFrame* newFrame) { setSpriteFrame(newFrame); }
  virtual bool isFrameDisplayed(SpriteFrame* frame) const;
  // A new autoreleased frame describing what the sprite shows.
  virtual SpriteFrame* getSpriteFrame() const;
  virtual SpriteFrame* getDisplayFrame() const { return getSpriteFrame(); }
  virtual SpriteFrame* displayFrame() const { return getSpriteFrame(); }
  // Shows frame `frameIndex` of the animation cache's animation of that name; an unknown
  // name or an index outside its frames is logged and changes nothing.
  virtual void setDisplayFrameWithAnimationName(const std::string& animationName,
                                                ssize_t frameIndex);

  void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
  const BlendFunc& getBlendFunc() const override { return _blendFunc; }

  void setFlippedX(bool flippedX);
  bool isFlippedX() const { return _flippedX; }
  void setFlippedY(bool flippedY);
  bool isFlippedY() const { return _flippedY; }

  // --- Initialisation ---
  virtual bool initWithTexture(Texture2D* texture);
  virtual bool initWithTexture(Texture2D* texture, const Rect& rect);
  virtual bool initWithTexture(Texture2D* texture, const Rect& rect, bool rotated);
  virtual bool initWithSpriteFrame(SpriteFrame* spriteFrame);
  virtual bool initWithSpriteFrameName(const std::string& spriteFrameName);
  // False when the texture cache gives no texture (an empty name).
  virtual bool initWithFile(const std::string& filename);
  virtual bool initWithFile(const std::string& filename, const Rect& rect);

  ~Sprite() override;

 protected:
  Sprite();

  void updateColor() override;
  virtual void setTextureCoords(Rect rect);
  virtual void updateBlendFunc();
  virtual void setReorderChildDirtyRecursively();
  virtual void setDirtyRecursively(bool value);
  // After a transform change: marks the sprite (and its children) for a quad rewrite.
  void markDirtyForBatch();
  // Corner positions in node space from the offset and the rect size.
  void setQuadVertices();
  // The same corners put through `transform`, at the node's z.
  void setQuadVertices(const kmMat4& transform);

  // Fields read for every sprite every frame come first, so that they share cache lines
  // with the end of Node: the batch links and flags a move and a batch update read, then
  // what a draw reads, the quad and the command it fills. The batch-only matrix lives apart.
  SpriteBatchNode* _batchNode = nullptr;
  TextureAtlas* _textureAtlas = nullptr;
  ssize_t _atlasIndex = INDEX_NOT_INITIALIZED;
  bool _dirty = false;
  bool _recursiveDirty = false;
  bool _shouldBeHidden = false;
  bool _rectRotated = false;
  bool _opacityModifyRGB = false;
  bool _flippedX = false;
  bool _flippedY = false;
  bool _insideBounds = true;
  Texture2D* _texture = nullptr;
  BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
  Point _offsetPosition;
  Rect _rect;
  V3F_C4B_T2F_Quad _quad{};
  QuadCommand _quadCommand;

  Point _unflippedOffsetPositionFromCenter;
  // The transform into the batch node's space, made (zeroed) when first asked for: only
  // sprites drawn by a batch node use it.
  kmMat4& transformToBatch();
  std::unique_ptr<kmMat4> _transformToBatch;
};

}  // namespace kite
