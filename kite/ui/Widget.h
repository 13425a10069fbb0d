#pragma once

#include <array>
#include <string>

#include "kite/2d/ProtectedNode.h"
#include "kite/base/Prefetch.h"
#include "kite/ui/LayoutParameter.h"

namespace kite {
class EventListenerTouchOneByOne;
class Touch;
class Event;
}  // namespace kite

namespace kite::ui {

// Widget enumerations; the widgets store and take them as plain ints.
enum SizeType { SIZE_ABSOLUTE = 0, SIZE_PERCENT = 1 };
enum PositionType { POSITION_ABSOLUTE = 0, POSITION_PERCENT = 1 };
enum BrightStyle { BRIGHT_NONE = -1, BRIGHT_NORMAL = 0, BRIGHT_HIGHLIGHT = 1 };
enum WidgetType { WIDGET_PLAIN = 0, WIDGET_CONTAINER = 1 };
enum TouchEventType { TOUCH_BEGAN = 0, TOUCH_MOVED = 1, TOUCH_ENDED = 2, TOUCH_CANCELED = 3 };
enum TextureResType { TEXTURE_LOCAL_FILE = 0, TEXTURE_SPRITE_FRAME = 1 };

// The touch callback: called as (target->*selector)(sender widget, TouchEventType code).
using TouchEventSelector = void (Ref::*)(Ref*, TouchEventType);

// The base of every UI widget: a protected node that sizes and places itself against its
// parent (absolute or as a percent of the parent's size), takes touches through a
// one-by-one listener of its own while touch is enabled, reports them to its parent
// (`checkChildInfo`) and to a target and selector, and hands its colour, opacity and flip
// flags to the renderers its subclasses keep as protected children. A plain widget draws
// nothing. A disabled widget neither draws (nor do its children) nor takes touches.
// `create` returns an autoreleased widget, or null when `init` fails. The touch target is
// not retained; layout parameters are retained, one per parameter type. Main thread only.
class Widget : public ProtectedNode {
 public:
  static Widget* create();
  // The editor class registry's constructor: the same as `create`.
  static Ref* createInstance();

  Widget();
  ~Widget() override;

  // --- Node operations ---
  std::string getDescription() const override;  // "Widget"
  using Node::setPosition;
  void setPosition(const Point& position) override;
  void onEnter() override;
  void onExit() override;
  using ProtectedNode::visit;
  void visit(Renderer* renderer, const kmMat4& parentTransform,
             bool parentTransformUpdated) override;
  // The widget's own opacity and colour: stored and handed to its renderers only; neither
  // the node's displayed values nor any child change.
  uint8_t getOpacity() const override { return _opacity; }
  void setOpacity(uint8_t opacity) override;
  const Color3B& getColor() const override { return _color; }
  void setColor(const Color3B& color) override;
  bool init() override;

  // --- State passed down the widget tree ---
  // Also sets every child and protected child that is a widget.
  virtual void setEnabled(bool enabled);
  bool isEnabled() const { return _enabled; }
  virtual void setTouchEnabled(bool enabled);
  bool isTouchEnabled() const { return _touchEnabled; }
  // The first direct widget child of that name (byte-wise); null when none.
  virtual Widget* getChildByName(const char* name);
  virtual void setFlippedX(bool flippedX);
  virtual bool isFlippedX() const { return _flippedX; }
  virtual void setFlippedY(bool flippedY);
  virtual bool isFlippedY() const { return _flippedY; }

  // --- Touch ---
  // Passes the touch phase (0 began, 1 moved, 2 ended) of a widget below to the parent
  // widget; containers that take over their children's touches override it.
  virtual void checkChildInfo(int handleState, Widget* sender, const Point& touchPoint);
  // Whether the world point lies in (0, 0, content size), borders included.
  virtual bool hitTest(const Point& worldPoint);
  // Whether every clipping layout above this widget, up to the first ancestor that is no
  // widget, contains the world point.
  bool clippingParentAreaContainPoint(const Point& worldPoint);
  virtual bool onTouchBegan(Touch* touch, Event* event);
  virtual void onTouchMoved(Touch* touch, Event* event);
  virtual void onTouchEnded(Touch* touch, Event* event);
  virtual void onTouchCancelled(Touch* touch, Event* event);
  // Replaces the callback pair; the target is not retained.
  void addTouchEventListener(Ref* target, TouchEventSelector selector);
  const Point& getTouchStartPos() const { return _touchStartPos; }
  const Point& getTouchMovePos() const { return _touchMovePos; }
  const Point& getTouchEndPos() const { return _touchEndPos; }
  virtual void didNotSelectSelf() {}

  // --- Script bindings ---
  // An object the Lua bindings keep here for the widget's whole life (the adaptors that
  // targets of its listeners point at), apart from the user object that scripts may replace.
  // Retained; released with the widget. Never copied by clone.
  void setScriptObjects(Ref* objects);
  Ref* getScriptObjects() const { return _scriptObjects; }

  // --- Press state and look ---
  void setFocused(bool focused);
  bool isFocused() const { return _focused; }
  void setBright(bool bright);
  bool isBright() const { return _bright; }
  void setBrightStyle(int style);
  int getBrightStyle() const { return _brightStyle; }

