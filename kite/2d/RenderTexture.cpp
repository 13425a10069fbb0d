/*
 * Implements the off-screen render target. initWithWidthAndHeight checks the size, builds a
 * zero-filled texture (padded with ccNextPOT when NPOT textures are unsupported), attaches it to a
 * new framebuffer with an optional depth-stencil renderbuffer, and shows it through a flipped
 * sprite child. begin and end act at call time on the matrix stacks and the renderer's group.
 * onBegin, onClear and onEnd run later, when the renderer reaches the queued commands; onBegin
 * reloads the matrices begin captured. Each save queues its own command, which reads the pixels
 * through newImage at render time.
 */
#include "kite/2d/RenderTexture.h"

#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "kite/2d/Sprite.h"
#include "kite/base/Configuration.h"
#include "kite/base/Director.h"
#include "kite/base/Log.h"
#include "kite/math/GLMatrix.h"
#include "kite/math/PowerOfTwo.h"
#include "kite/platform/Device.h"
#include "kite/platform/FileUtils.h"
#include "kite/renderer/Renderer.h"

namespace kite {

namespace {

// A GPU reporting a GL_QCOM extension counts as tiled; only then is the copy texture made and
// swapped in by discardTileMemory.
bool hasTiledGPU() { return Configuration::getInstance()->checkForGLExtension("GL_QCOM"); }

// Scales the model-view top so that the texture's content fills the clip space that the
// director's projection gives the window.
void applyTextureProjection(const Size& textureSizeInPixels) {
  Director* director = Director::getInstance();
  // The stacks restart from the director's projection before the texture's scaling is multiplied
  // in.
  director->setProjection(director->getProjection());
  const Size window = director->getWinSizeInPixels();
  // E.g. a 960-pixel-wide window over a 480-pixel texture gives widthRatio 2; the ortho from -0.5
  // to 0.5 doubles x, so texture pixels fill clip space.
  const float widthRatio = window.width / textureSizeInPixels.width;
  const float heightRatio = window.height / textureSizeInPixels.height;
  kmMat4 orthoMatrix;
  kmMat4OrthographicProjection(&orthoMatrix, -1.0f / widthRatio, 1.0f / widthRatio,
                               -1.0f / heightRatio, 1.0f / heightRatio, -1, 1);
  kmGLMultMatrix(&orthoMatrix);
}

}  // namespace

RenderTexture* RenderTexture::create(int w, int h) {
  return create(w, h, Texture2D::PixelFormat::RGBA8888, 0);
}

RenderTexture* RenderTexture::create(int w, int h, Texture2D::PixelFormat format) {
  return create(w, h, format, 0);
}

// On failure the object is deleted rather than released, since it was never autoreleased.
RenderTexture* RenderTexture::create(int w, int h, Texture2D::PixelFormat format,
                                     GLuint depthStencilFormat) {
  auto* texture = new RenderTexture();
  if (!texture->initWithWidthAndHeight(w, h, format, depthStencilFormat)) {
    delete texture;
    return nullptr;
  }
  texture->autorelease();
  return texture;
}

RenderTexture::~RenderTexture() {
  // The sprite holds the texture; GL objects are deleted only if they were created (non-zero
  // names).
  if (_sprite) _sprite->release();
  if (_textureCopy) _textureCopy->release();
  if (_FBO) glDeleteFramebuffers(1, &_FBO);
  if (_depthRenderBuffer) glDeleteRenderbuffers(1, &_depthRenderBuffer);
}

bool RenderTexture::initWithWidthAndHeight(int w, int h, Texture2D::PixelFormat format) {
  return initWithWidthAndHeight(w, h, format, 0);
}

bool RenderTexture::initWithWidthAndHeight(int w, int h, Texture2D::PixelFormat format,
                                           GLuint depthStencilFormat) {
  // Zero or negative sizes are refused before any GL or memory work.
  if (w <= 0 || h <= 0) {
    log("RenderTexture: size %d x %d is empty", w, h);
    return false;
  }
  Director* director = Director::getInstance();
  const double scale = director->getContentScaleFactor();
  // Checked before anything is made: the texture's storage is allocated here at full size.
  const int maxTextureSize = Configuration::getInstance()->getMaxTextureSize();
  // A configuration reporting no size (0 or less) falls back to the device default.
  const double most = maxTextureSize > 0 ? maxTextureSize : Device::kDefaultMaxTextureSize;
  // Compared in double, so a huge w times scale cannot overflow; written negated so a NaN scale
  // also fails. E.g. w 1500 at scale 2 gives 3000, refused against 2048.
  if (!(double(w) * scale <= most && double(h) * scale <= most)) {
    log("RenderTexture: size %d x %d is larger than the GPU's %d x %d pixels", w, h, int(most),
        int(most));
    return false;
  }
  // Truncation can yield 0: w 1 at scale 0.5 gives 0 pixels, refused just below.
  const int pixelsWide = int(float(w) * float(scale));
  const int pixelsHigh = int(float(h) * float(scale));
  if (pixelsWide <= 0 || pixelsHigh <= 0) {
    log("RenderTexture: size %d x %d has no pixels", w, h);
    return false;
  }
  int powW = pixelsWide;
  int powH = pixelsHigh;
  if (!Configuration::getInstance()->supportsNPOT()) {
    // Only the storage is padded; the texture's content size stays pixelsWide by pixelsHigh, so
    // the padding is never shown or read back.
    powW = ccNextPOT(pixelsWide);
    powH = ccNextPOT(pixelsHigh);
  }

  // The rects are in points and the viewport in pixels, so onBegin's ratio equals the content
  // scale factor.
  _rtTextureRect = _fullRect = Rect(0, 0, float(w), float(h));
  // The texture's own pixels: drawing then maps one unit to one pixel (scaled by the content
  // scale factor) whatever the window's size.
  _fullviewPort = Rect(0, 0, float(pixelsWide), float(pixelsHigh));

  // The binding in force is saved so it can be restored once the new framebuffer has been set up.
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &_oldFBO);
  // Four bytes per pixel whatever the format; the product is taken in size_t. calloc zeroes it, so
  // the texture starts transparent black.
  const size_t dataLen = size_t(powW) * size_t(powH) * 4;
  void* data = calloc(dataLen, 1);
  if (!data) {
    log("RenderTexture: no memory for %d x %d pixels", powW, powH);
    return false;
  }

