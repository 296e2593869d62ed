#pragma once

// The JSON texts inside v1 updates (legacy JSON content, embeds, format values).
#include <optional>
#include <string>
#include <string_view>

#include "crdt/any.h"

namespace crdt {

// Parses one JSON text; nullopt when it is not JSON. "undefined" is what
// Yjs writes for an undefined JSON item and parses to Any().
std::optional<Any> parseJson(std::string_view text);

// A number as JavaScript's Number.prototype.toString writes it.
std::string formatNumber(double v);

}  // namespace crdt
