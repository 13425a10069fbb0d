/*
 * Cuts one texture rectangle into a three-by-three grid of sprites held in a batch node child, and
 * stretches that grid to any content size. The factories go through the init variants to
 * initWithBatchNode, which runs updateWithBatchNode to make or re-cut the nine pieces.
 * setContentSize only marks the positions dirty. visit or setPreferredSize then runs
 * updatePositions, which scales the centre and edges and shrinks the corners when the size is
 * smaller than they are. The inset setters rebuild the cut through setCapInsets and keep the
 * current content size.
 */
#include "kite/ui/Scale9Sprite.h"

#include <cfloat>

#include "kite/2d/Sprite.h"
#include "kite/2d/SpriteBatchNode.h"
#include "kite/2d/SpriteFrame.h"
#include "kite/2d/SpriteFrameCache.h"
#include "kite/base/Log.h"
#include "kite/math/AffineTransform.h"
#include "kite/renderer/Texture2D.h"
#include "kite/renderer/TextureAtlas.h"

namespace kite::extension {

namespace {
// One sprite per piece, so the batch node is sized for nine.
constexpr int kScale9BatchCapacity = 9;

// Piece z orders and tags inside the batch node.
enum Scale9PieceTag {
  // Each piece's value is its tag in the batch node and its index into the regions and pieces
  // arrays of updateWithBatchNode.
  kPieceCentre = 0,
  kPieceTop,
  kPieceLeft,
  kPieceRight,
  kPieceBottom,
  kPieceTopRight,
  kPieceTopLeft,
  kPieceBottomRight,
  kPieceBottomLeft
};

bool rectIsZero(const Rect& rect) { return rect.equals(Rect::ZERO); }

template <class Init>
Scale9Sprite* makeScale9Sprite(Init init) {
  auto* sprite = new Scale9Sprite();
  // The init result decides between the autoreleased sprite and null.
  return autoreleasedOrNull(sprite, init(sprite));
}
}  // namespace

Scale9Sprite::Scale9Sprite() = default;

Scale9Sprite::~Scale9Sprite() {
  releasePieces();
  if (_scale9Image) _scale9Image->release();
}

void Scale9Sprite::releasePieces() {
  for (Sprite** piece : {&_topLeft, &_top, &_topRight, &_left, &_centre, &_right, &_bottomLeft,
                         &_bottom, &_bottomRight}) {
    // Each piece holds one retain, taken when it was made; the pointers are nulled so a rebuild
    // finds no stale pieces.
    if (*piece) (*piece)->release();
    *piece = nullptr;
  }
}

// --- Factories ---

Scale9Sprite* Scale9Sprite::create() {
  return makeScale9Sprite([](Scale9Sprite* s) { return s->init(); });
}
Scale9Sprite* Scale9Sprite::create(const std::string& file, const Rect& rect,
                                   const Rect& capInsets) {
  return makeScale9Sprite([&](Scale9Sprite* s) { return s->initWithFile(file, rect, capInsets); });
}
Scale9Sprite* Scale9Sprite::create(const std::string& file, const Rect& rect) {
  return makeScale9Sprite([&](Scale9Sprite* s) { return s->initWithFile(file, rect); });
}
Scale9Sprite* Scale9Sprite::create(const Rect& capInsets, const std::string& file) {
  return makeScale9Sprite([&](Scale9Sprite* s) { return s->initWithFile(capInsets, file); });
}
Scale9Sprite* Scale9Sprite::create(const std::string& file) {
  return makeScale9Sprite([&](Scale9Sprite* s) { return s->initWithFile(file); });
}
Scale9Sprite* Scale9Sprite::createWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets) {
  return makeScale9Sprite(
      [&](Scale9Sprite* s) { return s->initWithSpriteFrame(frame, capInsets); });
}
Scale9Sprite* Scale9Sprite::createWithSpriteFrame(SpriteFrame* frame) {
  return makeScale9Sprite([&](Scale9Sprite* s) { return s->initWithSpriteFrame(frame); });
}
Scale9Sprite* Scale9Sprite::createWithSpriteFrameName(const std::string& name,
                                                      const Rect& capInsets) {
  return makeScale9Sprite(
      [&](Scale9Sprite* s) { return s->initWithSpriteFrameName(name, capInsets); });
}
Scale9Sprite* Scale9Sprite::createWithSpriteFrameName(const std::string& name) {
  Scale9Sprite* sprite =
      makeScale9Sprite([&](Scale9Sprite* s) { return s->initWithSpriteFrameName(name); });
  if (!sprite) log("Could not allocate Scale9Sprite()");
  return sprite;
}

