#pragma once

#include <string>

#include "kite/ui/Widget.h"

namespace kite {
class GLProgram;
class Label;
}  // namespace kite

namespace kite::ui {

// A touchable image with a title. One renderer (plain or nine-slice sprite) shows the
// normal texture in every state; the pressed and disabled looks come from swapping in a
// bright or grey shader program (pressed action) or from scaling the renderer (zoom). The
// title is a system-font label, or a node of the caller's in its place. A button takes
// touches from `init` on. The two swapped programs are built once per button and renderer
// kind; the renderer's own program comes back on release. Main thread only.
class Button : public Widget {
 public:
  static Button* create();
  static Button* create(const std::string& normalImage, const std::string& selectedImage = "",
                        const std::string& disableImage = "",
                        int resourceType = TEXTURE_LOCAL_FILE);
  static Ref* createInstance();

  Button();
  ~Button() override;

  std::string getDescription() const override;  // "Button"
  bool init() override;
  virtual void setScale9Enabled(bool enabled);
  virtual bool init(const std::string& normalImage, const std::string& selectedImage,
                    const std::string& disableImage, int resourceType);

  // An empty name does nothing; the same name loads again.
  void loadTextureNormal(const std::string& file, int resourceType = TEXTURE_LOCAL_FILE);
  // Only the normal image is used.
  void loadTextures(const std::string& normal, const std::string& selected,
                    const std::string& disabled, int resourceType = TEXTURE_LOCAL_FILE);
  // Accepted; the pressed and disabled looks are made from the normal image.
  void loadTexturePressed(const std::string&, int = TEXTURE_LOCAL_FILE) {}
  void loadTextureDisabled(const std::string&, int = TEXTURE_LOCAL_FILE) {}
  void setCapInsets(const Rect& capInsets) { setCapInsetsNormalRenderer(capInsets); }
  void setCapInsetsNormalRenderer(const Rect& capInsets);
  void setCapInsetsPressedRenderer(const Rect&) {}
  void setCapInsetsDisabledRenderer(const Rect&) {}
  const Rect& getCapInsetsNormalRenderer() const { return _capInsets; }
  const Rect& getCapInsetsPressedRenderer() const { return _capInsets; }
  const Rect& getCapInsetsDisabledRenderer() const { return _capInsets; }
  bool isScale9Enabled() const { return _scale9Enabled; }
  void ignoreContentAdaptWithSize(bool ignore) override;

  void setTitleText(const std::string& text);
  const std::string& getTitleText() const;
  // Given to the title as its displayed colour.
  void setTitleColor(const Color3B& color);
  // The title label's own colour.
  const Color3B& getTitleColor() const;
  void setTitleFontSize(float size);
  float getTitleFontSize() const;
  void setTitleFontName(const std::string& name);
  const std::string& getTitleFontName() const;
  Label* getButtonLabel() const { return _titleRenderer; }
  // Shows the node instead of the title label (retained).
  void setTilteNode(Node* node);
  Node* getTitleNode() const { return _titleNode; }
  void removeTitleNode();

  void setPressedActionEnabled(bool enabled) { _pressedActionEnabled = enabled; }
  bool isPressedActionEnabled() const { return _pressedActionEnabled; }
  // Turns the pressed action off.
  void setZoomActionEnabled(bool enabled);
  bool isZoomActionEnabled() const { return _zoomActionEnabled; }

  Node* getVirtualRenderer() override;
  const Size& getVirtualRendererSize() const override { return _normalTextureSize; }

  // 1 the renderer's own program, 2 grey, 3 bright.
  int getShaderState() const { return _shaderState; }

 protected:
  void onSizeChanged() override;
  void initRenderer() override;
  void onPressStateChangedToNormal() override;
  void onPressStateChangedToPressed() override;
  void onPressStateChangedToDisabled() override;
  void updateTextureColor() override;
  void updateTextureOpacity() override;
  void updateTextureRGBA() override;
  void updateFlippedX() override;
  void updateFlippedY() override;
  Widget* createCloneInstance() override;
  void copySpecialProperties(Widget* model) override;
  void adaptRenderers() override;

  void normalTextureScaleChangedWithSize();
  void setShaderState(int state);
  void placeTitle();

  Node* _buttonNormalRenderer = nullptr;
  Label* _titleRenderer = nullptr;
  std::string _normalFileName;
  bool _prevIgnoreSize = true;
  bool _scale9Enabled = false;
  Rect _capInsets;
  int _normalTexType = TEXTURE_LOCAL_FILE;
  Size _normalTextureSize;
  bool _pressedActionEnabled = false;
  bool _zoomActionEnabled = false;
  float _normalScaleValueX = 1.0f;
  float _normalScaleValueY = 1.0f;
  float _pressedScaleValueX = 1.0f;
  float _pressedScaleValueY = 1.0f;
  bool _normalTextureAdaptDirty = true;
  GLProgram* _savedProgram = nullptr;
  // The grey and bright programs, built on first use for each renderer kind
  // ([nine-slice][state 2 or 3]), retained.
  GLProgram* _lookPrograms[2][2] = {{nullptr, nullptr}, {nullptr, nullptr}};
  int _shaderState = 1;
  Node* _titleNode = nullptr;
};

}  // namespace kite::ui
