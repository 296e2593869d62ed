/*
 * Gives typed access to CRDT maps and arrays. A read takes the value out of the map, narrows it to
 * a plain value and converts it, so a wrong type ends as absent and not as an error. Writes go
 * straight into the caller's write transaction. Edits whose Result is passed to ensure() turn a
 * refusal into an exception.
 */
#include "note/schema.h"

#include <array>
#include <stdexcept>

#include "note/time_convert.h"
#include "qen_doc_names.h"

namespace qen::schema {

namespace {

// In the order of DocKind.
constexpr std::array<std::string_view, 5> kKindTexts = {
    doc_names::note, doc_names::tasklist, doc_names::sketchpad, doc_names::flashcards, doc_names::folder};
constexpr std::int64_t kMaxSafeInteger = 9'007'199'254'740'991;  // 2^53 - 1

// Points into `value` without copying it, so the result lasts only as long as that optional. The
// read functions below pass the temporary from map.get, which lives until their return statement
// ends.
const crdt::Any* plain(const std::optional<crdt::Value>& value) {
  return value ? std::get_if<crdt::Any>(&*value) : nullptr;
}

// The position of the first string element equal to the text; positions count every element.
std::optional<std::size_t> first_text_index(const crdt::Transaction& txn, const crdt::Array& array,
                                            std::string_view text) {
  std::optional<std::size_t> found;
  std::size_t index = 0;
  // The walk goes on after a match, so `found` is guarded to keep the first one. An element that
  // is not a string compares unequal to every text but still moves the index: in ["a", 1, "b"] the
  // text "b" is at 2, the position that remove needs.
  array.forEach(txn, [&](const crdt::ValueView& value) {
    if (!found && value.string() == text) found = index;
    ++index;
  });
  return found;
}

}  // namespace

std::optional<DocKind> parse_kind(std::string_view text) {
  for (std::size_t i = 0; i < kKindTexts.size(); ++i) {
    // The cast holds only while kKindTexts and DocKind list the kinds in the same order; a new
    // kind must go into both at the same place.
    if (kKindTexts[i] == text) return static_cast<DocKind>(i);
  }
  return std::nullopt;
}

std::string_view kind_text(DocKind kind) { return kKindTexts[static_cast<std::size_t>(kind)]; }

std::optional<std::string> text_value(const crdt::Any* any) {
  if (!any || any->kind() != crdt::Any::Kind::string) return std::nullopt;
  return any->asString();
}

std::optional<std::int64_t> int_value(const crdt::Any* any) {
  if (!any) return std::nullopt;
  // A fraction is cut off and not rounded, so 2.9 reads as 2. Both kinds must be accepted here,
  // since write_int picks one by the size of the value.
  if (any->kind() == crdt::Any::Kind::number) return time_convert::ms_from_f64(any->asNumber());
  if (any->kind() == crdt::Any::Kind::bigint) return any->asBigInt();
  return std::nullopt;
}

std::optional<double> number_value(const crdt::Any* any) {
  if (!any) return std::nullopt;
  if (any->kind() == crdt::Any::Kind::number) return any->asNumber();
  // Beyond 2^53 the nearest double is taken, so the lowest digits may change.
  if (any->kind() == crdt::Any::Kind::bigint) return static_cast<double>(any->asBigInt());
  return std::nullopt;
}

bool flag_value(const crdt::Any* any) {
  return any && any->kind() == crdt::Any::Kind::boolean && any->asBool();
}

std::optional<std::string> read_text(const crdt::Transaction& txn, const crdt::Map& map,
                                     std::string_view key) {
  return text_value(plain(map.get(txn, key)));
}

std::optional<std::int64_t> read_int(const crdt::Transaction& txn, const crdt::Map& map,
                                     std::string_view key) {
  return int_value(plain(map.get(txn, key)));
}

std::optional<double> read_number(const crdt::Transaction& txn, const crdt::Map& map, std::string_view key) {
  return number_value(plain(map.get(txn, key)));
}

bool read_flag(const crdt::Transaction& txn, const crdt::Map& map, std::string_view key) {
  return flag_value(plain(map.get(txn, key)));
}

void write_text(crdt::WriteTransaction& txn, crdt::Map& map, std::string_view key, std::string_view value) {
  map.set(txn, key, crdt::Any(value));
}

void write_int(crdt::WriteTransaction& txn, crdt::Map& map, std::string_view key, std::int64_t value) {
  // Doubles hold each integer in this range exactly. 9007199254740991 is stored as a number, while
  // 9007199254740992 goes to the bigint branch; int_value gives back the same integer for either.
  if (value >= -kMaxSafeInteger && value <= kMaxSafeInteger) {
    map.set(txn, key, crdt::Any(static_cast<double>(value)));
  } else {
    map.set(txn, key, crdt::Any::bigint(value));
  }
}

void write_number(crdt::WriteTransaction& txn, crdt::Map& map, std::string_view key, double value) {
  map.set(txn, key, crdt::Any(value));
}

void write_flag(crdt::WriteTransaction& txn, crdt::Map& map, std::string_view key, bool value) {
  map.set(txn, key, crdt::Any(value));
}

std::optional<crdt::Map> find_map(const crdt::Transaction& txn, const crdt::Map& map, std::string_view key) {
  auto value = map.get(txn, key);
  if (value) {
    if (auto* nested = std::get_if<crdt::Map>(&*value)) return *nested;
  }
  return std::nullopt;
}

std::optional<crdt::Array> find_array(const crdt::Transaction& txn, const crdt::Map& map,
                                      std::string_view key) {
  auto value = map.get(txn, key);
  if (value) {
    if (auto* nested = std::get_if<crdt::Array>(&*value)) return *nested;
  }
  return std::nullopt;
}

std::optional<crdt::Map> map_at(const crdt::Transaction& txn, const crdt::Array& array, std::uint32_t index) {
  auto value = array.get(txn, index);
  if (value) {
    if (auto* nested = std::get_if<crdt::Map>(&*value)) return *nested;
  }
  return std::nullopt;
}

crdt::Map child_map(crdt::WriteTransaction& txn, crdt::Map& map, std::string_view key) {
  // An existing map is handed back with its contents, so calling this again for the same key does
  // not clear it. Only a missing key or a value of another type reaches setMap.
  if (auto found = find_map(txn, map, key)) return *found;
  return map.setMap(txn, key);
}

crdt::Array child_array(crdt::WriteTransaction& txn, crdt::Map& map, std::string_view key) {
  if (auto found = find_array(txn, map, key)) return *found;
  return map.setArray(txn, key);
}

std::vector<std::string> map_keys(const crdt::Transaction& txn, const crdt::Map& map) {
  std::vector<std::string> keys;
  map.forEach(txn, [&](std::string_view key, const crdt::ValueView&) { keys.emplace_back(key); });
  return keys;
}

std::vector<std::string> array_texts(const crdt::Transaction& txn, const crdt::Array& array) {
  std::vector<std::string> texts;
  array.forEach(txn, [&](const crdt::ValueView& value) {
    if (auto text = value.string()) texts.emplace_back(*text);
  });
  return texts;
}

bool array_has_text(const crdt::Transaction& txn, const crdt::Array& array, std::string_view text) {
  return first_text_index(txn, array, text).has_value();
}

bool array_remove_text(crdt::WriteTransaction& txn, crdt::Array& array, std::string_view text) {
  const auto index = first_text_index(txn, array, text);
  if (!index) return false;
  // The index was found in this same transaction with no edit in between, so it still names the
  // matching element.
  ensure(array.remove(txn, *index, 1), "removing a text from an array");
  return true;
}

void ensure(const crdt::Result<void>& result, std::string_view what) {
  // When this is thrown inside a step that DocStore runs under its lock and nobody catches it
  // there, the store is poisoned and later calls fail too. Use it for edits that must succeed, not
  // for checking a caller's input.
  if (!result.ok()) throw std::logic_error(std::string(what) + ": " + result.error().message);
}

}  // namespace qen::schema