  _pixelFormat = format;
  const Size contentSize{float(pixelsWide), float(pixelsHigh)};
  _texture = new Texture2D();
  bool ok = _texture->initWithData(data, ssize_t(dataLen), format, powW, powH, contentSize);
  GLint oldRBO = 0;
  // Saved because binding the depth renderbuffer below changes this binding; it is restored at the
  // end.
  glGetIntegerv(GL_RENDERBUFFER_BINDING, &oldRBO);

  // The copy has the same size and the same zeroed data and exists only on tiled GPUs.
  if (ok && hasTiledGPU()) {
    _textureCopy = new Texture2D();
    ok = _textureCopy->initWithData(data, ssize_t(dataLen), format, powW, powH, contentSize);
  }
  // The pixel buffer is freed only after both textures have taken their data from it.
  free(data);
  if (!ok) {
    log("RenderTexture: cannot create a %d x %d texture", powW, powH);
    _texture->release();
    _texture = nullptr;
    return false;
  }

  glGenFramebuffers(1, &_FBO);
  // The framebuffer must be bound while its attachments are set.
  glBindFramebuffer(GL_FRAMEBUFFER, _FBO);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _texture->getName(),
                         0);
  if (depthStencilFormat != 0) {
    glGenRenderbuffers(1, &_depthRenderBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, _depthRenderBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, depthStencilFormat, powW, powH);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                              _depthRenderBuffer);
    // A packed depth-stencil format serves both attachments from one renderbuffer.
    if (depthStencilFormat == GL_DEPTH24_STENCIL8_OES) {
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                _depthRenderBuffer);
    }
  }

  _texture->setAliasTexParameters();
  // The sprite takes its own hold on the texture, so dropping the creation reference leaves
  // _texture kept alive by the sprite.
  setSprite(Sprite::createWithTexture(_texture));
  _texture->release();
  if (_sprite) {
    // Flipped because GL stores framebuffer rows bottom first.
    _sprite->setFlippedY(true);
    _sprite->setBlendFunc(BlendFunc::ALPHA_PREMULTIPLIED);
  }

  glBindRenderbuffer(GL_RENDERBUFFER, GLuint(oldRBO));
  // Both bindings are restored before the sprite check, so a failure leaves GL as it was found.
  glBindFramebuffer(GL_FRAMEBUFFER, GLuint(_oldFBO));
  _autoDraw = false;
  if (!_sprite) {
    log("RenderTexture: cannot make the sprite showing the texture");
    return false;
  }
  // The sprite is a child but is drawn only by visit; draw skips it.
  addChild(_sprite);
  return true;
}

