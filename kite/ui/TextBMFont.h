#pragma once

#include <string>

#include "kite/ui/Widget.h"

namespace kite {
class Label;
}

namespace kite::ui {

// A widget showing a string in a bitmap font through a label kept as its protected
// renderer. The text is kept from the first `setText` on, but shown only once a font file
// has been given; each later font file shows the kept text again. With ignore size off the
// renderer is stretched to the widget size before the next drawing. `create` returns an
// autoreleased widget, or null. Main thread only.
class TextBMFont : public Widget {
 public:
  static TextBMFont* create();
  // The font file first, then the text; an empty file name leaves the text unshown.
  static TextBMFont* create(const std::string& text, const std::string& fontFile);
  // The editor class registry's constructor, registered as "TextBMFont".
  static Ref* createInstance();

  TextBMFont();

  std::string getDescription() const override;  // "TextBMFont"

  // An empty name changes nothing. A file that does not load still counts as set.
  void setFntFile(const std::string& fileName);
  void setText(const std::string& text);
  // The kept text, shown or not.
  std::string getStringValue() const { return _stringValue; }
  const std::string& getFntFile() const { return _fntFileName; }

  Node* getVirtualRenderer() override;
  const Size& getVirtualRendererSize() const override;

 protected:
  void onSizeChanged() override;
  void initRenderer() override;
  void updateTextureColor() override;
  void updateTextureOpacity() override;
  void updateTextureRGBA() override;
  Widget* createCloneInstance() override;
  void copySpecialProperties(Widget* model) override;
  void adaptRenderers() override;

  Label* _labelBMFontRenderer = nullptr;
  bool _fntFileHasInit = false;
  std::string _fntFileName;
  std::string _stringValue;
  bool _labelBMFontRendererAdaptDirty = true;
};

}  // namespace kite::ui
