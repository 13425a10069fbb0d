#pragma once

#include <string>

#include "kite/ui/Widget.h"

namespace kite {
class Sprite;
}

namespace kite::ui {

enum CheckBoxEventType { CHECKBOX_EVENT_SELECTED = 0, CHECKBOX_EVENT_UNSELECTED = 1 };

// Called as (target->*selector)(sender check box, CheckBoxEventType code).
using CheckBoxEventSelector = void (Ref::*)(Ref*, CheckBoxEventType);

// A widget with a selected state that a tap toggles. Five sprites, each loaded from an
// image file (type 0) or a sprite frame (type 1): the box, the box while pressed, the
// cross (shown while selected), the box and the cross of the disabled look. A tap that
// ends on the box while it still has the focus sends the touch callback's "ended", then
// flips the state and sends event 0 (selected) or 1 (unselected); a release after a
// scrolling parent took the touch over neither toggles nor reports. `setSelectedState`
// sends nothing. The renderers are fitted to the widget size before the next draw. The
// event target is not retained. Main thread only.
class CheckBox : public Widget {
 public:
  static CheckBox* create();
  static CheckBox* create(const std::string& backGround, const std::string& backGroundSelected,
                          const std::string& cross, const std::string& backGroundDisabled,
                          const std::string& frontCrossDisabled, int texType = TEXTURE_LOCAL_FILE);
  // The editor class registry's constructor, registered as "CheckBox".
  static Ref* createInstance();

  CheckBox();
  ~CheckBox() override;

  std::string getDescription() const override;  // "CheckBox"
  bool init() override;
  virtual bool init(const std::string& backGround, const std::string& backGroundSelected,
                    const std::string& cross, const std::string& backGroundDisabled,
                    const std::string& frontCrossDisabled, int texType);

  // --- Textures: an empty name keeps the previous image ---
  void loadTextures(const std::string& backGround, const std::string& backGroundSelected,
                    const std::string& cross, const std::string& backGroundDisabled,
                    const std::string& frontCrossDisabled, int texType = TEXTURE_LOCAL_FILE);
  void loadTextureBackGround(const std::string& name, int texType = TEXTURE_LOCAL_FILE);
  void loadTextureBackGroundSelected(const std::string& name, int texType = TEXTURE_LOCAL_FILE);
  void loadTextureFrontCross(const std::string& name, int texType = TEXTURE_LOCAL_FILE);
  void loadTextureBackGroundDisabled(const std::string& name, int texType = TEXTURE_LOCAL_FILE);
  void loadTextureFrontCrossDisabled(const std::string& name, int texType = TEXTURE_LOCAL_FILE);

  // --- State ---
  void setSelectedState(bool selected);
  bool getSelectedState() const { return _isSelected; }
  // Replaces the pair; the target is not retained.
  void addEventListenerCheckBox(Ref* target, CheckBoxEventSelector selector);

  void onTouchEnded(Touch* touch, Event* event) override;
  Node* getVirtualRenderer() override;
  const Size& getVirtualRendererSize() const override;

  // The renderers, in the order box, box pressed, cross, box disabled, cross disabled.
  Sprite* getRenderer(int index) const { return _renderers[index]; }

 protected:
  enum {
    kBackGroundBox,
    kBackGroundSelected,
    kFrontCross,
    kBackGroundDisabled,
    kFrontCrossDisabled,
    kRendererCount
  };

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

  void loadRendererTexture(int index, const std::string& name, int texType);
  void fitRenderer(int index);
  void fireCheckBoxEvent(CheckBoxEventType code);

  Sprite* _renderers[kRendererCount] = {};
  bool _isSelected = true;
  Ref* _checkBoxEventListener = nullptr;
  CheckBoxEventSelector _checkBoxEventSelector = nullptr;
  int _textureTypes[kRendererCount] = {};
  std::string _textureNames[kRendererCount];
  bool _rendererAdaptDirty[kRendererCount] = {true, true, true, true, true};
};

}  // namespace kite::ui