void RenderTexture::setSprite(Sprite* sprite) {
  // Setting the same sprite is a no-op; otherwise the new one is retained before the old one is
  // released.
  if (sprite == _sprite) return;
  if (sprite) sprite->retain();
  if (_sprite) _sprite->release();
  _sprite = sprite;
}

void RenderTexture::setVirtualViewport(const Point& rtBegin, const Rect& fullRect,
                                       const Rect& fullViewport) {
  // Only the origin of _rtTextureRect changes; its size keeps the value set at init.
  _rtTextureRect.origin = rtBegin;
  _fullRect = fullRect;
  _fullviewPort = fullViewport;
}

void RenderTexture::begin() {
  // The matrices in force now are pushed and also copied, so onBegin, which runs later, can load
  // these same ones.
  kmGLMatrixMode(KM_GL_PROJECTION);
  kmGLPushMatrix();
  kmGLGetMatrix(KM_GL_PROJECTION, &_projectionMatrix);
  kmGLMatrixMode(KM_GL_MODELVIEW);
  kmGLPushMatrix();
  kmGLGetMatrix(KM_GL_MODELVIEW, &_transformMatrix);

  // Applied now as well, so nodes visited by hand after begin compute their transforms in texture
  // space.
  if (!_keepMatrix && _texture) applyTextureProjection(_texture->getContentSizeInPixels());

  Renderer* renderer = Director::getInstance()->getRenderer();
  // Commands added until end's popGroup go into this group's queue and run together where the
  // group sits at _globalZOrder.
  _groupCommand.init(_globalZOrder);
  renderer->addCommand(&_groupCommand);
  renderer->pushGroup(_groupCommand.getRenderQueueID());

  _beginCommand.init(_globalZOrder);
  // The command keeps a raw this, so the node must outlive the frame's rendering.
  _beginCommand.func = [this] { onBegin(); };
  renderer->addCommand(&_beginCommand);
}

void RenderTexture::beginWithClear(float r, float g, float b, float a) {
  beginWithClear(r, g, b, a, 0, 0, GL_COLOR_BUFFER_BIT);
}

