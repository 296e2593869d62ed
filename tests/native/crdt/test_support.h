#pragma once

// Shared helpers of the CRDT engine's tests: hex, the vectors kept beside the tests, the shared data folder.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "crdt/crdt.h"
#include "support/hex.h"
#include "support/shared_data.h"

namespace crdt::test {

using test_hex::fromHex;
using test_hex::toHex;

// An update, as hex, of a text "x" under root "t", then a sub-document of guid "g" in root array "a" whose
// options are `options`: Yjs throws part way through integrating it when they are null (7e) or undefined
// (7f).
inline std::string subdocAfterText(const char* options) {
  return std::string("010201000401017401780901016101") + "67" + options + "00";
}

// The folder of the shared CRDT test data (vectors, traces), or empty.
inline std::string dataDir() { return shared_data::crdtDir(); }

inline std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A file of the shared data folder, which lies beside the repository.
inline std::optional<std::string> readDataFile(const std::string& name) {
  return readFile(dataDir() + "/" + name);
}

// A file kept in the tree beside the tests (the golden vectors, small fixtures of our own).
inline std::optional<std::string> readTreeFile(const std::string& name) {
  return readFile(shared_data::crdtTreeDir() + "/" + name);
}

inline std::vector<uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace crdt::test

// Skips a test whose shared data is absent; in CI (where the folder must be there) fails it.
#define QEN_SKIP_WITHOUT(content, name)                                                                     \
  if (!(content)) {                                                                                         \
    if (std::getenv("CI"))                                                                                  \
      FAIL() << "shared test data " << name << " not found in " << crdt::test::dataDir() << " (CI is set)"; \
    GTEST_SKIP() << "shared test data " << name << " not found in " << crdt::test::dataDir()                \
                 << " (set QEN_CRDT_DATA)";                                                                 \
  }
