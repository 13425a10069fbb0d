#pragma once

#include <string>

#include "kite/2d/Node.h"

namespace kite {
class Sprite;
class SpriteBatchNode;
class SpriteFrame;
}  // namespace kite

namespace kite::extension {

// A rectangular region of a texture drawn at any size with fixed corners: cap insets cut
// the region into a 3 × 3 grid; corners keep their size, edges stretch along one axis and
// the centre along both. Zero cap insets cut the region into thirds. The nine pieces are
// sprites in one batch node (the only child), so the whole is one draw.
//
// Insets are measured from the region's top-left corner in texture orientation: origin.x
// the left column's width, origin.y the top row's height, size the centre's. A size below
// the corners' together scales the corners down on that axis (the centre then gets scale 0).
//
// `create` functions return an autoreleased sprite, or null when initialisation fails
// (an image that cannot be loaded, no frame). An empty sprite (`create()`) draws nothing;
// colour and opacity set on it are not kept. Retains its batch node and pieces.
// Main thread only.
class Scale9Sprite : public Node {
 public:
  static Scale9Sprite* create();
  static Scale9Sprite* create(const std::string& file, const Rect& rect, const Rect& capInsets);
  static Scale9Sprite* create(const std::string& file, const Rect& rect);
  static Scale9Sprite* create(const Rect& capInsets, const std::string& file);
  static Scale9Sprite* create(const std::string& file);
  static Scale9Sprite* createWithSpriteFrame(SpriteFrame* spriteFrame, const Rect& capInsets);
  static Scale9Sprite* createWithSpriteFrame(SpriteFrame* spriteFrame);
  static Scale9Sprite* createWithSpriteFrameName(const std::string& name, const Rect& capInsets);
  // Logs "Could not allocate Scale9Sprite()" when it fails.
  static Scale9Sprite* createWithSpriteFrameName(const std::string& name);

  Scale9Sprite();
  ~Scale9Sprite() override;

  // A new sprite over the same batch node and region with other insets (never rotated).
  Scale9Sprite* resizableSpriteWithCapInsets(const Rect& capInsets);

  bool init() override;
  virtual bool initWithFile(const std::string& file, const Rect& rect, const Rect& capInsets);
  virtual bool initWithFile(const std::string& file, const Rect& rect);
  virtual bool initWithFile(const Rect& capInsets, const std::string& file);
  virtual bool initWithFile(const std::string& file);
  virtual bool initWithSpriteFrame(SpriteFrame* spriteFrame, const Rect& capInsets);
  virtual bool initWithSpriteFrame(SpriteFrame* spriteFrame);
  virtual bool initWithSpriteFrameName(const std::string& name, const Rect& capInsets);
  virtual bool initWithSpriteFrameName(const std::string& name);
  // A null batch node gives an empty sprite.
  virtual bool initWithBatchNode(SpriteBatchNode* batchNode, const Rect& rect, bool rotated,
                                 const Rect& capInsets);
  virtual bool initWithBatchNode(SpriteBatchNode* batchNode, const Rect& rect,
                                 const Rect& capInsets);
  // Rebuilds the nine pieces; a zero rect means the whole texture. False (and no pieces)
  // without a batch node or without a texture.
  virtual bool updateWithBatchNode(SpriteBatchNode* batchNode, const Rect& rect, bool rotated,
                                   const Rect& capInsets);
  virtual void setSpriteFrame(SpriteFrame* spriteFrame);

  virtual Size getOriginalSize() const { return _originalSize; }
  virtual Size getPreferredSize() const { return _preferredSize; }
  // Sets the content size and lays the pieces out at once.
  virtual void setPreferredSize(const Size& size);
  virtual Rect getCapInsets() const { return _capInsets; }
  virtual void setCapInsets(const Rect& capInsets);
  virtual float getInsetLeft() const { return _insetLeft; }
  virtual void setInsetLeft(float value);
  virtual float getInsetTop() const { return _insetTop; }
  virtual void setInsetTop(float value);
  virtual float getInsetRight() const { return _insetRight; }
  virtual void setInsetRight(float value);
  virtual float getInsetBottom() const { return _insetBottom; }
  virtual void setInsetBottom(float value);

  // The pieces are laid out at the next visit.
  void setContentSize(const Size& size) override;
  using Node::getShaderProgram;
  GLProgram* getShaderProgram() override;
  void setShaderProgram(GLProgram* program) override;
  using Node::visit;
  void visit(Renderer* renderer, const kmMat4& parentTransform,
             bool parentTransformUpdated) override;
  // Colour and opacity reach the pieces; without a batch node they have no effect.
  void setOpacity(uint8_t opacity) override;
  void updateDisplayedOpacity(uint8_t parentOpacity) override;
  void setColor(const Color3B& color) override;
  void updateDisplayedColor(const Color3B& parentColor) override;
  void setOpacityModifyRGB(bool value) override;
  bool isOpacityModifyRGB() const override { return _opacityModifyRGB; }

  // The piece of a tag (0 centre, 1 top, 2 left, 3 right, 4 bottom, 5 top-right,
  // 6 top-left, 7 bottom-right, 8 bottom-left); null before a build.
  Sprite* getPiece(int tag) const;
  SpriteBatchNode* getBatchNode() const { return _scale9Image; }

 protected:
  void updatePositions();
  void updateCapInset();
  void releasePieces();

  bool _spritesGenerated = false;
  Rect _spriteRect;
  bool _spriteFrameRotated = false;
  Rect _capInsetsInternal;
  bool _positionsAreDirty = false;
  SpriteBatchNode* _scale9Image = nullptr;
  Sprite* _topLeft = nullptr;
  Sprite* _top = nullptr;
  Sprite* _topRight = nullptr;
  Sprite* _left = nullptr;
  Sprite* _centre = nullptr;
  Sprite* _right = nullptr;
  Sprite* _bottomLeft = nullptr;
  Sprite* _bottom = nullptr;
  Sprite* _bottomRight = nullptr;
  bool _opacityModifyRGB = false;
  Size _originalSize;
  Size _preferredSize;
  Rect _capInsets;
  float _insetLeft = 0;
  float _insetTop = 0;
  float _insetRight = 0;
  float _insetBottom = 0;
};

}  // namespace kite::extension
