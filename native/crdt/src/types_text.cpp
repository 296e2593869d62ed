// Text (Yjs YText) over UTF-8 offsets. Clocks stay UTF-16 code units; inserts
// move right past tombstones and format marks the way Yjs's insertText does.
#include <algorithm>
#include <optional>

#include "access.h"
#include "item.h"
#include "json.h"
#include "lib0_encoding.h"
#include "types.h"

namespace crdt {

namespace {

using Attributes = std::vector<std::pair<std::string, Any>>;

const Any* attribute(const Attributes& attrs, std::string_view key) {
  for (const auto& [k, v] : attrs)
    if (k == key) return &v;
  return nullptr;
}

void setAttribute(Attributes& attrs, std::string_view key, Any value) {
  for (auto it = attrs.begin(); it != attrs.end(); ++it) {
    if (it->first == key) {
      if (value.isNull()) {
        attrs.erase(it);
      } else {
        it->second = std::move(value);
      }
      return;
    }
  }
  if (!value.isNull()) attrs.emplace_back(key, std::move(value));
}

Any formatValue(const Item* item) {
  std::optional<Any> value = parseJson(item->content.extra()->value);
  return value ? std::move(*value) : Any(nullptr);
}

bool isPlain(const Any& v) { return v.kind() != Any::Kind::array && v.kind() != Any::Kind::map; }

// Yjs equalAttrs: identity for plain values, a flat comparison for objects.
bool equalAttrs(const Any& a, const Any& b) {
  if (isPlain(a) || isPlain(b)) return isPlain(a) && isPlain(b) && a == b;
  if (a.kind() != b.kind()) return false;
  if (a.kind() == Any::Kind::array) {
    const auto& x = a.asArray();
    const auto& y = b.asArray();
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i)
      if (!isPlain(x[i]) || !(x[i] == y[i])) return false;
    return true;
  }
  const auto& x = a.asMap();
  if (x.size() != b.asMap().size()) return false;
  for (const auto& [k, v] : x) {
    const Any* w = b.find(k);
    if (!w || !isPlain(v) || !(v == *w)) return false;
  }
  return true;
}

bool isFormat(const Item* item) { return item->content.ref == ContentRef::format; }

[[gnu::always_inline]] inline uint64_t textBytesOf(const Item* item) {
  return !item->deleted() && item->content.ref == ContentRef::string ? item->content.textSize(item->length())
                                                                     : 0;
}

// Yjs ItemTextListPosition.
struct Position {
  Item* left = nullptr;
  Item* right = nullptr;
  Attributes attributes;

