#pragma once

#include <string>

#include "kite/base/FontDefinition.h"
#include "kite/ui/Widget.h"

namespace kite {
class Label;
}

namespace kite::ui {

// A widget showing one string in a system font through a label kept as its protected
// renderer. With touch scale change on, the label grows by the pressed scale offset while
// the widget is pressed. With ignore size off the label is fitted (dimensions and scale) to
// the widget size before the next drawing. Main thread only.
class Text : public Widget {
 public:
  static Text* create();
  static Text* create(const std::string& text, const std::string& fontName, int fontSize);
  static Ref* createInstance();

  Text();

  std::string getDescription() const override;  // "Label"
  bool init() override;
  virtual bool init(const std::string& text, const std::string& fontName, int fontSize);

  void setText(const std::string& text);
  const std::string& getStringValue() const;
  // In bytes.
  size_t getStringLength() const;
  void setFontName(const std::string& name);
  const std::string& getFontName() const { return _fontName; }
  void setFontSize(int size);
  int getFontSize() const { return _fontSize; }
  // The label's dimensions, whole numbers (fractions dropped).
  void setTextAreaSize(const Size& size);
  const Size& getTextAreaSize() const;
  void setTextHorizontalAlignment(TextHAlignment alignment);
  void setTextVerticalAlignment(TextVAlignment alignment);
  TextHAlignment getTextHorizontalAlignment() const;
  TextVAlignment getTextVerticalAlignment() const;
  void setTouchScaleChangeEnabled(bool enabled) { _touchScaleChangeEnabled = enabled; }
  bool isTouchScaleChangeEnabled() const { return _touchScaleChangeEnabled; }

  Node* getVirtualRenderer() override;
  const Size& getVirtualRendererSize() const override;

 protected:
  void onSizeChanged() override;
  void initRenderer() override;
  void onPressStateChangedToNormal() override;
  void onPressStateChangedToPressed() override;
  void onPressStateChangedToDisabled() override {}
  void updateTextureColor() override;
  void updateTextureOpacity() override;
  void updateTextureRGBA() override;
  void updateFlippedX() override;
  void updateFlippedY() override;
  Widget* createCloneInstance() override;
  void copySpecialProperties(Widget* model) override;
  void adaptRenderers() override;

  void adaptToLabel();
  void labelScaleChangedWithSize();

  bool _touchScaleChangeEnabled = false;
  float _normalScaleValueX = 1.0f;
  float _normalScaleValueY = 1.0f;
  std::string _fontName = "Thonburi";
  int _fontSize = 10;
  float _onSelectedScaleOffset = 0.5f;
  Label* _labelRenderer = nullptr;
  bool _labelRendererAdaptDirty = true;
};

}  // namespace kite::ui
