// Prints, for each input file of a fuzz target of the operations, what the
// store made of it: whether any of its updates was accepted, the document's
// export, the content of every root the operations read, and that content as
// a fresh document reads it from the export, one JSON line each.
// tools/fuzz_core.sh hands the lines to peer_check.mjs, which reads the same
// export with Yjs and compares.
// Usage: core_fuzz_peer_check PREFIX FILE...
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "crdt/crdt.h"
#include "fuzz_support.h"
#include "support/hex.h"

namespace {

using namespace qen::api;

using test_hex::toHex;

std::string quoted(const std::string& text) { return crdt::toJson(crdt::Any(text)); }

// Every root the operations read, as JSON text each, in one JSON object.
std::string rootsOf(crdt::Doc& doc) {
  auto txn = doc.read();
  std::string roots;
  for (const char* name :
       {"meta", "note_settings", "tasks", "tasklist_settings", "sketch_settings", "cards", "card_settings"})
    roots += std::string(roots.empty() ? "" : ",") + quoted(name) + ":" +
             quoted(crdt::toJson(txn.map(name).toJson(txn)));
  for (const char* name : {"pages", "columns", "children"})
    roots += "," + quoted(name) + ":" + quoted(crdt::toJson(txn.array(name).toJson(txn)));
  roots += ",\"body\":" + quoted(quoted(txn.text("body").toString(txn)));
  return "{" + roots + "}";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: core_fuzz_peer_check PREFIX FILE...\n");
    return 2;
  }
  const std::size_t prefix = std::stoul(argv[1]);
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string input = text.str();
    if (input.size() < prefix) continue;
    const auto updates = qen::fuzz::split_updates(
        reinterpret_cast<const std::uint8_t*>(input.data()) + prefix, input.size() - prefix);
    crdt::Doc doc(1);
    std::string accepted;
    for (const Bytes& update : updates) accepted += doc.applyUpdate(update) ? '1' : '0';
    const Bytes held = doc.encodeStateAsUpdate();
    crdt::Doc reloaded(2);
    const bool reads = static_cast<bool>(reloaded.applyUpdate(held));
    std::printf(
        "{\"file\":%s,\"prefix\":%zu,\"accepted\":\"%s\",\"export\":\"%s\",\"roots\":%s,\"reloaded\":%s}\n",
        quoted(argv[i]).c_str(), prefix, accepted.c_str(), toHex(held).c_str(), rootsOf(doc).c_str(),
        reads ? rootsOf(reloaded).c_str() : "null");
  }
  return 0;
}