Scale9Sprite* Scale9Sprite::resizableSpriteWithCapInsets(const Rect& capInsets) {
  // The new sprite shares this sprite's batch node and rectangle, but it goes through the
  // three-argument overload, so it is cut as not rotated.
  return makeScale9Sprite(
      [&](Scale9Sprite* s) { return s->initWithBatchNode(_scale9Image, _spriteRect, capInsets); });
}

// --- Init variants ---

bool Scale9Sprite::init() { return initWithBatchNode(nullptr, Rect::ZERO, Rect::ZERO); }

bool Scale9Sprite::initWithFile(const std::string& file, const Rect& rect, const Rect& capInsets) {
  SpriteBatchNode* batchNode = SpriteBatchNode::create(file, kScale9BatchCapacity);
  // Without an image there is nothing to cut.
  if (!batchNode || !batchNode->getTextureAtlas() || !batchNode->getTextureAtlas()->getTexture()) {
    log("Scale9Sprite: no image in '%s'", loggedText(file).c_str());
    return false;
  }
  return initWithBatchNode(batchNode, rect, capInsets);
}

bool Scale9Sprite::initWithFile(const std::string& file, const Rect& rect) {
  return initWithFile(file, rect, Rect::ZERO);
}

bool Scale9Sprite::initWithFile(const Rect& capInsets, const std::string& file) {
  return initWithFile(file, Rect::ZERO, capInsets);
}

bool Scale9Sprite::initWithFile(const std::string& file) { return initWithFile(file, Rect::ZERO); }

bool Scale9Sprite::initWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets) {
  if (!frame || !frame->getTexture()) return false;
  SpriteBatchNode* batchNode =
      SpriteBatchNode::createWithTexture(frame->getTexture(), kScale9BatchCapacity);
  // The frame's own rectangle and rotation decide the cut.
  return initWithBatchNode(batchNode, frame->getRect(), frame->isRotated(), capInsets);
}

bool Scale9Sprite::initWithSpriteFrame(SpriteFrame* frame) {
  return initWithSpriteFrame(frame, Rect::ZERO);
}

bool Scale9Sprite::initWithSpriteFrameName(const std::string& name, const Rect& capInsets) {
  SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrame(name);
  if (!frame) return false;
  return initWithSpriteFrame(frame, capInsets);
}

bool Scale9Sprite::initWithSpriteFrameName(const std::string& name) {
  return initWithSpriteFrameName(name, Rect::ZERO);
}

bool Scale9Sprite::initWithBatchNode(SpriteBatchNode* batchNode, const Rect& rect, bool rotated,
                                     const Rect& capInsets) {
  // Without a batch node the build is skipped; true is returned whatever updateWithBatchNode
  // returns.
  if (batchNode) updateWithBatchNode(batchNode, rect, rotated, capInsets);
  setAnchorPoint(Point(0.5f, 0.5f));
  _positionsAreDirty = true;
  return true;
}

bool Scale9Sprite::initWithBatchNode(SpriteBatchNode* batchNode, const Rect& rect,
                                     const Rect& capInsets) {
  return initWithBatchNode(batchNode, rect, false, capInsets);
}

// --- Building the pieces ---

