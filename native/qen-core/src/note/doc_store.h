#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "crdt/crdt.h"
#include "note/body_splice.h"
#include "note/schema.h"

// The process-wide store of documents and the call frame that every
// operation runs in: one lock over all documents, lookup by id, one
// transaction per operation, and the touch of the updated time. Documents
// not used for a while are parked: only their v1 state is kept, with a copy of
// their meta map and children list, and they are decoded again on their
// next use. A document whose file holds its state keeps that state in memory
// (parked, or as the copy beside it decoded) only while it is among those used
// last, under a budget of bytes; the others are read from their file again on
// their next use.
namespace qen::doc_store {

// The CRDT client id of documents made from now on; 1 until set_client_id.
inline std::atomic<std::uint64_t> CLIENT_ID{1};

// The plain values of a document's meta map and the texts of its children
// list, copied out of it.
struct MetaCopy {
  std::vector<std::pair<std::string, crdt::Any>> values;
  std::vector<std::string> children;
};

// A document's meta map and children as reads see them: live in a decoded
// document, or the copy that a parked one keeps. Nested types read as absent.
class MetaView {
 public:
  MetaView(crdt::Transaction& txn, const crdt::Map& meta) : txn_(&txn), meta_(&meta) {}
  explicit MetaView(const MetaCopy& copy) : copy_(&copy) {}

  std::optional<std::string> text(std::string_view key) const;
  std::optional<std::int64_t> integer(std::string_view key) const;
  std::optional<double> number(std::string_view key) const;
  bool flag(std::string_view key) const;
  std::vector<std::string> children() const;

 private:
  std::optional<crdt::Any> get(std::string_view key) const;

  crdt::Transaction* txn_ = nullptr;
  const crdt::Map* meta_ = nullptr;
  const MetaCopy* copy_ = nullptr;
};

struct DocEntry {
  // Made with the current CLIENT_ID and the engine's default options.
  DocEntry();

  // Null while parked.
  std::unique_ptr<crdt::Doc> doc;
  // Drawn from one count of the process, so that an entry made anew under an
  // old id never repeats the change stamps of the one before.
  std::uint64_t generation;
  crdt::Map meta;
  // The body text as note_set_text last left it, so that a keystroke need not
  // rebuild a long text from the engine. Only note_set_text and doc_import
  // change a body; an import and parking drop this copy.
  std::optional<std::string> body_text;
  // Where in body_text the last splice began: the next one, mostly near it, counts its place from there.
  std::optional<body_splice::Place> body_place;
  // The document's v1 state and the copy of its meta map and children: what
  // a parked entry keeps. A decoded entry keeps them too while the document's
  // changes stay at parked_changes, so that parking it again need not encode it.
  crdt::Bytes parked;
  std::optional<MetaCopy> kept;
  // The state vector of `parked`, beside it.
  crdt::Bytes state_vector;
  std::uint64_t parked_changes = 0;
  // The file that holds the document's state as of `stored_changes` changes, empty when none does; and
  // whether `parked` was dropped for it, to be read from that file on the next decode (and not encoded
  // when the document is parked unchanged since).
  std::string stored_path;
  std::uint64_t stored_changes = 0;
  bool released = false;
  // Changes of the document in its decodings before this one.
  std::uint64_t earlier_changes = 0;
  // The store's count of uses at this entry's last use.
  std::uint64_t last_use = 0;
  // The page stamps read since the document's last change, by page index, and the count of changes
  // (as changes() gives it) that they were read at.
  std::unordered_map<std::uint32_t, std::string> page_stamps;
  std::uint64_t page_stamps_changes = 0;
  // Where the last ranged read of a page's strokes ended: the count of stroke texts read up to
  // there and the array position after them. It holds while changes() stays at `changes`, so that
  // the next range of the page starts there instead of at the first stroke.
  struct StrokeCursor {
    std::uint64_t changes = UINT64_MAX;
    std::uint32_t page = 0;
    std::uint64_t texts = 0;
    std::uint64_t position = 0;
  };
  StrokeCursor stroke_cursor;
};

// Drops the copy of the state beside a decoded document once a change left it behind: parking
// encodes the state anew.
void drop_stale_copy(DocEntry& entry);

// Keyed by the exact bytes of the id, with a seed drawn once per process so
// that no caller comes to rely on the visiting order.
struct SeededHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view key) const;
};

