#pragma once

#include <sys/types.h>

#include "kite/2d/Node.h"

namespace kite::extension {

// A row of a table view: a node that knows the index it shows, −1 while it is free.
// `create` returns an autoreleased cell. Main thread only.
class TableViewCell : public Node {
 public:
  static TableViewCell* create();
  TableViewCell() = default;

  ssize_t getIdx() const { return _idx; }
  void setIdx(ssize_t idx) { _idx = idx; }
  // Back to −1.
  void reset() { _idx = -1; }

 private:
  ssize_t _idx = -1;
};

}  // namespace kite::extension
