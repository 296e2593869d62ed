#pragma once

// What a Doc holds: its store, its types, pending updates and the open
// write transaction.
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "branch.h"
#include "crdt/doc.h"
#include "store.h"

namespace crdt {

struct TxnState;

// Interned strings (root names, map keys): one address per distinct string.
class StringPool {
 public:
  const std::string* intern(std::string_view s) {
    auto it = strings_.find(s);
    if (it != strings_.end()) return &*it;
    return &*strings_.emplace(s).first;
  }

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_set<std::string, Hash, std::equal_to<>> strings_;
};

// Structs that wait for missing dependencies, as a v1 update, and per client
// the lowest clock that, once held, can let some of them integrate.
struct PendingStructs {
  StateMap missing;
  Bytes update;
};

// Whether the names are equal; root names are short, and words of them compare without a call.
inline bool sameShortName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  size_t i = 0;
  for (; i + 8 <= a.size(); i += 8)
    if (std::memcmp(a.data() + i, b.data() + i, 8) != 0) return false;
  for (; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

struct DocState {
  ClientId clientId = 0;
  std::string guid;
  bool gc = true;
  StringPool strings;
  StructStore store;
  std::vector<std::unique_ptr<Branch>> branches;
  std::unordered_map<const std::string*, Branch*> roots;
  std::optional<PendingStructs> pending;
  std::optional<Bytes> pendingDs;  // a v1 update holding only deletions
  std::unique_ptr<TxnState> current;
  // The last write transaction's state, kept for the next one to reuse.
  std::unique_ptr<TxnState> spare;
  // Committed transactions that added structs or deleted content.
  uint64_t changes = 0;

  Branch* newBranch(BranchKind kind);
  // The root of this name, untyped when new.
  Branch* root(const std::string* name);
  // The same by the name's text. Edits come in runs on one root, so the last one asked for
  // this way is tried first (roots live as long as the document).
  Branch* rootNamed(std::string_view name) {
    if (lastRoot_ && sameShortName(*lastRoot_->name, name)) return lastRoot_;
    return rootNamedAgain(name);
  }

 private:
  // rootNamed of a name other than the last one's.
  Branch* rootNamedAgain(std::string_view name);
  Branch* lastRoot_ = nullptr;
};

ClientId generateClientId();

}  // namespace crdt
