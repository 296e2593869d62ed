#pragma once

// The JSON texts inside v1 updates (legacy JSON content, embeds, format values).
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "crdt/any.h"

namespace crdt {

// The entries of an object as JavaScript builds them: a repeated key keeps
// its first place and takes the last value. Keys are found through an index,
// so an object of many keys is read in linear time.
class EntriesBuilder {
 public:
  void set(std::string key, Any value);
  Any::Map take() { return std::move(entries_); }

 private:
  Any::Map entries_;
  std::unordered_map<std::string, size_t> places_;
};

// Parses one JSON text; nullopt when it is not JSON. "undefined" is what
// Yjs writes for an undefined JSON item and parses to Any().
std::optional<Any> parseJson(std::string_view text);

// A number as JavaScript's Number.prototype.toString writes it.
std::string formatNumber(double v);

}  // namespace crdt
