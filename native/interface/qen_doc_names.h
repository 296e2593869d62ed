#pragma once

// The names that documents carry, for both sides of the library: the kinds as
// a document's meta stores them, the id of the settings entry in the store,
// the title shown for a document without one, and the bytes of an update that
// holds nothing (what a new, empty document exports).

#include <array>
#include <cstdint>
#include <string_view>

namespace qen::doc_names {

inline constexpr std::string_view note = "note";
inline constexpr std::string_view tasklist = "tasklist";
inline constexpr std::string_view sketchpad = "sketchpad";
inline constexpr std::string_view flashcards = "flashcards";
inline constexpr std::string_view folder = "folder";

inline constexpr std::string_view settings_id = "~settings";
inline constexpr std::string_view untitled = "Untitled";

inline constexpr std::array<std::uint8_t, 2> empty_update = {0, 0};

}  // namespace qen::doc_names
