#pragma once

#include <cstddef>
#include <string>

#include "kite/math/Geometry.h"

namespace kite {

// The platform keyboard moving: rects in design units, origin bottom-left.
struct IMEKeyboardNotificationInfo {
  Rect begin;
  Rect end;
  float duration = 0;
};

// Something that takes typed text (a text field, an edit box). A delegate registers with
// the IME dispatcher for its whole life; at most one delegate at a time holds the
// keyboard and receives text. Main thread only.
class IMEDelegate {
 public:
  virtual ~IMEDelegate();

  // Asks to hold the keyboard; answers whether this delegate holds it now.
  virtual bool attachWithIME();
  // Gives the keyboard up; answers whether it was given up.
  virtual bool detachWithIME();

 protected:
  friend class IMEDispatcher;

  IMEDelegate();

  // Whether the delegate accepts the keyboard (default no).
  virtual bool canAttachWithIME() { return false; }
  virtual void didAttachWithIME() {}
  // Whether the delegate lets the keyboard go (default no).
  virtual bool canDetachWithIME() { return false; }
  virtual void didDetachWithIME() {}

  // Typed text, UTF-8, not zero-terminated.
  virtual void insertText(const char* /*text*/, size_t /*len*/) {}
  virtual void deleteBackward() {}
  virtual const std::string& getContentText();

  virtual void keyboardWillShow(IMEKeyboardNotificationInfo& /*info*/) {}
  virtual void keyboardDidShow(IMEKeyboardNotificationInfo& /*info*/) {}
  virtual void keyboardWillHide(IMEKeyboardNotificationInfo& /*info*/) {}
  virtual void keyboardDidHide(IMEKeyboardNotificationInfo& /*info*/) {}
};

}  // namespace kite
