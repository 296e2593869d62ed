/*
 * Implements documents, their read and write transactions, and the views through which stored
 * values are read, all on top of the DocState a Doc owns. A write transaction puts a TxnState in
 * the document's current slot, edits and updates work on it, and committing turns it into update
 * bytes and parks it for the next one. Roots are created on first use and get their kind from the
 * first typed access. Decoding errors come back as results, while misuse such as a second open
 * write transaction throws.
 */
#include <random>

#include "access.h"
#include "crdt/doc.h"
#include "doc_state.h"
#include "item.h"
#include "json.h"
#include "lib0_encoding.h"
#include "state_vector.h"
#include "transaction.h"
#include "types.h"
#include "update_decoder.h"
#include "update_encoder.h"

namespace crdt {

namespace {

// One generator per thread, seeded once: the system's random device can take microseconds a call (a
// hardware seed retried under contention), and every document needs 32 hex digits.
std::string randomGuid() {
  static const char digits[] = "0123456789abcdef";
  thread_local std::mt19937_64 generator{[] {
    std::random_device device;
    return (std::uint64_t{device()} << 32) ^ device();
  }()};
  std::string s(36, '-');
  std::uint64_t bits = 0;
  int left = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    // The string starts out as all hyphens, so skipping these four positions leaves the 8-4-4-4-12
    // grouping. The other 32 take 4 bits each, so two 64-bit draws fill them.
    if (i == 8 || i == 13 || i == 18 || i == 23) continue;
    if (left == 0) {
      bits = generator();
      left = 16;
    }
    s[i] = digits[bits & 15];
    bits >>= 4;
    --left;
  }
  return s;
}

const char* kindName(BranchKind kind) {
  switch (kind) {
    case BranchKind::map:
      return "map";
    case BranchKind::array:
      return "array";
    case BranchKind::text:
      return "text";
    default:
      return "other type";
  }
}

}  // namespace

// The switch has no default, so a compiler that warns about unhandled enumerators can point here
// when a code is added. A value outside the enum reads as unknown.
const char* errorCodeName(ErrorCode code) {
  switch (code) {
    case ErrorCode::unexpectedEnd:
      return "unexpectedEnd";
    case ErrorCode::integerOutOfRange:
      return "integerOutOfRange";
    case ErrorCode::lengthOutOfRange:
      return "lengthOutOfRange";
    case ErrorCode::invalidUtf8:
      return "invalidUtf8";
    case ErrorCode::invalidJson:
      return "invalidJson";
    case ErrorCode::unknownContentRef:
      return "unknownContentRef";
    case ErrorCode::unknownTypeRef:
      return "unknownTypeRef";
    case ErrorCode::unknownAnyTag:
      return "unknownAnyTag";
    case ErrorCode::zeroLength:
      return "zeroLength";
    case ErrorCode::invalidReference:
      return "invalidReference";
    case ErrorCode::nestingTooDeep:
      return "nestingTooDeep";
    case ErrorCode::offsetInsideCodePoint:
      return "offsetInsideCodePoint";
    case ErrorCode::indexOutOfRange:
      return "indexOutOfRange";
    case ErrorCode::missingOptions:
      return "missingOptions";
  }
  return "unknown";
}

Branch* DocState::newBranch(BranchKind kind) {
  branches.push_back(std::make_unique<Branch>());
  branches.back()->kind = kind;
  return branches.back().get();
}

// A name not seen before gets a branch of unknown kind, which typedRoot() settles later.
Branch* DocState::root(const std::string* name) {
  auto it = roots.find(name);
  if (it != roots.end()) return it->second;
  Branch* b = newBranch(BranchKind::unknown);
  b->name = name;
  roots.emplace(name, b);
  return b;
}

Branch* DocState::rootNamedAgain(std::string_view name) {
  lastRoot_ = root(strings.intern(name));
  return lastRoot_;
}

namespace {
// Out of line, so that the lookup of a root keeps no room for building the message.
[[noreturn, gnu::noinline]] void throwRootKind(std::string_view name, BranchKind is, BranchKind asked) {
  throw std::logic_error("root \"" + std::string(name) + "\" is a " + kindName(is) + ", not a " +
                         kindName(asked));
}
}  // namespace

