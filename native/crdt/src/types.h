#pragma once

// Helpers shared by the Map, Array and Text handles.
#include <string_view>

#include "branch.h"
#include "content.h"
#include "crdt/doc.h"

namespace crdt {

struct Item;
struct TxnState;

// Lends the value at `index` within a countable item's content to `visit`.
void visitContent(const Item* item, size_t index, FunctionRef<void(const ValueView&)> visit);
// A copy of that value.
Value contentValue(const Item* item, size_t index);
Any valueToJson(const Value& value, const Transaction& txn);
// A root of `name`, typed as `kind` on first use.
Branch* typedRoot(Doc& doc, std::string_view name, BranchKind kind);
// Creates and integrates a local item between `left` and its right neighbour
// (or at the start of `parent` when left is null); returns it.
Item* insertItemAfter(TxnState& txn, Branch* parent, Item* left, Item* right, Content content);

}  // namespace crdt
