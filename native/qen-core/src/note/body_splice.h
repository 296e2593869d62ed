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

}  // namespace qen::body_splice
