#pragma once

// Delete sets: per client, sorted and merged clock ranges.
#include <cstdint>
#include <map>
#include <vector>

namespace crdt {

class Encoder;
class Decoder;

struct DeleteRange {
  uint64_t clock;
  uint64_t length;
};

struct DeleteSet {
  using Clients = std::map<uint64_t, std::vector<DeleteRange>>;
  Clients clients;
  std::vector<uint64_t> clientOrder;  // first-insertion order, as a JS Map iterates

  bool empty() const { return clients.empty(); }
  void add(uint64_t client, uint64_t clock, uint64_t length);
  // The client's ranges, made empty (and the client put in order) when new.
  std::vector<DeleteRange>& rangesOf(uint64_t client);
  // Empties the set, keeping the room of one client's entry and a few ranges for the next client
  // it is given: a document's write transactions reuse one set, and most delete from one client.
  void clear();
  void sortAndMerge();
  // Clients in descending order, as Yjs writes them.
  void write(Encoder& e) const;
  static DeleteSet read(Decoder& d);
  // Ranges of every set, per client, sorted and merged.
  static DeleteSet merge(const std::vector<DeleteSet>& sets);

 private:
  Clients::node_type spare_;
};

}  // namespace crdt
