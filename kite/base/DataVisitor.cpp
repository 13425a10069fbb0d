/*
 * Gives every typed `visit` overload a default that forwards to `visitObject`. A subclass
 * overrides only the types it treats specially, and all the other types arrive as plain objects.
 */
#include "kite/base/DataVisitor.h"

#include "kite/base/LegacyArray.h"
#include "kite/base/LegacyBoxedValues.h"
#include "kite/base/LegacyDictionary.h"
#include "kite/base/LegacyString.h"

namespace kite {

void DataVisitor::visit(const __Bool* value) { visitObject(value); }
void DataVisitor::visit(const __Integer* value) { visitObject(value); }
void DataVisitor::visit(const __Float* value) { visitObject(value); }
void DataVisitor::visit(const __Double* value) { visitObject(value); }
void DataVisitor::visit(const __String* value) { visitObject(value); }
void DataVisitor::visit(const __Array* value) { visitObject(value); }
void DataVisitor::visit(const __Dictionary* value) { visitObject(value); }

}  // namespace kite
