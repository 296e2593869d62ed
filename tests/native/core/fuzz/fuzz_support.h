#pragma once

// What the fuzz targets of the operations share: inputs split into several
// updates, every reader of every document kind, and the checks that a
// document the store holds can be walked and handed on.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qen/api.h"

namespace qen::fuzz {

// Separates the updates of one input (seeds hold several, joined by it).
inline constexpr std::string_view kSeparator = "#QEN#";

// The input's bytes split at each separator: one update per part.
std::vector<api::Bytes> split_updates(const std::uint8_t* data, std::size_t size);

// A small document of kind `kind` % 5 (note, tasklist, sketchpad, flashcards,
// folder) under `id`, written by the operations.
void make_document(const std::string& id, std::uint8_t kind);

// Calls every reader of every document kind on the document of `id`, the
// diff against `state_vector` included. Aborts where an answer contradicts
// the document, as a fault the fuzzer reports.
void read_everything(const std::string& id, const api::Bytes& state_vector);

// The export of `id` applies to a fresh engine document, which then holds at
// least every clock that `id` holds, and whose arrays, texts and maps are as
// long as their content.
void check_export(const std::string& id);

// Stops the run with a message; the fuzzer reports it with the input.
[[noreturn]] void fault(std::string_view what);

}  // namespace qen::fuzz
