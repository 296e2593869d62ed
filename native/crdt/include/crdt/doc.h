#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "crdt/any.h"
#include "crdt/error.h"
#include "crdt/function_ref.h"

namespace crdt {

using ClientId = uint64_t;  // at most 53 bits, as lib0 varUints carry
using Bytes = std::vector<uint8_t>;

struct Branch;
struct DocState;
class Doc;
class Transaction;
class WriteTransaction;
class Map;
class Array;
class Text;
class ValueView;

// What a map entry or an array element holds: a plain value or a nested type.
// XML types and sub-documents written by other peers are kept and re-encoded
// but read as Any() (undefined); binary content reads as Any bytes.
using Value = std::variant<Any, Map, Array, Text>;

// Handles name a shared type of one Doc and stay valid as long as the Doc.
// Every read takes the open transaction, every change the open write
// transaction of that Doc.
class Map {
 public:
  std::optional<Value> get(const Transaction& txn, std::string_view key) const;
  bool has(const Transaction& txn, std::string_view key) const;
  size_t size(const Transaction& txn) const;
  // Live entries in the order their keys were first written.
  std::vector<std::pair<std::string, Value>> entries(const Transaction& txn) const;
  // The live entries in the same order, read in place: nothing is copied.
  void forEach(const Transaction& txn, FunctionRef<void(std::string_view key, const ValueView&)> visit) const;
  Any toJson(const Transaction& txn) const;

  // Bytes values are stored as binary content, everything else as lib0 any.
  void set(WriteTransaction& txn, std::string_view key, Any value);
  Map setMap(WriteTransaction& txn, std::string_view key);
  Array setArray(WriteTransaction& txn, std::string_view key);
  Text setText(WriteTransaction& txn, std::string_view key);
  void remove(WriteTransaction& txn, std::string_view key);

  bool operator==(const Map&) const = default;

 private:
  friend struct Access;
  explicit Map(Branch* branch) : branch_(branch) {}
  Branch* branch_;
};

class Array {
 public:
  size_t length(const Transaction& txn) const;
  std::optional<Value> get(const Transaction& txn, size_t index) const;
  std::vector<Value> values(const Transaction& txn) const;
  // Every element in order, read in place: nothing is copied.
  void forEach(const Transaction& txn, FunctionRef<void(const ValueView&)> visit) const;
  // The elements from `index` on, in order and in place, until `visit` returns false. The walk
  // starts at the element, found from the nearest position kept by earlier lookups, so that
  // reading an array range after range costs what the ranges hold.
  void forEachFrom(const Transaction& txn, size_t index, FunctionRef<bool(const ValueView&)> visit) const;
  Any toJson(const Transaction& txn) const;

  // Runs of plain values become one item; Bytes values become binary items.
  Result<void> insert(WriteTransaction& txn, size_t index, std::vector<Any> values);
  Result<Map> insertMap(WriteTransaction& txn, size_t index);
  Result<Array> insertArray(WriteTransaction& txn, size_t index);
  Result<Text> insertText(WriteTransaction& txn, size_t index);
  Result<void> remove(WriteTransaction& txn, size_t index, size_t count);

  bool operator==(const Array&) const = default;

 private:
  friend struct Access;
  explicit Array(Branch* branch) : branch_(branch) {}
  Branch* branch_;
};

// Offsets and lengths are UTF-8 bytes of the plain text. Embeds and format
// marks from other peers are kept but take no room in the plain text.
class Text {
 public:
  size_t length(const Transaction& txn) const;
  std::string toString(const Transaction& txn) const;
  // The plain text in order, as the stored pieces it is kept in.
  void forEachChunk(const Transaction& txn, FunctionRef<void(std::string_view)> visit) const;

  // An offset inside a code point, a range past the end or text that is not
  // UTF-8 is reported and changes nothing.
  Result<void> insert(WriteTransaction& txn, size_t offset, std::string_view text);
  Result<void> remove(WriteTransaction& txn, size_t offset, size_t length);

  bool operator==(const Text&) const = default;

 private:
  friend struct Access;
  explicit Text(Branch* branch) : branch_(branch) {}
  Branch* branch_;
};

// A map entry or array element lent to a visitor for the length of one call:
// a plain value by reference to the stored one, or a nested type's handle.
class ValueView {
 public:
  // The plain value; null for a nested type.
  const Any* plain() const { return plain_; }
  // The characters of a plain string value, where they are stored.
  std::optional<std::string_view> string() const;
  std::optional<Map> map() const;
  std::optional<Array> array() const;
  std::optional<Text> text() const;
  // A copy that outlives the call.
  Value value() const;

