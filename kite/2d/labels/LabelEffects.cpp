// Label effects (shadow, outline, glow), colour, shader choice and drawing.
#include <algorithm>

#include "kite/2d/Sprite.h"
#include "kite/2d/labels/FontAtlas.h"
#include "kite/2d/labels/Label.h"
#include "kite/base/Director.h"
#include "kite/math/GLMatrix.h"
#include "kite/renderer/GLProgram.h"
#include "kite/renderer/GLStateCache.h"
#include "kite/renderer/Renderer.h"
#include "kite/renderer/ShaderCache.h"
#include "kite/renderer/TextureAtlas.h"

namespace kite {

namespace {

// Scales each 0–255 channel to 0–1 (128 becomes about 0.502); onDraw passes these float copies to
// the shader uniforms.
Color4F toColor4F(const Color4B& color) {
  return Color4F(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
}

}  // namespace

// The shadow colour is kept without alpha, and alpha becomes an opacity factor: alpha 128 gives
// about 0.5. The offset is multiplied by the content scale factor, so (2, -2) at factor 2 is
// stored as (4, -4). The blur radius is always stored as 0, so visit and onDraw take the unblurred
// shadow path. _shadowDirty makes the next visit recompute the shadow transform.
void Label::enableShadow(const Color4B& shadowColor, const Size& offset, int /*blurRadius*/) {
  _shadowDirty = true;
  _shadowEnabled = true;
  _shadowColor = Color3B(shadowColor.r, shadowColor.g, shadowColor.b);
  _shadowOpacity = shadowColor.a / 255.0f;
  const float csf = directorContentScaleFactor();
  _shadowOffset = Size(offset.width * csf, offset.height * csf);
  _shadowBlurRadius = 0;
  // An existing shadow sprite is updated in place. Without one, drawTextSprite builds it on a
  // later visit.
  if (_textSprite && _shadowNode) {
    _shadowNode->setColor(_shadowColor);
    // _shadowOpacity runs from 0 to 1 and _displayedOpacity from 0 to 255, so the product fits
    // uint8_t: 0.5 × 200 gives 100.
    _shadowNode->setOpacity(uint8_t(_shadowOpacity * _displayedOpacity));
    _shadowNode->setPosition(Point(_shadowOffset.width, _shadowOffset.height));
  }
}

void Label::enableOutline(const Color4B& outlineColor, int outlineSize) {
  _effectColor = outlineColor;
  _effectColorF = toColor4F(outlineColor);
  // The colour is stored even for sizes below 1, but then the effect and the outline size stay as
  // they were.
  if (outlineSize < 1) return;
  _outlineSize = outlineSize;
  // The font config is rebuilt only for a TTF label whose outline size actually changes. Other
  // label types keep their config and only switch effect.
  if (_labelType == LabelType::TTF && _ttfConfig.outlineSize != outlineSize) {
    TTFConfig config = _ttfConfig;
    config.outlineSize = outlineSize;
    setTTFConfig(config);
    updateShaderProgram();
  }
  _effect = LabelEffect::OUTLINE;
  _contentDirty = true;
}

// A label without a distance field ignores the call entirely, colour included.
void Label::enableGlow(const Color4B& glowColor) {
  if (!_useDistanceField) return;
  _effect = LabelEffect::GLOW;
  _effectColor = glowColor;
  _effectColorF = toColor4F(glowColor);
  updateShaderProgram();
}

// Turning off an outline on a TTF label rebuilds its font with outline size 0. Every effect is
// cleared at once. The shader returns to a normal one, and the shadow sprite is removed and
// forgotten, so a later enableShadow makes a new one in drawTextSprite.
void Label::disableEffect() {
  if (_effect == LabelEffect::OUTLINE && _labelType == LabelType::TTF) {
    TTFConfig config = _ttfConfig;
    config.outlineSize = 0;
    setTTFConfig(config);
  }
  _effect = LabelEffect::NORMAL;
  updateShaderProgram();
  _contentDirty = true;
  _shadowEnabled = false;
  if (_shadowNode) {
    Node::removeChild(_shadowNode, true);
    _shadowNode = nullptr;
  }
}

// Only the stored colour and its float copy change. onDraw sends the float copy to a TTF label's
// shader. drawTextSprite re-renders when this colour differs from the one last rendered.
void Label::setTextColor(const Color4B& color) {
  _textColor = color;
  _textColorF = toColor4F(color);
}

// The program depends on the effect and the font kind. Normal text prefers distance field, then
// A8, then plain position-texture-colour. Outline always uses the outline program, and glow only
// applies with a distance field. It then caches the uniform locations that onDraw fills.
void Label::updateShaderProgram() {
  ShaderCache* shaders = ShaderCache::getInstance();
  bool lookUpEffectColor = false;
  switch (_effect) {
    case LabelEffect::NORMAL:
      if (_useDistanceField) {
        setShaderProgram(shaders->getProgram(GLProgram::SHADER_NAME_LABEL_DISTANCEFIELD_NORMAL));
      } else if (_useA8Shader) {
        setShaderProgram(shaders->getProgram(GLProgram::SHADER_NAME_LABEL_NORMAL));
      } else {
        setShaderProgram(shaders->getProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR));
      }
      break;
    case LabelEffect::OUTLINE:
      setShaderProgram(shaders->getProgram(GLProgram::SHADER_NAME_LABEL_OUTLINE));
      lookUpEffectColor = true;
      break;
    case LabelEffect::GLOW:
      if (_useDistanceField) {
        setShaderProgram(shaders->getProgram(GLProgram::SHADER_NAME_LABEL_DISTANCEFIELD_GLOW));
        lookUpEffectColor = true;
      }
      break;
    // An unknown effect returns before any lookup, so both cached locations keep their old values.
    default:
      return;
  }
  // -1 marks a missing program or uniform, and onDraw skips any negative location.
  _textColorLocation =
      _shaderProgram ? _shaderProgram->getUniformLocationForName("v_textColor") : -1;
  // The effect colour location is refreshed only for outline and glow programs. onDraw checks the
  // effect first, so a stale value goes unused for normal text.
  if (lookUpEffectColor) {
    _effectColorLocation =
        _shaderProgram ? _shaderProgram->getUniformLocationForName("v_effectColor") : -1;
  }
}

// --- Scale ---

void Label::setScale(float scale) {
  // A distance-field label keeps _fontScale inside the node scale, and callers never see it. With
  // _fontScale 0.5, setScale(2) stores 1, and getScaleX returns 1 / 0.5 = 2.
  Node::setScale(_useDistanceField ? scale * _fontScale : scale);
}

void Label::setScale(float scaleX, float scaleY) {
  if (_useDistanceField) {
    Node::setScale(scaleX * _fontScale, scaleY * _fontScale);
  } else {
    Node::setScale(scaleX, scaleY);
  }
}

void Label::setScaleX(float scaleX) {
  Node::setScaleX(_useDistanceField ? scaleX * _fontScale : scaleX);
}

void Label::setScaleY(float scaleY) {
  Node::setScaleY(_useDistanceField ? scaleY * _fontScale : scaleY);
}

float Label::getScaleX() const {
  return _useDistanceField ? Node::getScaleX() / _fontScale : Node::getScaleX();
}

float Label::getScaleY() const {
  return _useDistanceField ? Node::getScaleY() / _fontScale : Node::getScaleY();
}

// --- Colour ---

void Label::setOpacityModifyRGB(bool isOpacityModifyRGB) {
  _opacityModifyRGB = isOpacityModifyRGB;
  for (Node* child : _children) child->setOpacityModifyRGB(isOpacityModifyRGB);
  if (_letterTemplate) _letterTemplate->setOpacityModifyRGB(isOpacityModifyRGB);
}

// Writes one colour into all four corners of every quad on every page. With premultiplied alpha
// each channel is scaled by opacity: red 200 at opacity 128 becomes 100. A label without a texture
// atlas writes nothing.
void Label::updateColor() {
  if (!_textureAtlas) return;
  Color4B color(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity);
  if (_opacityModifyRGB) {
    color.r = uint8_t(color.r * _displayedOpacity / 255.0f);
    color.g = uint8_t(color.g * _displayedOpacity / 255.0f);
    color.b = uint8_t(color.b * _displayedOpacity / 255.0f);
  }
  for (SpriteBatchNode* batchNode : _batchNodes) {
    TextureAtlas* atlas = batchNode->getTextureAtlas();
    if (!atlas) continue;
    V3F_C4B_T2F_Quad* quads = atlas->getQuads();
    const ssize_t count = atlas->getTotalQuads();
    for (ssize_t i = 0; i < count; ++i) {
      quads[i].bl.colors = color;
      quads[i].br.colors = color;
      quads[i].tl.colors = color;
      quads[i].tr.colors = color;
    }
    // Empty pages are not marked dirty.
    if (count > 0) atlas->setDirty(true);
  }
}

// The parent's colour multiplies the label's own: 200 under a parent channel of 128 gives 100. The
// sprites then take the label's displayed colour as their parent colour.
void Label::updateDisplayedColor(const Color3B& parentColor) {
  _displayedColor.r = uint8_t(_realColor.r * parentColor.r / 255.0);
  _displayedColor.g = uint8_t(_realColor.g * parentColor.g / 255.0);
  _displayedColor.b = uint8_t(_realColor.b * parentColor.b / 255.0);
  updateColor();
  if (_textSprite) {
    _textSprite->updateDisplayedColor(_displayedColor);
    if (_shadowNode) _shadowNode->updateDisplayedColor(_displayedColor);
  }
}

void Label::updateDisplayedOpacity(uint8_t parentOpacity) {
  _displayedOpacity = uint8_t(_realOpacity * parentOpacity / 255.0);
  updateColor();
  if (_textSprite) {
    _textSprite->updateDisplayedOpacity(_displayedOpacity);
    if (_shadowNode) _shadowNode->updateDisplayedOpacity(_displayedOpacity);
  }
}

// _blendFuncDirty lets a shadow sprite built later in drawTextSprite take the same blend function.
void Label::setBlendFunc(const BlendFunc& blendFunc) {
  _blendFunc = blendFunc;
  _blendFuncDirty = true;
  if (_textSprite) {
    _textSprite->setBlendFunc(blendFunc);
    if (_shadowNode) _shadowNode->setBlendFunc(blendFunc);
  }
}

// --- Drawing ---

void Label::visit(Renderer* renderer, const kmMat4& parentTransform, bool parentTransformUpdated) {
  // Hidden labels and empty texts skip pending changes, layout and drawing.
  if (!_visible || _text.empty()) return;
  applyPendingChanges();

  const bool dirty = parentTransformUpdated || _transformUpdated;
  // The shadow transform is computed with the position shifted by the shadow offset, and the
  // position is then restored. drawShadowWithoutBlur uses it. It is recomputed only when the
  // shadow changed or a transform moved.
  if (_shadowEnabled && _shadowBlurRadius <= 0 && (_shadowDirty || dirty)) {
    const Point position = _position;
    Node::setPosition(Point(position.x + _shadowOffset.width, position.y + _shadowOffset.height));
    _shadowTransform = transform(parentTransform);
    Node::setPosition(position);
    _shadowDirty = false;
  }
  // Otherwise the cached matrix from an earlier visit is reused.
  if (dirty) _modelViewTransform = transform(parentTransform);
  _transformUpdated = false;

  kmGLPushMatrix();
  kmGLLoadMatrix(&_modelViewTransform);
  if (_textSprite) {
    drawTextSprite(renderer, dirty);
  } else {
    draw(renderer, _modelViewTransform, dirty);
  }
  kmGLPopMatrix();
  setOrderOfArrival(0);
}

// Drawing is deferred. The queued command captures the transform by value, so onDraw uses the
// matrix from queue time.
void Label::draw(Renderer* renderer, const kmMat4& transform, bool transformUpdated) {
  _customCommand.init(_globalZOrder);
  _customCommand.func = [this, transform, transformUpdated] {
    onDraw(transform, transformUpdated);
  };
  renderer->addCommand(&_customCommand);
}

// Letters with negative tags are not updated. Every non-empty page is then drawn with whatever
// program and uniforms are bound.
void Label::drawPages() {
  for (SpriteBatchNode* batchNode : _batchNodes) {
    for (Node* child : batchNode->getChildren()) {
      if (child->getTag() >= 0) child->updateTransform();
    }
  }
  for (SpriteBatchNode* batchNode : _batchNodes) {
    TextureAtlas* atlas = batchNode->getTextureAtlas();
    if (atlas && atlas->getTotalQuads() > 0) atlas->drawQuads();
  }
}

void Label::onDraw(const kmMat4& transform, bool /*transformUpdated*/) {
  if (!_textureAtlas || !_shaderProgram) return;
  // A single empty page means nothing to draw. With several pages, drawPages skips the empty ones.
  if (_batchNodes.size() == 1 && _textureAtlas->getTotalQuads() == 0) return;
  _shaderProgram->use();
  GL::blendFunc(_blendFunc.src, _blendFunc.dst);
  if (_labelType == LabelType::TTF && _textColorLocation >= 0) {
    _shaderProgram->setUniformLocationWith4f(_textColorLocation, _textColorF.r, _textColorF.g,
                                             _textColorF.b, _textColorF.a);
  }
  // A bitmap-font or character-map program has no effect colour to set.
  if ((_effect == LabelEffect::OUTLINE || _effect == LabelEffect::GLOW) &&
      _effectColorLocation >= 0 && _labelType == LabelType::TTF) {
    _shaderProgram->setUniformLocationWith4f(_effectColorLocation, _effectColorF.r, _effectColorF.g,
                                             _effectColorF.b, _effectColorF.a);
  }
  // The shadow is drawn first so the text covers it. It leaves the shadow matrix bound, and the
  // next line replaces that with the label's own matrix.
  if (_shadowEnabled && _shadowBlurRadius <= 0) drawShadowWithoutBlur();
  _shaderProgram->setUniformsForBuiltins(transform);
  drawPages();
}

// Redraws the pages in the shadow colour at the shadow transform, with opacity scaled: 200 at
// factor 0.5 gives 100. Opacity and the real colour are then restored so the text draws as before.
void Label::drawShadowWithoutBlur() {
  const Color3B realColor = _realColor;
  const uint8_t displayedOpacity = _displayedOpacity;
  _displayedOpacity = uint8_t(_shadowOpacity * displayedOpacity);
  setColor(_shadowColor);
  _shaderProgram->setUniformsForBuiltins(_shadowTransform);
  drawPages();
  _displayedOpacity = displayedOpacity;
  setColor(realColor);
}

void Label::drawTextSprite(Renderer* renderer, bool parentTransformUpdated) {
  // Re-rendered once after each change of the text colour.
  if (_renderedTextColor != _textColor) updateContent();
  if (!_textSprite) return;
  // The shadow sprite shares the text texture, is anchored at its bottom-left and sits at the
  // shadow offset. It is visited before the text so the text covers it.
  if (_shadowEnabled && !_shadowNode) {
    _shadowNode = Sprite::createWithTexture(_textSprite->getTexture());
    if (_shadowNode) {
      if (_blendFuncDirty) _shadowNode->setBlendFunc(_blendFunc);
      _shadowNode->setAnchorPoint(Point::ZERO);
      _shadowNode->setColor(_shadowColor);
      _shadowNode->setOpacity(uint8_t(_shadowOpacity * _displayedOpacity));
      _shadowNode->setPosition(Point(_shadowOffset.width, _shadowOffset.height));
      Node::addChild(_shadowNode, 0, Node::INVALID_TAG);
    }
  }
  // Both sprites take the label's matrix as parent, so the shadow offset is relative to the label.
  if (_shadowNode) _shadowNode->visit(renderer, _modelViewTransform, parentTransformUpdated);
  _textSprite->visit(renderer, _modelViewTransform, parentTransformUpdated);
}

}  // namespace kite
