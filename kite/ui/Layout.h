#pragma once

#include <GLES2/gl2.h>

#include <string>

#include "kite/2d/StencilLayer.h"
#include "kite/math/AffineTransform.h"
#include "kite/renderer/CustomCommand.h"
#include "kite/renderer/GroupCommand.h"
#include "kite/ui/Widget.h"

namespace kite {
class DrawNode;
class LayerColor;
class LayerGradient;
}  // namespace kite

namespace kite::ui {

class LayoutExecutant;

enum LayoutBackGroundColorType { BG_COLOR_NONE = 0, BG_COLOR_SOLID = 1, BG_COLOR_GRADIENT = 2 };
enum LayoutType {
  LAYOUT_ABSOLUTE = 0,
  LAYOUT_LINEAR_VERTICAL = 1,
  LAYOUT_LINEAR_HORIZONTAL = 2,
  LAYOUT_RELATIVE = 3
};
enum LayoutClippingType { LAYOUT_CLIPPING_STENCIL = 0, LAYOUT_CLIPPING_SCISSOR = 1 };

// The container widget. It draws an optional background below its children (a solid colour
// or a two-colour gradient layer at local z -2, an image at -1, plain or nine-slice, all
// protected children), can clip its children to its own rectangle, and places its widget
// children by its layout type (absolute, linear vertical or horizontal, relative) when it
// is dirty: children are placed during the visit that sorts them.
//
// Clipping: stencil clipping (type 0) gives every clipping layout being drawn one bit of the
// stencil buffer, shared with ClippingNode, so the two nest in each other; a stencil layout
// nested deeper than the buffer has bits clips with the scissor test instead (logged once).
// Scissor clipping (type 1) cuts the rectangle to the enclosing clipping layouts and to the
// scissor box already in force, and restores the enclosing box afterwards. A rotated
// layout clipped by scissor clips to its bounding box.
//
// `create` returns an autoreleased layout (anchor (0, 0), size (0, 0)). The layout retains
// its executant and its stencil node. Main thread only.
class Layout : public Widget {
 public:
  static Layout* create();
  // The editor class registry's constructor, registered as "Layout".
  static Ref* createInstance();

  Layout();
  ~Layout() override;

  // --- Node operations ---
  std::string getDescription() const override;  // "Layout"
  // The child gets the layout parameter this layout type needs when it has none; the
  // layout becomes dirty.
  void addChild(Node* child) override;
  void addChild(Node* child, int localZOrder) override;
  void addChild(Node* child, int localZOrder, int tag) override;
  void removeChild(Node* child, bool cleanup = true) override;
  void removeAllChildren() override;
  void removeAllChildrenWithCleanup(bool cleanup) override;
  // Sorts, then places the children when the layout is dirty.
  void sortAllChildren() override;
  void onEnter() override;
  void onExit() override;
  using Widget::visit;
  void visit(Renderer* renderer, const kmMat4& parentTransform,
             bool parentTransformUpdated) override;
  bool init() override;

  // --- Clipping ---
  virtual void setClippingEnabled(bool enabled);
  virtual bool isClippingEnabled() const { return _clippingEnabled; }
  void setClippingType(int type);
  int getClippingType() const { return _clippingType; }
  // The scissor rectangle in world points, cut to the enclosing clipping layouts; kept
  // until the size, the node-to-world transform or an enclosing rectangle changes.
  const Rect& getClippingRect();

  // --- Placement ---
  virtual void setLayoutType(int type);
  virtual int getLayoutType() const { return _layoutType; }
  void requestDoLayout() { _doLayoutDirty = true; }
  // Places the children by the executant when dirty; clears the flag.
  virtual void doLayout();

  // --- Background colour ---
  void setBackGroundColorType(int type);
  int getBackGroundColorType() const { return _colorType; }
  void setBackGroundColor(const Color3B& color);
  void setBackGroundColor(const Color3B& startColor, const Color3B& endColor);
  const Color3B& getBackGroundColor() const { return _cColor; }
  const Color3B& getBackGroundStartColor() const { return _gStartColor; }
  const Color3B& getBackGroundEndColor() const { return _gEndColor; }
  void setBackGroundColorOpacity(uint8_t opacity);
  uint8_t getBackGroundColorOpacity() const { return _cOpacity; }
  void setBackGroundColorVector(const Point& vector);
  const Point& getBackGroundColorVector() const { return _alongVector; }