// A document's file that no longer holds the state it was dropped for. Nothing of the store changed.
struct StoredFileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class DocStore {
 public:
  using Entries = std::unordered_map<std::string, DocEntry, SeededHash, std::equal_to<>>;

  // How many documents stay decoded when others are parked, and how many uses
  // of documents go by between two rounds of parking.
  static constexpr std::size_t kDecodedDefault = 48;
  static constexpr std::uint64_t kParkEvery = 16;
  // How many bytes of parked states that their files hold stay in memory, those of the documents used
  // last: some screenfuls of tiles and the documents near them.
  static constexpr std::size_t kHeldDefault = std::size_t{32} << 20;

  explicit DocStore(std::size_t decoded = kDecodedDefault, std::size_t held = kHeldDefault)
      : decoded_(decoded), held_(held) {}

  // The one store of the process, made empty on first use and never torn down.
  static DocStore& process();

  // Runs `step` on the entries under the lock. A fault inside it poisons the
  // lock: from then on every call fails at once.
  template <class Step>
  decltype(auto) locked(Step&& step) {
    std::lock_guard lock(mutex_);
    if (poisoned_) throw_poisoned();
    try {
      return step(entries_);
    } catch (const StoredFileError&) {
      throw;
    } catch (...) {
      poisoned_ = true;
      throw;
    }
  }

  // Runs a reading step on the document of `id` in one read transaction; a
  // missing id gives `missing` without running it.
  template <class R, class Step>
  R read_doc(std::string_view id, R missing, Step&& step) {
    return locked([&](Entries& entries) -> R {
      DocEntry* entry = use(entries, id);
      if (!entry) return missing;
      auto txn = entry->doc->read();
      return step(txn, *entry);
    });
  }

  // Runs a reading step on the meta map (and the children list) of `id`,
  // parked or not, without decoding it; a missing id gives `missing`.
  template <class R, class Step>
  R read_meta(std::string_view id, R missing, Step&& step) {
    return locked([&](Entries& entries) -> R {
      auto found = entries.find(id);
      if (found == entries.end()) return missing;
      DocEntry& entry = found->second;
      if (!entry.doc) return step(MetaView(*entry.kept));
      auto txn = entry.doc->read();
      return step(MetaView(txn, entry.meta));
    });
  }

  // Runs a changing step on the document of `id` in one write transaction,
  // which commits as one change; a missing id gives `missing` and writes nothing.
  template <class R, class Step>
  R write_doc(std::string_view id, R missing, Step&& step) {
    return locked([&](Entries& entries) -> R {
      DocEntry* entry = use(entries, id);
      if (!entry) return missing;
      auto txn = entry->doc->write();
      R result = step(txn, *entry);
      txn.commit();
      drop_stale_copy(*entry);
      return result;
    });
  }

  template <class Step>
  void write_doc(std::string_view id, Step&& step) {
    locked([&](Entries& entries) {
      DocEntry* entry = use(entries, id);
      if (!entry) return;
      auto txn = entry->doc->write();
      step(txn, *entry);
      txn.commit();
      drop_stale_copy(*entry);
    });
  }

  // Puts `entry` under `id`, in place of any entry there.
  void put(const std::string& id, DocEntry entry);

  // Where an imported update comes from: elsewhere (a peer, a remote copy, a
  // document imported), refused whole where Yjs cannot read it; or a
  // document's own stored state, which opens even where it holds content
  // that an earlier version let in (crdt::WriteTransaction::applyStoredUpdate).
  enum class Source : std::uint8_t { elsewhere, stored };

  // Merges a v1 update into the document of `id`, made empty first when
  // missing. A malformed update is rejected whole and changes nothing. When
  // the update makes `id` anew, `decoded` runs on the new document before it
  // is parked, so that a reader of the whole document need not decode it again.
  using DecodedStep = std::function<void(crdt::Transaction&, DocEntry&)>;
  void import(std::string_view id, const crdt::Bytes& update, Source source, const DecodedStep& decoded = {});

  // Makes `id` a parked entry of `update` without decoding it, from the
  // summary that summary() gave for those bytes; when `id` is taken or the
  // summary does not read as one, imports as import() of a stored state does and gives false.
  bool import_summarized(std::string_view id, const crdt::Bytes& update, const crdt::Bytes& summary);

