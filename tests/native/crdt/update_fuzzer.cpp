// libFuzzer target: any bytes as a v1 update. Decoding must never crash, hang or
// leak; what applies must encode to an update that rebuilds the same document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "crdt/crdt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  crdt::Bytes input(data, data + size);
  crdt::Doc doc(1);
  if (!doc.applyUpdate(input)) return 0;
  crdt::Bytes full = doc.encodeStateAsUpdate();
  crdt::Doc copy(2);
  if (!copy.applyUpdate(full) || copy.encodeStateVector() != doc.encodeStateVector()) std::abort();
  auto merged = crdt::mergeUpdates({input, full});
  if (!merged) std::abort();
  return 0;
}
