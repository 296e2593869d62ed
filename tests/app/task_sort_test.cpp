/*
 * Checks the comparison that orders tasks by a number, then by id text. A table of cases fixes its
 * sign, and a second test hands it to std::sort as the predicate. Both expect one total order:
 * negative infinity first, -0.0 before 0.0, and NaNs last, equal among themselves.
 */
#include "task_sort.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "qt_printers.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct CmpCase {
  const char* name;
  const char* idA;
  const char* idB;
  double orderA;
  double orderB;
  int sign;  // of the comparison of a with b
};

void PrintTo(const CmpCase& c, std::ostream* out) { *out << c.name; }

class ManualOrderCmpTest : public ::testing::TestWithParam<CmpCase> {};

// Reduces a result to -1, 0 or 1, so the cases hold the comparison to a sign, not a size.
int signOf(int value) { return (value > 0) - (value < 0); }

TEST_P(ManualOrderCmpTest, Sign) {
  const CmpCase& c = GetParam();
  EXPECT_EQ(signOf(task_sort::manualOrderCmp(QString(c.idA), QString(c.idB), c.orderA, c.orderB)), c.sign);
  // Swapped arguments must give the opposite sign, or std::sort could not rely on the comparison.
  EXPECT_EQ(signOf(task_sort::manualOrderCmp(QString(c.idB), QString(c.idA), c.orderB, c.orderA)), -c.sign);
}

// Where the orders differ, the ids mostly point the other way, so a comparison by id alone fails.
// As text "10" comes before "9", since '1' is less than '9'.
INSTANTIATE_TEST_SUITE_P(Cases, ManualOrderCmpTest,
                         ::testing::Values(CmpCase{"SmallerOrderFirst", "9", "1", 1, 2, -1},
                                           CmpCase{"EqualOrdersByIdText", "10", "9", 5, 5, -1},
                                           CmpCase{"PrefixFirst", "1", "10", 5, 5, -1},
                                           CmpCase{"SameIdSameOrder", "7", "7", 5, 5, 0},
                                           CmpCase{"NegativeZeroBeforeZero", "9", "1", -0.0, 0.0, -1},
                                           CmpCase{"NaNAfterLargest", "1", "9", kNaN, 1e308, 1},
                                           CmpCase{"NaNAfterInfinity", "1", "9", kNaN, kInf, 1},
                                           CmpCase{"NaNsEqualThenById", "1", "9", kNaN, -kNaN, -1},
                                           CmpCase{"NegativeInfinityFirst", "9", "1", -kInf, -1e308, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Rows from another device with NaN and signed-zero orders still sort into
// one consistent sequence (a comparator that is not a strict weak order
// makes std::sort misbehave).
TEST(ManualOrderCmp, SortsRowsWithNaNAndSignedZeros) {
  std::vector<TaskRow> rows;
  const double orders[] = {kNaN, 3, 0.0, -0.0, kNaN, -kInf, 3, 1e-300, kNaN, -1};
  for (int i = 0; i < 10; ++i) rows.push_back(TaskRow{QString::number(i), false, {}, orders[i]});
  // After the first round the rows start out sorted; reversing and rotating them by 0 to 6 varies
  // the input.
  for (int round = 0; round < 30; ++round) {
    std::ranges::reverse(rows);
    std::ranges::rotate(rows, rows.begin() + round % 7);
    std::sort(rows.begin(), rows.end(), [](const TaskRow& a, const TaskRow& b) {
      return task_sort::manualOrderCmp(a.id, b.id, a.order, b.order) < 0;
    });
    QStringList ids;
    for (const TaskRow& row : rows) ids.push_back(row.id);
    // Ties fall to the id: 1 and 6 share order 3, and 0, 4 and 8 are the NaNs.
    ASSERT_EQ(ids, (QStringList{"5", "9", "3", "2", "7", "1", "6", "0", "4", "8"}));
  }
}

}  // namespace
