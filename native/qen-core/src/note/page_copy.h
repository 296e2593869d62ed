#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "crdt/crdt.h"

// Pages are moved and duplicated by value: the texts of the source page are
// read out and written into a new map, never the shared map itself.
namespace qen::page_copy {

struct PageSnapshot {
  std::vector<std::string> strokes;
  std::vector<std::pair<std::string, std::string>> fields;  // settings, text, pdf: those that hold a text
};

// Nothing when the index is beyond the array or the item there is not a map.
std::optional<PageSnapshot> snapshot_page(const crdt::Array& pages, const crdt::Transaction& txn,
                                          std::uint32_t index);

// Inserts a new page holding the snapshot at the index.
void insert_page_copy(crdt::Array& pages, crdt::WriteTransaction& txn, std::uint32_t index,
                      const PageSnapshot& snapshot);

}  // namespace qen::page_copy
