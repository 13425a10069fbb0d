/*
 * Routes input-method traffic between the surface view and text-taking delegates through one
 * shared dispatcher. Each IMEDelegate registers itself in its constructor and unregisters in its
 * destructor, so the dispatcher's list holds the live delegates. Attach and detach requests go
 * through the dispatcher, which keeps the single keyboard holder in _delegateWithIme. Typed text
 * and deletions reach only that holder, while keyboard notices walk a copy of the list and skip
 * any delegate removed mid-walk.
 */
#include "kite/base/IMEDispatcher.h"

#include <algorithm>

namespace kite {

namespace {
// Returned by reference when there is no text, so it needs static storage; a local would dangle.
const std::string emptyText;
}

IMEDelegate::IMEDelegate() { IMEDispatcher::sharedDispatcher()->addDelegate(this); }

IMEDelegate::~IMEDelegate() { IMEDispatcher::sharedDispatcher()->removeDelegate(this); }

bool IMEDelegate::attachWithIME() {
  return IMEDispatcher::sharedDispatcher()->attachDelegateWithIME(this);
}

bool IMEDelegate::detachWithIME() {
  return IMEDispatcher::sharedDispatcher()->detachDelegateWithIME(this);
}

const std::string& IMEDelegate::getContentText() { return emptyText; }

// A function-local static: it is built on the first call and shared by every delegate after that.
IMEDispatcher* IMEDispatcher::sharedDispatcher() {
  static IMEDispatcher dispatcher;
  return &dispatcher;
}

bool IMEDispatcher::isRegistered(IMEDelegate* delegate) const {
  return std::find(_delegates.begin(), _delegates.end(), delegate) != _delegates.end();
}

void IMEDispatcher::addDelegate(IMEDelegate* delegate) {
  // Inserting at the front makes notifyAll visit the newest delegate first; adding the same
  // pointer a second time is dropped.
  if (delegate && !isRegistered(delegate)) _delegates.insert(_delegates.begin(), delegate);
}

void IMEDispatcher::removeDelegate(IMEDelegate* delegate) {
  if (!delegate) return;
  // Cleared without calling didDetachWithIME; when this runs from ~IMEDelegate, the derived part
  // of the object is already gone.
  if (_delegateWithIme == delegate) _delegateWithIme = nullptr;
  _delegates.erase(std::remove(_delegates.begin(), _delegates.end(), delegate), _delegates.end());
}

bool IMEDispatcher::attachDelegateWithIME(IMEDelegate* delegate) {
  if (!delegate || !isRegistered(delegate)) return false;
  // Trace: A holds the keyboard and B asks for it. A->canDetachWithIME and B->canAttachWithIME
  // must both say yes. Then the holder is cleared and A hears didDetach, and only after that does
  // B become the holder and hear didAttach.
  IMEDelegate* holder = _delegateWithIme;
  if (holder) {
    // Also when the holder asks again: it is asked to let go and to take the keyboard.
    if (!holder->canDetachWithIME() || !delegate->canAttachWithIME()) return false;
  } else if (!delegate->canAttachWithIME()) {
    return false;
  }
  // The answers may have unregistered either delegate or moved the keyboard.
  if (_delegateWithIme != holder || !isRegistered(delegate)) return false;
  if (holder) {
    _delegateWithIme = nullptr;
    holder->didDetachWithIME();
    // The old holder's notice may have destroyed the newcomer or attached another one.
    if (_delegateWithIme || !isRegistered(delegate)) return false;
  }
  _delegateWithIme = delegate;
  delegate->didAttachWithIME();
  return true;
}

bool IMEDispatcher::detachDelegateWithIME(IMEDelegate* delegate) {
  // Only the current holder can detach, and only if it agrees; the holder is cleared before its
  // notice so its handler already sees no holder.
  if (!delegate || _delegateWithIme != delegate) return false;
  if (!delegate->canDetachWithIME()) return false;
  _delegateWithIme = nullptr;
  delegate->didDetachWithIME();
  return true;
}

void IMEDispatcher::dispatchInsertText(const char* text, size_t len) {
  // Text is dropped while nobody holds the keyboard.
  if (!text || len == 0 || !_delegateWithIme) return;
  _delegateWithIme->insertText(text, len);
}

void IMEDispatcher::dispatchDeleteBackward() {
  if (_delegateWithIme) _delegateWithIme->deleteBackward();
}

const std::string& IMEDispatcher::getContentText() {
  return _delegateWithIme ? _delegateWithIme->getContentText() : emptyText;
}

template <typename Notify>
void IMEDispatcher::notifyAll(Notify notify) {
  // A delegate may unregister others (or itself) from its handler.
  const std::vector<IMEDelegate*> delegates = _delegates;
  // isRegistered checks each pointer against the live list, so a delegate destroyed by an earlier
  // handler is never called.
  for (IMEDelegate* delegate : delegates) {
    if (isRegistered(delegate)) notify(delegate);
  }
}

void IMEDispatcher::dispatchKeyboardWillShow(IMEKeyboardNotificationInfo& info) {
  notifyAll([&](IMEDelegate* d) { d->keyboardWillShow(info); });
}

void IMEDispatcher::dispatchKeyboardDidShow(IMEKeyboardNotificationInfo& info) {
  notifyAll([&](IMEDelegate* d) { d->keyboardDidShow(info); });
}

void IMEDispatcher::dispatchKeyboardWillHide(IMEKeyboardNotificationInfo& info) {
  notifyAll([&](IMEDelegate* d) { d->keyboardWillHide(info); });
}

void IMEDispatcher::dispatchKeyboardDidHide(IMEKeyboardNotificationInfo& info) {
  notifyAll([&](IMEDelegate* d) { d->keyboardDidHide(info); });
}

}  // namespace kite
