/*
 * Runs the generic parse, layout and render walks that every element class shares, calling the
 * virtual predicates and hooks at fixed points. composit records the pen as the element's local
 * position and may open a frame and a style scope on the compositor's stacks. It then composits
 * the children and unites their boxes, and finally either hands the element to the current cache
 * or advances the pen. render turns local positions into global ones from the top down. Children
 * are owned through a list made on the first addChild and are deleted with the element.
 */
#include "game/richtext/REleBase.h"

#include "game/richtext/RAttributes.h"

namespace kite::extension {

namespace {

// Sums in 64 bits and clamps each axis, so 30000 + 10000 reads 32767 rather than wrapping.
RPos addPositions(RPos a, RPos b) {
  return {clampToInt16(int64_t(a.x) + b.x), clampToInt16(int64_t(a.y) + b.y)};
}

}  // namespace

REleBase::~REleBase() {
  removeAllChildren();
  _parent = nullptr;
  _texture.setTexture(nullptr);
}

bool REleBase::parse(IRichParser* parser, const char** attributes) {
  RAttributeMap map;
  // The attributes come as a flat name, value, name, value array; the walk stops at a null array,
  // a null name or a name without a value.
  for (const char** pair = attributes; pair && pair[0] && pair[1]; pair += 2) {
    map.emplace(pair[0], pair[1]);
  }
  auto id = map.find("id");
  if (id != map.end()) _id = parseInteger(id->second);
  return onParseAttributes(parser, &map);
}

bool REleBase::composit(IRichCompositor* compositor) {
  _localPosition = compositor->getMetricsState()->pen;
  onCompositStart(compositor);
  const bool localFrame = isLocalFrame();
  const bool styleScope = isStyleScope();
  if (localFrame) {
    RMetricsState* state = compositor->pushMetricsState();
    // In a frame of its own the origin moves by where this element sits and the pen restarts at 0,
    // 0, so the children's positions are relative to this element.
    state->origin = addPositions(state->origin, _localPosition);
    state->pen = RPos();
  }
  if (styleScope) compositor->pushRenderState();
  onCompositChildrenStart(compositor);

  RRect accumulated;
  if (_children) {
    for (IRichElement* child : *_children) {
      child->composit(compositor);
      // A cached child is placed later by the cache's flush, so its box is not counted here.
      if (child->isCachedComposit()) continue;
      RRect box = child->getMetrics()->rect;
      // Boxes in a local frame are relative to the child's local position, so that offset is added
      // before the union.
      if (localFrame) box.pos = addPositions(box.pos, child->getLocalPosition());
      accumulated = unionRect(accumulated, box);
    }
  }
  if (!_parent) {
    if (ICompositCache* cache = compositor->getMetricsState()->cache) {
      accumulated = unionRect(accumulated, cache->flush(compositor));
    }
  }
  onCompositChildrenEnd(compositor);
  // Pops run in the reverse order of the pushes, so onCompositFinish and the pen advance below use
  // the enclosing metrics state.
  if (styleScope) compositor->popRenderState();
  if (localFrame) compositor->popMetricsState();

  _metrics.rect = unionRect(_metrics.rect, accumulated);
  if (onCompositFinish(compositor)) {
    if (isCachedComposit()) {
      if (ICompositCache* cache = compositor->getMetricsState()->cache) {
        cache->appendElement(this);
      }
    } else {
      RPos& pen = compositor->getMetricsState()->pen;
      pen = addPositions(pen, _metrics.advance);
    }
  }
  return true;
}

void REleBase::render(IRichNode* container, RRect parentOrigin) {
  // The global position is the local position plus the parent frame's origin plus the box offset.
  _globalPosition = addPositions(addPositions(_localPosition, parentOrigin.pos), _metrics.rect.pos);
  onRenderPrev(container, parentOrigin);
  const RRect origin = isLocalFrame() ? RRect{_globalPosition, _metrics.rect.size} : parentOrigin;
  if (_children) {
    for (IRichElement* child : *_children) child->render(container, origin);
  }
  onRenderPost(container, parentOrigin);
}

void REleBase::addChild(IRichElement* child) {
  if (!child) return;
  if (!_children) _children = new RElementList();
  _children->push_back(child);
  child->setParent(this);
}

void REleBase::removeAllChildren() {
  if (!_children) return;
  RElementList* children = _children;
  // The list is detached before the deletes, so any call reaching this element while they run
  // finds no children.
  _children = nullptr;
  for (IRichElement* child : *children) delete child;
  delete children;
}

IRichElement* REleBase::findElementByID(int id) {
  // Depth-first, checking this element before its children; an element with no id attribute holds
  // 0.
  if (_id == id) return this;
  if (_children) {
    for (IRichElement* child : *_children) {
      if (IRichElement* found = child->findElementByID(id)) return found;
    }
  }
  return nullptr;
}

}  // namespace kite::extension
