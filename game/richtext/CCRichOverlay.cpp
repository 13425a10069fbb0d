/*
 * A layer that claims single touches and reports them to keyed handlers. onTouchBegan claims a
 * touch only inside the laid-out rect and on an enabled touchable, which then stays the target
 * until the touch ends or is cancelled. Moves report drags, and an end inside the same target
 * reports a click, both through dispatchToHandlers. REvLuaHandler turns each report into a call of
 * a Lua function by reference id, with the arguments pushed in a fixed order.
 */
#include "game/richtext/CCRichOverlay.h"

#include <string>

#include "game/richtext/REleMedia.h"
#include "kite/base/ScriptSupport.h"
#include "kite/base/Touch.h"
#include "kite/scripting/lua/LuaEngine.h"
#include "kite/scripting/lua/LuaStack.h"
#include "kite/scripting/lua/tolua_fix.h"

namespace kite::extension {

namespace {

// The Lua engine the scripts run in, or null when none is installed.
kite::LuaStack* richLuaStack() {
  auto* engine =
      dynamic_cast<kite::LuaEngine*>(kite::ScriptEngineManager::getInstance()->getScriptEngine());
  // Null when no script engine is installed or the engine is not the Lua one.
  return engine ? engine->getLuaStack() : nullptr;
}

}  // namespace

CCRichOverlay* CCRichOverlay::create() {
  auto* overlay = new CCRichOverlay();
  if (!overlay->init()) {
    delete overlay;
    return nullptr;
  }
  overlay->autorelease();
  return overlay;
}

CCRichOverlay::~CCRichOverlay() {
  _handlers.clear();
  _removedWhileDispatching.clear();
}

bool CCRichOverlay::init() {
  // In one-by-one mode the result of onTouchBegan decides whether the touch is claimed.
  setTouchMode(kTouchesOneByOne);
  return true;
}

void CCRichOverlay::addTouchable(IRichElement* element) {
  if (auto* touchable = dynamic_cast<REleHTMLTouchable*>(element)) _touchables.push_back(touchable);
}

void CCRichOverlay::reset() {
  removeAllChildrenWithCleanup(true);
  _touchables.clear();
  _touchTarget = nullptr;
  // A dispatch compares this counter and stops once it changes.
  ++_generation;
}

void CCRichOverlay::addEventHandler(int64_t key, IRichEventHandler* handler) {
  std::unique_ptr<IRichEventHandler> owned(handler);
  if (!owned || _handlers.count(key)) return;
  _handlers.emplace(key, std::move(owned));
}

void CCRichOverlay::removeEventHandler(int64_t key) {
  auto found = _handlers.find(key);
  if (found == _handlers.end()) return;
  // While handlers are running, a removed handler is parked instead of destroyed, because it may
  // be the one whose method is executing.
  if (_dispatching > 0) _removedWhileDispatching.push_back(std::move(found->second));
  _handlers.erase(found);
}

IRichNode* CCRichOverlay::container() const {
  // Null when there is no parent or the parent is not a rich node.
  return dynamic_cast<IRichNode*>(const_cast<kite::Node*>(getParent()));
}

template <class Call>
void CCRichOverlay::dispatchToHandlers(Call call) {
  // The dispatch works from a snapshot of the keys, so handlers added during it are not called and
  // removed ones are skipped below.
  std::vector<int64_t> keys;
  keys.reserve(_handlers.size());
  for (const auto& entry : _handlers) keys.push_back(entry.first);
  const uint64_t generation = _generation;
  kite::Node* parent = getParent();
  retain();
  if (parent) parent->retain();
  ++_dispatching;
  for (int64_t key : keys) {
    // Stops when a handler relaid the label or the touch target was cleared.
    if (_generation != generation || !_touchTarget) break;
    auto found = _handlers.find(key);
    if (found == _handlers.end()) continue;
    call(found->second.get());
  }
  // Nested dispatches share the counter; only the outermost one frees the parked handlers.
  if (--_dispatching == 0) _removedWhileDispatching.clear();
  // A handler may have removed the label: both stay alive until the end of the frame, so
  // that the touch handling that called this can finish.
  if (parent) parent->autorelease();
  autorelease();
}

bool CCRichOverlay::onTouchBegan(kite::Touch* touch, kite::Event*) {
  IRichNode* node = container();
  if (!node || !node->getCompositor() || !touch) return false;
  const RRect content = *node->getCompositor()->getRect();
  // Layout grows downward from the rect's position. For example, pos (0,0) with size 100x40 gives
  // a touch area from y = -40 to 0.
  const kite::Rect area(content.pos.x, float(content.pos.y) - content.size.h, content.size.w,
                        content.size.h);
  const kite::Point p = convertToNodeSpace(touch->getLocation());
  if (!area.containsPoint(p)) return false;
  // The first enabled touchable in layout order that contains the point wins. A touch on no
  // touchable is not claimed, so other listeners receive it.
  for (REleHTMLTouchable* touchable : _touchables) {
    if (touchable->isEnabled() && touchable->isLocationInside(p)) {
      _touchTarget = touchable;
      return true;
    }
  }
  return false;
}

void CCRichOverlay::onTouchMoved(kite::Touch* touch, kite::Event*) {
  if (!_touchTarget || _handlers.empty() || !touch) return;
  IRichNode* node = container();
  const kite::Point location = touch->getLocation();
  const kite::Point delta = touch->getDelta();
  dispatchToHandlers([&](IRichEventHandler* handler) {
    handler->onMoved(node, _touchTarget, _touchTarget->getID(), location, delta);
  });
}

void CCRichOverlay::onTouchEnded(kite::Touch* touch, kite::Event*) {
  if (!_touchTarget) return;
  // A click fires only when the touch ends inside the target it began on; the target is cleared
  // either way.
  if (touch && _touchTarget->isLocationInside(convertToNodeSpace(touch->getLocation()))) {
    IRichNode* node = container();
    dispatchToHandlers([&](IRichEventHandler* handler) {
      handler->onClick(node, _touchTarget, _touchTarget->getID());
    });
  }
  _touchTarget = nullptr;
}

void CCRichOverlay::onTouchCancelled(kite::Touch*, kite::Event*) { _touchTarget = nullptr; }

REvLuaHandler::~REvLuaHandler() {
  kite::LuaStack* stack = richLuaStack();
  // Without the Lua engine the references cannot be released.
  if (!stack) return;
  if (_clickHandler) toluafix_remove_function_by_refid(stack->getLuaState(), _clickHandler);
  if (_movedHandler) toluafix_remove_function_by_refid(stack->getLuaState(), _movedHandler);
}

void REvLuaHandler::onClick(IRichNode*, IRichElement* element, int id) {
  auto* touchable = dynamic_cast<REleHTMLTouchable*>(element);
  kite::LuaStack* stack = richLuaStack();
  if (!_clickHandler || !touchable || !stack) return;
  const std::string name = touchable->getName();
  const std::string value = touchable->getValue();
  const int handler = _clickHandler;
  stack->pushInt(id);
  stack->pushString(name.c_str(), int(name.size()));
  stack->pushString(value.c_str(), int(value.size()));
  // The argument count, 3, matches the pushes above: id, name and value.
  stack->executeFunctionByHandler(handler, 3);
}

void REvLuaHandler::onMoved(IRichNode*, IRichElement* element, int id, const kite::Point& location,
                            const kite::Point& delta) {
  auto* touchable = dynamic_cast<REleHTMLTouchable*>(element);
  kite::LuaStack* stack = richLuaStack();
  if (!_movedHandler || !touchable || !stack) return;
  const std::string name = touchable->getName();
  const std::string value = touchable->getValue();
  const int handler = _movedHandler;
  stack->pushInt(id);
  stack->pushString(name.c_str(), int(name.size()));
  stack->pushString(value.c_str(), int(value.size()));
  stack->pushFloat(location.x);
  stack->pushFloat(location.y);
  stack->pushFloat(delta.x);
  stack->pushFloat(delta.y);
  // Seven arguments: id, name, value, then location x and y and delta x and y.
  stack->executeFunctionByHandler(handler, 7);
}

}  // namespace kite::extension
