#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "game/richtext/RichInterfaces.h"
#include "kite/2d/Layer.h"

namespace kite::extension {

class REleHTMLTouchable;

// The layer a rich-text node keeps as its child: it holds the node's atlases and element
// nodes, knows the touchable elements of the current layout, takes single touches that land
// on one of them (swallowing them) and reports clicks and drags to its handlers, in key
// order. A handler may change or remove the label, or remove handlers, while it is called:
// the overlay stays alive through the dispatch, stops at once when a relayout reset it, and
// destroys handlers removed meanwhile only after the dispatch. GL thread only.
class CCRichOverlay : public kite::Layer {
 public:
  // Autoreleased; touch mode one by one. The node enables its touches.
  static CCRichOverlay* create();
  ~CCRichOverlay() override;

  bool init() override;
  void draw(kite::Renderer*, const kmMat4&, bool) override {}

  // Ignores null and anything that is not a touchable.
  virtual void addTouchable(IRichElement* element);
  // Removes every child, forgets the touchables and the touch target.
  virtual void reset();
  // Takes ownership; when the key is taken the offered handler is destroyed instead.
  virtual void addEventHandler(int64_t key, IRichEventHandler* handler);
  // Destroys the handler under the key, if any.
  virtual void removeEventHandler(int64_t key);

  bool onTouchBegan(kite::Touch* touch, kite::Event* event) override;
  void onTouchMoved(kite::Touch* touch, kite::Event* event) override;
  void onTouchEnded(kite::Touch* touch, kite::Event* event) override;
  void onTouchCancelled(kite::Touch* touch, kite::Event* event) override;

  const std::vector<REleHTMLTouchable*>& getTouchables() const { return _touchables; }
  const std::map<int64_t, std::unique_ptr<IRichEventHandler>>& getEventHandlers() const {
    return _handlers;
  }
  REleHTMLTouchable* getTouchTarget() const { return _touchTarget; }

 private:
  CCRichOverlay() = default;
  IRichNode* container() const;
  // Calls `call` on each handler present when the dispatch began and still present, until a
  // reset; keeps this overlay and its parent alive meanwhile.
  template <class Call>
  void dispatchToHandlers(Call call);

  std::vector<REleHTMLTouchable*> _touchables;  // not owned
  std::map<int64_t, std::unique_ptr<IRichEventHandler>> _handlers;
  REleHTMLTouchable* _touchTarget = nullptr;
  // Counts resets, so that a dispatch notices one made by a handler.
  uint64_t _generation = 0;
  int _dispatching = 0;
  std::vector<std::unique_ptr<IRichEventHandler>> _removedWhileDispatching;
};

// A handler that calls Lua functions, kept as reference ids of the Lua engine: clicks as
// f(id, name, value), drags as f(id, name, value, x, y, dx, dy). Releases its references
// when destroyed. GL thread only.
class REvLuaHandler : public IRichEventHandler {
 public:
  REvLuaHandler(int clickHandler, int movedHandler)
      : _clickHandler(clickHandler), _movedHandler(movedHandler) {}
  ~REvLuaHandler() override;

  void onClick(IRichNode* container, IRichElement* element, int id) override;
  void onMoved(IRichNode* container, IRichElement* element, int id, const kite::Point& location,
               const kite::Point& delta) override;

  int getClickHandler() const { return _clickHandler; }
  int getMovedHandler() const { return _movedHandler; }

 private:
  int _clickHandler;
  int _movedHandler;
};

}  // namespace kite::extension
