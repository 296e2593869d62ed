#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

// The smallest single removal plus insertion that turns one UTF-8 text into
// another, placed on character boundaries so no character is ever split.
namespace qen::body_splice {

struct Splice {
  std::size_t position = 0;   // byte offset in the old text
  std::size_t removed = 0;    // bytes removed at position
  std::string_view inserted;  // bytes of the new text inserted at position: a view into it
};

// Nothing when the two texts are byte-for-byte equal.
std::optional<Splice> splice_of(std::string_view old_text, std::string_view new_text);

// The bytes from `from` that hold the next `units` UTF-16 code units of the
// text; nothing when the text ends first or the count ends inside a pair.
std::optional<std::size_t> bytes_of_units(std::string_view text, std::size_t from, std::size_t units);

// The same backwards: the bytes before `to` that hold the `units` UTF-16 code
// units before it; nothing when the text starts first or the count ends inside
// a pair.
std::optional<std::size_t> bytes_before_units(std::string_view text, std::size_t to, std::size_t units);

// A place in a text, counted in UTF-16 code units and in bytes.
struct Place {
  std::size_t units = 0;
  std::size_t bytes = 0;
};

// The byte offset of the UTF-16 offset `units`, counted from the nearer of the
// text's start and a known place in it; nothing where it ends inside a pair or
// past the text.
std::optional<std::size_t> byte_of_unit(std::string_view text, std::size_t units, std::optional<Place> known);

}  // namespace qen::body_splice
