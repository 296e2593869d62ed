#pragma once

// The library's own way into the public handles.
#include "crdt/doc.h"
#include "transaction.h"

namespace crdt {

struct Access {
  static Map map(Branch* b) { return Map(b); }
  static Array array(Branch* b) { return Array(b); }
  static Text text(Branch* b) { return Text(b); }
  static ValueView view(const Any& plain) { return ValueView(&plain); }
  // A nested map, array or text; any other type reads as undefined.
  static ValueView view(Branch* type);
  static DocState& state(Doc& d) { return *d.state_; }
  static TxnState& txn(WriteTransaction& t) { return *t.doc().state_->current; }
};

}  // namespace crdt