bool Scale9Sprite::updateWithBatchNode(SpriteBatchNode* batchNode, const Rect& originalRect,
                                       bool rotated, const Rect& capInsets) {
  // Colour and opacity are read before the children go, so a rebuild can put them back onto the
  // new pieces.
  const uint8_t opacity = getOpacity();
  const Color3B color = getColor();

  // New insets on the same sheet only move the nine pieces' texture rectangles: the pieces
  // are kept rather than made again.
  const bool keepPieces = batchNode != nullptr && batchNode == _scale9Image &&
                          batchNode->getParent() == this && _spritesGenerated && _centre && _top &&
                          _left && _right && _bottom && _topRight && _topLeft && _bottomRight &&
                          _bottomLeft;
  // When the pieces are kept, every child but the batch node is removed, so the batch node and its
  // nine pieces stay attached. Otherwise every child goes and the pieces' retains are dropped.
  if (keepPieces) {
    for (ssize_t i = _children.size() - 1; i >= 0; --i) {
      if (_children.at(i) != _scale9Image) removeChild(_children.at(i), true);
    }
  } else {
    removeAllChildrenWithCleanup(true);
    releasePieces();
  }

  if (batchNode != _scale9Image) {
    // Only a different batch node is swapped in; it is retained before the old one is released.
    if (batchNode) batchNode->retain();
    if (_scale9Image) _scale9Image->release();
    _scale9Image = batchNode;
  }
  // A null batch node, or one without a texture, ends the build with false.
  if (!_scale9Image) return false;
  Texture2D* texture =
      _scale9Image->getTextureAtlas() ? _scale9Image->getTextureAtlas()->getTexture() : nullptr;
  if (!texture) return false;

  if (!keepPieces) _scale9Image->removeAllChildrenWithCleanup(true);
  _capInsets = capInsets;
  _spriteFrameRotated = rotated;

  Rect rect = originalRect;
  // A zero rectangle means the whole texture.
  if (rectIsZero(rect)) {
    const Size textureSize = texture->getContentSize();
    rect = Rect(0, 0, textureSize.width, textureSize.height);
  }
  _spriteRect = rect;
  _originalSize = rect.size;
  _preferredSize = _originalSize;

  const float w = rect.size.width;
  const float h = rect.size.height;
  _capInsetsInternal = capInsets;
  // Zero insets default to the middle third each way: a 90 × 60 rectangle gets Rect(30, 20, 30,
  // 20), so every piece is 30 × 20.
  if (rectIsZero(_capInsetsInternal)) _capInsetsInternal = Rect(w / 3, h / 3, w / 3, h / 3);

  const float l = _capInsetsInternal.origin.x;
  const float t = _capInsetsInternal.origin.y;
  const float cw = _capInsetsInternal.size.width;
  const float ch = _capInsetsInternal.size.height;
  // rw and rh are what is left to the right of and below the centre: with the insets above, 90 −
  // 60 = 30 and 60 − 40 = 20.
  const float rw = w - (l + cw);
  const float rh = h - (t + ch);

  // Regions are in the rectangle's own coordinates with y growing downward, so the top row starts
  // at y 0; their order follows the tag values.
  const Rect regions[9] = {
      Rect(l, t, cw, ch),            // centre
      Rect(l, 0, cw, t),             // top
      Rect(0, t, l, ch),             // left
      Rect(l + cw, t, rw, ch),       // right
      Rect(l, t + ch, cw, rh),       // bottom
      Rect(l + cw, 0, rw, t),        // top-right
      Rect(0, 0, l, t),              // top-left
      Rect(l + cw, t + ch, rw, rh),  // bottom-right
      Rect(0, t + ch, l, rh),        // bottom-left
  };
  // Maps regions from the rectangle into the texture; a rotated frame is translated and then
  // rotated.
  AffineTransform toTexture;
  if (rotated) {
    toTexture = AffineTransformTranslate(AffineTransform::IDENTITY,
                                         rect.size.height + rect.origin.x, rect.origin.y);
    toTexture = AffineTransformRotate(toTexture, 1.57079633f);
  } else {
    toTexture = AffineTransformTranslate(AffineTransform::IDENTITY, rect.origin.x, rect.origin.y);
  }
  Sprite** pieces[9] = {&_centre,   &_top,     &_left,        &_right,     &_bottom,
                        &_topRight, &_topLeft, &_bottomRight, &_bottomLeft};
  // Corners draw above edges, and edges above the centre.
  const int zOrders[9] = {0, 1, 1, 1, 1, 2, 2, 2, 2};
  // Added in the order centre, top, bottom, left, right, top-left, top-right, bottom-left,
  // bottom-right.
  const int addOrder[9] = {kPieceCentre,   kPieceTop,        kPieceBottom,
                           kPieceLeft,     kPieceRight,      kPieceTopLeft,
                           kPieceTopRight, kPieceBottomLeft, kPieceBottomRight};
  for (int tag : addOrder) {
    Rect region = RectApplyAffineTransform(regions[tag], toTexture);
    // For a rotated frame only the transformed origin is used; the region keeps its unrotated
    // width and height.
    if (rotated)
      region =
          Rect(region.origin.x, region.origin.y, regions[tag].size.width, regions[tag].size.height);
    // Kept pieces only get their new texture rectangle and stay in the batch node under the same
    // tag.
    if (keepPieces) {
      (*pieces[tag])->setTextureRect(region, rotated, region.size);
      continue;
    }
    Sprite* piece = Sprite::createWithTexture(texture, region, rotated);
    // The member's own retain, which releasePieces gives back.
    piece->retain();
    *pieces[tag] = piece;
    _scale9Image->addChild(piece, zOrders[tag], tag);
  }

  // Resets the content size to the rectangle's size and marks the positions dirty; setCapInsets
  // puts a caller's size back afterwards.
  setContentSize(rect.size);
  if (!keepPieces) addChild(_scale9Image);

  // The first build does not reapply the saved values; later builds push them onto the new pieces.
  if (_spritesGenerated) {
    setOpacity(opacity);
    setColor(color);
  }
  _spritesGenerated = true;
  return true;
}

