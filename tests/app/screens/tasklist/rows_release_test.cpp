// The rows of a closed list wait while frames are drawn, then go in idle time a slice at a time, every
// one of them in the end; a list another holder still reads keeps its rows.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "screens/tasklist/rows_release.h"
#include "ui/frame_scheduler.h"
#include "ui/test_kit/ui_test_kit.h"
#include "ui/ui_idle.h"

namespace {

using rows_release::kSliceRows;

// Rows with a field map each, every map holding `text`.
QList<TaskRow> rowsHolding(const QString& text, qsizetype count) {
  QList<TaskRow> rows;
  for (qsizetype i = 0; i < count; ++i)
    rows.push_back({QString::number(i), false, {{QStringLiteral("title"), text}}, double(i)});
  return rows;
}

class RowsReleaseTest : public ::testing::Test {
 protected:
  // A frame was just drawn: the UI counts as busy for a while.
  void drawAFrame() {
    UiIdle::busy();  // its observers, as a running program has them
    env.pump(16);
    ui::FrameScheduler::scheduleFrame();
    env.pump(16);
  }

  ui::test_kit::UiEnvironment env;
  // Made at run time, so that it counts its holders (a literal does not).
  const QString text = QString::number(1234567).repeated(3);
};

TEST_F(RowsReleaseTest, RowsWaitForIdleTimeAndGoASliceAtATime) {
  const qsizetype count = 2 * kSliceRows + 7;
  drawAFrame();
  ASSERT_TRUE(UiIdle::busy());
  rows_release::freeWhenIdle({rowsHolding(text, count)});
  env.pump(16);
  EXPECT_EQ(rows_release::pendingRows(), count) << "nothing goes while frames are drawn";
  EXPECT_FALSE(text.isDetached());

  // The wait for idle time ends a frame gap later; from then on each turn frees one slice.
  env.clock().advance(200);
  ASSERT_FALSE(UiIdle::busy());
  qsizetype before = rows_release::pendingRows();
  EXPECT_EQ(before, count - kSliceRows) << "the first slice";
  for (int turn = 0; turn < 10 && before > 0; ++turn) {
    QCoreApplication::processEvents();
    const qsizetype now = rows_release::pendingRows();
    EXPECT_LE(before - now, kSliceRows) << "turn " << turn;
    before = now;
  }
  EXPECT_EQ(rows_release::pendingRows(), 0);
  EXPECT_TRUE(text.isDetached()) << "every row holding the text was freed";
}

TEST_F(RowsReleaseTest, RowsStillHeldElsewhereStayAndAResetFreesTheRest) {
  const QList<TaskRow> shown = rowsHolding(text, 3);
  rows_release::freeWhenIdle({shown, rowsHolding(text, 4 * kSliceRows)});
  env.pump(200);
  EXPECT_EQ(rows_release::pendingRows(), 0);
  ASSERT_EQ(shown.size(), 3);
  EXPECT_EQ(shown[2].fields.value(QStringLiteral("title")), text) << "the list still read keeps its rows";
  EXPECT_FALSE(text.isDetached());

  drawAFrame();
  rows_release::freeWhenIdle({rowsHolding(text, 10)});
  ASSERT_EQ(rows_release::pendingRows(), 10);
  rows_release::resetForTests();
  EXPECT_EQ(rows_release::pendingRows(), 0) << "a reset drops the rows waiting";
}

}  // namespace
