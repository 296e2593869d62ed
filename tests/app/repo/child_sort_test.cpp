/*
 * Sorts lists of ids by keys held in a parallel list and compares the order, one table row per
 * case. A row gives only its keys; the test body makes the ids from their positions, so the
 * expected list reads directly as the permutation the sort applied. The key makers fill the one
 * field their mode compares and leave the others empty or zero. The mode goes in as text through
 * modeOf, so the rows also pin which texts fall back to the update time.
 */
#include "repo/child_sort.h"

#include <gtest/gtest.h>

#include <ostream>

#include <limits>

#include "qt_printers.h"

namespace {

using child_sort::Key;
using child_sort::Mode;

// NaN compares false with every number, so a plain less-than gives a sort no consistent order once
// one is present. The rows with it expect it last both in ascending and in newest-first order.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct SortCase {
  const char* name;
  const char* mode;
  QList<Key> keys;  // of the ids "0", "1", … in turn
  QStringList sorted;
};

void PrintTo(const SortCase& c, std::ostream* out) { *out << c.name; }

class SortByKeysTest : public ::testing::TestWithParam<SortCase> {};

TEST_P(SortByKeysTest, Order) {
  const SortCase& c = GetParam();
  QStringList ids;
  // Key i belongs to the id whose text is i, so both lists have equal length by construction.
  for (qsizetype i = 0; i < c.keys.size(); ++i) ids.push_back(QString::number(i));
  child_sort::sortByKeys(ids, c.keys, child_sort::modeOf(QString(c.mode)));
  EXPECT_EQ(ids, c.sorted);
}

Key titled(const char* lower, bool favorite = false) { return Key{favorite, QString(lower), 0, 0}; }
Key ordered(double order, bool favorite = false) { return Key{favorite, {}, order, 0}; }
Key edited(double updatedMs, bool favorite = false) { return Key{favorite, {}, 0, updatedMs}; }

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SortByKeysTest,
    ::testing::Values(
        SortCase{"NameByCodeUnit",
                 "name",
                 {titled("b"), titled("a"), titled("ab"), titled("\u00e4")},
                 {"1", "2", "0", "3"}},
        SortCase{"NameFavouritesFirst", "name", {titled("a"), titled("z", true)}, {"1", "0"}},
        SortCase{"ManualAscending", "manual", {ordered(3), ordered(-1), ordered(2)}, {"1", "2", "0"}},
        SortCase{"ManualFavouritesFirst", "manual", {ordered(1), ordered(9, true)}, {"1", "0"}},
        // Orders from another device: NaN last, -0.0 before 0.0.
        SortCase{"ManualTotalOrder",
                 "manual",
                 {ordered(kNaN), ordered(0.0), ordered(-0.0), ordered(5)},
                 {"2", "1", "3", "0"}},
        SortCase{"UpdatedNewestFirst", "updated", {edited(1), edited(3), edited(2)}, {"1", "2", "0"}},
        SortCase{"UpdatedNaNLast", "updated", {edited(kNaN), edited(1), edited(3)}, {"2", "1", "0"}},
        SortCase{"UpdatedFavouritesFirst", "updated", {edited(3), edited(1, true)}, {"1", "0"}},
        SortCase{"UnknownModeIsUpdated", "bogus", {edited(1), edited(3)}, {"1", "0"}},
        SortCase{"EmptyModeIsUpdated", "", {edited(1), edited(3)}, {"1", "0"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