void Scale9Sprite::setSpriteFrame(SpriteFrame* frame) {
  if (!frame || !frame->getTexture()) return;
  SpriteBatchNode* batchNode =
      SpriteBatchNode::createWithTexture(frame->getTexture(), kScale9BatchCapacity);
  updateWithBatchNode(batchNode, frame->getRect(), frame->isRotated(), Rect::ZERO);
  // The rebuild used zero insets, so the stored insets are cleared to match.
  _insetLeft = _insetTop = _insetRight = _insetBottom = 0;
}

Sprite* Scale9Sprite::getPiece(int tag) const {
  switch (tag) {
    case kPieceCentre:
      return _centre;
    case kPieceTop:
      return _top;
    case kPieceLeft:
      return _left;
    case kPieceRight:
      return _right;
    case kPieceBottom:
      return _bottom;
    case kPieceTopRight:
      return _topRight;
    case kPieceTopLeft:
      return _topLeft;
    case kPieceBottomRight:
      return _bottomRight;
    case kPieceBottomLeft:
      return _bottomLeft;
    default:
      return nullptr;
  }
}

// --- Layout of the pieces ---

void Scale9Sprite::updatePositions() {
  // Only the four corners and the centre are checked before the layout runs.
  if (!(_topLeft && _topRight && _bottomRight && _bottomLeft && _centre)) return;
  const Size size = _contentSize;
  // The stretchable width is what the corners leave: content 150 wide with 30-wide corners gives
  // 90.
  float sizableWidth =
      size.width - _topLeft->getContentSize().width - _topRight->getContentSize().width;
  float sizableHeight =
      size.height - _topLeft->getContentSize().height - _bottomRight->getContentSize().height;
  for (Sprite* piece :
       {_topLeft, _top, _topRight, _left, _right, _bottomLeft, _bottom, _bottomRight}) {
    // Scales are reset first so the shrinking below does not build up across calls.
    piece->setScale(1.0f);
  }

  float capScaleX = 1;
  if (sizableWidth < 0) {
    const float corners = _topLeft->getContentSize().width + _topRight->getContentSize().width;
    // Corners wider than the content shrink in proportion: content 40 with corners 30 + 30 gives
    // sizable −20 and a scale of −20 / 60 + 1 = 2/3, so each corner is 20 wide. The stretchable
    // width then counts as 0.
    capScaleX = corners > 0 ? sizableWidth / corners + 1 : 0;
    for (Sprite* piece : {_bottomLeft, _bottomRight, _topLeft, _topRight, _left, _right}) {
      piece->setScaleX(capScaleX);
    }
    sizableWidth = 0;
  }
  float capScaleY = 1;
  if (sizableHeight < 0) {
    const float corners = _topLeft->getContentSize().height + _bottomRight->getContentSize().height;
    // The vertical case does the same with the top-left and bottom-right heights.
    capScaleY = corners > 0 ? sizableHeight / corners + 1 : 0;
    for (Sprite* piece : {_bottomLeft, _bottomRight, _topLeft, _topRight, _top, _bottom}) {
      piece->setScaleY(capScaleY);
    }
    sizableHeight = 0;
  }

  // A centre of zero width or height gets scale 0 rather than a division by zero.
  const Size centreSize = _centre->getContentSize();
  // The centre's scale is the stretchable size over its own: 90 over a 30-wide centre gives 3.
  const float horizontalScale =
      (sizableWidth != 0 && centreSize.width > 0) ? sizableWidth / centreSize.width : 0;
  const float verticalScale =
      (sizableHeight != 0 && centreSize.height > 0) ? sizableHeight / centreSize.height : 0;
  _centre->setScaleX(horizontalScale);
  _centre->setScaleY(verticalScale);

  const float rescaledWidth = centreSize.width * horizontalScale;
  const float rescaledHeight = centreSize.height * verticalScale;
  // Offsets come from the bottom-left piece scaled like the corners, since positions are laid out
  // from the bottom left in node space.
  const float leftWidth = capScaleX * _bottomLeft->getContentSize().width;
  const float bottomHeight = capScaleY * _bottomLeft->getContentSize().height;

  for (Sprite* piece :
       {_topLeft, _top, _topRight, _left, _centre, _right, _bottomLeft, _bottom, _bottomRight}) {
    piece->setAnchorPoint(Point::ZERO);
  }
  // Every piece is anchored at its lower left. Columns start at 0, at leftWidth, and at leftWidth
  // plus the stretched centre width; rows start the same way from the bottom.
  _bottomLeft->setPosition(Point(0, 0));
  _bottomRight->setPosition(Point(leftWidth + rescaledWidth, 0));
  _topLeft->setPosition(Point(0, bottomHeight + rescaledHeight));
  _topRight->setPosition(Point(leftWidth + rescaledWidth, bottomHeight + rescaledHeight));
  _left->setPosition(Point(0, bottomHeight));
  _left->setScaleY(verticalScale);
  _right->setPosition(Point(leftWidth + rescaledWidth, bottomHeight));
  _right->setScaleY(verticalScale);
  _bottom->setPosition(Point(leftWidth, 0));
  _bottom->setScaleX(horizontalScale);
  _top->setPosition(Point(leftWidth, bottomHeight + rescaledHeight));
  _top->setScaleX(horizontalScale);
  _centre->setPosition(Point(leftWidth, bottomHeight));
}

