#pragma once

namespace kite {

// The copy interface of the engine's reference-counted objects.
class Clonable {
 public:
  virtual ~Clonable() = default;
  // A new object (autoreleased) that copies this one.
  virtual Clonable* clone() const = 0;
};

}  // namespace kite
