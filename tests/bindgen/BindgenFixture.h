#pragma once

#include "kite/base/Ref.h"
#include "kite/math/Geometry.h"

// Engine-like classes bound by tests/bindgen/tb.json, to run generated wrappers through Lua.
namespace tb {

class Base : public kite::Ref {
 public:
  int value = 0;
};

class Widget : public Base {
 public:
  void move(const kite::Point& to) { position = to; }
  void move(float x, float y) { position = kite::Point(x, y); }
  Base* attach(Base* other) {
    attached = other;
    return other;
  }
  kite::Point position;
  Base* attached = nullptr;
};

// Not reference counted: scripts that make one own it through the garbage collector.
class Plain {
 public:
  Plain() { ++alive; }
  ~Plain() { --alive; }
  int twice(int x) const { return 2 * x; }
  static inline int alive = 0;
};

}  // namespace tb
