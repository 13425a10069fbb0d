#pragma once

#include <cstdint>
#include <string>

#include "kite/math/Geometry.h"

namespace kite {

// How the design resolution is mapped onto the surface.
enum class ResolutionPolicy : int {
  // Each axis stretched on its own: the whole design fills the surface, distorted.
  EXACT_FIT = 0,
  // One scale, the larger: the surface is filled, the design is cropped on one axis.
  NO_BORDER = 1,
  // One scale, the smaller: all of the design shows, with bars on one axis.
  SHOW_ALL = 2,
  // The design height fits; the design width grows or shrinks to cover the surface.
  FIXED_HEIGHT = 3,
  // The design width fits; the design height grows or shrinks to cover the surface.
  FIXED_WIDTH = 4,
  UNKNOWN = 5,
};

// What every platform's GL view shares: the surface's frame size in pixels, the design
// resolution the game is laid out in, the policy mapping one onto the other with the
// resulting scale and view-port, view-port and scissor setters in design units, and the
// conversion of raw platform touches into Touch objects and touch events dispatched
// through the director's event dispatcher. Main thread only.
class GLViewProtocol {
 public:
  GLViewProtocol();
  virtual ~GLViewProtocol();

  // Called when the director is purged.
  virtual void end() = 0;
  virtual bool isOpenGLReady() = 0;
  virtual void swapBuffers() = 0;
  // Opens or closes the text-input keyboard.
  virtual void setIMEKeyboardState(bool open) = 0;
  // Called once per frame by the director; does nothing here.
  virtual void pollInputEvents();

  // The surface size in pixels. Setting it also resets the design size to it.
  virtual const Size& getFrameSize() const;
  virtual void setFrameSize(float width, float height);

  // The part of the design space that shows on the surface.
  virtual Size getVisibleSize() const;
  virtual Point getVisibleOrigin() const;
  virtual Rect getVisibleRect() const;

  // Ignored when width or height is 0. FIXED_WIDTH and FIXED_HEIGHT adjust the other
  // dimension so that the design covers the whole surface.
  virtual void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
  virtual const Size& getDesignResolutionSize() const;

  // GL view-port and scissor box given in design units.
  virtual void setViewPortInPoints(float x, float y, float w, float h);
  virtual void setScissorInPoints(float x, float y, float w, float h);
  virtual bool isScissorEnabled();
  // The GL scissor box in design units.
  virtual Rect getScissorRect();

  virtual void setViewName(const std::string& viewname);
  const std::string& getViewName() const { return _viewName; }

  // Raw platform touches: `ids` are the platform's identities for the fingers, `xs` and
  // `ys` their positions in pixels of the surface from its top-left corner. Each new
  // finger gets the lowest free engine id 0 to 4; a sixth finger is ignored, as are
  // moves and ends of fingers that are not tracked.
  virtual void handleTouchesBegin(int num, intptr_t ids[], float xs[], float ys[]);
  virtual void handleTouchesMove(int num, intptr_t ids[], float xs[], float ys[]);
  virtual void handleTouchesEnd(int num, intptr_t ids[], float xs[], float ys[]);
  virtual void handleTouchesCancel(int num, intptr_t ids[], float xs[], float ys[]);

  // Where the design space lands on the surface, in pixels.
  const Rect& getViewPortRect() const { return _viewPortRect; }
  // Pixels per design unit.
  float getScaleX() const { return _scaleX; }
  float getScaleY() const { return _scaleY; }
  ResolutionPolicy getResolutionPolicy() const { return _resolutionPolicy; }

 protected:
  void updateDesignResolutionSize();

  Size _screenSize;
  Size _designResolutionSize;
  Rect _viewPortRect;
  std::string _viewName;
  float _scaleX = 1.0f;
  float _scaleY = 1.0f;
  ResolutionPolicy _resolutionPolicy = ResolutionPolicy::UNKNOWN;
};

}  // namespace kite
