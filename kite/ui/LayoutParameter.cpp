/*
 * Copies layout parameters in two virtual steps. `clone` asks `createCloneInstance` for a fresh
 * autoreleased object of the receiver's own class. It then has that object pull values from the
 * original through `copyProperties`, where each subclass first runs the base copy of the margin
 * and then copies its own fields.
 */
#include "kite/ui/LayoutParameter.h"

namespace kite::ui {

LayoutParameter* LayoutParameter::create() { return autoreleased(new LayoutParameter()); }

LayoutParameter* LayoutParameter::clone() {
  LayoutParameter* copy = createCloneInstance();
  copy->copyProperties(this);
  return copy;
}

LayoutParameter* LayoutParameter::createCloneInstance() { return create(); }

void LayoutParameter::copyProperties(LayoutParameter* model) {
  if (model) _margin = model->_margin;
}

LinearLayoutParameter* LinearLayoutParameter::create() {
  return autoreleased(new LinearLayoutParameter());
}

LayoutParameter* LinearLayoutParameter::createCloneInstance() { return create(); }

void LinearLayoutParameter::copyProperties(LayoutParameter* model) {
  LayoutParameter::copyProperties(model);
  // A model of another class, such as a plain parameter copied into a linear one, gives only its
  // margin; a null model gives nothing.
  if (auto* linear = dynamic_cast<LinearLayoutParameter*>(model)) {
    _linearGravity = linear->_linearGravity;
  }
}

RelativeLayoutParameter* RelativeLayoutParameter::create() {
  return autoreleased(new RelativeLayoutParameter());
}

LayoutParameter* RelativeLayoutParameter::createCloneInstance() { return create(); }

void RelativeLayoutParameter::copyProperties(LayoutParameter* model) {
  LayoutParameter::copyProperties(model);
  if (auto* relative = dynamic_cast<RelativeLayoutParameter*>(model)) {
    // The placed flag is not copied, so a clone always starts unplaced.
    _relativeAlign = relative->_relativeAlign;
    _relativeWidgetName = relative->_relativeWidgetName;
    _relativeLayoutName = relative->_relativeLayoutName;
  }
}

}  // namespace kite::ui
