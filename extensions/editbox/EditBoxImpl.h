#pragma once

#include <string>

#include "kite/math/Color.h"
#include "kite/math/Geometry.h"

namespace kite::extension {

class EditBox;
class EditBoxDelegate;

// The platform side of an edit box: where the text is typed and how it shows. Owned by its
// box; the delegate is borrowed. Main thread only.
class EditBoxImpl {
 public:
  explicit EditBoxImpl(EditBox* box) : _editBox(box) {}
  virtual ~EditBoxImpl() = default;

  virtual bool initWithSize(const Size& size) = 0;
  virtual void setFont(const char* fontName, int fontSize) = 0;
  virtual void setFontColor(const Color3B& color) = 0;
  virtual void setPlaceholderFont(const char* fontName, int fontSize) = 0;
  virtual void setPlaceholderFontColor(const Color3B& color) = 0;
  virtual void setInputMode(int inputMode) = 0;
  virtual void setInputFlag(int inputFlag) = 0;
  virtual void setMaxLength(int maxLength) = 0;
  virtual int getMaxLength() = 0;
  virtual void setReturnType(int returnType) = 0;
  virtual bool isEditing() = 0;
  virtual void setText(const char* text) = 0;
  virtual const char* getText() = 0;
  virtual void setPlaceHolder(const char* text) = 0;
  virtual void doAnimationWhenKeyboardMove(float duration, float distance) = 0;
  virtual void openKeyboard() = 0;
  virtual void closeKeyboard() = 0;
  virtual void setPosition(const Point& position) = 0;
  virtual void setVisible(bool visible) = 0;
  virtual void setContentSize(const Size& size) = 0;
  virtual void setAnchorPoint(const Point& anchorPoint) = 0;
  virtual void updatePosition(float) {}
  virtual void visit() = 0;
  virtual void onEnter() = 0;

  // The box's typed-text path (it holds the keyboard; the implementation edits).
  virtual void insertText(const char*, size_t) {}
  virtual void deleteBackward() {}
  // The box lost the keyboard to something else.
  virtual void keyboardDetached() {}

  void setDelegate(EditBoxDelegate* delegate) { _delegate = delegate; }
  EditBoxDelegate* getDelegate() { return _delegate; }
  EditBox* getEditBox() { return _editBox; }

 protected:
  EditBoxDelegate* _delegate = nullptr;
  EditBox* _editBox = nullptr;
};

// The implementation of this platform for a new box.
EditBoxImpl* createEditBoxImpl(EditBox* box);

}  // namespace kite::extension