  // --- Background image ---
  // An empty name is ignored; type 0 an image file, 1 a sprite-frame name.
  void setBackGroundImage(const char* fileName, int texType = TEXTURE_LOCAL_FILE);
  void setBackGroundImageScale9Enabled(bool enabled);
  bool isBackGroundImageScale9Enabled() const { return _backGroundScale9Enabled; }
  void setBackGroundImageCapInsets(const Rect& capInsets);
  const Rect& getBackGroundImageCapInsets() const { return _backGroundImageCapInsets; }
  void removeBackGroundImage();
  void setBackGroundImageColor(const Color3B& color);
  const Color3B& getBackGroundImageColor() const { return _backGroundImageColor; }
  void setBackGroundImageOpacity(uint8_t opacity);
  uint8_t getBackGroundImageOpacity() const { return _backGroundImageOpacity; }
  const Size& getBackGroundImageTextureSize() const { return _backGroundImageTextureSize; }
  // The background image node (a Sprite or a Scale9Sprite), or null.
  Node* getBackGroundImageRenderer() const { return _backGroundImage; }

 protected:
  void onSizeChanged() override;
  Widget* createCloneInstance() override;
  void copySpecialProperties(Widget* model) override;

  void supplyTheLayoutParameterLackToChild(Widget* child);
  void addBackGroundImage();
  void setStencilClippingSize(const Size& size);
  Layout* findClippingParent();

  void stencilClippingVisit(Renderer* renderer, const kmMat4& parentTransform,
                            bool parentTransformUpdated);
  void scissorClippingVisit(Renderer* renderer, const kmMat4& parentTransform,
                            bool parentTransformUpdated);
  // Render-time steps.
  void onBeforeVisitStencil();
  void onAfterVisitStencil();
  void onBeforeVisitScissor();
  void onAfterVisitScissor();
  // Sets the scissor box to `rect` cut to the box in force, saving the enclosing state.
  void beginScissor(const Rect& rect);
  void endScissor();

  bool _clippingEnabled = false;
  bool _backGroundScale9Enabled = false;
  Node* _backGroundImage = nullptr;
  std::string _backGroundImageFileName;
  Rect _backGroundImageCapInsets;
  int _colorType = BG_COLOR_NONE;
  int _bgImageTexType = TEXTURE_LOCAL_FILE;
  LayerColor* _colorRender = nullptr;
  LayerGradient* _gradientRender = nullptr;
  Color3B _cColor = Color3B::WHITE;
  Color3B _gStartColor = Color3B::WHITE;
  Color3B _gEndColor = Color3B::WHITE;
  Point _alongVector{0, -1};
  uint8_t _cOpacity = 255;
  Size _backGroundImageTextureSize;
  int _layoutType = LAYOUT_ABSOLUTE;
  int _clippingType = LAYOUT_CLIPPING_STENCIL;
  DrawNode* _clippingStencil = nullptr;
  Rect _clippingRect;
  Layout* _clippingParent = nullptr;
  bool _doLayoutDirty = true;
  bool _clippingRectDirty = true;
  // What the cached clipping rectangle was computed from.
  AffineTransform _clippingWorldTransform{};
  Rect _clippingParentRect;

  StencilLayer _stencilLayer;
  // This frame's stencil pass fell back to the scissor test (no stencil bit left).
  bool _stencilOverflowed = false;
  // The scissor state in force before this layout's scissor box.
  GLboolean _savedScissorEnabled = GL_FALSE;
  GLint _savedScissorBox[4] = {0, 0, 0, 0};

  Color3B _backGroundImageColor = Color3B::WHITE;
  uint8_t _backGroundImageOpacity = 255;
  LayoutExecutant* _curLayoutExecutant = nullptr;

  GroupCommand _groupCommand;
  CustomCommand _beforeVisitCmdStencil;
  CustomCommand _afterDrawStencilCmd;
  CustomCommand _afterVisitCmdStencil;
  CustomCommand _beforeVisitCmdScissor;
  CustomCommand _afterVisitCmdScissor;
};

}  // namespace kite::ui
