/*
 * Turns a stored schedule and a grade into the next schedule, keeping no state between calls. The
 * review picks interval and counters by whether the card was forgotten, takes the new ease from a
 * numeric quality, and sets the due time from the interval. The interval grows by the old ease;
 * the new ease first counts at a later review.
 */
#include "note/card_review.h"

#include <cmath>
#include <limits>

#include "note/time_convert.h"

namespace qen::card_review {

namespace {

constexpr std::int64_t kDayMs = 86'400'000;
constexpr double kEaseFloor = 1.3;

int quality(Grade grade) {
  switch (grade) {
    case Grade::again:
      return 1;
    case Grade::hard:
      return 3;
    case Grade::good:
      return 4;
    case Grade::easy:
      return 5;
  }
  return 4;
}

// Counters and times saturate instead of wrapping, so a hostile stored value
// cannot make the arithmetic overflow.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  // An addition overflows only when both terms have the same sign, so the sign of b alone tells
  // which limit was passed.
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

std::int64_t saturating_mul(std::int64_t a, std::int64_t b) {
  std::int64_t product = 0;
  if (!__builtin_mul_overflow(a, b, &product)) return product;
  return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min()
                            : std::numeric_limits<std::int64_t>::max();
}

std::int64_t next_interval(const Schedule& old) {
  if (old.reps == 0) return 1;
  if (old.reps == 1) return 6;
  // After 1 and 6 days, an ease of 2.5 gives 6 * 2.5 = 15.
  const double grown = static_cast<double>(old.interval_days.value_or(0)) * old.ease;
  return time_convert::ms_from_f64(std::round(grown));
}

// From an ease of 2.5, easy gives 2.6, good stays at 2.5, hard gives 2.5 + (0.1 - 0.24) = 2.36 and
// again gives 1.96.
double next_ease(double ease, int q) {
  // The order of operations is fixed: other orders round differently.
  const double d = 5.0 - q;
  double t = 0.02 * d + 0.08;
  t = t * d;
  const double next = ease + (0.1 - t);
  if (!(next > kEaseFloor)) return kEaseFloor;  // NaN fails the comparison as well
  return next;
}

}  // namespace

Grade parse_grade(std::string_view text) {
  if (text == "again") return Grade::again;
  if (text == "hard") return Grade::hard;
  if (text == "easy") return Grade::easy;
  return Grade::good;
}

Reviewed review(const Schedule& old, Grade grade, std::int64_t now_ms) {
  Reviewed next;
  if (grade == Grade::again) {
    next.interval_days = 1;
    // At 0 the card takes the steps of 1 and 6 days anew on its next two passing grades.
    next.reps = 0;
    next.lapses = saturating_add(old.lapses, 1);
  } else {
    next.interval_days = next_interval(old);
    next.reps = saturating_add(old.reps, 1);
    next.lapses = old.lapses;
  }
  next.ease = next_ease(old.ease, quality(grade));
  next.due_ms = saturating_add(now_ms, saturating_mul(next.interval_days, kDayMs));
  return next;
}

}  // namespace qen::card_review
