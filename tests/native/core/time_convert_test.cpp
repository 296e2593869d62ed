/*
 * Runs tables of doubles through two conversions, one to a signed 64-bit millisecond count and one
 * to an unsigned 64-bit client id, and compares the results exactly. Both drop the fraction, map
 * NaN to 0 and clamp what does not fit. They part below zero: the signed one keeps negatives down
 * to -2^63, while the unsigned one turns -5 into 0.
 */
#include "note/time_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using qen::time_convert::client_id_from_f64;
using qen::time_convert::ms_from_f64;

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMaxMs = std::numeric_limits<std::int64_t>::max();

struct MsCase {
  const char* why;
  double in;
  std::int64_t out;
};

TEST(TimeConvert, MillisecondsTruncateAndSaturate) {
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  // Just below 2^63 doubles are 1024 apart, so the last value before the bound is 2^63 - 1024.
  const MsCase cases[] = {
      {"NaN gives 0", nan, 0},
      {"fraction truncates", 1234.9, 1234},
      {"negative fraction truncates toward zero", -1234.9, -1234},
      {"huge saturates high", 1e300, kMaxMs},
      {"huge negative saturates low", -1e300, kMin},
      {"infinity saturates high", inf, kMaxMs},
      {"minus infinity saturates low", -inf, kMin},
      {"2^63 is out of range", 9223372036854775808.0, kMaxMs},
      {"-2^63 is the exact bound", -9223372036854775808.0, kMin},
      {"largest double below 2^63 converts exactly", 9223372036854774784.0, 9223372036854774784LL},
      {"negative zero", -0.0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ms_from_f64(c.in), c.out) << c.why;
}

struct ClientCase {
  const char* why;
  double in;
  std::uint64_t out;
};

TEST(TimeConvert, ClientIdTruncatesAndClamps) {
  // 2^63 lies past the signed range, so a conversion that went through int64_t would fail that
  // row.
  const ClientCase cases[] = {
      {"NaN gives 0", std::nan(""), 0},
      {"negative gives 0", -5, 0},
      {"fraction truncates", 1234.9, 1234},
      {"beyond 2^64 clamps", 1e30, std::numeric_limits<std::uint64_t>::max()},
      {"2^64 clamps", 18446744073709551616.0, std::numeric_limits<std::uint64_t>::max()},
      {"infinity clamps", std::numeric_limits<double>::infinity(), std::numeric_limits<std::uint64_t>::max()},
      {"2^63 fits", 9223372036854775808.0, 9223372036854775808ULL},
  };
  for (const auto& c : cases) EXPECT_EQ(client_id_from_f64(c.in), c.out) << c.why;
}

}  // namespace