void Scale9Sprite::setContentSize(const Size& size) {
  Node::setContentSize(size);
  // Only marks the layout; the pieces move on the next visit.
  _positionsAreDirty = true;
}

void Scale9Sprite::setPreferredSize(const Size& size) {
  setContentSize(size);
  _preferredSize = size;
  updatePositions();
  // Lays out at once instead of waiting for visit.
  _positionsAreDirty = false;
}

void Scale9Sprite::visit(Renderer* renderer, const kmMat4& parentTransform,
                         bool parentTransformUpdated) {
  if (_positionsAreDirty) {
    updatePositions();
    _positionsAreDirty = false;
  }
  Node::visit(renderer, parentTransform, parentTransformUpdated);
}

// --- Insets ---

void Scale9Sprite::setCapInsets(const Rect& capInsets) {
  // The rebuild sets the content size to the texture rectangle, so the current size is saved and
  // put back.
  const Size contentSize = _contentSize;
  updateWithBatchNode(_scale9Image, _spriteRect, _spriteFrameRotated, capInsets);
  setContentSize(contentSize);
}

void Scale9Sprite::updateCapInset() {
  Rect insets;
  // All four insets at zero give a zero rectangle, which the rebuild turns into the thirds
  // default. Otherwise a 90 × 60 rectangle with left 10, top 5, right 20 and bottom 15 gives
  // Rect(10, 5, 60, 40).
  if (_insetLeft != 0 || _insetTop != 0 || _insetRight != 0 || _insetBottom != 0) {
    insets = Rect(_insetLeft, _insetTop, _spriteRect.size.width - _insetLeft - _insetRight,
                  _spriteRect.size.height - _insetTop - _insetBottom);
  }
  setCapInsets(insets);
}

