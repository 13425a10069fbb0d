#pragma once

#include <string>

#include "kite/ui/Widget.h"

namespace kite {
class Sprite;
}

namespace kite::ui {

enum SliderEventType { SLIDER_EVENT_PERCENT_CHANGED = 0 };

// Called as (target->*selector)(sender slider, SliderEventType code).
using SliderEventSelector = void (Ref::*)(Ref*, SliderEventType);

// A horizontal slider: a bar image, a progress image covering the bar from its left end
// up to the value, and a ball with normal, pressed and disabled looks. The value is an
// integer percent 0..100. A touch must begin on the ball; while it lasts the value follows
// the finger's x along the bar (in single precision, truncated) and each change goes to the
// percent-changed callback. The slider keeps its moves to itself, so a scroll view around
// it never takes a drag of the ball over. Bar and progress may be nine-slice sprites
// (scale nine), which never ignore the widget size. Renderers are fitted before the next
// draw. A touch while the bar has no length gives percent 0. The event target is not
// retained. Main thread only.
class Slider : public Widget {
 public:
  static Slider* create();
  // The editor class registry's constructor, registered as "Slider".
  static Ref* createInstance();

  Slider();
  ~Slider() override;

  std::string getDescription() const override;  // "Slider"
  bool init() override;

  // --- Textures: an empty name is ignored ---
  // The widget takes the bar's size while it ignores its custom size.
  void loadBarTexture(const std::string& name, int texType = TEXTURE_LOCAL_FILE);
  void loadProgressBarTexture(const std::string& name, int texType = TEXTURE_LOCAL_FILE);
  void loadSlidBallTextures(const std::string& normal, const std::string& pressed,
                            const std::string& disabled, int texType = TEXTURE_LOCAL_FILE);
  void loadSlidBallTextureNormal(const std::string& name, int texType = TEXTURE_LOCAL_FILE);
  void loadSlidBallTexturePressed(const std::string& name, int texType = TEXTURE_LOCAL_FILE);
  void loadSlidBallTextureDisabled(const std::string& name, int texType = TEXTURE_LOCAL_FILE);

  // --- Scale nine ---
  void setScale9Enabled(bool enabled);
  bool isScale9Enabled() const { return _scale9Enabled; }
  void setCapInsets(const Rect& capInsets);
  void setCapInsetsBarRenderer(const Rect& capInsets);
  const Rect& getCapInsetsBarRenderer() const { return _capInsetsBarRenderer; }
  void setCapInsetProgressBarRebderer(const Rect& capInsets);
  const Rect& getCapInsetsProgressBarRebderer() const { return _capInsetsProgressBarRenderer; }
  // Refused (true) while scale nine is on.
  void ignoreContentAdaptWithSize(bool ignore) override;

  // --- Value: clamped to 0..100, no event ---
  void setPercent(int percent);
  int getPercent() const { return _percent; }
  // Replaces the pair; the target is not retained.
  void addEventListenerSlider(Ref* target, SliderEventSelector selector);

  // --- Touch: only the normal ball's rectangle takes a touch ---
  bool hitTest(const Point& worldPoint) override;
  bool onTouchBegan(Touch* touch, Event* event) override;
  void onTouchMoved(Touch* touch, Event* event) override;

  Node* getVirtualRenderer() override { return _barRenderer; }
  const Size& getVirtualRendererSize() const override;
  Node* getProgressBarRenderer() const { return _progressBarRenderer; }
  Node* getSlidBallRenderer() const { return _slidBallRenderer; }
  Sprite* getSlidBallNormalRenderer() const { return _slidBallNormalRenderer; }
  Sprite* getSlidBallPressedRenderer() const { return _slidBallPressedRenderer; }
  Sprite* getSlidBallDisabledRenderer() const { return _slidBallDisabledRenderer; }
  float getBarLength() const { return _barLength; }

 protected:
  void onSizeChanged() override;
  void initRenderer() override;
  void onPressStateChangedToNormal() override;
  void onPressStateChangedToPressed() override;
  void onPressStateChangedToDisabled() override;
  void updateTextureColor() override;
  void updateTextureOpacity() override;
  void updateTextureRGBA() override;
  Widget* createCloneInstance() override;
  void copySpecialProperties(Widget* model) override;
  void adaptRenderers() override;

  // Loads into the bar or progress renderer by the current mode.
  void loadIntoBarKind(Node* renderer, const std::string& name, int texType);
  void loadBallTexture(Sprite* ball, const std::string& name, int texType);
  void barRendererScaleChangedWithSize();
  void progressBarRendererScaleChangedWithSize();
  // The percent of a world x along the bar.
  int percentAtWorldPoint(const Point& worldPoint);
  void fireSliderEvent();

  Node* _barRenderer = nullptr;
  Node* _progressBarRenderer = nullptr;
  Size _progressBarTextureSize;
  Sprite* _slidBallNormalRenderer = nullptr;
  Sprite* _slidBallPressedRenderer = nullptr;
  Sprite* _slidBallDisabledRenderer = nullptr;
  Node* _slidBallRenderer = nullptr;
  float _barLength = 0;
  int _percent = 0;
  bool _scale9Enabled = false;
  bool _prevIgnoreSize = true;
  std::string _textureFile;
  std::string _progressBarTextureFile;
  std::string _slidBallNormalTextureFile;
  std::string _slidBallPressedTextureFile;
  std::string _slidBallDisabledTextureFile;
  Rect _capInsetsBarRenderer;
  Rect _capInsetsProgressBarRenderer;
  Ref* _sliderEventListener = nullptr;
  SliderEventSelector _sliderEventSelector = nullptr;
  int _barTexType = TEXTURE_LOCAL_FILE;
  int _progressBarTexType = TEXTURE_LOCAL_FILE;
  int _ballNTexType = TEXTURE_LOCAL_FILE;
  int _ballPTexType = TEXTURE_LOCAL_FILE;
  int _ballDTexType = TEXTURE_LOCAL_FILE;
  bool _barRendererAdaptDirty = true;
  bool _progressBarRendererAdaptDirty = true;
};

}  // namespace kite::ui
