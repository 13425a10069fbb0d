/*
 * Keeps one alert layer per screen overlay: it queues alerts, shows the first waiting one as an
 * AlertPanel over a dimmed backdrop, and turns touches, key releases and a timer into the end of
 * that alert. `enqueue` adds to `_waiting` and calls `showNext` when nothing is shown. `answer`,
 * `update` and the touch and key handlers take the shown alert off with `removeShown` and then
 * call `showNext`, so the next waiting alert follows each one that goes. A file-wide list of live
 * layers lets `forgetDelegateEverywhere` reach every queue without the director.
 */
#include "shell/AlertOverlay.h"

#include <vector>

#include "kite/2d/LayerColor.h"
#include "kite/base/Director.h"
#include "kite/base/EventDispatcher.h"
#include "kite/base/EventListenerKeyboard.h"
#include "kite/base/EventListenerTouch.h"
#include "kite/base/Log.h"
#include "kite/base/Touch.h"
#include "kite/platform/GLView.h"
#include "shell/AlertPanel.h"
#include "shell/ScreenOverlay.h"

namespace {

const kite::Color4B kBackdropColor(0, 0, 0, 102);

// Every alert layer alive: one per screen overlay, and one overlay per director.
std::vector<AlertOverlay*>& liveOverlays() {
  // Filled by init and emptied by the destructor, so it holds only layers that were initialised
  // and are not yet destroyed.
  static std::vector<AlertOverlay*> overlays;
  return overlays;
}

}  // namespace

AlertOverlay* AlertOverlay::shared() {
  kite::Node* overlay = shell::screenOverlay();
  if (!overlay) return nullptr;
  if (auto* layer = static_cast<AlertOverlay*>(overlay->getChildByTag(kTag))) return layer;
  auto* layer = new AlertOverlay();
  if (!layer->init()) {
    delete layer;
    return nullptr;
  }
  overlay->addChild(layer, kZOrder, kTag);
  // new gives one reference and addChild takes another; dropping ours leaves the screen overlay as
  // the only owner.
  layer->release();
  return layer;
}

bool AlertOverlay::init() {
  if (!Node::init()) return false;
  liveOverlays().push_back(this);
  _touchListener = kite::EventListenerTouchOneByOne::create();
  _touchListener->setSwallowTouches(true);
  _touchListener->onTouchBegan = [this](kite::Touch* touch, kite::Event*) {
    return touchBegan(touch);
  };
  _touchListener->onTouchMoved = [this](kite::Touch* touch, kite::Event*) { touchMoved(touch); };
  _touchListener->onTouchEnded = [this](kite::Touch* touch, kite::Event*) {
    touchEnded(touch, false);
  };
  _touchListener->onTouchCancelled = [this](kite::Touch* touch, kite::Event*) {
    touchEnded(touch, true);
  };
  // Both listeners are retained by the layer itself, so they outlive their removal in onExit and
  // can be added again at the next onEnter.
  _touchListener->retain();

  _keyListener = kite::EventListenerKeyboard::create();
  _keyListener->onKeyPressed = [this](kite::EventKeyboard::KeyCode code, kite::Event* event) {
    if (!_panel) return;
    // Remembered so that only a key pressed while this alert is up can answer it on release.
    _pressedKeys.insert(code);
    event->stopPropagation();
  };
  _keyListener->onKeyReleased = [this](kite::EventKeyboard::KeyCode code, kite::Event* event) {
    if (!_panel) return;
    event->stopPropagation();
    keyReleased(code);
  };
  _keyListener->retain();
  return true;
}

void AlertOverlay::onEnter() {
  Node::onEnter();
  _eventDispatcher->addEventListenerWithFixedPriority(_touchListener, INT_MIN);
  _eventDispatcher->addEventListenerWithFixedPriority(_keyListener, INT_MIN);
  scheduleUpdate();
}

void AlertOverlay::onExit() {
  unscheduleUpdate();
  _eventDispatcher->removeEventListener(_touchListener);
  _eventDispatcher->removeEventListener(_keyListener);
  Node::onExit();
}

AlertOverlay::~AlertOverlay() {
  std::erase(liveOverlays(), this);
  // The screen overlay is never exited: its children go with it while still running.
  for (kite::EventListener* listener : {static_cast<kite::EventListener*>(_touchListener),
                                        static_cast<kite::EventListener*>(_keyListener)}) {
    if (!listener) continue;
    if (listener->isRegistered()) _eventDispatcher->removeEventListener(listener);
    listener->release();
  }
}

void AlertOverlay::enqueue(const AlertView& alertView) {
  auto isNote = [](const AlertView& alert) {
    return alert.cancelButtonTitle.empty() && alert.otherButtonTitles.empty();
  };
  // A new note first removes every waiting note, so at most one note waits; a note already on
  // screen stays.
  if (isNote(alertView)) std::erase_if(_waiting, isNote);
  // Checked after the note removal, so a note that replaces a waiting note is never dropped for a
  // full queue.
  if (_waiting.size() >= shell::kMaxWaitingAlerts) {
    kite::log("alert dropped: %s; %zu alerts wait already",
              alertView.loggedTitleAndMessage().c_str(), _waiting.size());
    return;
  }
  _waiting.push_back(alertView);
  if (!_panel) showNext();
}

