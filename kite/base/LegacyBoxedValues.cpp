/*
 * Implements the four scalar boxes with one pattern. create heap-allocates and autoreleases, and
 * acceptVisitor hands the box to the visitor's overload for its own type. clone makes a fresh
 * autoreleased box holding the same value, so a clone never shares the original object.
 */
#include "kite/base/LegacyBoxedValues.h"

#include "kite/base/DataVisitor.h"

namespace kite {

__Bool* __Bool::create(bool value) {
  auto* box = new __Bool(value);
  box->autorelease();
  return box;
}
void __Bool::acceptVisitor(DataVisitor& visitor) { visitor.visit(this); }
// A new box with the same value, not the same object.
__Bool* __Bool::clone() const { return create(_value); }

__Integer* __Integer::create(int value) {
  auto* box = new __Integer(value);
  box->autorelease();
  return box;
}
void __Integer::acceptVisitor(DataVisitor& visitor) { visitor.visit(this); }
__Integer* __Integer::clone() const { return create(_value); }

__Float* __Float::create(float value) {
  auto* box = new __Float(value);
  box->autorelease();
  return box;
}
void __Float::acceptVisitor(DataVisitor& visitor) { visitor.visit(this); }
__Float* __Float::clone() const { return create(_value); }

__Double* __Double::create(double value) {
  auto* box = new __Double(value);
  box->autorelease();
  return box;
}
void __Double::acceptVisitor(DataVisitor& visitor) { visitor.visit(this); }
__Double* __Double::clone() const { return create(_value); }

}  // namespace kite