  void forward() {
    if (!right->deleted() && isFormat(right))
      setAttribute(attributes, right->content.text(), formatValue(right));
    left = right;
    right = right->right();
  }
};

// Splits `item` so that it ends `bytes` bytes in (a code point boundary).
void splitAtBytes(TxnState& txn, Item* item, uint64_t bytes) {
  uint64_t units = item->content.unitsOfBytes(bytes);
  txn.store().getItemCleanStart(txn, {item->client(), item->clock() + units});
}

// The live string holding a byte offset, and the offset where it starts.
struct TextHit {
  Item* item = nullptr;
  uint64_t start = 0;
};

// The items a walk for a nearby live text passes before it gives up.
constexpr int shortWalk = 16;

// The nearest live text left of `item`, which starts at `start`, and where it starts; null when
// a short walk does not reach one.
Item* liveTextBefore(Item* item, uint64_t& start) {
  int steps = 0;
  for (Item* n = item->left(); n && steps < shortWalk; n = n->left(), ++steps) {
    if (uint64_t len = textBytesOf(n)) {
      start -= len;
      return n;
    }
  }
  return nullptr;
}

// The first live text from `item` on; null when a short walk does not reach one.
Item* liveTextFrom(Item* item) {
  for (int steps = 0; item && steps < shortWalk; item = item->right(), ++steps)
    if (textBytesOf(item)) return item;
  return nullptr;
}

// The position right after the live content ending at `offset`. `hit`, when it holds an item,
// is the one holding the byte at `offset`, found since the last change to the text.
Position findPosition(TxnState& txn, Branch* b, uint64_t offset, TextHit hit) {
  Position pos;
  if (!b->hasFormatting) {
    if (offset == 0) {
      pos.right = b->start;
      return pos;
    }
    uint64_t start = hit.start;
    Item* n = hit.item;
    // An item holding the byte at `offset` past its start holds the one before it too; one
    // starting there has the one before it on its left, past tombstones.
    if (n && start == offset) n = liveTextBefore(n, start);
    if (!n) n = b->findItem(offset - 1, start);
    // Without a hit the walk below finds the position, or the end.
    if (n) {
      if (offset - start < n->content.text().size()) splitAtBytes(txn, n, offset - start);
      pos.left = n;
      pos.right = n->right();
      return pos;
    }
  }
  pos.right = b->start;
  uint64_t count = offset;
  while (pos.right && count > 0) {
    Item* r = pos.right;
    if (!isFormat(r) && !r->deleted()) {
      uint64_t len = textBytesOf(r);
      if (count < len) splitAtBytes(txn, r, count);
      count -= std::min(count, len);
    }
    pos.forward();
  }
  return pos;
}

// Yjs minimizeAttributeChanges with the attributes in force at the position.
void skipUnchangedFormats(Position& pos) {
  // Taken at the first live mark: only those change the position's attributes, and most texts
  // have none.
  std::optional<Attributes> wanted;
  while (pos.right) {
    Item* r = pos.right;
    if (!r->deleted()) {
      if (!isFormat(r)) break;
      if (!wanted) wanted = pos.attributes;
      const Any* want = attribute(*wanted, r->content.text());
      if (!equalAttrs(want ? *want : Any(nullptr), formatValue(r))) break;
    }
    pos.forward();
  }
}

// Yjs cleanupFormattingGap: drops format marks made redundant by a deletion.
void cleanupFormattingGap(TxnState& txn, Item* start, Item* curr, const Attributes& startAttributes,
                          Attributes& currAttributes) {
  Item* end = start;
  std::vector<std::pair<std::string, Item*>> endFormats;
  while (end && (!end->countable() || end->deleted())) {
    if (!end->deleted() && isFormat(end)) {
      bool found = false;
      for (auto& [k, v] : endFormats)
        if (k == end->content.text()) {
          v = end;
          found = true;
        }
      if (!found) endFormats.emplace_back(end->content.text(), end);
    }
    end = end->right();
  }
  bool reachedCurr = false;
  for (; start != end; start = start->right()) {
    if (curr == start) reachedCurr = true;
    if (start->deleted() || !isFormat(start)) continue;
    std::string_view key = start->content.text();
    Any value = formatValue(start);
    const Any* s = attribute(startAttributes, key);
    Any startValue = s ? *s : Any(nullptr);
    Item* endFormat = nullptr;
    for (auto& [k, v] : endFormats)
      if (k == key) endFormat = v;
    // Yjs compares with ===, so objects never count as equal here.
    bool sameAsStart = isPlain(value) && startValue == value;
    if (endFormat != start || sameAsStart) {
      deleteItem(txn, start);
      const Any* c = attribute(currAttributes, key);
      bool currIsValue = isPlain(value) && (c ? *c : Any(nullptr)) == value;
      if (!reachedCurr && currIsValue && !sameAsStart) setAttribute(currAttributes, key, startValue);
    }
    if (!reachedCurr && !start->deleted()) setAttribute(currAttributes, key, value);
  }
}

bool isText(const Branch* b) { return b && (b->kind == BranchKind::text || b->kind == BranchKind::xmlText); }

// Yjs cleanupContextlessFormattingGap: in the gap around a deleted item, a
// repeated format key is dropped, keeping the mark nearest the content after it.
void cleanupContextlessFormattingGap(TxnState& txn, Item* item) {
  while (item && item->right() && (item->right()->deleted() || !item->right()->countable()))
    item = item->right();
  std::vector<std::string> seen;
  for (; item && (item->deleted() || !item->countable()); item = item->left()) {
    if (item->deleted() || !isFormat(item)) continue;
    if (std::find(seen.begin(), seen.end(), item->content.text()) != seen.end()) {
      deleteItem(txn, item);
    } else {
      seen.emplace_back(item->content.text());
    }
  }
}

// Yjs cleanupYTextFormatting: every gap between content items, start to end.
void cleanupTextFormatting(TxnState& txn, Branch* b) {
  Item* start = b->start;
  Attributes startAttributes;
  Attributes current;
  for (Item* end = b->start; end; end = end->right()) {
    if (end->deleted()) continue;
    if (isFormat(end)) {
      setAttribute(current, end->content.text(), formatValue(end));
    } else {
      cleanupFormattingGap(txn, start, end, startAttributes, current);
      startAttributes = current;
      start = end;
    }
  }
}

// Yjs iterateStructs: the structs of `client` over [clock, clock + length), split at both ends.
template <class F>
void iterateStructs(TxnState& txn, uint64_t client, uint64_t clock, uint64_t length, F f) {
  if (length == 0) return;
  StructStore& store = txn.store();
  auto& structs = store.structsOf(client);
  uint64_t end = clock + length;
  store.getItemCleanStart(txn, {client, clock});
  size_t index = StructStore::findIndex(structs, clock);
  do {
    Item* s = structs[index++];
    if (end < s->end()) store.getItemCleanStart(txn, {client, end});
    f(s);
  } while (index < structs.size() && structs[index]->clock() < end);
}

}  // namespace

