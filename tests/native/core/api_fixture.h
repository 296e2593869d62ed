#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "crdt/crdt.h"
#include "qen/api.h"

// Helpers for tests of the operations. The store is process-wide, so every
// test works on ids of its own (see doc_id), whether ctest runs it alone or
// the binary runs all tests in one process.
namespace qen::test {

using api::Bytes;

// An id unique to the running test, with an optional suffix.
std::string doc_id(const std::string& suffix = "");

// A standalone engine document holding what the store's document of `id` holds.
std::unique_ptr<crdt::Doc> replica_of(const std::string& id);

// Edits the store's document of `id` the way another writer could: the change
// is made on a replica with client id 777 and imported back.
void edit_as_peer(const std::string& id, const std::function<void(crdt::WriteTransaction&)>& edit);

// The (client, clock) pairs of a v1 state vector.
std::vector<std::pair<std::uint64_t, std::uint64_t>> decode_state_vector(const Bytes& bytes);

// The sum of clocks over all clients: grows with every change a document records.
std::uint64_t clock_sum(const std::string& id);

// The plain value under `key` of a root map, as another device would read it.
crdt::Any plain_value(crdt::Transaction& txn, crdt::Map map, const std::string& key);

}  // namespace qen::test
