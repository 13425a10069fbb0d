#pragma once

#include "kite/base/Clonable.h"
#include "kite/base/Ref.h"

namespace kite {

class DataVisitor;

// Reference-counted boxes of one scalar, from the older engine interface; the scripting
// host returns script results in them. `create` and `clone` return autoreleased objects,
// never null. Main thread only.

class __Bool : public Ref, public Clonable {
 public:
  static __Bool* create(bool value);
  bool getValue() const { return _value; }
  virtual void acceptVisitor(DataVisitor& visitor);
  __Bool* clone() const override;

 protected:
  explicit __Bool(bool value) : _value(value) {}

 private:
  bool _value;
};

class __Integer : public Ref, public Clonable {
 public:
  static __Integer* create(int value);
  int getValue() const { return _value; }
  virtual void acceptVisitor(DataVisitor& visitor);
  __Integer* clone() const override;

 protected:
  explicit __Integer(int value) : _value(value) {}

 private:
  int _value;
};

class __Float : public Ref, public Clonable {
 public:
  static __Float* create(float value);
  float getValue() const { return _value; }
  virtual void acceptVisitor(DataVisitor& visitor);
  __Float* clone() const override;

 protected:
  explicit __Float(float value) : _value(value) {}

 private:
  float _value;
};

class __Double : public Ref, public Clonable {
 public:
  static __Double* create(double value);
  double getValue() const { return _value; }
  virtual void acceptVisitor(DataVisitor& visitor);
  __Double* clone() const override;

 protected:
  explicit __Double(double value) : _value(value) {}

 private:
  double _value;
};

}  // namespace kite
