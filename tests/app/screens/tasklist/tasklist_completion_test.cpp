/*
 * Checks what ticking and unticking a task writes to the list, with the completion code driven by
 * a manual clock. A tap waits a short delay before it writes, so the tests start it, move the
 * clock and let it finish, then read the result back from storage and the messages from the
 * recorded notices. The cases run from parents and their sub-tasks through undo, double taps,
 * closing and view-only lists to recurring tasks, where a check on a past deadline moves the task
 * to its next occurrence instead of completing it.
 */
#include <ctime>
#include <ostream>

#include "tasklist_test.h"

namespace {

class TaskCompletionTest : public TaskListTest {
 protected:
  // Taps the check mark and lets the 260 ms pass.
  void toggle(const QString& id) {
    const auto outcome = watch(state->completion().toggle(row(id)));
    // The first settle lets the tap run up to its timed wait; only then does moving the clock end
    // that wait, and the second settle lets the write finish.
    settle(outcome);
    clock.advance(TaskCompletion::kDelayMs);
    settle(outcome);
    ASSERT_TRUE(outcome->succeeded());
  }
  // Moves the manual clock to a local time.
  void advanceTo(const char* iso) {
    clock.advance(schedule::readIso(QString::fromLatin1(iso))->toMSecsSinceEpoch() - Clock::nowMs());
  }
  QString noticeText() const { return notices.isEmpty() ? QString() : notices.last().text; }
};

struct CompleteCase {
  const char* name;
  int openKids;
  const char* notice;
};

void PrintTo(const CompleteCase& c, std::ostream* out) { *out << c.name; }

class CompleteParentTest : public TaskCompletionTest, public ::testing::WithParamInterface<CompleteCase> {};

TEST_P(CompleteParentTest, TakesTheOpenSubTasksAlong) {
  const QString parent = task("Pack", 60000);
  for (int i = 0; i < GetParam().openKids; ++i) task("kid", 120000 + i, true);
  // Already completed, so it is left out of the count: with two open sub-tasks the notice says 2,
  // not 3. The plain task after it ends the parent's block and has to stay open.
  task("done kid", 130000, true, true);
  task("next", 200000);
  open();
  toggle(parent);
  QStringList want{"[x]Pack"};
  for (int i = 0; i < GetParam().openKids; ++i) want.push_back("[x]kid (sub)");
  want << "[x]done kid (sub)"
       << "next";
  EXPECT_EQ(stored(), want);
  EXPECT_EQ(noticeText(), QString::fromUtf8(GetParam().notice));
  EXPECT_EQ(notices.last().actionLabel, "Undo");
  EXPECT_TRUE(state->model().rows().busy().isEmpty());
  EXPECT_EQ(field(parent, "completed_date"), "2026-01-01T01:00:00.000");
}

INSTANTIATE_TEST_SUITE_P(
    Table, CompleteParentTest,
    ::testing::Values(CompleteCase{"TwoKids", 2, "\"Pack\" and its 2 sub-tasks marked completed"},
                      CompleteCase{"OneKid", 1, "\"Pack\" and its 1 sub-task marked completed"},
                      CompleteCase{"NoKids", 0, "\"Pack\" marked completed"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TaskCompletionTest, UndoRestoresFlagsAndEarlierDates) {
  const QString parent = task("P", 60000);
  const QString kid = task("k", 120000, true);
  // An open sub-task with a date left on it. Completing overwrites the date, and undo has to bring
  // back this exact text instead of clearing the field.
  qen::taskSetField(list, kid, "completed_date", "stale", repo::nowMs());
  open();
  toggle(parent);
  ASSERT_EQ(stored(), (QStringList{"[x]P", "[x]k (sub)"}));
  await(notices.last().action());
  EXPECT_EQ(stored(), (QStringList{"P", "k (sub)"}));
  EXPECT_EQ(field(parent, "completed_date"), "");
  EXPECT_EQ(field(kid, "completed_date"), "stale");
}

TEST_F(TaskCompletionTest, ATickTakesItsRowsInPlaceWithoutLoadingTheWholeList) {
  const QString parent = task("P", 60000);
  const QString kid = task("k", 120000, true);
  const QString other = task("o", 180000);
  open();
  ui::TextEditingController* otherTitle = state->cells().controller(row(other), "title");
  ui::TextEditingController* kidTitle = state->cells().controller(row(kid), "title");
  const int loads = state->loads().revision().value();
  toggle(parent);
  EXPECT_EQ(state->loads().revision().value(), loads)
      << "the parent and its sub-task are read again, not the list";
  // Compares the rows the model holds after the tick with a fresh read of storage, order included,
  // so that a row missed by the update in place shows up.
  QStringList held;
  QStringList loaded;
  for (const TaskRow& r : state->model().rows().all())
    held.push_back(r.id + (r.completed ? " [x] " : " ") + r.fields.value("completed_date"));
  for (const TaskRow& r : get(Repo::loadTasks(list)))
    loaded.push_back(r.id + (r.completed ? " [x] " : " ") + r.fields.value("completed_date"));
  EXPECT_EQ(held, loaded);
  EXPECT_EQ(field(kid, "completed_date"), "2026-01-01T01:00:00.000");
  EXPECT_EQ(state->cells().controller(row(other), "title"), otherTitle);
  EXPECT_EQ(state->cells().controller(row(kid), "title"), kidTitle) << "its text did not change";
  EXPECT_EQ(state->model().rows().deriveCompleted().size(), 2);
  await(state->edits().undo());
  EXPECT_EQ(state->loads().revision().value(), loads) << "its undo reads the same rows again";
  EXPECT_EQ(stored(), (QStringList{"P", "k (sub)", "o"}));
  EXPECT_TRUE(state->model().rows().deriveCompleted().isEmpty());
}

TEST_F(TaskCompletionTest, ReopeningASubTaskReopensItsCompletedParentOnly) {
  const QString parent = task("P", 60000, false, true);
  const QString kid = task("k", 120000, true, true);
  const QString other = task("o", 130000, true, true);
  open();
  // An open sub-task cannot stay under a completed parent, so P reopens with k, while o keeps its
  // check. When o is reopened next, P is already open and only o changes.
  toggle(kid);
  EXPECT_EQ(stored(), (QStringList{"P", "k (sub)", "[x]o (sub)"}));
  EXPECT_TRUE(notices.isEmpty());
  toggle(other);
  EXPECT_EQ(stored(), (QStringList{"P", "k (sub)", "o (sub)"}));
}

TEST_F(TaskCompletionTest, ReopeningAParentReopensTheSubTasksCompletedUnderIt) {
  const QString parent = task("P", 60000, false, true);
  const QString kid = task("k", 120000, true, true);
  qen::taskSetField(list, kid, "completed_date", "2025-12-01T10:00:00.000", repo::nowMs());
  task("open kid", 130000, true);
  open();
  toggle(parent);
  EXPECT_EQ(stored(), (QStringList{"P", "k (sub)", "open kid (sub)"}));
  EXPECT_EQ(field(kid, "completed_date"), "");
}

TEST_F(TaskCompletionTest, ASecondTapWhileBusyIsIgnored) {
  const QString t = task("t", 60000);
  open();
  const auto first = watch(state->completion().toggle(row(t)));
  settle(first);
  // The first tap is still in its wait here. The second finishes without the clock moving, and the
  // single undo entry at the end shows that it neither wrote nor reversed anything.
  const auto second = watch(state->completion().toggle(row(t)));
  settle(second);
  EXPECT_TRUE(second->succeeded());
  clock.advance(TaskCompletion::kDelayMs);
  settle(first);
  EXPECT_EQ(stored(), QStringList{"[x]t"});
  EXPECT_EQ(state->model().history().undoCount(), 1);
}

TEST_F(TaskCompletionTest, ACheckJustBeforeClosingIsWritten) {
  const QString t = task("t", 60000);
  open();
  const auto outcome = watch(state->completion().toggle(row(t)));
  settle(outcome);
  // Closing falls between the tap and the end of its wait. The write must still happen when the
  // clock moves on, but with the screen gone there is no notice.
  state->dispose();
  clock.advance(TaskCompletion::kDelayMs);
  settle(outcome);
  ASSERT_TRUE(outcome->succeeded());
  EXPECT_EQ(stored(), QStringList{"[x]t"});
  EXPECT_TRUE(notices.isEmpty());
}

TEST_F(TaskCompletionTest, AViewOnlyListIgnoresTheCheck) {
  const QString t = task("t", 60000);
  services.shares->share(list, list, ShareRole::viewer);
  open();
  toggle(t);
  EXPECT_EQ(stored(), QStringList{"t"});
}

TEST_F(TaskCompletionTest, ARecurringTaskAheadIsCompleted) {
  const QString t = task("t", 60000);
  // The manual clock stands at 1 January 2026, so this deadline is still ahead and the check
  // completes the task without moving it to the next day.
  qen::taskSetField(list, t, "deadline", "2026-02-01T09:00:00.000", repo::nowMs());
  qen::taskSetField(list, t, "repeat", "FREQ=DAILY", repo::nowMs());
  open();
  toggle(t);
  EXPECT_EQ(stored(), QStringList{"[x]t"});
  EXPECT_EQ(field(t, "deadline"), "2026-02-01T09:00:00.000");
}

TEST_F(TaskCompletionTest, ABirthdayAlwaysRolls) {
  const QString t = task("Ann", 60000);
  qen::taskSetField(list, t, "deadline", "2026-02-01T00:00:00.000", repo::nowMs());
  qen::taskSetField(list, t, "allDay", "1", repo::nowMs());
  qen::taskSetField(list, t, "repeat", "FREQ=YEARLY", repo::nowMs());
  // Unlike the daily task in the case before, a birthday rolls even with its deadline still ahead:
  // 2026-02-01 becomes 2027-02-01 and the task stays open.
  qen::taskSetField(list, t, "gkind", "bday", repo::nowMs());
  open();
  toggle(t);
  EXPECT_EQ(stored(), QStringList{"Ann"});
  EXPECT_TRUE(field(t, "deadline").startsWith("2027-02-01")) << field(t, "deadline").toStdString();
}

// The device's zone for the life of the object.
class DeviceZone {
 public:
  explicit DeviceZone(const char* zone) : saved_(qgetenv("TZ")) {
    qputenv("TZ", zone);
    tzset();
  }
  // Restored by the destructor, so a test that ends early on a failed assertion does not leave its
  // zone to the next. tzset makes the C library read TZ again.
  ~DeviceZone() {
    qputenv("TZ", saved_);
    tzset();
  }

 private:
  QByteArray saved_;
};

struct RollCase {
  const char* name;
  const char* zone;
  const char* deadline;
  const char* now;
  const char* rolled;
  const char* doneSlot;
};

void PrintTo(const RollCase& c, std::ostream* out) { *out << c.name; }

class RecurringRollTest : public TaskCompletionTest, public ::testing::WithParamInterface<RollCase> {};

TEST_P(RecurringRollTest, MovesToTheNextOccurrenceAtTheSameWallClock) {
  const RollCase& c = GetParam();
  // Set before advanceTo, which reads its text as local time and would otherwise aim at another
  // instant.
  const DeviceZone zone(c.zone);
  const QString t = task("Walk", 60000);
  qen::taskSetField(list, t, "deadline", c.deadline, repo::nowMs());
  qen::taskSetField(list, t, "repeat", "FREQ=DAILY", repo::nowMs());
  advanceTo(c.now);
  open();
  toggle(t);
  EXPECT_EQ(stored(), QStringList{"Walk"});
  EXPECT_EQ(field(t, "deadline"), c.rolled);
  EXPECT_TRUE(field(t, "rdone").contains(c.doneSlot)) << field(t, "rdone").toStdString();
  EXPECT_TRUE(noticeText().startsWith("Recurring task rolled to ")) << noticeText().toStdString();
  EXPECT_TRUE(noticeText().endsWith(" — check again to complete it"));
  // Checking it again while the new occurrence lies ahead completes it.
  toggle(t);
  EXPECT_EQ(stored(), QStringList{"[x]Walk"});
  // Undo goes back step by step.
  await(state->edits().undo());
  // The first undo takes back the completion, the second the roll, which puts the original
  // deadline back.
  await(state->edits().undo());
  EXPECT_EQ(field(t, "deadline"), c.deadline);
}

// Each case crosses a clock change. In Berlin clocks go forward on 29 March 2026: from 28 March
// 09:00, with 30 March 10:00 as now, the next slot is 31 March 09:00, where steps of 24 hours
// would give 10:00. In the last case 02:30 comes twice on 25 October; at 02:45 that day's slot
// counts as past, so the next is 26 October.
INSTANTIATE_TEST_SUITE_P(
    Table, RecurringRollTest,
    ::testing::Values(RollCase{"BerlinOverSpringForward", "Europe/Berlin", "2026-03-28T09:00:00.000",
                               "2026-03-30T10:00", "2026-03-31T09:00:00.000", "2026-03-28T09:00"},
                      RollCase{"NewYorkOverSpringForward", "America/New_York", "2026-03-07T09:00:00.000",
                               "2026-03-09T10:00", "2026-03-10T09:00:00.000", "2026-03-07T09:00"},
                      RollCase{"BerlinOverFallBack", "Europe/Berlin", "2026-10-24T02:30:00.000",
                               "2026-10-25T02:45", "2026-10-26T02:30:00.000", "2026-10-24T02:30"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
