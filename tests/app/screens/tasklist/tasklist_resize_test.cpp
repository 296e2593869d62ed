// Column widths set by hand: a drag's travel on the fitted width within
// 50..2000, the reset of a double click (the title to its fit width, any
// other column back to fitting), and the widths this device keeps.
#include <QtGui/QFont>
#include <algorithm>
#include <cmath>

#include "platform/kv_io.h"
#include "tasklist_test.h"

namespace {

class TaskListResizeTest : public TaskListTest {
 protected:
  const ColDef& col(const QString& key) { return *state->model().columns().byKey(key); }
  QList<ColDef> shown() {
    QList<ColDef> out;
    for (const ColDef& c : state->model().columns().all())
      if (c.shown) out.push_back(c);
    return out;
  }
};

TEST_F(TaskListResizeTest, ADragAddsItsTravelToTheShownWidthWithinTheLimits) {
  const QString id = task("Call the plumber about the kitchen tap", 60000);
  qen::taskSetField(list, id, "status", "Waiting", repo::nowMs());
  TaskListParts& s = open();
  s.sizing().fit(QFont(), shown(), s.model().rows().all());
  const double fitted = s.fitting().width(col("status"));
  ASSERT_FALSE(col("status").userWidth);
  struct Case {
    double travel;
    double width;
  };
  // Each step starts from the width the last one left.
  const Case cases[] = {{30, fitted + 30}, {-10, fitted + 20}, {-5000, 50}, {9000, 2000}};
  for (const Case& c : cases) {
    s.sizing().resize("status", c.travel);
    EXPECT_EQ(s.fitting().width(col("status")), c.width) << c.travel;
    EXPECT_TRUE(col("status").userWidth);
  }
  s.sizing().saveWidths();
  EXPECT_EQ(KV::get("qen:cw:" + list), R"({"status":2000})");
}

TEST_F(TaskListResizeTest, AResetFitsAColumnAgainAndGivesTheTitleItsFitWidth) {
  const QString id = task("Short", 60000);
  qen::taskSetField(list, id, "status", "Waiting", repo::nowMs());
  TaskListParts& s = open();
  s.sizing().fit(QFont(), shown(), s.model().rows().all());
  const double fitted = s.fitting().width(col("status"));
  s.sizing().resize("status", 200);
  s.sizing().resize("title", -150);
  s.sizing().saveWidths();
  EXPECT_EQ(KV::get("qen:cw:" + list), R"({"title":150,"status":)" + QString::number(fitted + 200) + "}");

  s.sizing().reset("status", 900);
  EXPECT_FALSE(col("status").userWidth);
  s.sizing().fit(QFont(), shown(), s.model().rows().all());
  EXPECT_EQ(s.fitting().width(col("status")), fitted) << "fitted again at the next rebuild";
  EXPECT_EQ(KV::get("qen:cw:" + list), R"({"title":150})") << "its saved width is gone";

  // The title's fit width: at least 100, its longest line, never more than the view allows.
  s.sizing().reset("title", 900);
  EXPECT_TRUE(col("title").userWidth);
  EXPECT_EQ(col("title").width, 100) << "a short title fits in the least width";
  qen::taskSetField(list, id, "title", QString(200, u'w'), repo::nowMs());
  await(s.loads().load());
  s.sizing().reset("title", 400);
  EXPECT_EQ(col("title").width, std::floor(400 - 48.5 - 44)) << "capped by the view";
  s.sizing().reset("title", std::nullopt);
  EXPECT_EQ(col("title").width, 600) << "600 before the table has a width";
}

// Each fitted column is as wide as the widest of its label and its cells as they show: a text cell by its
// first line and 16 more when it has others, an empty priority as "—", a status in its pill; a text
// column is never wider than 300.
TEST_F(TaskListResizeTest, EachFittedColumnIsAsWideAsTheWidestOfItsLabelAndCellsWithinItsCap) {
  const QString a = task("A", 60000);
  const QString b = task("B", 120000);
  const QString c = task("C", 180000);
  const double now = repo::nowMs();
  qen::taskSetField(list, a, "notes", "Short", now);
  qen::taskSetField(list, b, "notes", "A longer note than that one\nand a second line", now);
  qen::taskSetField(list, b, "priority", "12", now);
  qen::taskSetField(list, b, "status", "In progress", now);
  TaskListParts& s = open();
  const QList<ColDef> fitted = {col("notes"), col("priority"), col("status")};
  s.sizing().fit(QFont(), fitted, s.model().rows().all());
  const auto head = [&](const QString& key) {
    return 11 + s.fitting().textWidth(col(key).label.toUpper(), 3) + 8 + 1;
  };
  const auto fit = [](double need, double cap) { return std::ceil(std::clamp(need, 50.0, cap)); };
  EXPECT_EQ(s.fitting().fittedWidths().value("notes"),
            fit(std::max({head("notes"), 17 + s.fitting().textWidth("Short", 0) + 2,
                          17 + s.fitting().textWidth("A longer note than that one", 0) + 16 + 2}),
                300));
  EXPECT_EQ(s.fitting().fittedWidths().value("priority"),
            fit(std::max({head("priority"), 17 + s.fitting().textWidth("—", 2) + 2,
                          17 + s.fitting().textWidth("12", 2) + 2}),
                2000));
  EXPECT_EQ(s.fitting().fittedWidths().value("status"),
            fit(std::max({head("status"), 17 + s.fitting().textWidth("—", 5) + 2,
                          17 + 18 + s.fitting().textWidth("In progress", 6) + 2}),
                2000));
  qen::taskSetField(list, c, "notes", QString(400, u'w'), now);
  await(s.loads().load());
  s.fitting().refit();
  s.sizing().fit(QFont(), fitted, s.model().rows().all());
  EXPECT_EQ(s.fitting().fittedWidths().value("notes"), 300) << "a text column's cap";
}

}  // namespace
