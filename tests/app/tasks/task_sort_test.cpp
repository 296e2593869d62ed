#include "tasks/task_sort.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "base/stored_json.h"
#include "qt_printers.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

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

int signOf(int value) { return (value > 0) - (value < 0); }

TEST_P(ManualOrderCmpTest, Sign) {
  const CmpCase& c = GetParam();
  EXPECT_EQ(signOf(task_sort::manualOrderCmp(QString(c.idA), QString(c.idB), c.orderA, c.orderB)), c.sign);
  EXPECT_EQ(signOf(task_sort::manualOrderCmp(QString(c.idB), QString(c.idA), c.orderB, c.orderA)), -c.sign);
}

INSTANTIATE_TEST_SUITE_P(Cases, ManualOrderCmpTest,
                         ::testing::Values(CmpCase{"SmallerOrderFirst", "9", "1", 1, 2, -1},
                                           CmpCase{"EqualOrdersByIdText", "10", "9", 5, 5, -1},
                                           CmpCase{"PrefixFirst", "1", "10", 5, 5, -1},
                                           CmpCase{"SameIdSameOrder", "7", "7", 5, 5, 0},
                                           CmpCase{"NegativeZeroBeforeZero", "9", "1", -0.0, 0.0, -1},
                                           CmpCase{"NaNAfterLargest", "1", "9", kNaN, 1e308, 1},
                                           CmpCase{"NaNAfterInfinity", "1", "9", kNaN, kInfinity, 1},
                                           CmpCase{"NaNsEqualThenById", "1", "9", kNaN, -kNaN, -1},
                                           CmpCase{"NegativeInfinityFirst", "9", "1", -kInfinity, -1e308,
                                                   -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Rows from another device with NaN and signed-zero orders still sort into
// one consistent sequence (a comparator that is not a strict weak order
// makes std::sort misbehave).
TEST(ManualOrderCmp, SortsRowsWithNaNAndSignedZeros) {
  std::vector<TaskRow> rows;
  const double orders[] = {kNaN, 3, 0.0, -0.0, kNaN, -kInfinity, 3, 1e-300, kNaN, -1};
  for (int i = 0; i < 10; ++i) rows.push_back(TaskRow{QString::number(i), false, {}, orders[i]});
  for (int round = 0; round < 30; ++round) {
    std::ranges::reverse(rows);
    std::ranges::rotate(rows, rows.begin() + round % 7);
    std::sort(rows.begin(), rows.end(), [](const TaskRow& a, const TaskRow& b) {
      return task_sort::manualOrderCmp(a.id, b.id, a.order, b.order) < 0;
    });
    QStringList ids;
    for (const TaskRow& row : rows) ids.push_back(row.id);
    ASSERT_EQ(ids, (QStringList{"5", "9", "3", "2", "7", "1", "6", "0", "4", "8"}));
  }
}

// ---- spreading colliding orders ----

// "id=order" per entry, by id, so that a failure shows the whole map.
QString describe(const QHash<QString, double>& orders) {
  QStringList parts;
  for (auto it = orders.cbegin(); it != orders.cend(); ++it)
    parts.push_back(it.key() + u'=' + stored_json::number(it.value()));
  parts.sort();
  return parts.join(u' ');
}

struct RepairOrderCase {
  const char* name;
  QList<OrderEntry> entries;
  const char* changed;
};

void PrintTo(const RepairOrderCase& c, std::ostream* out) { *out << c.name; }

class OrderRepairsTest : public ::testing::TestWithParam<RepairOrderCase> {};

TEST_P(OrderRepairsTest, Changed) {
  const RepairOrderCase& c = GetParam();
  EXPECT_EQ(describe(task_sort::orderRepairs(c.entries)), QString(c.changed));
  // The entries may come in any order.
  QList<OrderEntry> reversed = c.entries;
  std::ranges::reverse(reversed);
  EXPECT_EQ(describe(task_sort::orderRepairs(reversed)), QString(c.changed));
}

const double kAboveFive = std::nextafter(5.0, 10.0);

INSTANTIATE_TEST_SUITE_P(
    Cases, OrderRepairsTest,
    ::testing::Values(
        RepairOrderCase{"SecondOfTwoToMidpoint", {{"a", 60000}, {"b", 60000}, {"c", 120000}}, "b=90000"},
        RepairOrderCase{"RunAtEndSpreadsBySteps", {{"a", 100}, {"b", 100}, {"c", 100}}, "b=60100 c=120100"},
        // Ties are ordered by id: "10" keeps the order, "9" moves.
        RepairOrderCase{"RunInIdOrder", {{"9", 5}, {"10", 5}, {"x", 7}}, "9=6"},
        RepairOrderCase{"TwoRuns", {{"a", 1}, {"b", 1}, {"c", 3}, {"d", 3}, {"e", 4}}, "b=2 d=3.5"},
        RepairOrderCase{"SignedZerosCollide", {{"a", -0.0}, {"b", 0.0}, {"c", 60000}}, "b=30000"},
        // No double lies strictly between 5 and the next one up.
        RepairOrderCase{"PrecisionRunsOutRenumbersAll",
                        {{"a", 5}, {"b", 5}, {"c", kAboveFive}, {"d", 9}},
                        "a=60000 b=120000 c=180000 d=240000"},
        RepairOrderCase{"RunAtHugeOrderRenumbers", {{"a", 1e300}, {"b", 1e300}}, "a=60000 b=120000"},
        // NaN orders never collide with each other; a run right before them
        // has no number to spread towards, so the whole list is renumbered.
        RepairOrderCase{"NaNsNeverRun", {{"a", 1}, {"b", kNaN}, {"c", kNaN}}, ""},
        RepairOrderCase{
            "RunBeforeNaNRenumbers", {{"a", 5}, {"b", 5}, {"c", kNaN}}, "a=60000 b=120000 c=180000"},
        RepairOrderCase{"RunBeforeInfinityRenumbers",
                        {{"a", 5}, {"b", 5}, {"c", kInfinity}},
                        "a=60000 b=120000 c=180000"},
        RepairOrderCase{"NoCollision", {{"a", 1}, {"b", 2}, {"c", 3}}, ""}, RepairOrderCase{"Empty", {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- orders for dropped rows ----

struct DropCase {
  const char* name;
  QList<OrderEntry> entries;
  std::optional<double> after;
  QSet<QString> moving;
  int count;
  QList<double> orders;
  std::optional<double> next;
};

void PrintTo(const DropCase& c, std::ostream* out) { *out << c.name; }

class DropOrdersTest : public ::testing::TestWithParam<DropCase> {};

TEST_P(DropOrdersTest, Orders) {
  const DropCase& c = GetParam();
  EXPECT_EQ(task_sort::dropOrders(c.entries, c.after, c.moving, c.count), c.orders);
  EXPECT_EQ(task_sort::_nextOrder(c.entries, c.after, c.moving), c.next);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DropOrdersTest,
    ::testing::Values(
        DropCase{"OnlyMovingRows", {{"a", 7}, {"b", 9}}, {}, {"a", "b"}, 2, {60000, 120000}, {}},
        DropCase{"OnTop",
                 {{"a", 60000}, {"b", 120000}, {"m", 500000}},
                 {},
                 {"m"},
                 3,
                 {59997, 59998, 59999},
                 60000},
        DropCase{"AtEnd", {{"a", 60000}, {"b", 180000}, {"m", 1}}, 180000, {"m"}, 2, {180001, 180002}, {}},
        DropCase{"Between", {{"a", 60000}, {"b", 120000}}, 60000, {"m"}, 2, {80000, 100000}, 120000},
        // A moving row between the two is not a neighbour.
        DropCase{"MovingRowSkipped",
                 {{"a", 60000}, {"m", 70000}, {"b", 120000}},
                 60000,
                 {"m"},
                 1,
                 {90000},
                 120000},
        // A NaN order sorts after every number: it is no neighbour of a drop on top.
        DropCase{"NaNRowIsNoNeighbour", {{"n", kNaN}, {"m", 1}}, {}, {"m"}, 2, {60000, 120000}, {}},
        DropCase{"NothingToPlace", {{"a", 1}}, {}, {}, 0, {}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- parent repair ----

SubLinkEntry top(const char* id, double order, const char* sp = "") { return {id, order, sp, false}; }
SubLinkEntry sub(const char* id, double order, const char* sp = "") { return {id, order, sp, true}; }

// "orders …; unSub …; sp …" with ids sorted, so that a failure shows everything.
QString describe(const ParentRepairs& repairs) {
  QStringList unSub(repairs.unSub.cbegin(), repairs.unSub.cend());
  unSub.sort();
  QStringList sp;
  for (auto it = repairs.sp.cbegin(); it != repairs.sp.cend(); ++it)
    sp.push_back(it.key() + u'=' + it.value());
  sp.sort();
  return "orders " + describe(repairs.orders) + "; unSub " + unSub.join(u' ') + "; sp " + sp.join(u' ');
}

struct ParentCase {
  const char* name;
  QList<SubLinkEntry> rows;
  const char* repairs;
};

void PrintTo(const ParentCase& c, std::ostream* out) { *out << c.name; }

class ParentRepairsTest : public ::testing::TestWithParam<ParentCase> {};

TEST_P(ParentRepairsTest, Repairs) {
  const ParentCase& c = GetParam();
  const ParentRepairs repairs = task_sort::parentRepairs(c.rows);
  EXPECT_EQ(describe(repairs), QString(c.repairs));
  EXPECT_EQ(repairs.isEmpty(), QString(c.repairs) == "orders ; unSub ; sp ");
  QList<SubLinkEntry> reversed = c.rows;
  std::ranges::reverse(reversed);
  EXPECT_EQ(describe(task_sort::parentRepairs(reversed)), QString(c.repairs));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParentRepairsTest,
    ::testing::Values(
        ParentCase{"NothingToRepair",
                   {top("A", 60000), sub("a", 90000, "A@90000.0"), top("B", 120000)},
                   "orders ; unSub ; sp "},
        ParentCase{"MissingParentLosesFlag",
                   {top("A", 60000), sub("s", 90000, "gone@90000.0")},
                   "orders ; unSub s; sp s="},
        ParentCase{
            "MovedBackBetweenBlockAndNext",
            {top("A", 60000), sub("a", 70000, "A@70000.0"), top("B", 120000), sub("s", 150000, "A@150000.0")},
            "orders s=95000; unSub ; sp s=A@95000.0"},
        ParentCase{
            "MovedBackToEndOfList",
            {top("B", 60000), sub("s", 90000, "A@90000.0"), top("A", 120000), sub("a", 150000, "A@150000.0")},
            "orders s=150001; unSub ; sp s=A@150001.0"},
        // Two rows for one parent keep their manual order.
        ParentCase{"GroupKeepsOrder",
                   {top("A", 60000), top("B", 120000), sub("s1", 150000, "A@150000.0"),
                    sub("s2", 160000, "A@160000.0")},
                   "orders s1=80000 s2=100000; unSub ; sp s1=A@80000.0 s2=A@100000.0"},
        ParentCase{"FirstRowLinkedToLaterParent",
                   {sub("s", 1, "A@1.0"), top("A", 60000), top("B", 120000)},
                   "orders s=90000; unSub ; sp s=A@90000.0"},
        // No order lies strictly between A and B: s stays and is relinked.
        ParentCase{"NoRoomStaysAndRelinks",
                   {top("A", 5), top("B", kAboveFive), sub("s", 10, "A@10.0")},
                   "orders ; unSub ; sp s=B@10.0"},
        // A parent ordered NaN stands last; nothing can follow it.
        ParentCase{"ParentWithNaNOrderStaysAndRelinks",
                   {top("B", 1), sub("s", 2, "A@2.0"), top("A", kNaN)},
                   "orders ; unSub ; sp s=B@2.0"},
        ParentCase{"StaleLinkFollowsPosition",
                   {top("A", 60000), top("B", 120000), sub("s", 150000, "A@1.0")},
                   "orders ; unSub ; sp s=B@150000.0"},
        ParentCase{"LeadingSubTasks",
                   {sub("s1", 1, "X@5.0"), sub("s2", 2), top("T", 3)},
                   "orders ; unSub ; sp s1= s2=s1@2.0"},
        // Sub-tasks at the top hang under the first row, itself unlinked: nothing to repair.
        ParentCase{"LeadingSubTasksUnderFirstRow",
                   {sub("s1", 1), sub("s2", 2, "s1@2.0"), top("T", 3), sub("t", 4, "T@4.0")},
                   "orders ; unSub ; sp "},
        ParentCase{"LinkAtAnotherOrder", {top("T", 1), sub("s", 2, "T@3.0")}, "orders ; unSub ; sp s=T@2.0"},
        // Every link holds but the last one: the rows before it prove nothing.
        ParentCase{
            "LastLinkStale",
            {top("A", 1), sub("a1", 2, "A@2.0"), top("B", 3), sub("b1", 4, "B@4.0"), sub("b2", 5, "B@9.0")},
            "orders ; unSub ; sp b2=B@5.0"},
        ParentCase{"EmptyLinkGetsOne", {top("T", 60000), sub("s", 90000)}, "orders ; unSub ; sp s=T@90000.0"},
        ParentCase{"TopLevelLinkCleared", {top("T", 60000, "X@60000.0")}, "orders ; unSub ; sp T="},
        // A link to a row that is itself a sub-task is ignored, so links that
        // point at each other cannot move rows around.
        ParentCase{
            "LinkToSubTaskIgnored",
            {top("A", 60000), sub("a", 90000, "A@90000.0"), top("B", 120000), sub("s", 150000, "a@150000.0")},
            "orders ; unSub ; sp s=B@150000.0"},
        ParentCase{"LinksInCycle",
                   {top("T", 1), sub("s1", 2, "s2@2.0"), sub("s2", 3, "s1@3.0")},
                   "orders ; unSub ; sp s1=T@2.0 s2=T@3.0"},
        ParentCase{"SelfLink", {top("T", 1), sub("s", 2, "s@2.0")}, "orders ; unSub ; sp s=T@2.0"},
        // The link is read at its last "@"; ids may hold one.
        ParentCase{"ParentIdWithAt", {top("a@b", 1), sub("s", 2, "a@b@2.0")}, "orders ; unSub ; sp "},
        ParentCase{"LinkWithoutParentId", {top("T", 1), sub("s", 2, "@2.0")}, "orders ; unSub ; sp s=T@2.0"},
        ParentCase{"LinkWithoutNumber", {top("T", 1), sub("s", 2, "T@two")}, "orders ; unSub ; sp s=T@2.0"},
        ParentCase{"LinkInExponentForm", {top("T", 1), sub("s", 1e21, "T@1e+21")}, "orders ; unSub ; sp "},
        // NaN is written "null", which no number reads: the text is kept as it is.
        ParentCase{"NaNOrderGetsLink", {top("T", 1), sub("s", kNaN)}, "orders ; unSub ; sp s=T@null"},
        ParentCase{"NaNOrderKeepsLink", {top("T", 1), sub("s", kNaN, "T@null")}, "orders ; unSub ; sp "}),
    [](const auto& info) { return std::string(info.param.name); });

// An orphan no longer counts as a sub-task: the rows after it become its own.
TEST(ParentRepairs, OrphanBecomesParentOfFollowingRows) {
  const ParentRepairs repairs =
      task_sort::parentRepairs({top("A", 1), sub("o", 2, "gone@2.0"), sub("s", 3, "A@1.0")});
  EXPECT_EQ(describe(repairs), "orders ; unSub o; sp o= s=o@3.0");
}

TEST(StableSort, EqualItemsKeepTheirOrder) {
  QList<std::pair<int, char>> items{{2, 'a'}, {1, 'b'}, {2, 'c'}, {1, 'd'}, {0, 'e'}};
  task_sort::_stableSort(items, [](const auto& x, const auto& y) { return x.first - y.first; });
  EXPECT_EQ(items, (QList<std::pair<int, char>>{{0, 'e'}, {1, 'b'}, {1, 'd'}, {2, 'a'}, {2, 'c'}}));
}

// ---- sorting by column ----

struct ValueCase {
  const char* name;
  const char* key;
  const char* type;  // of the column key; "" for none stored
  QString a;
  QString b;
  int sign;  // of the comparison of a with b
};

void PrintTo(const ValueCase& c, std::ostream* out) { *out << c.name; }

class CmpValuesTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(CmpValuesTest, Sign) {
  const ValueCase& c = GetParam();
  QHash<QString, QString> types;
  if (*c.type) types.insert(c.key, c.type);
  const TaskSorter sorter(types);
  // Ids in the opposite order of the values, so that only "created" reads them.
  const SortTask a{{{c.key, c.a}}, "2"};
  const SortTask b{{{c.key, c.b}}, "1"};
  EXPECT_EQ(signOf(sorter.cmpValues(c.key, a, b)), c.sign);
  EXPECT_EQ(signOf(sorter.cmpValues(c.key, b, a)), -c.sign);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CmpValuesTest,
    ::testing::Values(
        ValueCase{"NumbersAsNumbers", "c", "", "10", "9", 1},
        ValueCase{"NumberAgainstWordAsText", "c", "", "10", "abc", -1},
        ValueCase{"CaseIgnored", "c", "", "apple", "Banana", -1},
        ValueCase{"SameTextOtherCase", "c", "", "Apple", "apple", 0},
        ValueCase{"NegativeZeroFirst", "c", "", "-0", "0", -1},
        ValueCase{"ValueBeforeEmpty", "c", "", "x", "", -1},
        ValueCase{"BlankIsEmpty", "c", "", " \t", "x", 1}, ValueCase{"BothEmpty", "c", "", "", "  ", 0},
        ValueCase{"TrimmedBeforeReading", "c", "", " 9 ", "10", -1},
        ValueCase{"CountUsesGeneralRule", "c", "count", "3", "12", -1},
        ValueCase{"Priority", "priority", "", "2", "10", -1},
        ValueCase{"DeadlineChronological", "deadline", "", "2025-03-05", "2025-03-04T23:30", 1},
        // The same time in two forms: equal, though not as texts.
        ValueCase{"DeadlineSameTimeOtherForm", "deadline", "", "2025-03-05T09:30:00.000", "2025-03-05T09:30",
                  0},
        ValueCase{"CompletedDateNotDatesAsNumbers", "completed_date", "", "10", "9", 1},
        ValueCase{"CompletedDateAgainstWordAsText", "completed_date", "", "2025-03-05", "soon", -1},
        // By the first lead time: 15 minutes against 60.
        ValueCase{"ReminderFirstLead", "reminder", "", "e15,p30", "60", -1},
        ValueCase{"ReminderUnreadableAsText", "reminder", "", "60", "none", -1},
        // In a number column cells are amount formulas; elsewhere text.
        ValueCase{"NumberColumnFormula", "c", "number", "=2*3", "5", 1},
        ValueCase{"TextColumnFormulaAsText", "c", "", "2*3", "5", -1},
        ValueCase{"NumberColumnThousands", "c", "number", "1,5", "2", 1},
        ValueCase{"NumberColumnUnreadableAsText", "c", "number", "abc", "=5", 1},
        ValueCase{"MediaBeforeEmptyList", "m", "files", R"([{"id":"1","name":"b"}])", "[]", -1},
        ValueCase{"MediaByFirstTitle", "m", "audio", R"([{"id":"1","title":"B"},{"id":"2","title":"a"}])",
                  R"([{"id":"3","title":"a"},{"id":"4","title":"z"}])", 1},
        ValueCase{"MediaTitleBeforeName", "m", "files", R"([{"id":"1","title":"Zed","name":"a"}])",
                  R"([{"id":"2","name":"b"}])", 1},
        ValueCase{"MediaFewerFirst", "m", "files", R"([{"id":"1","name":"z"}])",
                  R"([{"id":"2","name":"a"},{"id":"3","name":"b"}])", -1},
        ValueCase{"MediaInvalidJsonIsEmpty", "m", "files", "[{", R"([{"id":"1","name":"b"}])", 1},
        ValueCase{"MediaOnlyMapsCount", "m", "files", R"(["x", 1])", R"([{"id":"1"}])", 1},
        ValueCase{"MediaNotAList", "m", "files", R"({"id":"1","name":"a"})", R"([{"id":"1"}])", 1},
        // Creation order from the ids, whatever the cells hold.
        ValueCase{"CreatedById", "created", "", "1", "2", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TaskSorter, TypeOfDefaultsToText) {
  const TaskSorter sorter({{"amount", "number"}});
  EXPECT_EQ(sorter.typeOf("amount"), "number");
  EXPECT_EQ(sorter.typeOf("title"), "text");
}

TEST(TaskSorter, HasSortValue) {
  const TaskSorter sorter({{"m", "files"}});
  const auto task = [](const char* key, const char* value) { return SortTask{{{key, value}}, "1"}; };
  EXPECT_TRUE(sorter.hasSortValue("c", task("c", " x ")));
  EXPECT_FALSE(sorter.hasSortValue("c", task("c", "  ")));
  EXPECT_FALSE(sorter.hasSortValue("c", task("other", "x")));
  EXPECT_TRUE(sorter.hasSortValue("m", task("m", R"([{"id":"1"}])")));
  EXPECT_FALSE(sorter.hasSortValue("m", task("m", "[]")));
  EXPECT_FALSE(sorter.hasSortValue("m", task("m", "not json")));
  EXPECT_FALSE(sorter.hasSortValue("created", task("created", "x")));
}

TEST(TaskSorter, MediaInfo) {
  EXPECT_EQ(
      TaskSorter::_mediaInfo(u" [1, {\"id\":\"a\",\"name\":\"Photo.JPG\"}, {\"id\":\"b\",\"title\":\"x\"}] "),
      (std::pair<int, QString>{2, "photo.jpg"}));
  // A title that is no text ends the list, as in every reader of media lists.
  EXPECT_EQ(TaskSorter::_mediaInfo(u"[{\"id\":\"a\",\"title\":5,\"name\":\"n\"}]"),
            (std::pair<int, QString>{0, ""}));
  EXPECT_EQ(TaskSorter::_mediaInfo(u""), (std::pair<int, QString>{0, ""}));
}

TaskRow row(const char* id, const char* value) { return TaskRow{id, false, {{"v", value}}, 0}; }
SortTask toTask(const TaskRow& r) { return SortTask{r.fields, r.id}; }

QStringList idsOf(const QList<TaskRow>& rows) {
  QStringList ids;
  for (const TaskRow& r : rows) ids.push_back(r.id);
  return ids;
}

struct SortCase {
  const char* name;
  const char* key;
  bool ascending;
  QStringList top;
  QStringList subsOfP;  // sub-tasks of the row "P"
};

void PrintTo(const SortCase& c, std::ostream* out) { *out << c.name; }

class SortWithSubsTest : public ::testing::TestWithParam<SortCase> {};

// Top rows in manual order: "e1" empty, "b" 2, "P" empty with sub-tasks 5, 3
// and an empty one, "e2" empty, "a" 4, "t" 2 (ties with "b").
TEST_P(SortWithSubsTest, Order) {
  const SortCase& c = GetParam();
  QList<TaskRow> top{row("e1", ""), row("b", "2"), row("P", ""), row("e2", ""), row("a", "4"), row("t", "2")};
  QHash<QString, QList<TaskRow>> subs{
      {"P", {row("s5", "5"), row("sE", ""), row("s3", "3"), row("s5b", "5")}}};
  TaskSorter().sortWithSubs(top, subs, c.key, c.ascending, toTask);
  EXPECT_EQ(idsOf(top), c.top);
  EXPECT_EQ(idsOf(subs["P"]), c.subsOfP);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SortWithSubsTest,
    ::testing::Values(
        // P sorts as its smallest sub-task value 3; empties last, in manual order.
        SortCase{"Ascending", "v", true, {"b", "t", "P", "a", "e1", "e2"}, {"s3", "s5", "s5b", "sE"}},
        // P sorts as 5; empties first; ties keep manual order in both directions.
        SortCase{"Descending", "v", false, {"e1", "e2", "P", "a", "b", "t"}, {"sE", "s5", "s5b", "s3"}},
        SortCase{
            "CreatedAscending", "created", true, {"P", "a", "b", "e1", "e2", "t"}, {"s3", "s5", "s5b", "sE"}},
        SortCase{"CreatedNewestFirst",
                 "created",
                 false,
                 {"t", "e2", "e1", "b", "a", "P"},
                 {"sE", "s5b", "s5", "s3"}}),
    [](const auto& info) { return std::string(info.param.name); });

// An amount column keeps its empty cells last in both directions; other columns put them first when
// descending.
TEST(TaskSorter, AnAmountColumnSortsItsEmptyCellsLastBothWays) {
  const TaskSorter sorter({{"v", "number"}});
  for (const bool ascending : {true, false}) {
    SCOPED_TRACE(ascending ? "ascending" : "descending");
    QList<TaskRow> top{row("e1", ""), row("b", "2"), row("P", ""), row("e2", " "), row("a", "=2*2")};
    QHash<QString, QList<TaskRow>> subs{{"P", {row("s5", "5"), row("sE", ""), row("s3", "3")}}};
    sorter.sortWithSubs(top, subs, "v", ascending, toTask);
    EXPECT_EQ(idsOf(top), ascending ? QStringList({"b", "P", "a", "e1", "e2"})
                                    : QStringList({"P", "a", "b", "e1", "e2"}));
    EXPECT_EQ(idsOf(subs["P"]),
              ascending ? QStringList({"s3", "s5", "sE"}) : QStringList({"s5", "s3", "sE"}));
  }
}

TEST(TaskSorter, ProxyFor) {
  const TaskSorter sorter;
  const QList<TaskRow> subs{row("s5", "5"), row("s3", "3"), row("s3b", "3"), row("sE", "")};
  EXPECT_EQ(sorter.proxyFor(row("P", ""), subs, "v", true, toTask).id, "s3");
  EXPECT_EQ(sorter.proxyFor(row("P", ""), subs, "v", false, toTask).id, "s5");
  EXPECT_EQ(sorter.proxyFor(row("P", "9"), subs, "v", true, toTask).id, "P");
  EXPECT_EQ(sorter.proxyFor(row("P", ""), {row("sE", "")}, "v", true, toTask).id, "P");
}

// Mixed numbers and words make the comparison intransitive (9 < 10 as
// numbers, 10 < 1a and 1a < 9 as text); the sort must still finish and keep
// every row.
TEST(TaskSorter, IntransitiveValuesKeepEveryRow) {
  QList<TaskRow> top;
  const char* values[] = {"10", "9", "1a", "", "2", "1b", "100", "9a"};
  for (int i = 0; i < 64; ++i) top.push_back(row(QByteArray::number(i).constData(), values[i % 8]));
  QHash<QString, QList<TaskRow>> subs;
  TaskSorter().sortWithSubs(top, subs, "v", true, toTask);
  QStringList ids = idsOf(top);
  ids.sort();
  QStringList expected;
  for (int i = 0; i < 64; ++i) expected.push_back(QString::number(i));
  expected.sort();
  EXPECT_EQ(ids, expected);
}

}  // namespace
