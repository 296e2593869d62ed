#pragma once

// Shared helpers of the CRDT engine's tests: hex, the shared data folder.
#include <cstdint>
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

// The folder of the shared CRDT test data (vectors, traces), or empty.
inline std::string dataDir() { return shared_data::crdtDir(); }

inline std::optional<std::string> readDataFile(const std::string& name) {
  std::ifstream in(dataDir() + "/" + name, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline std::vector<uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace crdt::test

#define QEN_SKIP_WITHOUT(content, name)                                                    \
  if (!(content))                                                                          \
  GTEST_SKIP() << "shared test data " << name << " not found in " << crdt::test::dataDir() \
               << " (set QEN_CRDT_DATA)"