// The first typed access fixes an unknown root's kind, even from a read transaction. Asking for
// the same root as another kind throws: a root first used as text and then requested as a map
// reports that it is a text, not a map.
Branch* typedRoot(Doc& doc, std::string_view name, BranchKind kind) {
  Branch* b = Access::state(doc).rootNamed(name);
  if (b->kind == BranchKind::unknown) b->kind = kind;
  if (b->kind != kind) throwRootKind(name, b->kind, kind);
  return b;
}

namespace {
// Views point at this object, so it has to outlive them; static storage takes care of that.
const Any undefinedValue;  // XML types and sub-documents read as undefined
}  // namespace

// A null type reads as undefined, like a branch of unknown kind.
ValueView Access::view(Branch* type) {
  switch (type ? type->kind : BranchKind::unknown) {
    case BranchKind::map:
      return ValueView(ValueView::Kind::map, type);
    case BranchKind::array:
      return ValueView(ValueView::Kind::array, type);
    case BranchKind::text:
      return ValueView(ValueView::Kind::text, type);
    default:
      return ValueView(&undefinedValue);
  }
}

// The index counts within the item, not within its parent. Several cases build the value as a
// temporary that ends with the call, so the visitor must copy what it wants to keep, as
// contentValue() does. Text that does not parse as JSON reads as a default Any.
void visitContent(const Item* item, size_t index, FunctionRef<void(const ValueView&)> visit) {
  const Content& c = item->content;
  switch (c.ref) {
    case ContentRef::any:
      return visit(Access::view(c.values()[index]));
    case ContentRef::binary:
      return visit(Access::view(c.values().front()));
    // JSON and embed contents are kept as their text; the value is parsed for the call.
    case ContentRef::json:
      return visit(Access::view(parseJson(c.extra()->jsons[index]).value_or(Any())));
    case ContentRef::embed:
      return visit(Access::view(parseJson(c.text()).value_or(Any())));
    case ContentRef::string: {
      // One UTF-16 unit, as Yjs reads a string's element: half of a surrogate pair cannot be held
      // in UTF-8 and reads as U+FFFD, which is what Yjs writes for it.
      bool inPair = false;
      // In a text of a, an emoji of 4 bytes and b, the units are 0, 1 and 2, then 3. Index 1
      // starts on a boundary but its end falls inside the pair, index 2 starts inside it, and both
      // read as U+FFFD. Index 3 gives bytes 5 to 6, the b.
      size_t from = utf8OffsetOfUtf16(c.text(), index, inPair);
      if (inPair) return visit(Access::view(Any(std::string("\xEF\xBF\xBD"))));
      size_t to = utf8OffsetOfUtf16(c.text(), index + 1, inPair);
      if (inPair) return visit(Access::view(Any(std::string("\xEF\xBF\xBD"))));
      return visit(Access::view(Any(std::string(c.text().substr(from, to - from)))));
    }
    case ContentRef::type:
      return visit(Access::view(c.type()));
    default:
      return visit(Access::view(undefinedValue));
  }
}

Value contentValue(const Item* item, size_t index) {
  Value value;
  visitContent(item, index, [&](const ValueView& view) { value = view.value(); });
  return value;
}

// The returned view borrows the characters of the viewed value, so it must not be used after that
// value is gone.
std::optional<std::string_view> ValueView::string() const {
  if (!plain_ || plain_->kind() != Any::Kind::string) return std::nullopt;
  return plain_->asString();
}

std::optional<Map> ValueView::map() const {
  return kind_ == Kind::map ? std::optional(Access::map(type_)) : std::nullopt;
}

std::optional<Array> ValueView::array() const {
  return kind_ == Kind::array ? std::optional(Access::array(type_)) : std::nullopt;
}

std::optional<Text> ValueView::text() const {
  return kind_ == Kind::text ? std::optional(Access::text(type_)) : std::nullopt;
}

Value ValueView::value() const {
  switch (kind_) {
    case Kind::map:
      return Access::map(type_);
    case Kind::array:
      return Access::array(type_);
    case Kind::text:
      return Access::text(type_);
    case Kind::plain:
      break;
  }
  // This copies the plain value, so the result outlives a temporary that the view pointed at.
  return *plain_;
}