void Scale9Sprite::setInsetLeft(float value) {
  _insetLeft = value;
  updateCapInset();
}
void Scale9Sprite::setInsetTop(float value) {
  _insetTop = value;
  updateCapInset();
}
void Scale9Sprite::setInsetRight(float value) {
  _insetRight = value;
  updateCapInset();
}
void Scale9Sprite::setInsetBottom(float value) {
  _insetBottom = value;
  updateCapInset();
}

// --- Colour, opacity, program ---

GLProgram* Scale9Sprite::getShaderProgram() {
  // The program lives on the batch node; without one there is none to get or set.
  return _scale9Image ? _scale9Image->getShaderProgram() : nullptr;
}

void Scale9Sprite::setShaderProgram(GLProgram* program) {
  if (_scale9Image) _scale9Image->setShaderProgram(program);
}

void Scale9Sprite::setOpacity(uint8_t opacity) {
  if (!_scale9Image) return;
  // Nothing changes until a batch node exists; after that the value goes to this node and to each
  // child of the batch node.
  Node::setOpacity(opacity);
  for (Node* piece : _scale9Image->getChildren()) piece->setOpacity(opacity);
}

void Scale9Sprite::updateDisplayedOpacity(uint8_t parentOpacity) {
  if (!_scale9Image) return;
  Node::updateDisplayedOpacity(parentOpacity);
  // The pieces receive the parent's value that was passed in, the same one this node received.
  for (Node* piece : _scale9Image->getChildren()) piece->updateDisplayedOpacity(parentOpacity);
}

void Scale9Sprite::setColor(const Color3B& color) {
  if (!_scale9Image) return;
  Node::setColor(color);
  for (Node* piece : _scale9Image->getChildren()) piece->setColor(color);
}

void Scale9Sprite::updateDisplayedColor(const Color3B& parentColor) {
  if (!_scale9Image) return;
  Node::updateDisplayedColor(parentColor);
  for (Node* piece : _scale9Image->getChildren()) piece->updateDisplayedColor(parentColor);
}

void Scale9Sprite::setOpacityModifyRGB(bool value) {
  if (!_scale9Image) return;
  // The flag is stored here and passed to each piece.
  _opacityModifyRGB = value;
  for (Node* piece : _scale9Image->getChildren()) piece->setOpacityModifyRGB(value);
}

}  // namespace kite::extension
