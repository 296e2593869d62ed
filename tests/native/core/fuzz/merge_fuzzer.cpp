// libFuzzer target: the repository's merge paths with mutated bytes. Stored
// bytes are first read under a probe id, then imported into the document
// they belong to; a copy is imported under a new id and retitled; and the
// stored export merged with the bytes is imported as one update. The first
// byte picks the kind of the stored document; the rest are the updates.
#include <cstddef>
#include <cstdint>
#include <string>

#include "crdt/crdt.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qen::api;
  if (size < 1) return 0;
  const std::string stored = "fuzz-stored", probe = "fuzz-probe", copy = "fuzz-copy", merged = "fuzz-merged";
  qen::fuzz::make_document(stored, data[0]);
  const auto updates = qen::fuzz::split_updates(data + 1, size - 1);
  for (const Bytes& update : updates) {
    doc_import(probe, update);
    qen::fuzz::check_export(probe);
    doc_remove(probe);
    doc_import(stored, update);
  }
  qen::fuzz::read_everything(stored, updates.back());
  qen::fuzz::check_export(stored);

  doc_import(copy, *doc_export(stored));
  set_doc_title(copy, doc_title(stored) + " copy", 20);
  set_doc_order(copy, 20, 20);
  for (const Text& child : folder_children(copy)) {
    folder_remove_child(copy, child, 21);
    folder_add_child(copy, child + "-copy", 21);
  }
  qen::fuzz::read_everything(copy, updates.front());
  qen::fuzz::check_export(copy);

  std::vector<crdt::Bytes> parts{*doc_export(stored)};
  parts.insert(parts.end(), updates.begin(), updates.end());
  if (auto joined = crdt::mergeUpdates(parts)) {
    doc_import(merged, joined.value());
    qen::fuzz::read_everything(merged, updates.back());
    qen::fuzz::check_export(merged);
  }
  for (const std::string& id : {stored, copy, merged}) doc_remove(id);
  return 0;
}
