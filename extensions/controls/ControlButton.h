#pragma once

#include <string>
#include <unordered_map>

#include "extensions/controls/Control.h"
#include "kite/math/Color.h"
#include "kite/ui/Scale9Sprite.h"

namespace kite::extension {

// A push button: a title label over a nine-slice background, each settable per control
// state with the normal state's entry as the fallback. It sizes itself around its title (or
// to a preferred size), zooms while pressed and sends touch events. The label and background
// tables retain their entries, which are also children of the button. Factories return an
// autoreleased button, or null when the init fails (a missing label or background included).
// Main thread only.
class ControlButton : public Control {
 public:
  static constexpr int kZoomActionTag = int(0xCCCB0001);

  static ControlButton* create();
  static ControlButton* create(Node* label, Scale9Sprite* backgroundSprite);
  static ControlButton* create(const std::string& title, const std::string& fontName,
                               float fontSize);
  static ControlButton* create(Scale9Sprite* sprite);
  ~ControlButton() override;

  bool init() override;
  virtual bool initWithLabelAndBackgroundSprite(Node* label, Scale9Sprite* backgroundSprite);
  virtual bool initWithBackgroundSprite(Scale9Sprite* sprite);
  virtual bool initWithTitleAndFontNameAndFontSize(const std::string& title,
                                                   const std::string& fontName, float fontSize);

  virtual std::string getTitleForState(int state);
  virtual void setTitleForState(const std::string& title, int state);
  virtual Color3B getTitleColorForState(int state) const;
  virtual void setTitleColorForState(const Color3B& color, int state);
  virtual Node* getTitleLabelForState(int state);
  virtual void setTitleLabelForState(Node* label, int state);
  virtual void setTitleTTFForState(const std::string& fontName, int state);
  virtual std::string getTitleTTFForState(int state);
  virtual void setTitleTTFSizeForState(float size, int state);
  virtual float getTitleTTFSizeForState(int state);
  virtual void setTitleBMFontForState(const std::string& fntFile, int state);
  virtual std::string getTitleBMFontForState(int state);
  virtual Scale9Sprite* getBackgroundSpriteForState(int state);
  virtual void setBackgroundSpriteForState(Scale9Sprite* sprite, int state);
  virtual void setBackgroundSpriteFrameForState(SpriteFrame* spriteFrame, int state);
  virtual void setMargins(int marginH, int marginV);

  virtual const Color3B& getCurrentTitleColor() const { return _currentTitleColor; }
  std::string getCurrentTitle() const { return _currentTitle; }
  virtual Node* getTitleLabel() const { return _titleLabel; }
  // Retains the new label and releases the old; no layout, no change of children.
  virtual void setTitleLabel(Node* label);
  virtual Scale9Sprite* getBackgroundSprite() const { return _backgroundSprite; }
  virtual void setBackgroundSprite(Scale9Sprite* sprite);
  virtual const Size& getPreferredSize() const { return _preferredSize; }
  // (0, 0) fits the background to the title; any other size is given to every background.
  virtual void setPreferredSize(const Size& size);
  virtual bool getZoomOnTouchDown() const { return _zoomOnTouchDown; }
  virtual void setZoomOnTouchDown(bool zoom) { _zoomOnTouchDown = zoom; }
  virtual float getScaleRatio() const { return _scaleRatio; }
  virtual void setScaleRatio(float ratio) { _scaleRatio = ratio; }
  virtual const Point& getLabelAnchorPoint() const { return _labelAnchorPoint; }
  virtual void setLabelAnchorPoint(const Point& point);
  virtual int getVerticalMargin() const { return _marginV; }
  virtual int getHorizontalOrigin() const { return _marginH; }
  bool isPushed() const { return _isPushed; }
  bool doesAdjustBackgroundImage() const { return _doesAdjustBackgroundImage; }
  void setAdjustBackgroundImage(bool adjust);

  uint8_t getOpacity() const override { return Control::getOpacity(); }
  void setOpacity(uint8_t opacity) override;
  const Color3B& getColor() const override { return Control::getColor(); }
  void setColor(const Color3B& color) override;

  void setEnabled(bool enabled) override;
  void setSelected(bool selected) override;
  void setHighlighted(bool highlighted) override;
  void needsLayout() override;

  bool onTouchBegan(Touch* touch, Event* event) override;
  void onTouchMoved(Touch* touch, Event* event) override;
  void onTouchEnded(Touch* touch, Event* event) override;
  void onTouchCancelled(Touch* touch, Event* event) override;

 protected:
  ControlButton() = default;
  template <class T>
  static void releaseTable(std::unordered_map<int, T*>& table);

  bool _isPushed = false;
  bool _parentInited = false;
  bool _doesAdjustBackgroundImage = false;
  std::string _currentTitle;
  Color3B _currentTitleColor = Color3B::WHITE;
  Node* _titleLabel = nullptr;
  Scale9Sprite* _backgroundSprite = nullptr;
  Size _preferredSize;
  bool _zoomOnTouchDown = false;
  float _scaleRatio = 1.0f;
  Point _labelAnchorPoint;
  std::unordered_map<int, std::string> _titleDispatchTable;
  std::unordered_map<int, Color3B> _titleColorDispatchTable;
  std::unordered_map<int, Node*> _titleLabelDispatchTable;                // retained
  std::unordered_map<int, Scale9Sprite*> _backgroundSpriteDispatchTable;  // retained
  int _marginV = 2;
  int _marginH = 8;
};

}  // namespace kite::extension