void cleanupFormattingAfterRemote(TxnState& remote, TxnState& cleanup, const ClientClocks& after) {
  std::vector<Branch*> full;
  auto addFull = [&](Branch* b) {
    if (std::find(full.begin(), full.end(), b) == full.end()) full.push_back(b);
  };
  StructStore& store = remote.store();
  for (const auto& [client, clock] : after) {
    uint64_t before = remote.clockBefore(client);
    if (before == clock) continue;
    const auto& structs = store.structsOf(client);
    for (size_t i = StructStore::findIndex(structs, before); i < structs.size(); ++i) {
      Item* s = structs[i];
      if (!s->deleted() && isFormat(s)) addFull(s->parent());
    }
  }
  for (uint64_t client : remote.deleteSet.clientOrder) {
    const auto& ranges = remote.deleteSet.clients.at(client);
    uint64_t state = store.getState(client);
    for (const DeleteRange& r : ranges) {
      if (r.clock >= state) break;
      iterateStructs(remote, client, r.clock, r.length, [&](Item* item) {
        Branch* parent = item->parent();
        if (item->isGC() || !isText(parent) || !parent->hasFormatting ||
            std::find(full.begin(), full.end(), parent) != full.end())
          return;
        if (isFormat(item)) {
          full.push_back(parent);
        } else {
          cleanupContextlessFormattingGap(cleanup, item);
        }
      });
    }
  }
  for (Branch* b : full) cleanupTextFormatting(cleanup, b);
}

namespace {

// The live string holding the byte at `offset`, walking right from `from`, which holds a byte
// at or before it; null past the end.
TextHit walkRight(TextHit from, uint64_t offset) {
  if (!from.item) return from;
  // The pool's block addresses, read once for the walk.
  const uintptr_t* bases = Item::headerOf(from.item).bases;
  for (; from.item; from.item = Item::atIn(bases, from.item->rightIndex())) {
    uint64_t len = textBytesOf(from.item);
    if (offset < from.start + len) break;
    from.start += len;
  }
  return from;
}

// Caller errors are found before anything changes. `hit` gets the item holding the byte at
// `offset`, when the check looked for it: from `from` on when that holds an item (the hit of an
// offset before this one), else through the branch's markers.
Result<void> checkOffset(Branch* b, uint64_t offset, TextHit& hit, TextHit from = {}) {
  if (offset > b->textBytes) return Error{ErrorCode::indexOutOfRange, "offset beyond the text"};
  if (offset == 0 || offset == b->textBytes) return {};
  uint64_t start = 0;
  Item* n;
  if (from.item) {
    // Each string holds whole code points, so the offset right after `from`'s text starts one: no
    // walk over the tombstones after it.
    if (offset == from.start + textBytesOf(from.item)) return {};
    TextHit found = walkRight(from, offset);
    n = found.item;
    start = found.start;
  } else {
    n = b->findItem(offset, start);
  }
  if (!n) return Error{ErrorCode::indexOutOfRange, "offset beyond the text's content"};
  if ((static_cast<uint8_t>(n->content.text()[offset - start]) & 0xC0) == 0x80)
    return Error{ErrorCode::offsetInsideCodePoint, "offset inside a UTF-8 code point"};
  hit = {n, start};
  return {};
}

}  // namespace

