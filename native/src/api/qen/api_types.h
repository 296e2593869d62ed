#pragma once

// The C++ type of each wire type word of the interface definition (qen_api.def).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qen::api {

using Nothing = void;
using Text = std::string;  // UTF-8
using OptText = std::optional<std::string>;
using Bytes = std::vector<std::uint8_t>;
using OptBytes = std::optional<std::vector<std::uint8_t>>;
using Bool = bool;
using U32 = std::uint32_t;
using F64 = double;
using U32List = std::vector<std::uint32_t>;
using TextList = std::vector<std::string>;

// The new schedule that card_review wrote; the counts are integers carried as doubles.
struct CardSchedule {
  double interval_days = 0;
  double ease = 0;
  double reps = 0;
  double lapses = 0;
  double due_ms = 0;

  bool operator==(const CardSchedule&) const = default;
};

using OptCardSchedule = std::optional<CardSchedule>;

}  // namespace qen::api