Any valueToJson(const Value& value, const Transaction& txn) {
  if (auto m = std::get_if<Map>(&value)) return m->toJson(txn);
  if (auto a = std::get_if<Array>(&value)) return a->toJson(txn);
  if (auto t = std::get_if<Text>(&value)) return Any(t->toString(txn));
  return std::get<Any>(value);
}

namespace {

// Whether text inserted between `left` and `right` continues `left` as the commit would merge it:
// the client's last struct, live text of the same list, with `right` still its right origin.
bool continuesLeft(TxnState& txn, Branch* parent, const Item* left, const Item* right,
                   const Content& content) {
  if (!left || content.ref != ContentRef::string || left->content.ref != ContentRef::string) return false;
  if (left->deleted() || left->inMap() || left->right() != right || left->parent() != parent) return false;
  // The left item must end exactly at the client's state, so that the added units take the next
  // free clocks. With a left item at clock 5 and length 3, the state has to be 8; had the client
  // created anything since, growing the item would claim clocks already in use.
  if (left->client() != txn.doc.clientId || left->end() != txn.store().getState(left->client())) return false;
  bool leftHasRight = left->flags & hasRightOrigin;
  // Being neighbours now is not enough, since the right origin records what stood there at
  // insertion. If left was typed at the end of the list and another item has since landed after
  // it, left has no right origin and the new text needs its own item.
  if (right ? !(leftHasRight && left->rightOrigin() == right->id()) : leftHasRight) return false;
  // A root branch has no item and passes; text under a deleted parent goes through integrate()
  // instead.
  return !(parent->item && parent->item->deleted());
}

}  // namespace

// The result may be the left item itself, grown, so callers cannot take it for a new item that
// starts at the inserted content. The new text then begins at the left item's former length.
Item* insertItemAfter(TxnState& txn, Branch* parent, Item* left, Item* right, Content content) {
  if (continuesLeft(txn, parent, left, right, content)) {
    // Typing on: the left struct grows, as the commit would merge a new one into it.
    txn.willAdd(left->client());
    // Units and bytes are both taken before the merge moves the content away. They differ outside
    // ASCII: é adds 1 to the length and 2 to textBytes.
    uint64_t units = content.length();
    parent->length += units;
    parent->textBytes += content.text().size();
    left->content.merge(std::move(content));
    left->setLength(left->length() + units);
    txn.lastIntegrated = left;
    return left;
  }
  Item* item = txn.store().pool.make();
  // The content's length has to be read here, before the content is moved into the item below. A
  // missing neighbour leaves a default ID in its place, and the origin flags set further down tell
  // it from a real one.
  item->setValues(txn.nextId(), content.length(), left ? left->lastId() : ID{}, right ? right->id() : ID{});
  item->setLeft(left);
  item->setRight(right);
  if (left) item->flags |= hasOrigin;
  if (right) item->flags |= hasRightOrigin;
  item->setParent(parent);
  item->content = std::move(content);
  // Integration comes last, once the item has its neighbours, flags, parent and content.
  integrate(txn, item, 0);
  return item;
}

// Transactions

Transaction::Transaction(Transaction&& other) noexcept : doc_(other.doc_) {}
Transaction::~Transaction() = default;

Map Transaction::map(std::string_view name) { return Access::map(typedRoot(*doc_, name, BranchKind::map)); }
Array Transaction::array(std::string_view name) {
  return Access::array(typedRoot(*doc_, name, BranchKind::array));
}
Text Transaction::text(std::string_view name) {
  return Access::text(typedRoot(*doc_, name, BranchKind::text));
}

Bytes Transaction::encodeStateVector() const {
  return crdt::encodeStateVector(Access::state(*doc_).store.stateVector());
}

// An empty state map says the receiver knows nothing, so the whole state is encoded.
Bytes Transaction::encodeStateAsUpdate() const { return crdt::encodeStateAsUpdate(Access::state(*doc_), {}); }

Result<Bytes> Transaction::encodeStateAsUpdate(std::span<const uint8_t> stateVector) const {
  StateMap known;
  // Just the decoding of the caller's bytes is guarded; an unreadable state vector becomes an
  // error result.
  try {
    known = decodeStateVector(stateVector);
  } catch (const DecodeError& e) {
    return e.error;
  }
  return crdt::encodeStateAsUpdate(Access::state(*doc_), known);
}