  // Makes `id` a parked entry of the state that the file at `path` holds, from that state's summary,
  // without reading the file: the state is read from there on the entry's first use, as a dropped one
  // is. False, and nothing made, when `id` is taken or the summary does not read as one.
  bool import_stored(std::string_view id, const crdt::Bytes& summary, const std::string& path);

  // What a new entry of this document's v1 state keeps beside it, without
  // decoding it: its state vector and the copy of its meta map and children.
  // Absent when missing or while structs wait for others.
  std::optional<crdt::Bytes> summary(std::string_view id);

  // The state vector of `id`, parked or not, without decoding it; absent when missing.
  std::optional<crdt::Bytes> state_vector(std::string_view id);

  // How many entries are decoded now.
  std::size_t decoded_count();

  // Records that the file at `path` holds the document of `id` as of the change stamp, so that its
  // parked state may be dropped and read from there again; false, and nothing recorded, when the
  // document is missing, has changed since, or holds structs waiting for others.
  bool keep_stored(std::string_view id, const std::string& path, std::string_view stamp);
  // The budget of the stored states in memory that their files hold, parked or beside a decoded
  // document; those beyond it are dropped at once.
  void set_held_budget(std::size_t bytes);
  // The bytes of stored states in memory: parked ones and the copies beside decoded documents.
  std::size_t held_bytes();

 private:
  [[noreturn]] static void throw_poisoned();
  // The decoded entry of `id`, marked as just used; null when missing. Every
  // so many uses, the entries used longest ago beyond the budget are parked.
  DocEntry* use(Entries& entries, std::string_view id);
  void mark_used(Entries& entries, std::string_view id, DocEntry& entry);
  void park_unused(Entries& entries);
  void import_into(Entries& entries, std::string_view id, const crdt::Bytes& update, Source source,
                   const DecodedStep& decoded);
  // Counts an entry whose state in memory its file holds towards the budget, dropping the states used
  // longest ago once it is exceeded, down to three quarters of it.
  void note_held(Entries& entries, std::string_view id, const DocEntry& entry);
  void release_unused(Entries& entries);

  std::mutex mutex_;
  bool poisoned_ = false;
  Entries entries_;
  std::size_t decoded_;
  std::uint64_t uses_ = 0;
  // The ids of every decoded entry, and of entries parked or removed since the last round of parking:
  // a round looks at these only, so that its cost follows the budget and not the store's size.
  std::unordered_set<std::string, SeededHash, std::equal_to<>> maybe_decoded_;
  std::size_t held_;
  // The ids of entries whose state their file holds and that keep it in memory, and the bytes
  // of those states as of the last round of releasing plus those noted since.
  std::unordered_set<std::string, SeededHash, std::equal_to<>> held_ids_;
  std::size_t held_estimate_ = 0;
};

// The summary that DocStore::summary gives once `update`, a stored state, is imported as a new
// document, made on an entry of its own outside every store (so on any
// thread), `decoded` run on it first. Absent when the update does not read
// whole or holds structs waiting for others.
std::optional<crdt::Bytes> summary_of_update(const crdt::Bytes& update, const DocStore::DecodedStep& decoded);

// The same summary read from the update's structs without applying it (crdt::readUpdateMap); absent
// where only applying it tells (a folder's children among them), and then summary_of_update gives it.
std::optional<crdt::Bytes> summary_read(const crdt::Bytes& update);

// Decodes a parked entry, reading its state from its file when it was dropped (StoredFileError when
// the file does not hold it); a decoded one is left as it is.
void unpark(DocEntry& entry);
// Whether the entry's file holds its state as it is now.
bool stored_current(const DocEntry& entry);
// Keeps only the entry's v1 state and the copy of its meta map and children;
// false, and nothing done, when it holds structs waiting for others.
bool park(DocEntry& entry);

// What changes with every change of the entry's document and only then:
// "generation.changes".
std::string change_stamp(const DocEntry& entry);
// The changes of the entry's document since it was made, its earlier decodings included.
std::uint64_t changes(const DocEntry& entry);

// updated_ms := now, written after the operation's own change in the same transaction.
void touch_updated(crdt::WriteTransaction& txn, DocEntry& entry, std::int64_t now_ms);

}  // namespace qen::doc_store