void AlertOverlay::showNext() {
  if (_panel || _waiting.empty()) return;
  _shown = std::move(_waiting.front());
  _waiting.pop_front();
  kite::Director* director = kite::Director::getInstance();
  const kite::Size size = director->getVisibleSize();
  const kite::Point origin = director->getVisibleOrigin();
  _panel = AlertPanel::create(_shown, size);
  if (!_panel) {
    kite::log("alert: cannot draw \"%s\"; it is left out",
              kite::loggedText(_shown.title, shell::kLoggedTitleBytes).c_str());
    // A panel that cannot be made is skipped for the next waiting one; each call takes one alert
    // off the queue, so the recursion ends once the queue is empty.
    showNext();
    return;
  }
  if (!_backdrop) {
    _backdrop = kite::LayerColor::create(kBackdropColor, size.width, size.height);
    addChild(_backdrop);
  }
  _backdrop->changeWidthAndHeight(size.width, size.height);
  _backdrop->setPosition(origin);
  _backdrop->setVisible(true);
  // The panel's anchor is its centre: with a visible size of 1136 by 640 at origin (0, 0) it goes
  // to (568, 320).
  _panel->setPosition(origin + kite::Point(size.width / 2, size.height / 2));
  addChild(_panel, 1, kPanelTag);
  _shownSeconds = 0;
  _trackedTouch = -1;
  _heldButton = -1;
  // Touch and key state left from the last alert is dropped, so a press begun before this alert
  // appeared cannot answer it.
  _pressedKeys.clear();
  // Typing goes to the alert now: a text field being edited ends its edit, as it loses the
  // keyboard.
  if (kite::GLView* view = director->getOpenGLView()) view->setIMEKeyboardState(false);
}

void AlertOverlay::removeShown() {
  if (!_panel) return;
  _panel->removeFromParent();
  _panel = nullptr;
  _backdrop->setVisible(false);
}

void AlertOverlay::answer(int buttonIndex) {
  if (!_panel || buttonIndex < 0 || buttonIndex >= _panel->buttonCount()) return;
  // A copy, because showNext in this call overwrites _shown with the next alert.
  const AlertView answered = _shown;
  removeShown();
  kite::log("alert answered: %s | %s",
            kite::loggedText(answered.title, shell::kLoggedTitleBytes).c_str(),
            kite::loggedText(answered.buttonTitles()[size_t(buttonIndex)], shell::kLoggedTitleBytes)
                .c_str());
  // The delegate may show alerts of its own: they wait behind those already waiting.
  retain();
  // While _panel is null, an enqueue from the delegate calls showNext itself, which shows the
  // front of the queue; the call below then finds a panel up and does nothing.
  if (answered.delegate) answered.delegate->alertViewClickedButtonAtIndex(answered, buttonIndex);
  showNext();
  // Balances the retain above, which keeps the layer alive through the delegate and showNext even
  // if the delegate's work drops the overlay's reference to it.
  release();
}

void AlertOverlay::forgetDelegateEverywhere(const AlertViewDelegate* delegate) {
  for (AlertOverlay* overlay : liveOverlays()) {
    if (overlay->_shown.delegate == delegate) overlay->_shown.delegate = nullptr;
    for (AlertView& alertView : overlay->_waiting) {
      if (alertView.delegate == delegate) alertView.delegate = nullptr;
    }
  }
}

void AlertOverlay::update(float delta) {
  if (!_panel || _panel->buttonCount() > 0) return;
  _shownSeconds += delta;
  if (_shownSeconds < shell::kNoButtonAlertSeconds) return;
  kite::log("alert closed: %s", _shown.loggedTitleAndMessage().c_str());
  removeShown();
  showNext();
}

bool AlertOverlay::touchBegan(kite::Touch* touch) {
  // Without an alert the touch is not claimed and goes on to other listeners; with one, every
  // touch is claimed and swallowed, on the panel or off it.
  if (!_panel) return false;
  // Only the first touch down is tracked; touches that begin while it is tracked are swallowed and
  // ignored.
  if (_trackedTouch < 0) {
    _trackedTouch = touch->getId();
    _heldButton = _panel->buttonAt(touch->getLocation());
    _panel->setHighlighted(_heldButton);
  }
  return true;
}

void AlertOverlay::touchMoved(kite::Touch* touch) {
  if (!_panel || touch->getId() != _trackedTouch || _heldButton < 0) return;
  const bool onButton = _panel->buttonAt(touch->getLocation()) == _heldButton;
  // The held button shows pressed only while the touch is over it, so sliding off and back on
  // lights it again.
  _panel->setHighlighted(onButton ? _heldButton : -1);
}

void AlertOverlay::touchEnded(kite::Touch* touch, bool cancelled) {
  if (!_panel || touch->getId() != _trackedTouch) return;
  const int pressed = _heldButton;
  _trackedTouch = -1;
  _heldButton = -1;
  _panel->setHighlighted(-1);
  if (!cancelled && pressed >= 0 && _panel->buttonAt(touch->getLocation()) == pressed) {
    answer(pressed);
  }
}

void AlertOverlay::keyReleased(kite::EventKeyboard::KeyCode code) {
  using Key = kite::EventKeyboard::KeyCode;
  // erase returns 0 for a key not pressed during this alert, such as one already held when it
  // appeared.
  if (!_pressedKeys.erase(code)) return;
  if (code == Key::KEY_ENTER || code == Key::KEY_KP_ENTER) {
    // With no buttons this asks for index -1, which answer ignores.
    answer(_panel->buttonCount() - 1);
  } else if (code == Key::KEY_ESCAPE && !_shown.cancelButtonTitle.empty()) {
    answer(0);
  }
}
