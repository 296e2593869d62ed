#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crdt/crdt.h"

// The roots of a document, its kinds, and the typed reads and writes that every
// operation uses on CRDT maps and arrays.
namespace qen::schema {

namespace root {
inline constexpr std::string_view meta = "meta";
inline constexpr std::string_view body = "body";
inline constexpr std::string_view note_settings = "note_settings";
inline constexpr std::string_view tasks = "tasks";
inline constexpr std::string_view columns = "columns";
inline constexpr std::string_view tasklist_settings = "tasklist_settings";
inline constexpr std::string_view pages = "pages";
inline constexpr std::string_view sketch_settings = "sketch_settings";
inline constexpr std::string_view children = "children";
inline constexpr std::string_view cards = "cards";
inline constexpr std::string_view card_settings = "card_settings";
}  // namespace root

enum class DocKind { note, tasklist, sketchpad, flashcards, folder };

// Byte for byte: no case folding, no trimming.
std::optional<DocKind> parse_kind(std::string_view text);
std::string_view kind_text(DocKind kind);

// Only a value of the matching kind counts; anything else, a nested type
// included, reads as absent (false for flags).
std::optional<std::string> read_text(const crdt::Transaction& txn, const crdt::Map& map,
                                     std::string_view key);
std::optional<std::int64_t> read_int(const crdt::Transaction& txn, const crdt::Map& map,
                                     std::string_view key);
std::optional<double> read_number(const crdt::Transaction& txn, const crdt::Map& map, std::string_view key);
bool read_flag(const crdt::Transaction& txn, const crdt::Map& map, std::string_view key);
// The same readings of one plain value, null when absent.
std::optional<std::string> text_value(const crdt::Any* any);
std::optional<std::int64_t> int_value(const crdt::Any* any);
std::optional<double> number_value(const crdt::Any* any);
bool flag_value(const crdt::Any* any);

void write_text(crdt::WriteTransaction& txn, crdt::Map& map, std::string_view key, std::string_view value);
// Within +-(2^53-1) a number, as Yjs keeps integers; beyond that a 64-bit integer.
void write_int(crdt::WriteTransaction& txn, crdt::Map& map, std::string_view key, std::int64_t value);
void write_number(crdt::WriteTransaction& txn, crdt::Map& map, std::string_view key, double value);
void write_flag(crdt::WriteTransaction& txn, crdt::Map& map, std::string_view key, bool value);

// The nested map or array under the key, never creating one.
std::optional<crdt::Map> find_map(const crdt::Transaction& txn, const crdt::Map& map, std::string_view key);
std::optional<crdt::Array> find_array(const crdt::Transaction& txn, const crdt::Map& map,
                                      std::string_view key);
// The map at an index of an array, when the element there is one.
std::optional<crdt::Map> map_at(const crdt::Transaction& txn, const crdt::Array& array, std::uint32_t index);

// The nested map or array under the key; whatever else the key held is replaced by a new empty one.
crdt::Map child_map(crdt::WriteTransaction& txn, crdt::Map& map, std::string_view key);
crdt::Array child_array(crdt::WriteTransaction& txn, crdt::Map& map, std::string_view key);

// The keys of the live entries, in the order they were first written.
std::vector<std::string> map_keys(const crdt::Transaction& txn, const crdt::Map& map);

// The texts of the string elements, in order; other elements are skipped.
std::vector<std::string> array_texts(const crdt::Transaction& txn, const crdt::Array& array);
bool array_has_text(const crdt::Transaction& txn, const crdt::Array& array, std::string_view text);
// Removes the first string element equal to the text; positions count every element.
bool array_remove_text(crdt::WriteTransaction& txn, crdt::Array& array, std::string_view text);

}  // namespace qen::schema

namespace qen::schema {

// A local edit that the engine refuses is a broken invariant of the core: it
// ends the operation as a fault.
void ensure(const crdt::Result<void>& result, std::string_view what);
template <class T>
T ensure(crdt::Result<T> result, std::string_view what) {
  if (!result.ok()) ensure(crdt::Result<void>(result.error()), what);
  return std::move(result).value();
}

}  // namespace qen::schema