// The current slot doubles as the lock: while it is filled, a second write transaction on the
// document throws. A parked state from an earlier commit is reused, and since it still has that
// transaction's capture, the new one is set.
WriteTransaction::WriteTransaction(Doc& doc, Capture capture) : Transaction(doc) {
  DocState& state = Access::state(doc);
  if (state.current) throw std::logic_error("a write transaction is already open on this document");
  if (state.spare) {
    state.current = std::move(state.spare);
    state.current->capture = capture;
  } else {
    state.current = std::make_unique<TxnState>(state, capture);
  }
}

WriteTransaction::WriteTransaction(WriteTransaction&& other) noexcept
    : Transaction(std::move(other)), open_(other.open_) {
  // Both objects refer to the same document, so the source is closed here; otherwise its
  // destructor would commit the transaction too early.
  other.open_ = false;
}

// There is no rollback: a transaction that goes out of scope commits what it has done, also when
// an exception unwinds it, and the update bytes are dropped.
WriteTransaction::~WriteTransaction() {
  if (open_) commit();
}

// A second call returns no bytes. The flag drops before the work starts, so the destructor does
// not commit again, and the state is reset before it is parked so that the next transaction starts
// without this one's changes.
Bytes WriteTransaction::commit() {
  if (!open_) return {};
  open_ = false;
  DocState& state = Access::state(*doc_);
  Bytes update = commitTransaction(*state.current);
  state.current->reset();
  state.spare = std::move(state.current);
  return update;
}

Result<void> WriteTransaction::applyUpdate(std::span<const uint8_t> update) {
  return crdt::applyUpdate(Access::txn(*this), update, UpdateSource::elsewhere);
}

Result<void> WriteTransaction::applyStoredUpdate(std::span<const uint8_t> update) {
  return crdt::applyUpdate(Access::txn(*this), update, UpdateSource::ownState);
}

Result<Bytes> mergeUpdates(const std::vector<Bytes>& updates) {
  if (updates.empty()) return Error{ErrorCode::unexpectedEnd, "no updates to merge"};
  try {
    StringPool strings;
    ItemPool items;
    // This pass just checks: each update is decoded and the result discarded, so one bad update
    // refuses the whole merge before any merging starts. The merge then works from the original
    // bytes.
    for (const Bytes& u : updates) refuseUnreadableByYjs(decodeUpdate(u, strings, items));
    return mergeDecodableUpdates(updates);
  } catch (const DecodeError& e) {
    return e.error;
  }
}

// Doc

Doc::Doc() : Doc(generateClientId()) {}

Doc::Doc(ClientId clientId, DocOptions options) : state_(std::make_unique<DocState>()) {
  if (clientId > maxSafeInteger) throw std::invalid_argument("client id beyond 53 bits");
  state_->clientId = clientId;
  state_->gc = options.gc;
  // A guid is generated just when the options leave it empty.
  state_->guid = options.guid.empty() ? randomGuid() : std::move(options.guid);
}

Doc::~Doc() {
  // Items end with the store; the open transaction only refers to them.
  state_->current.reset();
}

ClientId Doc::clientId() const { return state_->clientId; }
const std::string& Doc::guid() const { return state_->guid; }
bool Doc::gc() const { return state_->gc; }
uint64_t Doc::changes() const { return state_->changes; }
bool Doc::hasPending() const { return state_->pending.has_value() || state_->pendingDs.has_value(); }

Transaction Doc::read() { return Transaction(*this); }
WriteTransaction Doc::write(Capture capture) { return WriteTransaction(*this, capture); }

// The result is built first, then the local transaction commits in its destructor, even if the
// update was refused. As this opens a write transaction, calling it while another is open on the
// document throws.
Result<void> Doc::applyUpdate(std::span<const uint8_t> update) {
  WriteTransaction txn = write();
  return txn.applyUpdate(update);
}

Result<void> Doc::applyStoredUpdate(std::span<const uint8_t> update) {
  WriteTransaction txn = write();
  return txn.applyStoredUpdate(update);
}

Bytes Doc::encodeStateVector() { return read().encodeStateVector(); }
Bytes Doc::encodeStateAsUpdate() { return read().encodeStateAsUpdate(); }
Result<Bytes> Doc::encodeStateAsUpdate(std::span<const uint8_t> stateVector) {
  return read().encodeStateAsUpdate(stateVector);
}

}  // namespace crdt
