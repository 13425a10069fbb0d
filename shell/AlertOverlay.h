#pragma once

#include <climits>
#include <deque>
#include <set>

#include "kite/2d/Node.h"
#include "kite/base/EventKeyboard.h"
#include "shell/ShellAlert.h"

namespace kite {
class EventListenerKeyboard;
class EventListenerTouchOneByOne;
class LayerColor;
class Touch;
}  // namespace kite
class AlertPanel;

// The alerts on the screen: a dimmed backdrop over the whole visible area and the panel of
// the alert shown (AlertPanel), the alerts still to show waiting in the order they came.
// At most shell::kMaxWaitingAlerts wait: one more is dropped, with a line that names it. A
// note (an alert without buttons, such as the copy note) that comes while another note waits
// replaces it: the waiting note is dropped without a line and the new one waits at the end.
//
// While an alert is shown every touch and key goes to it and to nothing under it: its
// listeners come before all others (fixed priority INT_MIN) and swallow what they get. A
// touch that begins and ends on one button answers with that button; a touch anywhere else
// does nothing. Enter answers with the last button, Escape with the cancel button, on the
// release of a key pressed while that alert was shown. An alert without buttons closes
// itself after kNoButtonAlertSeconds of the director's time on screen. Nothing else stops:
// the scene's scheduled work and actions, and network replies, go on under the alert.
//
// One per screen overlay (shell/ScreenOverlay.h), its child with tag kTag at z-order kZOrder,
// over the loading screen; made on first use, owned by the overlay. Alerts waiting when it
// goes are dropped with it. Main thread.
class AlertOverlay : public kite::Node {
 public:
  static constexpr int kTag = 0x416c7274;
  static constexpr int kZOrder = INT_MAX;
  // The tag of the panel shown, among the layer's children.
  static constexpr int kPanelTag = 1;

  // The alert layer of the screen overlay; null without a GL view.
  static AlertOverlay* shared();

  ~AlertOverlay() override;

  // Shows the alert, or lets it wait behind the one shown.
  void enqueue(const AlertView& alertView);

  // The panel on screen, or null.
  AlertPanel* shownPanel() const { return _panel; }
  size_t waitingCount() const { return _waiting.size(); }

  // Answers the alert on screen with the button index: the alert goes, then its delegate
  // hears the index, then the next alert shows. Nothing happens when no alert is shown or
  // the index is none of its buttons.
  void answer(int buttonIndex);

  // Clears the delegate from the alerts of every alert layer alive (without looking up the
  // director, which may be gone).
  static void forgetDelegateEverywhere(const AlertViewDelegate* delegate);

  void update(float delta) override;
  void onEnter() override;
  void onExit() override;

 private:
  AlertOverlay() = default;
  bool init() override;

  // Puts the first waiting alert on screen.
  void showNext();
  // Takes the alert shown off the screen, without answer.
  void removeShown();

  bool touchBegan(kite::Touch* touch);
  void touchMoved(kite::Touch* touch);
  void touchEnded(kite::Touch* touch, bool cancelled);
  void keyReleased(kite::EventKeyboard::KeyCode code);

  std::deque<AlertView> _waiting;
  AlertView _shown;
  AlertPanel* _panel = nullptr;
  kite::LayerColor* _backdrop = nullptr;
  kite::EventListenerTouchOneByOne* _touchListener = nullptr;
  kite::EventListenerKeyboard* _keyListener = nullptr;
  double _shownSeconds = 0;
  // The touch that may press a button (the first one down on the panel shown), and the
  // button it began on.
  int _trackedTouch = -1;
  int _heldButton = -1;
  std::set<kite::EventKeyboard::KeyCode> _pressedKeys;
};
