#pragma once

#include <GLES2/gl2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kite/2d/Node.h"
#include "kite/platform/Image.h"
#include "kite/renderer/CustomCommand.h"
#include "kite/renderer/GroupCommand.h"
#include "kite/renderer/Texture2D.h"

namespace kite {

class Sprite;

// A node owning an off-screen framebuffer whose colour target is a texture. Between `begin`
// and `end`, nodes visited by hand draw into the texture; the node shows the texture
// through a child sprite (flipped vertically). With auto draw on, the node draws its other
// children into the texture every frame. The texture can be read back (`newImage`) and
// saved in the writable folder. GL work that must keep frame order (begin, end, the clears
// except `clearStencil`, the saves) is queued as custom render commands inside a group
// command and runs when the renderer reaches it. Owns the framebuffer, the optional
// depth-stencil renderbuffer and, through the retained sprite, the texture. `create`
// returns an autoreleased node or null. Main thread only, with the GL context current.
class RenderTexture : public Node {
 public:
  // Told, at render time, where a save went and whether the file was written.
  using SaveCallback =
      std::function<void(RenderTexture* texture, const std::string& fullPath, bool saved)>;

  // RGBA8888, no depth or stencil buffer.
  static RenderTexture* create(int w, int h);
  static RenderTexture* create(int w, int h, Texture2D::PixelFormat format);
  // depthStencilFormat: a renderbuffer format such as GL_DEPTH24_STENCIL8_OES (0x88F0, also
  // attached as the stencil buffer) or GL_DEPTH_COMPONENT16; 0 for none.
  static RenderTexture* create(int w, int h, Texture2D::PixelFormat format,
                               GLuint depthStencilFormat);

  ~RenderTexture() override;

  bool initWithWidthAndHeight(int w, int h, Texture2D::PixelFormat format);
  bool initWithWidthAndHeight(int w, int h, Texture2D::PixelFormat format,
                              GLuint depthStencilFormat);

  // Starts drawing into the texture: pushes both matrix stacks and a renderer group, which
  // `end` pops; every `begin` needs its `end`.
  virtual void begin();
  // `begin` followed by a clear of colour; of colour and depth; of colour, depth and stencil.
  virtual void beginWithClear(float r, float g, float b, float a);
  virtual void beginWithClear(float r, float g, float b, float a, float depthValue);
  virtual void beginWithClear(float r, float g, float b, float a, float depthValue,
                              int stencilValue);
  virtual void end();
  // Queued clears of the texture's depth buffer.
  virtual void clearDepth(float depthValue);
  // Clears the stencil buffer of whatever framebuffer is bound at once (not queued).
  virtual void clearStencil(int stencilValue);
  // `flags` among GL_COLOR_BUFFER_BIT, GL_DEPTH_BUFFER_BIT and GL_STENCIL_BUFFER_BIT.
  virtual void beginWithClear(float r, float g, float b, float a, float depthValue,
                              int stencilValue, GLbitfield flags);

  // `beginWithClear` (r, g, b, a) then `end`.
  void clear(float r, float g, float b, float a);
  void endToLua() { end(); }

  // The texture's pixels as they are now, in a new image owned by the caller (RGBA, 8 bits
  // per channel); rows top first with `flipImage`, as GL reads them (bottom first) without.
  // Null without a texture.
  Image* newImage(bool flipImage = true);

  // Queues a save of the texture to `fileName` in the writable folder as PNG (a name
  // containing ".png") or JPEG (any other name); the pixels are read when the renderer
  // reaches the command. A name that FileUtils::writablePathFor refuses (empty, or leading
  // outside the writable folder through "..", an absolute path or a link) answers false with
  // its log line. True once the save is queued; the outcome of the write itself is logged
  // when it fails and handed to `callback` with the canonical path.
  bool saveToFile(const std::string& fileName);
  // `format` is not used: the file type comes from the name.
  bool saveToFile(const std::string& fileName, Image::Format format,
                  SaveCallback callback = nullptr);

  // Visits only the sprite, then queues the auto draw.
  using Node::visit;
  void visit(Renderer* renderer, const kmMat4& parentTransform,
             bool parentTransformUpdated) override;
  using Node::draw;
  // With auto draw on: clears with the stored values and draws the other children into the
  // texture.
  void draw(Renderer* renderer, const kmMat4& transform, bool transformUpdated) override;

  Sprite* getSprite() const { return _sprite; }
  void setSprite(Sprite* sprite);
  bool isAutoDraw() const { return _autoDraw; }
  void setAutoDraw(bool autoDraw) { _autoDraw = autoDraw; }
  const Color4F& getClearColor() const { return _clearColor; }
  void setClearColor(const Color4F& clearColor) { _clearColor = clearColor; }
  float getClearDepth() const { return _clearDepth; }
  void setClearDepth(float clearDepth) { _clearDepth = clearDepth; }
  int getClearStencil() const { return _clearStencil; }
  void setClearStencil(int clearStencil) { _clearStencil = clearStencil; }
  GLbitfield getClearFlags() const { return _clearFlags; }
  void setClearFlags(GLbitfield clearFlags) { _clearFlags = clearFlags; }
  // When set, `begin` keeps the projection and model-view matrices as they are.
  void setKeepMatrix(bool keepMatrix) { _keepMatrix = keepMatrix; }
  // Renders a part (at rtBegin) of a larger picture (fullRect, drawn over fullViewport
  // pixels) into the texture.
  void setVirtualViewport(const Point& rtBegin, const Rect& fullRect, const Rect& fullViewport);

 protected:
  RenderTexture() = default;

  // Render-time steps.
  void onBegin();
  void onEnd();
  void onClear();
  void onClearDepth();
  void onSaveToFile(const std::string& fullPath, const SaveCallback& callback);
  // Binds the copy texture, clears it, and binds the texture again (tiled GPUs only).
  void discardTileMemory();

  bool _keepMatrix = false;
  Rect _rtTextureRect;
  Rect _fullRect;
  Rect _fullviewPort;

  GLuint _FBO = 0;
  GLuint _depthRenderBuffer = 0;
  GLint _oldFBO = 0;
  Texture2D* _texture = nullptr;
  Texture2D* _textureCopy = nullptr;
  Texture2D::PixelFormat _pixelFormat = Texture2D::PixelFormat::RGBA8888;

  GLbitfield _clearFlags = 0;
  Color4F _clearColor;
  float _clearDepth = 0;
  int _clearStencil = 0;
  bool _autoDraw = false;

  Sprite* _sprite = nullptr;

  kmMat4 _oldTransMatrix{};
  kmMat4 _oldProjMatrix{};
  kmMat4 _transformMatrix{};
  kmMat4 _projectionMatrix{};

  GroupCommand _groupCommand;
  CustomCommand _beginWithClearCommand;
  CustomCommand _clearDepthCommand;
  CustomCommand _clearCommand;
  CustomCommand _beginCommand;
  CustomCommand _endCommand;

  // One command per save queued, so that several saves in a frame each keep their own file;
  // finished ones are dropped at the next save.
  struct SaveRequest {
    CustomCommand command;
    bool done = false;
  };
  std::vector<std::unique_ptr<SaveRequest>> _saveRequests;
};

}  // namespace kite
