#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "kite/base/IMEDelegate.h"

namespace kite {

// The process-wide input-method dispatcher: the surface view hands it typed text,
// deletions and keyboard notices; it passes text to the delegate that holds the keyboard
// and keyboard notices to every delegate, the most recently registered first. It does not
// own its delegates: each registers when it is made and unregisters when destroyed, and a
// delegate removed during a notice walk is skipped. Main thread only.
class IMEDispatcher {
 public:
  // Created on first use.
  static IMEDispatcher* sharedDispatcher();

  // Nothing for null text or a length of 0.
  void dispatchInsertText(const char* text, size_t len);
  void dispatchDeleteBackward();
  // The holder's text, or "" without a holder.
  const std::string& getContentText();

  void dispatchKeyboardWillShow(IMEKeyboardNotificationInfo& info);
  void dispatchKeyboardDidShow(IMEKeyboardNotificationInfo& info);
  void dispatchKeyboardWillHide(IMEKeyboardNotificationInfo& info);
  void dispatchKeyboardDidHide(IMEKeyboardNotificationInfo& info);

  bool isAnyDelegateAttachedWithIME() const { return _delegateWithIme != nullptr; }

  // A new delegate goes to the front of the list; null and listed ones are ignored.
  void addDelegate(IMEDelegate* delegate);
  // Also clears the holder, without notice, when it is the delegate.
  void removeDelegate(IMEDelegate* delegate);

 protected:
  friend class IMEDelegate;

  // The delegate gets the keyboard when the holder (if any, the delegate itself included)
  // lets go and then the delegate accepts; the holder hears didDetach, the delegate didAttach.
  bool attachDelegateWithIME(IMEDelegate* delegate);
  bool detachDelegateWithIME(IMEDelegate* delegate);

 private:
  IMEDispatcher() = default;
  bool isRegistered(IMEDelegate* delegate) const;
  template <typename Notify>
  void notifyAll(Notify notify);

  std::vector<IMEDelegate*> _delegates;
  IMEDelegate* _delegateWithIme = nullptr;
};

}  // namespace kite
