// libFuzzer target: any bytes as a v1 update. Decoding must never crash, hang or
// leak; what applies must encode to an update that rebuilds the same document.
// Read as a document's own stored state, the bytes may hold what an update from
// elsewhere may not (a sub-document without options): its export must still be
// one that any peer takes, and where both read the bytes they read the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "crdt/crdt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  crdt::Bytes input(data, data + size);
  crdt::Doc doc(1);
  if (!doc.applyStoredUpdate(input)) return 0;
  crdt::Bytes full = doc.encodeStateAsUpdate();
  crdt::Doc copy(2);
  if (!copy.applyUpdate(full) || copy.encodeStateVector() != doc.encodeStateVector()) std::abort();
  crdt::Doc fromElsewhere(1);
  if (!fromElsewhere.applyUpdate(input)) return 0;
  if (fromElsewhere.encodeStateAsUpdate() != full) std::abort();
  auto merged = crdt::mergeUpdates({input, full});
  if (!merged) std::abort();
  return 0;
}
