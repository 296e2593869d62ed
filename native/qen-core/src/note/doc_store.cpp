#include "note/doc_store.h"

#include <algorithm>
#include <bit>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <vector>

#include "crdt/update_map.h"
#include "note/schema.h"

namespace qen::doc_store {

namespace {

// Yjs and every lib0 decoder reject client ids beyond 2^53 - 1, so a larger
// CLIENT_ID would make documents whose updates no peer can read.
constexpr std::uint64_t kMaxClientId = (std::uint64_t{1} << 53) - 1;

// Drawn once per process, as a key must hash alike for as long as a table lives. Hashes differ
// from run to run, so none may be stored.
std::uint64_t hash_seed() {
  static const std::uint64_t seed = [] {
    std::random_device device;
    return (std::uint64_t{device()} << 32) ^ device();
  }();
  return seed;
}

// Numbers entries from 1 on. It is atomic because an entry can be built outside the store's lock,
// as the one handed to put is.
std::atomic<std::uint64_t> ENTRIES_MADE{0};

std::unique_ptr<crdt::Doc> new_doc() {
  return std::make_unique<crdt::Doc>(std::min(CLIENT_ID.load(std::memory_order_relaxed), kMaxClientId));
}

}  // namespace

// The meta handle is read from doc, so doc must be declared before meta in the class: members are
// initialised in the order of their declaration.
DocEntry::DocEntry()
    : doc(new_doc()), generation(++ENTRIES_MADE), meta(doc->read().map(schema::root::meta)) {}

std::size_t SeededHash::operator()(std::string_view key) const {
  std::uint64_t h = hash_seed();
  for (unsigned char byte : key) h = (std::rotl(h, 5) ^ byte) * 0x517cc1b727220a95ULL;
  // The final mix of splitmix64, so that every bit of h reaches the bucket index.
  h ^= h >> 30;
  h *= 0xbf58476d1ce4e5b9ULL;
  h ^= h >> 27;
  h *= 0x94d049bb133111ebULL;
  h ^= h >> 31;
  return static_cast<std::size_t>(h);
}

DocStore& DocStore::process() {
  static DocStore store;
  return store;
}

void DocStore::throw_poisoned() {
  throw std::runtime_error("document store unavailable: its lock was poisoned by an earlier fault");
}

namespace {

// Values that are not plain are left out, and MetaView::get answers nothing for them on a live
// document either. The transaction must be on the entry's own document, since entry.meta is read
// through it.
MetaCopy meta_copy(DocEntry& entry, crdt::Transaction& from) {
  MetaCopy copy;
  entry.meta.forEach(from, [&](std::string_view key, const crdt::ValueView& value) {
    if (value.plain()) copy.values.emplace_back(key, *value.plain());
  });
  copy.children = schema::array_texts(from, from.array(schema::root::children));
  return copy;
}

}  // namespace

bool park(DocEntry& entry) {
  if (!entry.doc || entry.doc->hasPending()) return false;
  // A state whose copy was dropped for its file is read from there again, not encoded.
  const bool in_file = entry.released && stored_current(entry);
  const bool current = !entry.parked.empty() && entry.doc->changes() == entry.parked_changes;
  if (in_file || !current || !entry.kept) {
    auto txn = entry.doc->read();
    if (!in_file && !current) {
      entry.parked = txn.encodeStateAsUpdate();
      // The encoder's room beyond the state would be held unseen by the budget.
      entry.parked.shrink_to_fit();
      entry.released = false;
    }
    entry.kept = meta_copy(entry, txn);
    entry.state_vector = txn.encodeStateVector();
  }
  entry.earlier_changes += entry.doc->changes();
  entry.doc.reset();
  entry.body_text.reset();
  entry.body_place.reset();
  return true;
}

namespace {

// The whole file; absent when it cannot be read.
std::optional<crdt::Bytes> read_file(const std::string& path) {
  std::ifstream file(std::filesystem::path(std::u8string(path.begin(), path.end())),
                     std::ios::binary | std::ios::ate);
  if (!file) return std::nullopt;
  const std::streamoff size = file.tellg();
  if (size < 0) return std::nullopt;
  crdt::Bytes bytes(static_cast<std::size_t>(size));
  file.seekg(0);
  if (size > 0 && !file.read(reinterpret_cast<char*>(bytes.data()), size)) return std::nullopt;
  return bytes;
}

// The state a released entry was dropped for, read from its file: the same state vector, nothing waiting.
std::unique_ptr<crdt::Doc> read_released(DocEntry& entry) {
  auto bytes = read_file(entry.stored_path);
  if (!bytes) throw StoredFileError("a document's file can no longer be read: " + entry.stored_path);
  auto doc = new_doc();
  if (!doc->applyStoredUpdate(*bytes) || doc->hasPending() ||
      doc->read().encodeStateVector() != entry.state_vector)
    throw StoredFileError("a document's file no longer holds it: " + entry.stored_path);
  entry.parked = std::move(*bytes);
  entry.released = false;
  return doc;
}

}  // namespace

bool stored_current(const DocEntry& entry) {
  return !entry.stored_path.empty() && changes(entry) == entry.stored_changes;
}

void drop_stale_copy(DocEntry& entry) {
  if (entry.doc && !entry.parked.empty() && entry.doc->changes() != entry.parked_changes)
    crdt::Bytes().swap(entry.parked);
}

namespace {

// Whether the entry's stored state in memory is the one its file holds, so that it may be dropped: a
// parked entry's, or the copy beside a decoded one while the document is as it was decoded.
bool held_for_file(const DocEntry& entry) {
  if (entry.released || entry.parked.empty() || !stored_current(entry)) return false;
  return !entry.doc || entry.doc->changes() == entry.parked_changes;
}

}  // namespace

void unpark(DocEntry& entry) {
  if (entry.doc) return;
  std::unique_ptr<crdt::Doc> doc;
  if (entry.released) {
    doc = read_released(entry);
  } else {
    doc = new_doc();
    if (!doc->applyStoredUpdate(entry.parked))
      throw std::runtime_error("a parked document no longer decodes");
  }
  entry.earlier_changes -= doc->changes();
  entry.parked_changes = doc->changes();
  entry.meta = doc->read().map(schema::root::meta);
  entry.doc = std::move(doc);
}

DocEntry* DocStore::use(Entries& entries, std::string_view id) {
  auto found = entries.find(id);
  if (found == entries.end()) return nullptr;
  DocEntry& entry = found->second;
  const bool from_file = !entry.doc && entry.released;
  unpark(entry);
  mark_used(entries, id, entry);
  // The bytes read from its file stay beside it as any held state does, under the budget.
  if (from_file) note_held(entries, found->first, entry);
  return &entry;
}

// maybe_decoded_ may still list ids that were parked or removed since; the sweep clears them out.
// Between sweeps more than decoded_ documents can be decoded.
void DocStore::mark_used(Entries& entries, std::string_view id, DocEntry& entry) {
  entry.last_use = ++uses_;
  if (entry.doc && !maybe_decoded_.contains(id)) maybe_decoded_.emplace(id);
  if (uses_ % kParkEvery == 0) park_unused(entries);
}

namespace {

using UsedEntry = std::pair<std::string_view, DocEntry*>;

bool used_earlier(const UsedEntry& a, const UsedEntry& b) { return a.second->last_use < b.second->last_use; }

}  // namespace

void DocStore::park_unused(Entries& entries) {
  std::vector<UsedEntry> decoded;
  for (auto known = maybe_decoded_.begin(); known != maybe_decoded_.end();) {
    const auto found = entries.find(*known);
    if (found == entries.end() || !found->second.doc) {
      known = maybe_decoded_.erase(known);
      continue;
    }
    decoded.emplace_back(found->first, &found->second);
    ++known;
  }
  if (decoded.size() <= decoded_) return;
  const auto oldest_end = decoded.begin() + static_cast<std::ptrdiff_t>(decoded.size() - decoded_);
  std::nth_element(decoded.begin(), oldest_end, decoded.end(), used_earlier);
  for (auto it = decoded.begin(); it != oldest_end; ++it) {
    if (park(*it->second) && held_for_file(*it->second)) note_held(entries, it->first, *it->second);
  }
}

void DocStore::note_held(Entries& entries, std::string_view id, const DocEntry& entry) {
  // Counted again when it is still listed from before it was decoded: the round finds the true sum.
  held_ids_.emplace(id);
  held_estimate_ += entry.parked.size();
  if (held_estimate_ > held_) release_unused(entries);
}

void DocStore::release_unused(Entries& entries) {
  std::vector<UsedEntry> held;
  std::size_t bytes = 0;
  for (auto known = held_ids_.begin(); known != held_ids_.end();) {
    const auto found = entries.find(*known);
    if (found == entries.end() || !held_for_file(found->second)) {
      known = held_ids_.erase(known);
      continue;
    }
    held.emplace_back(found->first, &found->second);
    bytes += found->second.parked.size();
    ++known;
  }
  if (bytes <= held_) {
    held_estimate_ = bytes;
    return;
  }
  // Down to three quarters of the budget, so that a round comes only after a quarter of it was added.
  const std::size_t keep = held_ - held_ / 4;
  std::sort(held.begin(), held.end(), used_earlier);
  for (auto it = held.begin(); it != held.end() && bytes > keep; ++it) {
    DocEntry& entry = *it->second;
    bytes -= entry.parked.size();
    crdt::Bytes().swap(entry.parked);
    entry.released = true;
    held_ids_.erase(held_ids_.find(it->first));
  }
  held_estimate_ = bytes;
}

bool DocStore::keep_stored(std::string_view id, const std::string& path, std::string_view stamp) {
  return locked([&](Entries& entries) {
    const auto found = entries.find(id);
    if (found == entries.end()) return false;
    DocEntry& entry = found->second;
    if (change_stamp(entry) != stamp || (entry.doc && entry.doc->hasPending())) return false;
    entry.stored_path = path;
    entry.stored_changes = changes(entry);
    if (held_for_file(entry)) note_held(entries, found->first, entry);
    return true;
  });
}

void DocStore::set_held_budget(std::size_t bytes) {
  locked([&](Entries& entries) {
    held_ = bytes;
    release_unused(entries);
  });
}

std::size_t DocStore::held_bytes() {
  return locked([](Entries& entries) {
    std::size_t bytes = 0;
    for (const auto& [id, entry] : entries) bytes += entry.parked.size();
    return bytes;
  });
}

void DocStore::put(const std::string& id, DocEntry entry) {
  locked([&](Entries& entries) {
    // A replacing entry brings its own generation, so stamps taken from the replaced one no longer
    // match.
    DocEntry& put = entries.insert_or_assign(id, std::move(entry)).first->second;
    mark_used(entries, id, put);
  });
}

void DocStore::import(std::string_view id, const crdt::Bytes& update, Source source,
                      const DecodedStep& decoded) {
  locked([&](Entries& entries) { import_into(entries, id, update, source, decoded); });
}

void DocStore::import_into(Entries& entries, std::string_view id, const crdt::Bytes& update, Source source,
                           const DecodedStep& decoded) {
  auto [at, made] = entries.try_emplace(std::string(id));
  DocEntry& entry = at->second;
  unpark(entry);
  entry.body_text.reset();
  entry.body_place.reset();
  // What comes in may come from a file that goes once it is read in, as a merge of another store's does.
  entry.stored_path.clear();
  bool whole = false;
  {
    auto txn = entry.doc->write();
    // A malformed update is rejected whole by the engine and dropped here;
    // the caller keeps its bytes and nothing of the document is lost.
    whole = (source == Source::stored ? txn.applyStoredUpdate(update) : txn.applyUpdate(update)).ok();
    txn.commit();
  }
  drop_stale_copy(entry);
  // A new entry is the update decoded: it is parked at once, keeping the
  // update as it came, so that reading many documents in holds only their
  // bytes and meta maps.
  if (made && whole && !entry.doc->hasPending()) {
    if (decoded) {
      auto txn = entry.doc->read();
      decoded(txn, entry);
    }
    entry.parked = update;
    entry.parked_changes = entry.doc->changes();
    park(entry);
    return;
  }
  mark_used(entries, id, entry);
}

namespace {

// A summary is one lib0 any: a map of exactly these members.
constexpr std::string_view kSummaryVersionKey = "v";
// A summary with any other number is refused, and import_summarized falls back to decoding the
// update.
constexpr double kSummaryVersion = 1;
constexpr std::string_view kSummaryStateVectorKey = "sv";
constexpr std::string_view kSummaryMetaKey = "meta";
constexpr std::string_view kSummaryChildrenKey = "children";

crdt::Bytes encode_summary(const MetaCopy& copy, const crdt::Bytes& state_vector) {
  crdt::Any::Array children(copy.children.begin(), copy.children.end());
  return crdt::encodeAny(crdt::Any(crdt::Any::Map{
      {std::string(kSummaryVersionKey), crdt::Any(kSummaryVersion)},
      {std::string(kSummaryStateVectorKey), crdt::Any(state_vector)},
      {std::string(kSummaryMetaKey), crdt::Any(crdt::Any::Map(copy.values.begin(), copy.values.end()))},
      {std::string(kSummaryChildrenKey), crdt::Any(std::move(children))},
  }));
}

struct ReadSummary {
  MetaCopy copy;
  crdt::Bytes state_vector;
};

// One item that is not a string refuses the whole array; an empty array is a valid, empty list.
std::optional<std::vector<std::string>> texts_of(const crdt::Any& value) {
  if (value.kind() != crdt::Any::Kind::array) return std::nullopt;
  std::vector<std::string> texts;
  for (const crdt::Any& item : value.asArray()) {
    if (item.kind() != crdt::Any::Kind::string) return std::nullopt;
    texts.push_back(item.asString());
  }
  return texts;
}

std::optional<ReadSummary> read_summary(const crdt::Bytes& bytes) {
  const auto decoded = crdt::decodeAny(bytes);
  // Four members here and four keys found below leave no room for unknown ones, so a member added
  // to encode_summary must be added here too.
  if (!decoded || decoded.value().kind() != crdt::Any::Kind::map || decoded.value().asMap().size() != 4)
    return std::nullopt;
  const crdt::Any& summary = decoded.value();
  const crdt::Any* version = summary.find(kSummaryVersionKey);
  const crdt::Any* state_vector = summary.find(kSummaryStateVectorKey);
  const crdt::Any* meta = summary.find(kSummaryMetaKey);
  const crdt::Any* children = summary.find(kSummaryChildrenKey);
  if (!version || version->kind() != crdt::Any::Kind::number || version->asNumber() != kSummaryVersion)
    return std::nullopt;
  if (!state_vector || state_vector->kind() != crdt::Any::Kind::bytes) return std::nullopt;
  if (!meta || meta->kind() != crdt::Any::Kind::map || !children) return std::nullopt;
  auto texts = texts_of(*children);
  if (!texts) return std::nullopt;
  ReadSummary read;
  read.copy.values.assign(meta->asMap().begin(), meta->asMap().end());
  read.copy.children = std::move(*texts);
  read.state_vector = state_vector->asBytes();
  return read;
}

}  // namespace

namespace {

// A parked entry of the summarised state, its state itself still to be put beside it; absent when the
// summary does not read as one.
std::optional<DocEntry> summarized_entry(const crdt::Bytes& summary) {
  auto read = read_summary(summary);
  if (!read) return std::nullopt;
  DocEntry entry;
  // The state vector must be one, as the sync passes send it on.
  if (!entry.doc->read().encodeStateAsUpdate(read->state_vector).ok()) return std::nullopt;
  entry.kept = std::move(read->copy);
  entry.state_vector = std::move(read->state_vector);
  // As many changes as decoding the update into a new entry makes: one when it holds any struct.
  entry.earlier_changes = entry.state_vector.size() > 1 ? 1 : 0;
  entry.doc.reset();
  return entry;
}

}  // namespace

bool DocStore::import_summarized(std::string_view id, const crdt::Bytes& update, const crdt::Bytes& summary) {
  return locked([&](Entries& entries) {
    auto entry = entries.contains(id) ? std::nullopt : summarized_entry(summary);
    if (!entry) {
      import_into(entries, id, update, Source::stored, {});
      return false;
    }
    entry->parked = update;
    entries.emplace(std::string(id), std::move(*entry));
    return true;
  });
}

bool DocStore::import_stored(std::string_view id, const crdt::Bytes& summary, const std::string& path) {
  return locked([&](Entries& entries) {
    auto entry = entries.contains(id) ? std::nullopt : summarized_entry(summary);
    if (!entry) return false;
    entry->stored_path = path;
    entry->stored_changes = changes(*entry);
    entry->released = true;
    entries.emplace(std::string(id), std::move(*entry));
    return true;
  });
}

std::optional<crdt::Bytes> DocStore::summary(std::string_view id) {
  return locked([&](Entries& entries) -> std::optional<crdt::Bytes> {
    const auto found = entries.find(id);
    if (found == entries.end()) return std::nullopt;
    DocEntry& entry = found->second;
    // An entry without a document has its kept copy, set by park or import_summarized, so nothing
    // is decoded here and the use order stays as it was.
    if (!entry.doc) return encode_summary(*entry.kept, entry.state_vector);
    if (entry.doc->hasPending()) return std::nullopt;
    auto txn = entry.doc->read();
    return encode_summary(meta_copy(entry, txn), txn.encodeStateVector());
  });
}

std::optional<crdt::Bytes> summary_of_update(const crdt::Bytes& update,
                                             const DocStore::DecodedStep& decoded) {
  DocEntry entry;
  {
    auto txn = entry.doc->write();
    const bool whole = txn.applyStoredUpdate(update).ok();
    txn.commit();
    if (!whole || entry.doc->hasPending()) return std::nullopt;
  }
  auto txn = entry.doc->read();
  if (decoded) decoded(txn, entry);
  return encode_summary(meta_copy(entry, txn), txn.encodeStateVector());
}

std::optional<crdt::Bytes> summary_read(const crdt::Bytes& update) {
  static constexpr std::string_view kOrderedRoots[] = {schema::root::children};
  auto read = crdt::readUpdateMap(update, schema::root::meta, kOrderedRoots);
  if (!read) return std::nullopt;
  return encode_summary(MetaCopy{std::move(read->entries), {}}, read->stateVector);
}

// Unlike summary, this also answers for a document with pending content.
std::optional<crdt::Bytes> DocStore::state_vector(std::string_view id) {
  return locked([&](Entries& entries) -> std::optional<crdt::Bytes> {
    const auto found = entries.find(id);
    if (found == entries.end()) return std::nullopt;
    DocEntry& entry = found->second;
    if (!entry.doc) return entry.state_vector;
    return entry.doc->read().encodeStateVector();
  });
}

std::size_t DocStore::decoded_count() {
  return locked([](Entries& entries) {
    return static_cast<std::size_t>(std::count_if(
        entries.begin(), entries.end(), [](const auto& item) { return item.second.doc != nullptr; }));
  });
}

// Reads the parked copy when there is one, else the live map through the transaction. A shared
// type under the key gives nothing, just like an absent key.
std::optional<crdt::Any> MetaView::get(std::string_view key) const {
  if (!copy_) {
    auto value = meta_->get(*txn_, key);
    if (!value) return std::nullopt;
    const crdt::Any* any = std::get_if<crdt::Any>(&*value);
    return any ? std::optional<crdt::Any>(*any) : std::nullopt;
  }
  for (const auto& [name, value] : copy_->values) {
    if (name == key) return value;
  }
  return std::nullopt;
}

// An absent key goes on as a null pointer, so the schema function decides what it means; the other
// typed getters work the same way.
std::optional<std::string> MetaView::text(std::string_view key) const {
  const auto value = get(key);
  return schema::text_value(value ? &*value : nullptr);
}

std::optional<std::int64_t> MetaView::integer(std::string_view key) const {
  const auto value = get(key);
  return schema::int_value(value ? &*value : nullptr);
}

std::optional<double> MetaView::number(std::string_view key) const {
  const auto value = get(key);
  return schema::number_value(value ? &*value : nullptr);
}

bool MetaView::flag(std::string_view key) const {
  const auto value = get(key);
  return schema::flag_value(value ? &*value : nullptr);
}

std::vector<std::string> MetaView::children() const {
  if (copy_) return copy_->children;
  return schema::array_texts(*txn_, txn_->array(schema::root::children));
}

std::uint64_t changes(const DocEntry& entry) {
  return entry.earlier_changes + (entry.doc ? entry.doc->changes() : 0);
}

std::string change_stamp(const DocEntry& entry) {
  return std::to_string(entry.generation) + '.' + std::to_string(changes(entry));
}

// The entry must be decoded and the transaction on its document, as a meta handle from before
// parking belongs to a dropped one. Committing is left to the caller.
void touch_updated(crdt::WriteTransaction& txn, DocEntry& entry, std::int64_t now_ms) {
  schema::write_int(txn, entry.meta, "updated_ms", now_ms);
}

}  // namespace qen::doc_store