 private:
  friend struct Access;
  enum class Kind : uint8_t { plain, map, array, text };
  ValueView(const Any* plain) : plain_(plain) {}
  ValueView(Kind kind, Branch* type) : kind_(kind), type_(type) {}
  Kind kind_ = Kind::plain;
  const Any* plain_ = nullptr;
  Branch* type_ = nullptr;
};

// A read transaction. Root types are created empty on first use; asking for
// a root under a different kind than before throws std::logic_error.
class Transaction {
 public:
  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  virtual ~Transaction();

  Map map(std::string_view name);
  Array array(std::string_view name);
  Text text(std::string_view name);

  // v1 state vector: the next clock of every client whose structs we hold.
  Bytes encodeStateVector() const;
  // The whole document, pending content included, as a v1 update.
  Bytes encodeStateAsUpdate() const;
  // Only what a peer at `stateVector` (v1) lacks, with the whole delete set.
  Result<Bytes> encodeStateAsUpdate(std::span<const uint8_t> stateVector) const;

  Doc& doc() const { return *doc_; }

 protected:
  explicit Transaction(Doc& doc) : doc_(&doc) {}
  Doc* doc_;

 private:
  friend class Doc;
};

enum class Capture : uint8_t { none, update };

// A write transaction commits when commit() is called or when it ends:
// deleted content is collected (with gc on) and neighbouring structs merge.
// Only one write transaction per Doc is open at a time.
class WriteTransaction : public Transaction {
 public:
  WriteTransaction(WriteTransaction&& other) noexcept;
  ~WriteTransaction() override;

  // Decodes a v1 update from elsewhere (a peer, a merge of other copies, an
  // import) and integrates it; a malformed update is rejected as a whole
  // before anything is integrated, and so is one that Yjs cannot read: one
  // holding a sub-document whose options are null or undefined
  // (ErrorCode::missingOptions). Structs whose dependencies are missing wait
  // in the pending set and integrate when those arrive.
  Result<void> applyUpdate(std::span<const uint8_t> update);
  // The same for the document's own stored state (its file, or an export of
  // it read back): a sub-document without options, which a file written
  // before such updates were refused may hold, reads as one with empty
  // options, and is exported so.
  Result<void> applyStoredUpdate(std::span<const uint8_t> update);

  // Commits. With Capture::update, returns this transaction's own v1 update
  // (empty when nothing changed); otherwise returns an empty buffer. When a
  // remote change leaves redundant format marks in a text, Yjs deletes them
  // in a transaction of its own right after; that update is merged in here.
  Bytes commit();

 private:
  friend class Doc;
  friend struct Access;
  WriteTransaction(Doc& doc, Capture capture);
  bool open_ = true;
};

struct DocOptions {
  bool gc = true;
  std::string guid;  // empty: a random one
};

class Doc {
 public:
  // A random 32-bit client id, as Yjs picks.
  Doc();
  explicit Doc(ClientId clientId, DocOptions options = {});
  ~Doc();
  Doc(const Doc&) = delete;
  Doc& operator=(const Doc&) = delete;

  // Changes when a remote update advances our own client's clock, so that
  // two writers never share one id.
  ClientId clientId() const;
  const std::string& guid() const;
  bool gc() const;
  // True while structs or deletions wait for updates they depend on.
  bool hasPending() const;
  // How many committed transactions changed the document: added structs or
  // deleted content. Reading, and writing nothing, leave it as it is.
  uint64_t changes() const;

  Transaction read();
  WriteTransaction write(Capture capture = Capture::none);

  // Shorthands that each run in a transaction of their own.
  Result<void> applyUpdate(std::span<const uint8_t> update);
  Result<void> applyStoredUpdate(std::span<const uint8_t> update);
  Bytes encodeStateVector();
  Bytes encodeStateAsUpdate();
  Result<Bytes> encodeStateAsUpdate(std::span<const uint8_t> stateVector);

 private:
  friend class Transaction;
  friend class WriteTransaction;
  friend struct Access;
  std::unique_ptr<DocState> state_;
};

// Yjs mergeUpdates on v1 updates: one update that holds them all, with Skip
// structs over gaps. Fails when any input does not decode, or is one that
// WriteTransaction::applyUpdate refuses as Yjs cannot read it.
Result<Bytes> mergeUpdates(const std::vector<Bytes>& updates);

}  // namespace crdt
