// libFuzzer target: one or several updates (each may be mutated) imported
// into one document, then every reader of every document kind.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qen::api;
  const std::string id = "fuzz";
  auto updates = qen::fuzz::split_updates(data, size);
  // The last part doubles as the state vector of a peer asking for a diff.
  const Bytes state_vector = updates.back();
  for (const Bytes& update : updates) doc_import(id, update);
  qen::fuzz::read_everything(id, state_vector);
  qen::fuzz::check_export(id);
  doc_remove(id);
  return 0;
}
