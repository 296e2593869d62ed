/*
 * Loads a gzipped JSON editing trace into memory: the file is inflated whole, parsed, and its
 * transactions flattened into one patch list beside the expected final text. A file that cannot be
 * opened or read gives nullopt, whereas malformed JSON throws from the parser.
 */
#pragma once

// The B4 editing trace (automerge-paper.json.gz): every patch in order.
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace crdt::test {

struct B4Patch {
  size_t position;  // code points; the trace is ASCII, so also UTF-8 bytes
  size_t deleted;
  std::string inserted;
};

struct B4Trace {
  std::vector<B4Patch> patches;
  std::string endContent;
};

inline std::optional<std::string> gunzipFile(const std::string& path) {
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  std::string out;
  char buf[1 << 16];
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  gzclose(f);
  // gzread gives 0 at the end and a negative value on error; a partial text is dropped.
  if (n < 0) return std::nullopt;
  return out;
}

inline std::optional<B4Trace> loadB4Trace(const std::string& path) {
  auto text = gunzipFile(path);
  if (!text) return std::nullopt;
  auto json = nlohmann::json::parse(*text);
  B4Trace trace;
  trace.endContent = json["endContent"].get<std::string>();
  for (const auto& txn : json["txns"])
    for (const auto& p : txn["patches"])
      trace.patches.push_back({p[0].get<size_t>(), p[1].get<size_t>(), p[2].get<std::string>()});
  return trace;
}

}  // namespace crdt::test
