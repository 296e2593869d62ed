/*
 * Checks how review turns a stored schedule, a grade and the current time into the next interval,
 * ease, counts and due time, and how parse_grade reads a grade's text. Longer runs feed each
 * result back in as the next schedule. Eases are compared exactly, so even a reordering of the
 * arithmetic in review can fail these tests.
 */
#include "note/card_review.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using qen::card_review::Grade;
using qen::card_review::parse_grade;
using qen::card_review::review;
using qen::card_review::Schedule;

// Milliseconds in a day: 24 * 60 * 60 * 1000.
constexpr std::int64_t kDay = 86'400'000;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

Schedule after_add() { return Schedule{0, 2.5, 0, 0}; }

// The due time is dropped because the next one is counted from the moment of the review.
Schedule as_stored(const qen::card_review::Reviewed& r) {
  return Schedule{r.interval_days, r.ease, r.reps, r.lapses};
}

TEST(CardReview, GradeTextsMatchExactly) {
  EXPECT_EQ(parse_grade("again"), Grade::again);
  EXPECT_EQ(parse_grade("hard"), Grade::hard);
  EXPECT_EQ(parse_grade("easy"), Grade::easy);
  // Case and surrounding spaces matter, and any text that does not match falls back to good
  // instead of failing.
  for (const char* other : {"good", "Again", "again ", " hard", "EASY", "", "x"})
    EXPECT_EQ(parse_grade(other), Grade::good) << '"' << other << '"';
}

struct RunCase {
  const char* why;
  Grade grade;
  std::vector<std::int64_t> intervals;
  std::vector<double> eases;
};

TEST(CardReview, WorkedSchedules) {
  // The first two intervals are fixed at 1 and 6; after that the old interval is multiplied by the
  // ease from before the review. For hard, 6 * 2.22 = 13.32 gives 13 and 13 * 2.08 = 27.04 gives
  // 27, while each review lowers the ease by 0.14.
  const RunCase cases[] = {
      {"good five times: 37.5 rounds up to 38", Grade::good, {1, 6, 15, 38, 95}, {2.5, 2.5, 2.5, 2.5, 2.5}},
      {"hard four times",
       Grade::hard,
       {1, 6, 13, 27},
       {2.36, 2.2199999999999998, 2.0799999999999996, 1.9399999999999997}},
      {"easy once", Grade::easy, {1}, {2.6}},
  };
  for (const auto& c : cases) {
    Schedule s = after_add();
    std::int64_t now = 1'000;
    for (std::size_t i = 0; i < c.intervals.size(); ++i) {
      const auto r = review(s, c.grade, now);
      EXPECT_EQ(r.interval_days, c.intervals[i]) << c.why << " review " << i + 1;
      EXPECT_EQ(r.ease, c.eases[i]) << c.why << " review " << i + 1;
      EXPECT_EQ(r.reps, static_cast<std::int64_t>(i + 1)) << c.why;
      EXPECT_EQ(r.lapses, 0) << c.why;
      EXPECT_EQ(r.due_ms, now + c.intervals[i] * kDay) << c.why;
      s = as_stored(r);
      now = r.due_ms;
    }
  }
}

struct OneCase {
  const char* why;
  Schedule old;
  Grade grade;
  std::int64_t interval, reps, lapses;
  double ease;
};

TEST(CardReview, SingleReviews) {
  // Again takes 0.54 off the ease, 2.5 to 1.96, and 1.3 is the lowest it goes: hard on 1.4 would
  // give 1.26. A NaN ease does not reach the interval at reps 0, where it is fixed at 1, but at
  // reps 3 the product is NaN and becomes 0.
  const OneCase cases[] = {
      {"again on a new card", after_add(), Grade::again, 1, 0, 1, 1.96},
      {"again resets reps and counts a lapse", {10, 2.5, 4, 2}, Grade::again, 1, 0, 3, 1.96},
      {"12.5 rounds away from zero", {5, 2.5, 2, 0}, Grade::good, 13, 3, 0, 2.5},
      {"no interval counts as 0", {std::nullopt, 2.5, 2, 0}, Grade::good, 0, 3, 0, 2.5},
      {"ease at the floor stays", {1, 1.3, 0, 0}, Grade::again, 1, 0, 1, 1.3},
      {"ease falls to the floor", {1, 1.4, 0, 0}, Grade::hard, 1, 1, 0, 1.3},
      {"NaN ease gives the floor", {1, std::nan(""), 0, 0}, Grade::easy, 1, 1, 0, 1.3},
      {"NaN product converts to 0", {1, std::nan(""), 3, 0}, Grade::good, 0, 4, 0, 1.3},
      {"a card made by a setter reviews as new", Schedule{}, Grade::good, 1, 1, 0, 2.5},
  };
  for (const auto& c : cases) {
    const auto r = review(c.old, c.grade, 500);
    EXPECT_EQ(r.interval_days, c.interval) << c.why;
    EXPECT_EQ(r.reps, c.reps) << c.why;
    EXPECT_EQ(r.lapses, c.lapses) << c.why;
    EXPECT_EQ(r.ease, c.ease) << c.why;
    EXPECT_EQ(r.due_ms, 500 + c.interval * kDay) << c.why;
  }
}

TEST(CardReview, HostileStoredValuesSaturateInsteadOfOverflowing) {
  // The interval, the due time and both counts stop at the largest value instead of wrapping.
  const auto huge = review(Schedule{kMax, 2.5, 5, 0}, Grade::good, 0);
  EXPECT_EQ(huge.interval_days, kMax);
  EXPECT_EQ(huge.due_ms, kMax);
  const auto late = review(Schedule{1, 2.5, 0, kMax}, Grade::again, kMax);
  EXPECT_EQ(late.lapses, kMax);
  EXPECT_EQ(late.due_ms, kMax);
  const auto counted = review(Schedule{1, 2.5, kMax, 0}, Grade::good, 0);
  EXPECT_EQ(counted.reps, kMax);
  const auto negative =
      review(Schedule{-10, 2.5, 5, 0}, Grade::good, std::numeric_limits<std::int64_t>::min());
  // Negative intervals are multiplied as they are, -10 * 2.5 = -25, and the due time then stops at
  // the smallest value.
  EXPECT_EQ(negative.interval_days, -25);
  EXPECT_EQ(negative.due_ms, std::numeric_limits<std::int64_t>::min());
}

}  // namespace