void RenderTexture::beginWithClear(float r, float g, float b, float a, float depthValue) {
  beginWithClear(r, g, b, a, depthValue, 0, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void RenderTexture::beginWithClear(float r, float g, float b, float a, float depthValue,
                                   int stencilValue) {
  beginWithClear(r, g, b, a, depthValue, stencilValue,
                 GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void RenderTexture::beginWithClear(float r, float g, float b, float a, float depthValue,
                                   int stencilValue, GLbitfield flags) {
  // The stored values are also the ones auto draw's clear uses later.
  setClearColor(Color4F(r, g, b, a));
  setClearDepth(depthValue);
  setClearStencil(stencilValue);
  setClearFlags(flags);
  begin();
  // Queued after begin's command inside the group, so the clear runs after onBegin has bound the
  // framebuffer.
  _beginWithClearCommand.init(_globalZOrder);
  _beginWithClearCommand.func = [this] { onClear(); };
  Director::getInstance()->getRenderer()->addCommand(&_beginWithClearCommand);
}

void RenderTexture::end() {
  Renderer* renderer = Director::getInstance()->getRenderer();
  _endCommand.init(_globalZOrder);
  // The end command goes into the group before it is popped; the matrix pops balance begin's
  // pushes.
  _endCommand.func = [this] { onEnd(); };
  renderer->addCommand(&_endCommand);
  renderer->popGroup();

  kmGLMatrixMode(KM_GL_PROJECTION);
  kmGLPopMatrix();
  kmGLMatrixMode(KM_GL_MODELVIEW);
  kmGLPopMatrix();
}

void RenderTexture::clear(float r, float g, float b, float a) {
  beginWithClear(r, g, b, a);
  end();
}

// Wrapped in its own begin and end, so the depth clear lands in this texture's framebuffer.
void RenderTexture::clearDepth(float depthValue) {
  setClearDepth(depthValue);
  begin();
  _clearDepthCommand.init(_globalZOrder);
  _clearDepthCommand.func = [this] { onClearDepth(); };
  Director::getInstance()->getRenderer()->addCommand(&_clearDepthCommand);
  end();
}

void RenderTexture::clearStencil(int stencilValue) {
  // Runs at once on whatever framebuffer is bound and restores the previous stencil clear value
  // afterwards.
  GLint previous = 0;
  glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &previous);
  glClearStencil(stencilValue);
  glClear(GL_STENCIL_BUFFER_BIT);
  glClearStencil(previous);
}

void RenderTexture::discardTileMemory() {
  // Does nothing without a copy texture or on a GPU not counted as tiled.
  if (!_textureCopy || !hasTiledGPU()) return;
  // Callers bind _FBO first, so the attachment swap and the clear touch only this framebuffer.
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                         _textureCopy->getName(), 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _texture->getName(),
                         0);
}

void RenderTexture::onBegin() {
  kmGLMatrixMode(KM_GL_PROJECTION);
  // The matrices in force at render time are kept for onEnd, and begin's snapshots are loaded.
  kmGLGetMatrix(KM_GL_PROJECTION, &_oldProjMatrix);
  kmGLLoadMatrix(&_projectionMatrix);
  kmGLMatrixMode(KM_GL_MODELVIEW);
  kmGLGetMatrix(KM_GL_MODELVIEW, &_oldTransMatrix);
  kmGLLoadMatrix(&_transformMatrix);

  if (!_keepMatrix && _texture) applyTextureProjection(_texture->getContentSizeInPixels());

  // E.g. fullRect 480x320 over a 960x640 viewport gives ratio 2; with rtBegin (100, 50) the
  // viewport starts at (-200, -100). Matching origins, the default, give (0, 0).
  const float widthRatio = _fullviewPort.size.width / _fullRect.size.width;
  const float heightRatio = _fullviewPort.size.height / _fullRect.size.height;
  const float x = (_fullRect.origin.x - _rtTextureRect.origin.x) * widthRatio;
  const float y = (_fullRect.origin.y - _rtTextureRect.origin.y) * heightRatio;
  glViewport(GLint(x), GLint(y), GLsizei(_fullviewPort.size.width),
             GLsizei(_fullviewPort.size.height));

  // Read again at render time, since the binding then may differ from the one seen at init; onEnd
  // restores it.
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &_oldFBO);
  glBindFramebuffer(GL_FRAMEBUFFER, _FBO);
  discardTileMemory();
}

void RenderTexture::onEnd() {
  // Framebuffer, viewport and both matrices go back to what onBegin found.
  glBindFramebuffer(GL_FRAMEBUFFER, GLuint(_oldFBO));
  Director* director = Director::getInstance();
  director->setViewport();
  kmGLMatrixMode(KM_GL_PROJECTION);
  kmGLLoadMatrix(&_oldProjMatrix);
  kmGLMatrixMode(KM_GL_MODELVIEW);
  kmGLLoadMatrix(&_oldTransMatrix);
}

void RenderTexture::onClear() {
  // Only the values for the requested bits are swapped in and restored, so the GL clear state is
  // unchanged afterwards.
  GLfloat oldClearColor[4] = {0, 0, 0, 0};
  GLfloat oldDepthClearValue = 0;
  GLint oldStencilClearValue = 0;
  if (_clearFlags & GL_COLOR_BUFFER_BIT) {
    glGetFloatv(GL_COLOR_CLEAR_VALUE, oldClearColor);
    glClearColor(_clearColor.r, _clearColor.g, _clearColor.b, _clearColor.a);
  }
  if (_clearFlags & GL_DEPTH_BUFFER_BIT) {
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &oldDepthClearValue);
    glClearDepthf(_clearDepth);
  }
  if (_clearFlags & GL_STENCIL_BUFFER_BIT) {
    glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &oldStencilClearValue);
    glClearStencil(_clearStencil);
  }
  glClear(_clearFlags);
  if (_clearFlags & GL_COLOR_BUFFER_BIT) {
    glClearColor(oldClearColor[0], oldClearColor[1], oldClearColor[2], oldClearColor[3]);
  }
  if (_clearFlags & GL_DEPTH_BUFFER_BIT) glClearDepthf(oldDepthClearValue);
  if (_clearFlags & GL_STENCIL_BUFFER_BIT) glClearStencil(oldStencilClearValue);
}

void RenderTexture::onClearDepth() {
  GLfloat oldDepthClearValue = 0;
  glGetFloatv(GL_DEPTH_CLEAR_VALUE, &oldDepthClearValue);
  glClearDepthf(_clearDepth);
  glClear(GL_DEPTH_BUFFER_BIT);
  glClearDepthf(oldDepthClearValue);
}

void RenderTexture::visit(Renderer* renderer, const kmMat4& parentTransform,
                          bool parentTransformUpdated) {
  // Only the sprite is visited here; the other children are drawn into the texture by draw.
  if (!_visible) return;
  const bool dirty = _transformUpdated || parentTransformUpdated;
  if (dirty) kmMat4Multiply(&_modelViewTransform, &parentTransform, &getNodeToParentTransform());
  _transformUpdated = false;

  kmGLPushMatrix();
  kmGLLoadMatrix(&_modelViewTransform);
  if (_sprite) _sprite->visit(renderer, _modelViewTransform, dirty);
  draw(renderer, _modelViewTransform, dirty);
  kmGLPopMatrix();
  _orderOfArrival = 0;
}

