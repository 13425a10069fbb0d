#pragma once

namespace kite {

class Ref;
class __Bool;
class __Integer;
class __Float;
class __Double;
class __String;
class __Array;
class __Dictionary;

// Double dispatch over the boxed values and legacy containers: each class's
// `acceptVisitor` calls the operation for its own class. Every operation not overridden
// falls back to `visitObject`.
class DataVisitor {
 public:
  virtual ~DataVisitor() = default;

  virtual void visitObject(const Ref* object) = 0;
  virtual void visit(const __Bool* value);
  virtual void visit(const __Integer* value);
  virtual void visit(const __Float* value);
  virtual void visit(const __Double* value);
  virtual void visit(const __String* value);
  virtual void visit(const __Array* value);
  virtual void visit(const __Dictionary* value);
};

}  // namespace kite
