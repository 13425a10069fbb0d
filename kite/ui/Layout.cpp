/*
 * Implements the container widget: child changes and layout-type changes only set
 * `_doLayoutDirty`, and `sortAllChildren` then hands the sorted child list to the retained
 * executant through `doLayout`. Background setters always store their value in a field first and
 * push it to the renderer node only if one exists, so a colour layer or image built later (or
 * rebuilt by a scale9 toggle or a clone) picks up every earlier setting. `visit` chooses plain,
 * stencil or scissor drawing. Both clipping paths share the cached world rectangle from
 * `getClippingRect` and the scissor save/restore pair `beginScissor`/`endScissor`.
 */
#include "kite/ui/Layout.h"

#include <algorithm>

#include "kite/2d/DrawNode.h"
#include "kite/2d/LayerColor.h"
#include "kite/2d/LayerGradient.h"
#include "kite/2d/Sprite.h"
#include "kite/base/Director.h"
#include "kite/base/Log.h"
#include "kite/math/GLMatrix.h"
#include "kite/platform/GLView.h"
#include "kite/renderer/Renderer.h"
#include "kite/ui/Helper.h"
#include "kite/ui/LayoutExecutant.h"
#include "kite/ui/Scale9Sprite.h"

namespace kite::ui {

namespace {
// Negative local z keeps the background nodes in a fixed order among the protected children:
// colour layer (-2) under the image (-1).
constexpr int kLayoutBackGroundZ = -2;
constexpr int kLayoutBackGroundImageZ = -1;
// Every background node (colour, gradient, image) is added with this one tag.
constexpr int kLayoutRendererTag = -1;
}  // namespace

Layout* Layout::create() {
  auto* layout = new Layout();
  return autoreleasedOrNull(layout, layout->init());
}

Ref* Layout::createInstance() { return create(); }

// Set in the constructor, before `init`, so the widget already reports itself as a container while
// it initialises.
Layout::Layout() { _widgetType = WIDGET_CONTAINER; }

// Balances the `retain` calls in `setClippingEnabled` and `setLayoutType`; both pointers are null
// when never set.
Layout::~Layout() {
  if (_clippingStencil) _clippingStencil->release();
  if (_curLayoutExecutant) _curLayoutExecutant->release();
}

bool Layout::init() {
  if (!ProtectedNode::init()) return false;
  initRenderer();
  // A fresh layout is an empty box anchored at its lower-left corner, so its position is its
  // bottom-left point.
  setBright(true);
  ignoreContentAdaptWithSize(false);
  setSize(Size::ZERO);
  setAnchorPoint(Point::ZERO);
  return true;
}

std::string Layout::getDescription() const { return "Layout"; }

// --- Children ---

void Layout::addChild(Node* child) {
  // Both short overloads forward with the child's own z and tag, so parameter supply and the dirty
  // flag live only in the three-argument form.
  if (child) addChild(child, child->getLocalZOrder(), child->getTag());
}

void Layout::addChild(Node* child, int localZOrder) {
  if (child) addChild(child, localZOrder, child->getTag());
}

void Layout::addChild(Node* child, int localZOrder, int tag) {
  if (!child) return;
  // The parameter is supplied before the base adds the child, so the child carries one of the kind
  // the executant reads by the next placement; non-widget children get none and are skipped when
  // placed.
  if (auto* widget = dynamic_cast<Widget*>(child)) supplyTheLayoutParameterLackToChild(widget);
  Widget::addChild(child, localZOrder, tag);
  // Placement is deferred: nothing moves until `doLayout` runs with the flag set.
  _doLayoutDirty = true;
}

void Layout::removeChild(Node* child, bool cleanup) {
  Widget::removeChild(child, cleanup);
  _doLayoutDirty = true;
}

void Layout::removeAllChildren() { removeAllChildrenWithCleanup(true); }

void Layout::removeAllChildrenWithCleanup(bool cleanup) {
  Widget::removeAllChildrenWithCleanup(cleanup);
  _doLayoutDirty = true;
}

void Layout::sortAllChildren() {
  Widget::sortAllChildren();
  // Placement runs after sorting because the linear executants stack children in list order;
  // `doLayout` returns at once when nothing changed.
  doLayout();
}

void Layout::supplyTheLayoutParameterLackToChild(Widget* child) {
  if (!child) return;
  // Only the parameter kind the current type reads is checked, so a child holding a linear
  // parameter that moves into a relative layout also gets a relative one; absolute and unknown
  // types supply nothing.
  switch (_layoutType) {
    case LAYOUT_LINEAR_VERTICAL:
    case LAYOUT_LINEAR_HORIZONTAL:
      if (!child->getLinearLayoutParameter()) {
        child->setLayoutParameter(LinearLayoutParameter::create());
      }
      break;
    case LAYOUT_RELATIVE:
      if (!child->getRelativeLayoutParameter()) {
        child->setLayoutParameter(RelativeLayoutParameter::create());
      }
      break;
    default:
      break;
  }
}

// --- Life ---

void Layout::onEnter() {
  Widget::onEnter();
  // The stencil node is not a child, so enter and exit are forwarded by hand to keep it in step
  // with the layout.
  if (_clippingStencil) _clippingStencil->onEnter();
  // Both flags are set so the first visit after entering places the children again and recomputes
  // the clip.
  _doLayoutDirty = true;
  _clippingRectDirty = true;
}

void Layout::onExit() {
  Widget::onExit();
  if (_clippingStencil) _clippingStencil->onExit();
}

void Layout::onSizeChanged() {
  Widget::onSizeChanged();
  // Redraws the stencil quad for the new size; it does nothing unless stencil clipping is on.
  setStencilClippingSize(_size);
  _doLayoutDirty = true;
  _clippingRectDirty = true;
  if (_backGroundImage) {
    // Keeps the image centred: a 200×100 layout puts it at (100, 50).
    _backGroundImage->setPosition(Point(_size.width / 2.0f, _size.height / 2.0f));
    if (_backGroundScale9Enabled) {
      // Checked cast; the node is only resized when it really is nine-slice.
      if (auto* scale9 = dynamic_cast<extension::Scale9Sprite*>(_backGroundImage)) {
        scale9->setPreferredSize(_size);
      }
    }
  }
  if (_colorRender) _colorRender->setContentSize(_size);
  if (_gradientRender) _gradientRender->setContentSize(_size);
}

// --- Placement ---

void Layout::setLayoutType(int type) {
  _layoutType = type;
  // The old executant is released before its replacement is made; an absolute or unknown type gets
  // null, so `doLayout` leaves children where they are.
  if (_curLayoutExecutant) {
    _curLayoutExecutant->release();
    _curLayoutExecutant = nullptr;
  }
  _curLayoutExecutant = createLayoutExecutant(type);
  // The factory returns an autoreleased object, so this retain keeps the executant alive as long
  // as the layout holds it.
  if (_curLayoutExecutant) _curLayoutExecutant->retain();
  // Children added under the previous type may lack the parameter kind the new type reads.
  for (Node* child : _children) {
    if (auto* widget = dynamic_cast<Widget*>(child)) supplyTheLayoutParameterLackToChild(widget);
  }
  _doLayoutDirty = true;
}

void Layout::doLayout() {
  if (!_doLayoutDirty) return;
  // The flag is cleared before placing, so a request made while the executant runs is kept for the
  // next call and is not lost.
  _doLayoutDirty = false;
  if (_curLayoutExecutant) {
    LayoutExecutant* executant = _curLayoutExecutant;
    // Retained for the call's span, so a `setLayoutType` made during placement cannot free the
    // executant while it is still running.
    executant->retain();
    executant->doLayout(getLayoutSize(), _children);
    executant->release();
  }
}

// --- Background colour ---

void Layout::setBackGroundColorType(int type) {
  // An unchanged type returns early and keeps the existing layers. The switch removes what the old
  // type created, and the NONE case removes both layers so nothing is left over.
  if (type == _colorType) return;
  switch (_colorType) {
    case BG_COLOR_NONE:
      if (_colorRender) {
        removeProtectedChild(_colorRender, true);
        _colorRender = nullptr;
      }
      if (_gradientRender) {
        removeProtectedChild(_gradientRender, true);
        _gradientRender = nullptr;
      }
      break;
    case BG_COLOR_SOLID:
      if (_colorRender) {
        removeProtectedChild(_colorRender, true);
        _colorRender = nullptr;
      }
      break;
    case BG_COLOR_GRADIENT:
      if (_gradientRender) {
        removeProtectedChild(_gradientRender, true);
        _gradientRender = nullptr;
      }
      break;
    default:
      break;
  }
  // The new layer is built from the stored fields. Going from solid to gradient, for example,
  // removes the colour layer and creates a gradient that takes `_gStartColor`, `_gEndColor`,
  // `_alongVector` and `_cOpacity` as set earlier.
  _colorType = type;
  if (type == BG_COLOR_SOLID) {
    _colorRender = LayerColor::create();
    _colorRender->setContentSize(_size);
    _colorRender->setOpacity(_cOpacity);
    _colorRender->setColor(_cColor);
    addProtectedChild(_colorRender, kLayoutBackGroundZ, kLayoutRendererTag);
  } else if (type == BG_COLOR_GRADIENT) {
    _gradientRender = LayerGradient::create();
    _gradientRender->setContentSize(_size);
    _gradientRender->setOpacity(_cOpacity);
    _gradientRender->setStartColor(_gStartColor);
    _gradientRender->setEndColor(_gEndColor);
    _gradientRender->setVector(_alongVector);
    addProtectedChild(_gradientRender, kLayoutBackGroundZ, kLayoutRendererTag);
  }
}

void Layout::setBackGroundColor(const Color3B& color) {
  // Stored even with no layer, so a later switch to solid uses it.
  _cColor = color;
  if (_colorRender) _colorRender->setColor(color);
}

void Layout::setBackGroundColor(const Color3B& startColor, const Color3B& endColor) {
  _gStartColor = startColor;
  _gEndColor = endColor;
  if (_gradientRender) {
    _gradientRender->setStartColor(startColor);
    _gradientRender->setEndColor(endColor);
  }
}

// One opacity is shared by both layer kinds; only the layer of the current type is updated.
void Layout::setBackGroundColorOpacity(uint8_t opacity) {
  _cOpacity = opacity;
  if (_colorType == BG_COLOR_SOLID && _colorRender) _colorRender->setOpacity(opacity);
  if (_colorType == BG_COLOR_GRADIENT && _gradientRender) _gradientRender->setOpacity(opacity);
}

void Layout::setBackGroundColorVector(const Point& vector) {
  _alongVector = vector;
  if (_gradientRender) _gradientRender->setVector(vector);
}

// --- Background image ---

void Layout::addBackGroundImage() {
  // The nine-slice node is sized to the layout through its preferred size; a plain sprite keeps
  // the size of its texture.
  if (_backGroundScale9Enabled) {
    auto* scale9 = extension::Scale9Sprite::create();
    addProtectedChild(scale9, kLayoutBackGroundImageZ, kLayoutRendererTag);
    scale9->setPreferredSize(_size);
    _backGroundImage = scale9;
  } else {
    _backGroundImage = Sprite::create();
    addProtectedChild(_backGroundImage, kLayoutBackGroundImageZ, kLayoutRendererTag);
  }
  _backGroundImage->setPosition(Point(_size.width / 2.0f, _size.height / 2.0f));
}

void Layout::setBackGroundImage(const char* fileName, int texType) {
  // A null or empty name is ignored, and any existing image stays as it is.
  if (!fileName || !*fileName) return;
  if (!_backGroundImage) addBackGroundImage();
  // Name and type are kept so that a scale9 toggle or a clone can reload the same image.
  _backGroundImageFileName = fileName;
  _bgImageTexType = texType;
  loadRendererImage(_backGroundImage, _backGroundScale9Enabled, fileName, texType);
  if (_backGroundScale9Enabled) {
    // The static cast relies on `_backGroundScale9Enabled` being true only when the node was built
    // as a `Scale9Sprite`, which `addBackGroundImage` and the toggle keep.
    static_cast<extension::Scale9Sprite*>(_backGroundImage)->setPreferredSize(_size);
  }
  // Read after loading and, for nine-slice, after the preferred size is set.
  _backGroundImageTextureSize = _backGroundImage->getContentSize();
  _backGroundImage->setPosition(Point(_size.width / 2.0f, _size.height / 2.0f));
  // The stored tint and opacity are reapplied, since the node may be new.
  _backGroundImage->setColor(_backGroundImageColor);
  _backGroundImage->setOpacity(_backGroundImageOpacity);
}

void Layout::setBackGroundImageScale9Enabled(bool enabled) {
  // The node is rebuilt because a plain sprite and a nine-slice node are different types. An empty
  // stored name makes the reload a no-op and leaves a blank node.
  if (enabled == _backGroundScale9Enabled) return;
  if (_backGroundImage) {
    removeProtectedChild(_backGroundImage, true);
    _backGroundImage = nullptr;
  }
  _backGroundScale9Enabled = enabled;
  addBackGroundImage();
  // A copy: loading stores the name again.
  const std::string fileName = _backGroundImageFileName;
  setBackGroundImage(fileName.c_str(), _bgImageTexType);
  // Cap insets only reach the node when nine-slice is on, so they are pushed again after the
  // rebuild.
  setBackGroundImageCapInsets(_backGroundImageCapInsets);
}

void Layout::setBackGroundImageCapInsets(const Rect& capInsets) {
  _backGroundImageCapInsets = capInsets;
  if (_backGroundScale9Enabled && _backGroundImage) {
    static_cast<extension::Scale9Sprite*>(_backGroundImage)->setCapInsets(capInsets);
  }
}

void Layout::removeBackGroundImage() {
  if (!_backGroundImage) return;
  removeProtectedChild(_backGroundImage, true);
  _backGroundImage = nullptr;
  // Clearing the name keeps a later scale9 toggle from reloading the image; tint, opacity and cap
  // insets are kept.
  _backGroundImageFileName.clear();
  _backGroundImageTextureSize = Size::ZERO;
}

void Layout::setBackGroundImageColor(const Color3B& color) {
  _backGroundImageColor = color;
  if (_backGroundImage) _backGroundImage->setColor(color);
}

void Layout::setBackGroundImageOpacity(uint8_t opacity) {
  _backGroundImageOpacity = opacity;
  if (_backGroundImage) _backGroundImage->setOpacity(opacity);
}

// --- Clipping ---

void Layout::setStencilClippingSize(const Size& size) {
  // Only stencil clipping that is turned on owns a node to draw into.
  if (!_clippingEnabled || _clippingType != LAYOUT_CLIPPING_STENCIL || !_clippingStencil) return;
  // A filled quad over the local box: 100×50 gives (0,0), (100,0), (100,50), (0,50), with a border
  // width of 0.
  const Point rect[4] = {Point(0, 0), Point(size.width, 0), Point(size.width, size.height),
                         Point(0, size.height)};
  const Color4F green(0, 1, 0, 1);
  // Cleared first so a quad drawn for an earlier, larger size does not remain.
  _clippingStencil->clear();
  _clippingStencil->drawPolygon(rect, 4, green, 0, green);
}

void Layout::setClippingEnabled(bool enabled) {
  if (enabled == _clippingEnabled) return;
  _clippingEnabled = enabled;
  // Scissor clipping needs no node; the flag alone switches it.
  if (_clippingType != LAYOUT_CLIPPING_STENCIL) return;
  if (enabled) {
    _clippingStencil = DrawNode::create();
    // A node made while the layout is already running is entered at once to match it; `onEnter`
    // only does this for nodes present at enter time.
    if (_running) _clippingStencil->onEnter();
    _clippingStencil->retain();
    // Called after `_clippingEnabled` is set, so the guard in `setStencilClippingSize` passes.
    setStencilClippingSize(_size);
  } else if (_clippingStencil) {
    if (_running) _clippingStencil->onExit();
    _clippingStencil->release();
    _clippingStencil = nullptr;
  }
}

void Layout::setClippingType(int type) {
  if (type == _clippingType) return;
  const bool clippingEnabled = _clippingEnabled;
  // Turning clipping off and on again drops or builds the stencil node for the new type. From
  // stencil-enabled to scissor, the node is released and the re-enable only sets the flag.
  setClippingEnabled(false);
  _clippingType = type;
  setClippingEnabled(clippingEnabled);
}

Layout* Layout::findClippingParent() {
  for (Node* ancestor = _parent; ancestor; ancestor = ancestor->getParent()) {
    auto* layout = dynamic_cast<Layout*>(ancestor);
    // The search stops at the first ancestor that is not a Layout, so clipping never reaches
    // through other node kinds.
    if (!layout) return nullptr;
    if (layout->isClippingEnabled()) return layout;
  }
  return nullptr;
}

const Rect& Layout::getClippingRect() {
  // World transform and parent rectangle are worked out on every call (recursively up the chain of
  // clipping layouts); the cache is reused only when all four inputs match.
  const AffineTransform world = getNodeToWorldAffineTransform();
  Layout* clippingParent = findClippingParent();
  const Rect parentRect = clippingParent ? clippingParent->getClippingRect() : Rect::ZERO;
  if (!_clippingRectDirty && world == _clippingWorldTransform &&
      clippingParent == _clippingParent && parentRect.equals(_clippingParentRect)) {
    return _clippingRect;
  }
  _clippingWorldTransform = world;
  _clippingParent = clippingParent;
  _clippingParentRect = parentRect;
  _clippingRectDirty = false;

  // The layout's own box in world points: the bounding box of its transformed rectangle.
  Rect own = RectApplyAffineTransform(Rect(0, 0, _size.width, _size.height), world);
  if (clippingParent) {
    // Intersection with the enclosing rectangle. Own (0,0,100,100) and parent (50,20,200,50) give
    // left 50, bottom 20, right 100, top 70, so (50,20,50,50); boxes that do not overlap give a
    // width or height of 0.
    const float left = std::max(own.getMinX(), parentRect.getMinX());
    const float bottom = std::max(own.getMinY(), parentRect.getMinY());
    const float right = std::min(own.getMaxX(), parentRect.getMaxX());
    const float top = std::min(own.getMaxY(), parentRect.getMaxY());
    own = Rect(left, bottom, std::max(0.0f, right - left), std::max(0.0f, top - bottom));
  }
  _clippingRect = own;
  return _clippingRect;
}

// --- Drawing ---

void Layout::visit(Renderer* renderer, const kmMat4& parentTransform, bool parentTransformUpdated) {
  // A disabled layout draws nothing, children included.
  if (!_enabled) return;
  adaptRenderers();
  if (!_clippingEnabled) {
    ProtectedNode::visit(renderer, parentTransform, parentTransformUpdated);
  } else if (_clippingType == LAYOUT_CLIPPING_STENCIL) {
    stencilClippingVisit(renderer, parentTransform, parentTransformUpdated);
  } else if (_clippingType == LAYOUT_CLIPPING_SCISSOR) {
    scissorClippingVisit(renderer, parentTransform, parentTransformUpdated);
  }
}

void Layout::stencilClippingVisit(Renderer* renderer, const kmMat4& parentTransform,
                                  bool parentTransformUpdated) {
  if (!_visible) return;
  // Children are redrawn with new transforms when either this node or its parent moved.
  const bool dirty = parentTransformUpdated || _transformUpdated;
  if (dirty) _modelViewTransform = transform(parentTransform);
  _transformUpdated = false;
  // Computed now, while the tree is as drawn, for a fall-back to the scissor test.
  getClippingRect();

  kmGLPushMatrix();
  kmGLLoadMatrix(&_modelViewTransform);

  // The group gives this layout its own render queue, so the stencil commands, the stencil quad
  // and the children run together in this order.
  _groupCommand.init(_globalZOrder);
  renderer->addCommand(&_groupCommand);
  renderer->pushGroup(_groupCommand.getRenderQueueID());

  _beforeVisitCmdStencil.init(_globalZOrder);
  _beforeVisitCmdStencil.func = [this] { onBeforeVisitStencil(); };
  renderer->addCommand(&_beforeVisitCmdStencil);
  // The stencil quad is drawn with the layout's own model-view, so it covers exactly the layout's
  // box.
  _clippingStencil->visit(renderer, _modelViewTransform, dirty);
  _afterDrawStencilCmd.init(_globalZOrder);
  _afterDrawStencilCmd.func = [this] { _stencilLayer.afterStencil(); };
  renderer->addCommand(&_afterDrawStencilCmd);

  // The children come after the stencil is written and before it is released, so the stencil masks
  // them.
  drawWithChildren(renderer, _modelViewTransform, dirty);

  _afterVisitCmdStencil.init(_globalZOrder);
  _afterVisitCmdStencil.func = [this] { onAfterVisitStencil(); };
  renderer->addCommand(&_afterVisitCmdStencil);

  renderer->popGroup();
  kmGLPopMatrix();
}

void Layout::onBeforeVisitStencil() {
  // With no stencil bit left the layout, a rectangle, gets the same clip from the scissor test.
  _stencilOverflowed = !_stencilLayer.begin(false, "Layout", "clipping by scissor");
  // The fallback uses the rectangle computed during the visit.
  if (_stencilOverflowed) beginScissor(_clippingRect);
}

void Layout::onAfterVisitStencil() {
  // Undone in reverse order of `onBeforeVisitStencil`.
  if (_stencilOverflowed) endScissor();
  _stencilLayer.end();
}

void Layout::scissorClippingVisit(Renderer* renderer, const kmMat4& parentTransform,
                                  bool parentTransformUpdated) {
  if (!_visible) return;
  // The transform is brought up to date first: the rectangle follows every move.
  getClippingRect();
  // The two commands bracket everything this node and its children queue, so all of it is drawn
  // inside the scissor box.
  _beforeVisitCmdScissor.init(_globalZOrder);
  _beforeVisitCmdScissor.func = [this] { onBeforeVisitScissor(); };
  renderer->addCommand(&_beforeVisitCmdScissor);
  ProtectedNode::visit(renderer, parentTransform, parentTransformUpdated);
  _afterVisitCmdScissor.init(_globalZOrder);
  _afterVisitCmdScissor.func = [this] { onAfterVisitScissor(); };
  renderer->addCommand(&_afterVisitCmdScissor);
}

void Layout::onBeforeVisitScissor() { beginScissor(_clippingRect); }

void Layout::onAfterVisitScissor() { endScissor(); }

void Layout::beginScissor(const Rect& rect) {
  // The enclosing scissor state is saved for `endScissor`; nested layouts each save their parent's
  // box.
  _savedScissorEnabled = glIsEnabled(GL_SCISSOR_TEST);
  glGetIntegerv(GL_SCISSOR_BOX, _savedScissorBox);
  glEnable(GL_SCISSOR_TEST);
  Director* director = Director::getInstance();
  // With a view, the rectangle is converted from points; without one, the values are used as
  // pixels.
  GLView* view = director ? director->getOpenGLView() : nullptr;
  if (view) {
    view->setScissorInPoints(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
  } else {
    glScissor(GLint(rect.origin.x), GLint(rect.origin.y), GLsizei(rect.size.width),
              GLsizei(rect.size.height));
  }
  // The cut is made only when a scissor was already on, since a disabled test's box clips nothing.
  // New (10,10,100,100) and saved (50,0,40,200) give left 50, bottom 10, right 90, top 110, so
  // (50,10,40,100).
  if (_savedScissorEnabled) {
    // Cut to the enclosing box, in pixels.
    GLint box[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    const GLint left = std::max(box[0], _savedScissorBox[0]);
    const GLint bottom = std::max(box[1], _savedScissorBox[1]);
    const GLint right = std::min(box[0] + box[2], _savedScissorBox[0] + _savedScissorBox[2]);
    const GLint top = std::min(box[1] + box[3], _savedScissorBox[1] + _savedScissorBox[3]);
    glScissor(left, bottom, std::max(0, right - left), std::max(0, top - bottom));
  }
}

void Layout::endScissor() {
  glScissor(_savedScissorBox[0], _savedScissorBox[1], _savedScissorBox[2], _savedScissorBox[3]);
  // The test is switched off only if it was off before `beginScissor`.
  if (!_savedScissorEnabled) glDisable(GL_SCISSOR_TEST);
}

// --- Cloning ---

Widget* Layout::createCloneInstance() { return create(); }

void Layout::copySpecialProperties(Widget* widget) {
  auto* model = dynamic_cast<Layout*>(widget);
  // A model that is not a Layout copies nothing.
  if (!model) return;
  // Scale9 goes first so the image loads into the right node kind; clipping is enabled before the
  // type is set, so `setClippingType` re-enables it under the model's type.
  setBackGroundImageScale9Enabled(model->_backGroundScale9Enabled);
  setBackGroundImage(model->_backGroundImageFileName.c_str(), model->_bgImageTexType);
  setBackGroundImageCapInsets(model->_backGroundImageCapInsets);
  setBackGroundColorType(model->_colorType);
  setBackGroundColor(model->_cColor);
  setBackGroundColor(model->_gStartColor, model->_gEndColor);
  setBackGroundColorOpacity(model->_cOpacity);
  setBackGroundColorVector(model->_alongVector);
  setLayoutType(model->_layoutType);
  setClippingEnabled(model->_clippingEnabled);
  setClippingType(model->_clippingType);
}

}  // namespace kite::ui
