// Column widths set by hand: a drag's travel on the fitted width within
// 50..2000, the reset of a double click (the title to its fit width, any
// other column back to fitting), and the widths this device keeps.
#include <QtGui/QFont>

#include "platform/kv_io.h"
#include "tasklist_test.h"

namespace {

class TaskListResizeTest : public TaskListTest {
 protected:
  ColDef& col(const QString& key) { return *std::ranges::find(state->_cols, key, &ColDef::key); }
  QList<ColDef> shown() {
    QList<ColDef> out;
    for (const ColDef& c : state->_cols)
      if (c.shown) out.push_back(c);
    return out;
  }
};

TEST_F(TaskListResizeTest, ADragAddsItsTravelToTheShownWidthWithinTheLimits) {
  const QString id = task("Call the plumber about the kitchen tap", 60000);
  qen::taskSetField(list, id, "status", "Waiting", repo::nowMs());
  TaskListScreenState& s = open();
  s._fitColumns(QFont(), shown(), s._rows);
  const double fitted = s._w(col("status"));
  ASSERT_FALSE(col("status").userWidth);
  struct Case {
    double travel;
    double width;
  };
  // Each step starts from the width the last one left.
  const Case cases[] = {{30, fitted + 30}, {-10, fitted + 20}, {-5000, 50}, {9000, 2000}};
  for (const Case& c : cases) {
    s._resizeColumn("status", c.travel);
    EXPECT_EQ(s._w(col("status")), c.width) << c.travel;
    EXPECT_TRUE(col("status").userWidth);
  }
  s._saveWidths();
  EXPECT_EQ(KV::get("qen:cw:" + list), R"({"status":2000})");
}

TEST_F(TaskListResizeTest, AResetFitsAColumnAgainAndGivesTheTitleItsFitWidth) {
  const QString id = task("Short", 60000);
  qen::taskSetField(list, id, "status", "Waiting", repo::nowMs());
  TaskListScreenState& s = open();
  s._fitColumns(QFont(), shown(), s._rows);
  const double fitted = s._w(col("status"));
  s._resizeColumn("status", 200);
  s._resizeColumn("title", -150);
  s._saveWidths();
  EXPECT_EQ(KV::get("qen:cw:" + list), R"({"title":150,"status":)" + QString::number(fitted + 200) + "}");

  s._resetColumnWidth("status", 900);
  EXPECT_FALSE(col("status").userWidth);
  s._fitColumns(QFont(), shown(), s._rows);
  EXPECT_EQ(s._w(col("status")), fitted) << "fitted again at the next rebuild";
  EXPECT_EQ(KV::get("qen:cw:" + list), R"({"title":150})") << "its saved width is gone";

  // The title's fit width: at least 100, its longest line, never more than the view allows.
  s._resetColumnWidth("title", 900);
  EXPECT_TRUE(col("title").userWidth);
  EXPECT_EQ(col("title").width, 100) << "a short title fits in the least width";
  qen::taskSetField(list, id, "title", QString(200, u'w'), repo::nowMs());
  await(s._load());
  s._resetColumnWidth("title", 400);
  EXPECT_EQ(col("title").width, std::floor(400 - 48.5 - 44)) << "capped by the view";
  s._resetColumnWidth("title", std::nullopt);
  EXPECT_EQ(col("title").width, 600) << "600 before the table has a width";
}

}  // namespace
