#include "note/time_convert.h"

#include <cmath>
#include <limits>

namespace qen::time_convert {

namespace {
// Both bounds are exact powers of two, so the comparisons below are exact.
constexpr double kTwoPow63 = 9223372036854775808.0;
constexpr double kTwoPow64 = 18446744073709551616.0;
}  // namespace

std::int64_t ms_from_f64(double value) {
  if (std::isnan(value)) return 0;
  if (value >= kTwoPow63) return std::numeric_limits<std::int64_t>::max();
  if (value <= -kTwoPow63) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

std::uint64_t client_id_from_f64(double value) {
  if (std::isnan(value) || value <= 0) return 0;
  if (value >= kTwoPow64) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

}  // namespace qen::time_convert
