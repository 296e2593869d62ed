// Writes seed inputs for the fuzz targets of the operations: the export of a
// document of each kind as the operations write it, alone and followed by an
// edit's diff. Usage: make_seeds DIR PREFIX where PREFIX is the number of
// leading choice bytes the target reads (0, 1 or 2).
#include <cstdio>
#include <fstream>
#include <string>

#include "fuzz_support.h"

int main(int argc, char** argv) {
  using namespace qen::api;
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_seeds DIR PREFIX\n");
    return 2;
  }
  const std::string dir = argv[1];
  const int prefix = std::stoi(argv[2]);
  for (std::uint8_t kind = 0; kind < 5; ++kind) {
    const std::string id = "seed-" + std::to_string(kind);
    qen::fuzz::make_document(id, kind);
    const Bytes before = *doc_export(id);
    const Bytes state_vector = *doc_state_vector(id);
    set_doc_title(id, "Seed", 9);
    note_set_text(id, "seed text", 9);
    sketch_add_stroke(id, 0, "seed stroke", 9);
    const Bytes diff = *doc_diff(id, state_vector);
    for (int variant = 0; variant < 2; ++variant) {
      std::string bytes;
      if (prefix >= 1) bytes += static_cast<char>(kind);
      if (prefix >= 2) bytes += static_cast<char>(variant * 7 + kind);
      bytes.append(before.begin(), before.end());
      if (variant == 1) {
        bytes += qen::fuzz::kSeparator;
        bytes.append(diff.begin(), diff.end());
      }
      std::ofstream(dir + "/ops-" + std::to_string(kind) + "-" + std::to_string(variant), std::ios::binary)
          << bytes;
    }
  }
  return 0;
}
