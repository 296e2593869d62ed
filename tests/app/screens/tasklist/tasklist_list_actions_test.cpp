// The list actions of the task list model over the real repository: the
// plain-text checklist and the calendar switch with its notices.
#include "calendar/gcal.h"
#include "platform/kv_io.h"
#include "tasklist_test.h"

namespace {

// Opens a task list model whose outside services are fakes driven by the fixture's fields. A test
// adds its tasks first, calls openWithServices(), then changes fields such as connected or
// saveFailure between actions to steer the next result.
class ListActionsTest : public TaskListTest {
 protected:
  TaskListParts& openWithServices() {
    TaskListView v = view();
    // The lambdas capture this and read the fields when called, so a later title.clear() or
    // connected = false takes effect without reopening the model.
    v.docTitle = [this] { return title; };
    v.saveText = [this](QString name, QByteArray bytes) -> QCoro::Task<std::optional<QString>> {
      savedName = name;
      saved = QString::fromUtf8(bytes);
      const auto given = saveFailure;  // a copy: GCC 12 moves a member named in co_return
      co_return given;
    };
    v.driveConnected = [this] { return connected; };
    v.syncCalendarNow = [this]() -> QCoro::Task<> {
      ++syncs;
      co_return;
    };
    v.surfaceCalendarIssues = [this]() -> QCoro::Task<bool> {
      const bool given = calendarProblem;
      co_return given;
    };
    // Replaces state, so a reference returned by an earlier call should not be used after
    // reopening; the tests go through state or the new return value instead.
    state = std::make_shared<TaskListParts>(list, std::make_shared<RepoTaskStore>(), v);
    // Waits for the load to finish, so rows added beforehand are in the model when the caller gets
    // it.
    await(state->loads().load());
    return *state;
  }
  QStringList noticeTexts() const {
    // Texts keep the order of notices, so last() is the newest one; calling last() needs at least
    // one notice.
    QStringList out;
    for (const TaskNotice& n : notices) out.push_back(n.text);
    return out;
  }

  QString title = "Groceries";
  QString savedName;
  QString saved;
  std::optional<QString> saveFailure;
  bool connected = true;
  bool calendarProblem = false;
  int syncs = 0;
};

TEST_F(ListActionsTest, TheExportIsAChecklistOfTheShownRowsWithSubTasksIndented) {
  const QString loose = task("Loose", 30000, true);  // a sub-task before every top-level task
  task("Milk", 60000);
  task("Oat", 120000, true);
  task("Bread", 180000, false, true);
  TaskListParts& s = openWithServices();
  static_cast<void>(loose);
  await(s.listActions().exportTxt());
  EXPECT_EQ(savedName, "Groceries.txt");
  // Oat follows Milk and is indented by four spaces, while Loose has no task above it to belong to
  // and stays at the margin.
  EXPECT_EQ(saved, "Groceries\n\n[ ] Loose\n[ ] Milk\n    [ ] Oat\n[x] Bread\n");

  // A find query narrows the file; the hidden completed section is still exported.
  s.model().rows().setFindQuery("Bread");
  s.model().listView().setShowCompleted(false);
  // An empty title has two separate fallbacks: "tasks.txt" for the file name and "Task List" for
  // the heading.
  title.clear();
  await(s.listActions().exportTxt());
  EXPECT_EQ(savedName, "tasks.txt");
  EXPECT_EQ(saved, "Task List\n\n[x] Bread\n");

  // The text returned by saveText must reach the user unchanged as a notice.
  saveFailure = "Couldn't save the task list — the folder isn't writable (Permission denied).";
  await(s.listActions().exportTxt());
  EXPECT_EQ(noticeTexts().last(), *saveFailure);
}

TEST_F(ListActionsTest, TheCalendarSwitchNeedsAnAccountAndRevertsOnACalendarProblem) {
  const QString t = task("Dentist", 60000);
  TaskListParts& s = openWithServices();
  connected = false;
  await(s.listActions().toggleCalendarSync());
  EXPECT_FALSE(s.model().listView().calendarSync());
  EXPECT_EQ(noticeTexts(), QStringList({"Connect your Google account first (menu → Google Drive)."}));
  // Without an account the action stops before any sync is started.
  EXPECT_EQ(syncs, 0);

  connected = true;
  calendarProblem = true;
  await(s.listActions().toggleCalendarSync());
  EXPECT_FALSE(s.model().listView().calendarSync()) << "switched back off after the problem was shown";
  // The count is 1 although the switch ended off: the sync did run, and the reported problem then
  // undid the switch.
  EXPECT_EQ(syncs, 1);

  calendarProblem = false;
  await(s.listActions().toggleCalendarSync());
  EXPECT_TRUE(s.model().listView().calendarSync());
  EXPECT_EQ(noticeTexts().last(), "Scheduled tasks now appear in your Google Calendar.");
  state->dispose();
  EXPECT_TRUE(openWithServices().model().listView().calendarSync()) << "saved in the list settings";

  // This writes to the repository behind the model's back, so the list is loaded again before the
  // next toggle.
  qen::taskSetField(list, t, "gcalOn", "1", repo::nowMs());
  await(state->loads().load());
  await(state->listActions().toggleCalendarSync());
  EXPECT_FALSE(state->model().listView().calendarSync());
  EXPECT_EQ(noticeTexts().last(),
            "Removed this list's events from Google Calendar — tasks linked individually keep theirs.");
}

TEST_F(ListActionsTest, TheLineSpacingIsKeptForTheListOnThisDevice) {
  TaskListParts& s = openWithServices();
  EXPECT_EQ(s.model().listView().lineSpacing(), 8);
  s.listActions().setLineSpacing(14);
  // The value lives in the key-value store under a key ending in the list's id, written as decimal
  // text: 14 becomes "14.0".
  EXPECT_EQ(KV::get("qen:ls:" + list), "14.0");
  state->dispose();
  EXPECT_EQ(openWithServices().model().listView().lineSpacing(), 14);
  // Text that is not a number must neither break opening nor stay stored; the next read yields 8
  // and replaces it with "8.0".
  KV::set("qen:ls:" + list, "wide");
  state->dispose();
  EXPECT_EQ(openWithServices().model().listView().lineSpacing(), 8)
      << "unreadable: the default, written back";
  EXPECT_EQ(KV::get("qen:ls:" + list), "8.0");
}

TEST_F(ListActionsTest, TheCalendarStripShowsOnlyForAProblemInAListThatSyncs) {
  const QString t = task("Dentist", 60000);
  TaskListParts& s = openWithServices();
  EXPECT_FALSE(s.listActions().calendarStripShown());
  CalendarSync::needsReconnect.set(true);
  EXPECT_FALSE(s.listActions().calendarStripShown()) << "neither the list nor a task syncs";
  qen::taskSetField(list, t, "gcalOn", "1", repo::nowMs());
  await(s.loads().load());
  EXPECT_TRUE(s.listActions().calendarStripShown()) << "a task's own link is enough";
  // Clearing this flag first shows that a setup issue alone is enough to bring the strip back.
  CalendarSync::needsReconnect.set(false);
  EXPECT_FALSE(s.listActions().calendarStripShown());
  CalendarSync::setupIssue.set(QString("The calendar could not be made."));
  EXPECT_TRUE(s.listActions().calendarStripShown());
}

}  // namespace
