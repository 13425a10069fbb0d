#pragma once

namespace kite {
class Node;
}

namespace shell {

// The layer the platform's own views sit in over the game's scene (the loading screen, the
// launch splash): the director's notification node, a plain running node made on first
// use. Later children draw over earlier ones. Null while the director has no GL view.
// Main thread.
kite::Node* screenOverlay();

}  // namespace shell