void RenderTexture::draw(Renderer* renderer, const kmMat4&, bool) {
  // With auto draw off, nothing is drawn into the texture; the sprite still shows it.
  if (!_autoDraw) return;
  begin();
  _clearCommand.init(_globalZOrder);
  _clearCommand.func = [this] { onClear(); };
  // The clear uses the stored flags and values, set for example by an earlier beginWithClear.
  renderer->addCommand(&_clearCommand);

  // The children are drawn in the texture's own space, as nodes visited by hand after
  // `begin` are.
  kmMat4 textureTransform;
  // The model-view top after begin is the texture's space, used as every child's parent transform.
  kmGLGetMatrix(KM_GL_MODELVIEW, &textureTransform);
  sortAllChildren();
  for (Node* child : _children) {
    // transformUpdated true makes each child recompute its transform against the texture's space.
    if (child != _sprite) child->visit(renderer, textureTransform, true);
  }
  end();
}

Image* RenderTexture::newImage(bool flipImage) {
  if (!_texture) return nullptr;
  const Size size = _texture->getContentSizeInPixels();
  const int width = int(size.width);
  const int height = int(size.height);
  // The content size, not the padded storage size, so padding is never read.
  if (width <= 0 || height <= 0) return nullptr;
  const size_t rowBytes = size_t(width) * 4;
  std::vector<GLubyte> pixels(rowBytes * size_t(height));

  GLint oldFBO = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &oldFBO);
  glBindFramebuffer(GL_FRAMEBUFFER, _FBO);
  // The copy texture is swapped in and cleared while _FBO is bound, before the read.
  discardTileMemory();
  // Alignment 1 packs rows tightly at width times 4 bytes, matching the buffer.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glBindFramebuffer(GL_FRAMEBUFFER, GLuint(oldFBO));

  if (flipImage) {
    std::vector<GLubyte> flipped(pixels.size());
    // Output row i takes GL row height-1-i; with height 3, rows 2, 1, 0 become 0, 1, 2.
    for (int i = 0; i < height; ++i) {
      std::memcpy(&flipped[size_t(i) * rowBytes], &pixels[size_t(height - 1 - i) * rowBytes],
                  rowBytes);
    }
    pixels.swap(flipped);
  }
  auto* image = new Image();
  // 8 bits per component; a failed init releases the image and returns null.
  if (!image->initWithRawData(pixels.data(), ssize_t(pixels.size()), width, height, 8)) {
    image->release();
    return nullptr;
  }
  return image;
}

bool RenderTexture::saveToFile(const std::string& fileName) {
  return saveToFile(fileName, Image::Format::PNG);
}

bool RenderTexture::saveToFile(const std::string& fileName, Image::Format /*format*/,
                               SaveCallback callback) {
  // An empty path means writablePathFor refused the name; nothing is queued.
  const std::string fullPath = FileUtils::getInstance()->writablePathFor(fileName);
  if (fullPath.empty()) return false;

  // Each request sits on the heap, so the vector can grow without moving a command the renderer
  // still points at.
  std::erase_if(_saveRequests, [](const std::unique_ptr<SaveRequest>& r) { return r->done; });
  auto request = std::make_unique<SaveRequest>();
  SaveRequest* saved = request.get();
  saved->command.init(_globalZOrder);
  // The path is copied and the callback moved into the command, so both live until it runs.
  saved->command.func = [this, saved, fullPath, callback = std::move(callback)] {
    onSaveToFile(fullPath, callback);
    // Marked only after the callback returns; the next saveToFile frees it.
    saved->done = true;
  };
  Director::getInstance()->getRenderer()->addCommand(&saved->command);
  _saveRequests.push_back(std::move(request));
  return true;
}

void RenderTexture::onSaveToFile(const std::string& fullPath, const SaveCallback& callback) {
  bool ok = false;
  // Read top row first, as image files store it.
  if (Image* image = newImage(true)) {
    ok = image->saveToFile(fullPath, true);
    image->release();
  }
  if (!ok) log("RenderTexture: could not save %s", loggedText(fullPath).c_str());
  // The callback runs at render time, reporting the outcome even when no image could be read.
  if (callback) callback(this, fullPath, ok);
}

}  // namespace kite
