/*
 * Creates a cell and passes it, with its init result, to autoreleasedOrNull.
 */
#include "extensions/scroll/TableViewCell.h"

namespace kite::extension {

TableViewCell* TableViewCell::create() {
  auto* cell = new TableViewCell();
  return autoreleasedOrNull(cell, cell->init());
}

}  // namespace kite::extension
