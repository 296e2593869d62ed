#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "crdt/crdt.h"

// The process-wide store of open documents and the call frame that every
// operation runs in: one lock over all documents, lookup by id, one
// transaction per operation, and the touch of the updated time.
namespace qen::doc_store {

// The CRDT client id of documents made from now on; 1 until set_client_id.
inline std::atomic<std::uint64_t> CLIENT_ID{1};

struct DocEntry {
  // Made with the current CLIENT_ID and the engine's default options.
  DocEntry();

  std::unique_ptr<crdt::Doc> doc;
  // Drawn from one count of the process, so that an entry made anew under an
  // old id never repeats the change stamps of the one before.
  std::uint64_t generation;
  crdt::Map meta;
  // The body text as note_set_text last left it, so that a keystroke need not
  // rebuild a long text from the engine. Only note_set_text and doc_import
  // change a body; an import drops this copy.
  std::optional<std::string> body_text;
};

// Keyed by the exact bytes of the id, with a seed drawn once per process so
// that no caller comes to rely on the visiting order.
struct SeededHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view key) const;
};

class DocStore {
 public:
  using Entries = std::unordered_map<std::string, DocEntry, SeededHash, std::equal_to<>>;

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
      auto found = entries.find(id);
      if (found == entries.end()) return missing;
      auto txn = found->second.doc->read();
      return step(txn, found->second);
    });
  }

  // Runs a changing step on the document of `id` in one write transaction,
  // which commits as one change; a missing id gives `missing` and writes nothing.
  template <class R, class Step>
  R write_doc(std::string_view id, R missing, Step&& step) {
    return locked([&](Entries& entries) -> R {
      auto found = entries.find(id);
      if (found == entries.end()) return missing;
      auto txn = found->second.doc->write();
      R result = step(txn, found->second);
      txn.commit();
      return result;
    });
  }

  template <class Step>
  void write_doc(std::string_view id, Step&& step) {
    locked([&](Entries& entries) {
      auto found = entries.find(id);
      if (found == entries.end()) return;
      auto txn = found->second.doc->write();
      step(txn, found->second);
      txn.commit();
    });
  }

 private:
  [[noreturn]] static void throw_poisoned();

  std::mutex mutex_;
  bool poisoned_ = false;
  Entries entries_;
};

// What changes with every change of the entry's document and only then:
// "generation.changes".
std::string change_stamp(const DocEntry& entry);

// updated_ms := now, written after the operation's own change in the same transaction.
void touch_updated(crdt::WriteTransaction& txn, DocEntry& entry, std::int64_t now_ms);

}  // namespace qen::doc_store