  // --- Size and position ---
  virtual void setSize(const Size& size);
  const Size& getSize() const { return _size; }
  const Size& getCustomSize() const { return _customSize; }
  // The size the children of this widget are measured against.
  virtual const Size& getLayoutSize() { return _size; }
  virtual void setSizePercent(const Point& percent);
  const Point& getSizePercent() const { return _sizePercent; }
  // Take effect at the next updateSizeAndPosition.
  void setSizeType(int type) { _sizeType = type; }
  int getSizeType() const { return _sizeType; }
  void setPositionType(int type) { _positionType = type; }
  int getPositionType() const { return _positionType; }
  void setPositionPercent(const Point& percent);
  const Point& getPositionPercent() const { return _positionPercent; }
  // True: the size follows the renderer's natural size instead of the custom size.
  virtual void ignoreContentAdaptWithSize(bool ignore);
  bool isIgnoreContentAdaptWithSize() const { return _ignoreSize; }
  // Against the parent widget's layout size, or a plain parent's content size.
  void updateSizeAndPosition();
  void updateSizeAndPosition(const Size& parentSize);
  // For subclasses whose renderer changed size.
  void adaptSizeToRenderer(const Size& rendererSize);
  virtual Node* getVirtualRenderer() { return this; }
  virtual const Size& getVirtualRendererSize() const { return _contentSize; }
  Widget* getParentWidget();
  float getLeftInParent();
  float getBottomInParent();
  float getRightInParent();
  float getTopInParent();
  Point getWorldPosition();

  // --- Identity ---
  void setName(const char* name) { _name = name ? name : ""; }
  const char* getName() const { return _name.c_str(); }
  void setActionTag(int tag) { _actionTag = tag; }
  int getActionTag() const { return _actionTag; }
  int getWidgetType() const { return _widgetType; }

  // --- Layout parameters: at most one per type; null is ignored ---
  void setLayoutParameter(LayoutParameter* parameter);
  LayoutParameter* getLayoutParameter(int type);
  // The linear and the relative slot, typed: each slot only ever holds its own class.
  LinearLayoutParameter* getLinearLayoutParameter() const {
    return static_cast<LinearLayoutParameter*>(_layoutParameters[LAYOUT_PARAMETER_LINEAR]);
  }
  RelativeLayoutParameter* getRelativeLayoutParameter() const {
    return static_cast<RelativeLayoutParameter*>(_layoutParameters[LAYOUT_PARAMETER_RELATIVE]);
  }

  // --- Cloning: createCloneInstance, copyPropertiesFrom, copyClonedWidgetChildren ---
  // Autoreleased. Widget children are cloned; other nodes are not.
  Widget* clone();
  void copyPropertiesFrom(Widget* model);

 protected:
  // Renderers of subclasses take these hooks.
  virtual void onSizeChanged();
  virtual void initRenderer() {}
  virtual void onPressStateChangedToNormal() {}
  virtual void onPressStateChangedToPressed() {}
  virtual void onPressStateChangedToDisabled() {}
  virtual void updateTextureColor() {}
  virtual void updateTextureOpacity() {}
  virtual void updateTextureRGBA() {}
  virtual void updateFlippedX() {}
  virtual void updateFlippedY() {}
  virtual Widget* createCloneInstance();
  virtual void copySpecialProperties(Widget*) {}
  virtual void copyClonedWidgetChildren(Widget* model);
  // Run before each drawing of an enabled widget.
  virtual void adaptRenderers() {}

  void applyColorToRenderer(Node* renderer);
  void applyOpacityToRenderer(Node* renderer);
  void applyColorAndOpacityToRenderer(Node* renderer);

  // Calls the touch callback with the code; nothing when target or selector is null.
  void pushDownEvent();
  void moveEvent();
  void releaseUpEvent();
  void cancelUpEvent();
  void sendTouchEvent(TouchEventType type);

  // The size children are measured against: the widget parent's size field, else the
  // plain parent's content size; zero without parent.
  Size parentSizeForLayout();

  bool _bright = true;
  bool _touchEnabled = false;
  bool _focused = false;
  int _brightStyle = BRIGHT_NONE;
  Point _touchStartPos;
  Point _touchMovePos;
  Point _touchEndPos;
  Ref* _touchEventListener = nullptr;
  TouchEventSelector _touchEventSelector = nullptr;
  Ref* _scriptObjects = nullptr;
  std::string _name = "default";
  int _widgetType = WIDGET_PLAIN;
  int _actionTag = 0;
  bool _hitted = false;
  EventListenerTouchOneByOne* _touchListener = nullptr;
  Color3B _color = Color3B::WHITE;
  uint8_t _opacity = 255;
  bool _flippedX = false;
  bool _flippedY = false;
  // Read by every placement and drawing of the widget: last, together, and next to the
  // first fields of a subclass, which its drawing reads.
  bool _ignoreSize = false;
  int _sizeType = SIZE_ABSOLUTE;
  int _positionType = POSITION_ABSOLUTE;
  Size _size;
  Size _customSize;
  Point _sizePercent;
  Point _positionPercent;
  // Retained, one slot per layout parameter type: none, linear, relative; a slot holds a
  // parameter of its type's class (or a subclass of it).
  std::array<LayoutParameter*, 3> _layoutParameters{};
  bool _enabled = true;
};

// Asks for the memory of the node a few places after `at` (up to `end`), which a placement or
// refresh walk over a long list is about to read, so that the walk does not wait on memory
// at each item. A hint: nothing is read.
template <class Iterator>
void prefetchAhead(Iterator at, Iterator end) {
  constexpr std::ptrdiff_t kAhead = 6;
  // A widget, and the first fields of a subclass that follow it.
  constexpr size_t kBytes = sizeof(Widget) + 128;
  if (end - at > kAhead) prefetchBytes(*(at + kAhead), kBytes);
}

}  // namespace kite::ui