size_t Text::length(const Transaction&) const { return branch_->textBytes; }

std::string Text::toString(const Transaction&) const {
  // The walk of forEachChunk without a call through a reference per item.
  std::string out;
  out.reserve(branch_->textBytes);
  for (const Item* n = branch_->start; n; n = n->right())
    if (!n->deleted() && n->content.ref == ContentRef::string) out += n->content.text();
  return out;
}

void Text::forEachChunk(const Transaction&, FunctionRef<void(std::string_view)> visit) const {
  for (const Item* n = branch_->start; n; n = n->right())
    if (!n->deleted() && n->content.ref == ContentRef::string) visit(n->content.text());
}

Result<void> Text::insert(WriteTransaction& wt, size_t offset, std::string_view text) {
  TextHit hit;
  if (auto r = checkOffset(branch_, offset, hit); !r) return r;
  if (!isUtf8(text)) return Error{ErrorCode::invalidUtf8, "inserted text is not UTF-8"};
  if (text.empty()) return {};
  TxnState& txn = Access::txn(wt);
  Position pos = findPosition(txn, branch_, offset, hit);
  skipUnchangedFormats(pos);
  insertItemAfter(txn, branch_, pos.left, pos.right, Content::makeString(text));
  branch_->insertedAt(offset, text.size());
  return {};
}

Result<void> Text::remove(WriteTransaction& wt, size_t offset, size_t length) {
  if (offset > branch_->textBytes || length > branch_->textBytes - offset)
    return Error{ErrorCode::indexOutOfRange, "range beyond the text"};
  TextHit startHit, endHit;
  if (auto r = checkOffset(branch_, offset, startHit); !r) return r;
  // The range's end is found from its start: most ranges are short.
  if (auto r = checkOffset(branch_, offset + length, endHit, startHit); !r) return r;
  if (length == 0) return {};
  TxnState& txn = Access::txn(wt);
  // The start's search left a position marker at the item holding it. When that item starts
  // before the range the deletion keeps it; else a marker goes to the live text just before the
  // range, or, past a short walk, to what follows the range (one inside the range goes with it).
  // Later edits start from it.
  bool startsItem = startHit.item && startHit.start == offset;
  bool markAfter = false;
  Position pos;
  if (startsItem && !branch_->hasFormatting && !branch_->hasEmbeds) {
    // Between the live text before the range and the item starting it lie only tombstones, which
    // the deletion passes anyway: it starts at that item, with nothing to split.
    pos.right = startHit.item;
    uint64_t before = offset;
    Item* n = liveTextBefore(startHit.item, before);
    if (n) branch_->markAt(n, before);
    markAfter = !n;
  } else {
    pos = findPosition(txn, branch_, offset, startsItem ? TextHit{} : startHit);
  }
  // Only a text with format marks cleans up after the deletion.
  Attributes startAttributes = branch_->hasFormatting ? pos.attributes : Attributes{};
  Item* start = pos.right;
  uint64_t left = length;
  while (left > 0 && pos.right) {
    Item* r = pos.right;
    if (!r->deleted()) {
      ContentRef ref = r->content.ref;
      if (ref == ContentRef::string || ref == ContentRef::embed || ref == ContentRef::type) {
        uint64_t len = textBytesOf(r);
        if (left < len) splitAtBytes(txn, r, left);
        left -= std::min(left, len);
        deleteItem(txn, r);
      }
    }
    pos.forward();
  }
  if (start && branch_->hasFormatting)
    cleanupFormattingGap(txn, start, pos.right, startAttributes, pos.attributes);
  branch_->deletedAt(offset, length);
  if (Item* next = markAfter ? liveTextFrom(pos.right) : nullptr) branch_->markAt(next, offset);
  return {};
}

}  // namespace crdt
