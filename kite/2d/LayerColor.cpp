/*
 * Fills a rectangle with one colour. Initialisation stores the colour and opacity, zeroes the four
 * corners and lets setContentSize write their far coordinates. updateColor copies the displayed
 * colour into all four corner colours. Each draw queues the member custom command and transforms
 * the corners into world space on the CPU. The queued onDraw then feeds those world corners and
 * the corner colours to a position-colour program as client-side arrays.
 */
#include "kite/2d/LayerColor.h"

#include "kite/base/Director.h"
#include "kite/base/StringUtils.h"
#include "kite/math/Mat4.h"
#include "kite/renderer/GLProgram.h"
#include "kite/renderer/GLStateCache.h"
#include "kite/renderer/Renderer.h"
#include "kite/renderer/ShaderCache.h"

namespace kite {

LayerColor::LayerColor() = default;

LayerColor::~LayerColor() = default;

LayerColor* LayerColor::create() {
  auto* layer = new LayerColor();
  if (layer->init()) {
    layer->autorelease();
    return layer;
  }
  delete layer;
  return nullptr;
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height) {
  auto* layer = new LayerColor();
  if (layer->initWithColor(color, width, height)) {
    layer->autorelease();
    return layer;
  }
  delete layer;
  return nullptr;
}

LayerColor* LayerColor::create(const Color4B& color) {
  auto* layer = new LayerColor();
  layer->initWithColor(color);
  layer->autorelease();
  return layer;
}

bool LayerColor::init() {
  const Size size = Director::getInstance()->getWinSize();
  return initWithColor(Color4B(0, 0, 0, 0), size.width, size.height);
}

// The colour's alpha becomes both the real and the displayed opacity. The corners are zeroed
// before setContentSize because that writes only the width and height coordinates. updateColor
// reads the colour fields, so it must follow them.
bool LayerColor::initWithColor(const Color4B& color, float width, float height) {
  if (!Layer::init()) return false;
  _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
  _displayedColor = _realColor = Color3B(color.r, color.g, color.b);
  _displayedOpacity = _realOpacity = color.a;
  for (Vertex2F& vertex : _squareVertices) vertex = {0, 0};
  updateColor();
  setContentSize(Size(width, height));
  setShaderProgram(
      ShaderCache::getInstance()->getProgram(GLProgram::SHADER_NAME_POSITION_COLOR_NO_MVP));
  return true;
}

bool LayerColor::initWithColor(const Color4B& color) {
  const Size size = Director::getInstance()->getWinSize();
  return initWithColor(color, size.width, size.height);
}

// Corner 0 and the zero coordinates of corners 1 and 2 keep the values set at init. A 100 by 50
// size gives (0, 0), (100, 0), (0, 50), (100, 50).
void LayerColor::setContentSize(const Size& size) {
  _squareVertices[1].x = size.width;
  _squareVertices[2].y = size.height;
  _squareVertices[3].x = size.width;
  _squareVertices[3].y = size.height;
  Layer::setContentSize(size);
}

void LayerColor::changeWidthAndHeight(float width, float height) {
  setContentSize(Size(width, height));
}

// Changing one extent keeps the other from the current content size.
void LayerColor::changeWidth(float width) { setContentSize(Size(width, _contentSize.height)); }

void LayerColor::changeHeight(float height) { setContentSize(Size(_contentSize.width, height)); }

// Each channel is scaled from 0–255 to 0–1. For example, colour (255, 128, 0) at opacity 128 gives
// (1, 0.502, 0, 0.502) at every corner.
void LayerColor::updateColor() {
  const Color4F color(_displayedColor.r / 255.0f, _displayedColor.g / 255.0f,
                      _displayedColor.b / 255.0f, _displayedOpacity / 255.0f);
  for (Color4F& corner : _squareColors) corner = color;
}

void LayerColor::draw(Renderer* renderer, const kmMat4& transform, bool transformUpdated) {
  // The one member command is reinitialised every frame with the global z order. The lambda holds
  // its own copy of the transform.
  _customCommand.init(_globalZOrder);
  _customCommand.func = [this, renderer, transform, transformUpdated] {
    onDraw(renderer, transform, transformUpdated);
  };
  renderer->addCommand(&_customCommand);

  // The corners, at the node's z, go through the full transform here, so the program needs no
  // model-view matrix.
  for (int i = 0; i < 4; ++i) {
    kmVec3 corner{_squareVertices[i].x, _squareVertices[i].y, _positionZ};
    kmVec3TransformCoord(&corner, &corner, &transform);
    _noMVPVertices[i] = {corner.x, corner.y, corner.z};
  }
}

void LayerColor::onDraw(Renderer* renderer, const kmMat4& transform, bool) {
  // Without a program nothing is drawn, and the batch and vertex counts stay unchanged.
  if (!_shaderProgram) return;
  _shaderProgram->use();
  _shaderProgram->setUniformsForBuiltins(transform);
  GL::enableVertexAttribs(GL::VERTEX_ATTRIB_FLAG_POSITION | GL::VERTEX_ATTRIB_FLAG_COLOR);
  // Client-side arrays: no buffer may be bound.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  // These are pointers into the member arrays, which are read when glDrawArrays runs.
  glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, 0,
                        _noMVPVertices);
  glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_FLOAT, GL_FALSE, 0, _squareColors);
  GL::blendFunc(_blendFunc.src, _blendFunc.dst);
  // Four strip vertices make triangles (0, 1, 2) and (1, 2, 3), which cover the rectangle in the
  // corner order used here.
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  renderer->addDrawnBatches(1);
  renderer->addDrawnVertices(4);
}

std::string LayerColor::getDescription() const {
  return StringUtils::format("<LayerColor | Tag = %d>", _tag);
}

}  // namespace kite
