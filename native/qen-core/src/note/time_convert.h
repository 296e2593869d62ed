#pragma once

#include <cstdint>

// Conversions of the 64-bit floats that cross the native boundary into the
// integers the documents store.
namespace qen::time_convert {

// Truncates toward zero; NaN gives 0 and values beyond the signed 64-bit range
// (infinities included) give the nearest bound.
std::int64_t ms_from_f64(double value);

// Truncates toward zero; NaN and negatives give 0, 2^64 and beyond give 2^64-1.
std::uint64_t client_id_from_f64(double value);

}  // namespace qen::time_convert
