/*
 * Wraps one rich-text node as a child of the label. Setters and getters forward to the node. The
 * preferred size crosses as two whole sides packed into one integer. Lua handlers live in the
 * node's overlay, keyed by their reference. initWithString can rebuild the label: the old node is
 * detached and removed before the new one is attached and given the defaults.
 */
#include "game/richtext/CCHTMLLabel.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kite/base/ScriptSupport.h"
#include "kite/scripting/lua/LuaEngine.h"
#include "kite/scripting/lua/LuaStack.h"
#include "kite/scripting/lua/tolua_fix.h"

namespace kite::extension {

namespace {

int16_t truncateSide(float value) {
  if (std::isnan(value)) return 0;
  // Held inside the 64-bit range first, so that the conversion is defined for any float.
  const auto whole = int64_t(std::clamp<double>(std::trunc(double(value)), -1e15, 1e15));
  // Only the low 16 bits are kept, as a signed side: 70000.7 truncates to 70000 and keeps 4464,
  // 40000 becomes -25536, and -1.5 becomes -1.
  return int16_t(uint16_t(uint64_t(whole) & 0xFFFF));
}

}  // namespace

uint32_t packPreferredSize(const kite::Size& size) {
  return RSize{truncateSide(size.width), truncateSide(size.height)}.pack();
}

kite::Size unpackPreferredSize(uint32_t packed) {
  const RSize size = RSize::unpack(packed);
  return kite::Size(size.w, size.h);
}

CCHTMLLabel* CCHTMLLabel::create() {
  return createWithString(nullptr, kite::Size(), "default", false);
}

CCHTMLLabel* CCHTMLLabel::createWithString(const char* text, const kite::Size& preferredSize,
                                           const char* fontAlias, bool wrapword) {
  auto* label = new CCHTMLLabel();
  // The base node is set up before the rich node, and either failing deletes the label without
  // autoreleasing it.
  if (!label->init() || !label->initWithString(text, preferredSize, fontAlias, wrapword)) {
    delete label;
    return nullptr;
  }
  label->autorelease();
  return label;
}

CCHTMLLabel::~CCHTMLLabel() {
  // A click handler may still hold the node while this label goes away.
  if (_node) _node->detachOwner();
  if (_node) _node->release();
  _node = nullptr;
}

bool CCHTMLLabel::initWithString(const char* text, const kite::Size& preferredSize,
                                 const char* fontAlias, bool wrapword) {
  // The new node is made before the old one is touched, so a failure leaves the label as it was.
  CCHTMLNode* node = CCHTMLNode::create(this);
  if (!node) return false;
  if (_node) {
    _node->detachOwner();
    removeChild(_node, true);
    _node->release();
  }
  _node = node;
  _node->retain();
  addChild(_node);
  _node->ignoreAnchorPointForPosition(true);
  _node->setAnchorPoint(kite::Point(0, 0));
  _node->setDefaultWrapline(true);
  _node->setDefaultWrapword(wrapword);
  _node->setDefaultSpacing(1);
  _node->setDefaultPadding(0);
  _node->setDefaultAlignment(0);
  // A null alias falls back to "default", and a null text leaves the node empty.
  _node->setDefaultFontAlias(fontAlias ? fontAlias : "default");
  _node->setPreferredSize(packPreferredSize(preferredSize));
  if (text) _node->setString(text);
  return true;
}

// Each forwarder needs a node, which only a successful initWithString provides; the create
// functions return null otherwise.
void CCHTMLLabel::setString(const std::string& text) { _node->setString(text.c_str()); }

const std::string& CCHTMLLabel::getString() const {
  // The text is copied into a member, so the returned reference stays valid until the next
  // getString.
  _textCopy = _node->getString();
  return _textCopy;
}

void CCHTMLLabel::appendString(const char* text) { _node->appendString(text); }
void CCHTMLLabel::setPreferredSize(uint32_t size) { _node->setPreferredSize(size); }
void CCHTMLLabel::setPlainMode(bool plain) { _node->setPlainMode(plain); }
void CCHTMLLabel::setDefaultFontAlias(const char* alias) { _node->setDefaultFontAlias(alias); }
void CCHTMLLabel::setDefaultColor(uint32_t color) { _node->setDefaultColor(color); }
void CCHTMLLabel::setDefaultAlignment(int align) { _node->setDefaultAlignment(align); }
void CCHTMLLabel::setDefaultWrapline(bool wrap) { _node->setDefaultWrapline(wrap); }
void CCHTMLLabel::setDefaultWrapword(bool wrap) { _node->setDefaultWrapword(wrap); }
void CCHTMLLabel::setDefaultSpacing(int spacing) { _node->setDefaultSpacing(spacing); }
void CCHTMLLabel::setDefaultPadding(int padding) { _node->setDefaultPadding(padding); }
uint32_t CCHTMLLabel::getPreferredSize() { return _node->getPreferredSize(); }
bool CCHTMLLabel::isPlainMode() { return _node->isPlainMode(); }
const char* CCHTMLLabel::getDefaultFontAlias() { return _node->getDefaultFontAlias(); }
uint32_t CCHTMLLabel::getDefaultColor() { return _node->getDefaultColor(); }
int CCHTMLLabel::getDefaultAlignment() { return _node->getDefaultAlignment(); }
bool CCHTMLLabel::isDefaultWrapline() { return _node->isDefaultWrapline(); }
int CCHTMLLabel::getDefaultSpacing() { return _node->getDefaultSpacing(); }
int CCHTMLLabel::getDefaultPadding() { return _node->getDefaultPadding(); }

void CCHTMLLabel::registerLuaClickListener(int handler) {
  // The Lua reference is both the overlay key and the click slot; 0 registers nothing.
  if (handler != 0) _node->overlay()->addEventHandler(handler, new REvLuaHandler(handler, 0));
}

void CCHTMLLabel::registerLuaMovedListener(int handler) {
  if (handler != 0) _node->overlay()->addEventHandler(handler, new REvLuaHandler(0, handler));
}

void CCHTMLLabel::removeLuaListener(int handler) {
  CCRichOverlay* overlay = _node->overlay();
  // Whether the reference was a stored key decides at the end whether this call owns it.
  const bool stored = overlay->getEventHandlers().count(handler) != 0;
  overlay->removeEventHandler(handler);
  if (handler == 0) return;
  auto* engine =
      dynamic_cast<kite::LuaEngine*>(kite::ScriptEngineManager::getInstance()->getScriptEngine());
  if (!engine) return;
  lua_State* L = engine->getLuaStack()->getLuaState();
  const int top = lua_gettop(L);
  // The target function is pushed once and stays at -2, while each candidate is pushed at -1 and
  // popped.
  toluafix_get_function_by_refid(L, handler);
  if (lua_isfunction(L, -1)) {
    std::vector<int64_t> matches;
    for (const auto& [key, listener] : overlay->getEventHandlers()) {
      auto* lua = dynamic_cast<REvLuaHandler*>(listener.get());
      if (!lua) continue;
      // A listener matches when either of its functions is the same Lua function, even under
      // another reference. The break keeps its key from being listed twice.
      for (int ref : {lua->getClickHandler(), lua->getMovedHandler()}) {
        if (ref == 0) continue;
        toluafix_get_function_by_refid(L, ref);
        const bool same = lua_rawequal(L, -1, -2) != 0;
        lua_pop(L, 1);
        if (same) {
          matches.push_back(key);
          break;
        }
      }
    }
    // Keys are removed after the scan, so the handlers are not changed while being walked.
    for (int64_t key : matches) overlay->removeEventHandler(key);
  }
  // Restores the stack whether or not the reference gave a function.
  lua_settop(L, top);
  // A fresh reference made for this call: nothing keeps it.
  if (!stored) toluafix_remove_function_by_refid(L, handler);
}

}  // namespace kite::extension
