// Journeys through the task list screen in a pane of the real shell on the
// real repository and core, each ending with the repository started again
// from the disk: a list opened for one of its tasks (as a notification or a
// search hit opens it), a list typed from the keyboard alone, and the menu a
// right click opens on a row.
#include <QtCore/QPointer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTextEdit>

#include "kit/suggestion_panel.h"
#include "recording/recording_center.h"
#include "repo/repo_task_store.h"
#include "screens/deadline_dialog/deadline_dialog.h"
#include "screens/panes/doc_header.h"
#include "screens/tasklist/cell_text_field.h"
#include "screens/tasklist/choice_drop_down.h"
#include "screens/tasklist/choice_menu.h"
#include "screens/tasklist/completed_header.h"
#include "screens/tasklist/display_cell.h"
#include "screens/tasklist/task_reveal.h"
#include "screens/tasklist/task_row_menu.h"
#include "screens/tasklist/task_table.h"
#include "screens/tasklist/tasklist_screen_view.h"
#include "tasklist_journey_fixture.h"
#include "ui/controls.h"
#include "ui/scroll_view.h"
#include "ui/toast.h"

namespace {

// Takes the context menu requests of one widget before the widget opens its menu.
class ContextMenuCatch : public QObject {
 public:
  explicit ContextMenuCatch(QWidget* widget) : widget_(widget) { widget->installEventFilter(this); }
  ~ContextMenuCatch() override {
    if (widget_) widget_->removeEventFilter(this);
  }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::ContextMenu) return false;
    ++count;
    return true;
  }

 private:
  QPointer<QWidget> widget_;
};

// Counts the paintings of the reveal pulse over the row of one task while it lives.
class PulsePaints : public QObject {
 public:
  explicit PulsePaints(QString taskId) : taskId_(std::move(taskId)) { qApp->installEventFilter(this); }
  ~PulsePaints() override { qApp->removeEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || watched->objectName() != u"revealPulse") return false;
    const auto* row = dynamic_cast<const TaskRowView*>(watched->parent());
    if (row && row->row().id == taskId_) ++count;
    return false;
  }

 private:
  QString taskId_;
};

class TaskListKeysJourneyTest : public TaskListJourneyFixture {
 protected:
  TaskListKeysJourneyTest() {
    services.install();
    startRepo();
    open_doc::registerScreen(QStringLiteral("tasklist"),
                             [](const DocScreenArgs& args) { return new TaskListScreen(args); });
    makeShell({900, 700});
  }
  TaskListScreen* open(const QString& id, std::optional<QString> revealTask = std::nullopt,
                       bool justCreated = false) {
    OpenDocOptions options;
    options.justCreated = justCreated;
    if (revealTask)
      options.reveal = RevealTarget{QString(), std::nullopt, revealTask, std::nullopt, std::nullopt};
    openings.push_back(
        watch(open_doc::openDoc(home(0), {id, "tasklist", ""}, AppThemeKey::standardLight, options)));
    run();
    env.pump(600);  // the slide-in
    run();
    return find<TaskListScreen>(0);
  }
  // Answers the question a delete asks, and lets the list settle.
  void confirmDelete() {
    ui::Button* confirm = visibleButton("Delete");
    ASSERT_TRUE(confirm) << "the question";
    window->click(centre(confirm));
    run();
    env.pump(300);
    run();
  }
  // Tasks "Task 0" … "Task n-1", in that order.
  void addTasks(RepoTaskStore& store, const QString& id, int n, QStringList& ids) {
    for (int i = 0; i < n; ++i) {
      const auto added = settle(store.taskAdd(id, 1000.0 * (i + 1), false));
      ASSERT_TRUE(added->value);
      ids.push_back(*added->value);
      ASSERT_TRUE(
          settle(store.taskSetField(id, ids.back(), "title", QString("Task %1").arg(i)))->succeeded());
    }
  }
  void closeTop() {
    EscapeBoundary* boundary = find<EscapeBoundary>(0);
    ASSERT_TRUE(boundary);
    EscapeBoundary::leave(boundary);
    run();
    env.pump(600);
    run();
  }
  // The stored tasks in manual order: "[x]" before completed ones, " (sub)" after sub-tasks.
  QStringList stored(const QString& id) {
    RepoTaskStore store;
    const auto rows = settle(store.loadTasks(id));
    QStringList out;
    for (const TaskRow& row : rows->value.value_or(QList<TaskRow>()))
      out.push_back((row.completed ? "[x]" : "") + row.fields.value("title") +
                    (row.fields.value("st") == "1" ? " (sub)" : ""));
    return out;
  }
  // The task ids of the list in manual order.
  QStringList idsOf(const QString& id) {
    RepoTaskStore store;
    const auto rows = settle(store.loadTasks(id));
    QStringList out;
    for (const TaskRow& row : rows->value.value_or(QList<TaskRow>())) out.push_back(row.id);
    return out;
  }
  TaskRowView* rowTitled(TaskListScreen* screen, const QString& title, bool done = false) {
    for (TaskRowView* row : screen->table()->rows(done))
      if (row->row().fields.value("title") == title) return row;
    return nullptr;
  }
  QStringList shownTitles(TaskListScreen* screen) {
    QStringList out;
    for (TaskRowView* row : screen->table()->rows(false))
      if (row->isVisible()) out.push_back(row->row().fields.value("title"));
    return out;
  }
  QString toastText(TaskListScreen* screen) {
    ui::ToastMessenger* messenger = ui::ToastMessenger::maybeOf(screen);
    return messenger && messenger->current() ? messenger->current()->content.text.value_or(QString())
                                             : QString();
  }
  // Where the row's top stands in the rows' view, as a share of the view's height.
  double placeInView(TaskListScreen* screen, TaskRowView* row) {
    ui::ScrollView* rows = screen->table()->verticalScroll();
    return rows->mapFromGlobal(row->mapToGlobal(QPointF(0, 0))).y() / rows->height();
  }
  // The cell with the keyboard focus; none when no cell has it.
  CellTextField* focusedCell() {
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
      if (auto* cell = dynamic_cast<CellTextField*>(w)) return cell;
    return nullptr;
  }
  QString focusedTaskTitle() {
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
      if (auto* row = dynamic_cast<TaskRowView*>(w)) return row->row().fields.value("title");
    return QStringLiteral("<none>");
  }
  ui::Button* visibleButton(const QString& text) {
    for (QWidget* w : window->widget()->findChildren<QWidget*>())
      if (auto* b = dynamic_cast<ui::Button*>(w); b && b->text() == text && b->isVisible()) return b;
    return nullptr;
  }
  // The visible menu row with this label.
  QWidget* menuItem(const QString& label) {
    for (QWidget* w : window->widget()->findChildren<QWidget*>())
      if (w->accessibleName() == label && w->isVisible()) return w;
    return nullptr;
  }
  // The open drop-down of a choice cell; none while none shows.
  ChoiceDropDown* dropDown() const { return onWindow<ChoiceDropDown>(); }
  // By dynamic_cast: the views have no meta-object of their own, so findChildren<T> would take any widget.
  template <typename T>
  T* onWindow() const {
    for (QWidget* w : window->widget()->findChildren<QWidget*>())
      if (auto* found = dynamic_cast<T*>(w); found && w->isVisible()) return found;
    return nullptr;
  }
  // The stored field of the list's task at `task` in manual order.
  QString field(const QString& id, int task, const char* key) {
    RepoTaskStore fresh;
    const auto rows = settle(fresh.loadTasks(id));
    const QList<TaskRow> all = rows->value.value_or(QList<TaskRow>());
    return task < all.size() ? all[task].fields.value(QString::fromLatin1(key)) : QStringLiteral("<no task>");
  }
  void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    window->key(k, mods);
    run();
  }
  // Lets the cells' save pause run out.
  void settleCells() {
    env.pump(400);
    run();
  }

  std::vector<std::shared_ptr<TaskOutcome<void>>> openings;
};

// A list of 60 tasks "Task 0" … "Task 59"; Task 58 is a sub-task of Task 57, Task 36 to 55 are completed.
struct RevealCase {
  const char* name;
  int task;
  QString settings;  // the list settings stored before the opening
};

TEST_F(TaskListKeysJourneyTest, AnOpeningForATaskRevealsItAt30PercentAndPulsesItWithoutSavingWhatItOpened) {
  const QString id = makeDoc("tasklist", "Long");
  RepoTaskStore store;
  QStringList ids;
  ASSERT_NO_FATAL_FAILURE(addTasks(store, id, 60, ids));
  ASSERT_TRUE(settle(store.taskSetField(id, ids[58], "st", "1"))->succeeded());
  // Twenty completed tasks, so that the one revealed can stand at 30 % of the view.
  for (int i = 36; i < 56; ++i) ASSERT_TRUE(settle(store.taskSetCompleted(id, ids[i], true))->succeeded());
  const RevealCase cases[] = {
      {"an open task far down", 30, QStringLiteral("{}")},
      {"a sub-task under a folded parent", 58, "{\"collapsed\":[\"" + ids[57] + "\"]}"},
      {"a completed task while the completed section is hidden", 45,
       QStringLiteral("{\"showCompleted\":false}")},
  };
  for (const RevealCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(settle(store.taskSetListSettings(id, c.settings))->succeeded());
    const bool done = c.task == 45;
    PulsePaints pulse(ids[c.task]);
    TaskListScreen* screen = open(id, ids[c.task]);
    ASSERT_TRUE(screen && screen->isLoaded());
    TaskRowView* row = rowTitled(screen, QString("Task %1").arg(c.task), done);
    ASSERT_TRUE(row && row->isVisible());
    EXPECT_NEAR(placeInView(screen, row), 0.3, 0.05) << "the row stands at 30 % of the view";
    EXPECT_GT(pulse.count, 3) << "the pulse played over the row";
    EXPECT_FALSE(screen->reveal()->pulsing()) << "and ended";
    EXPECT_FALSE(screen->reveal()->pulseOverlay());
    EXPECT_EQ(toastText(screen), QString()) << "no notice for a task that is there";
    closeTop();
  }
  reopenRepository();
  // What the reveals opened was for the visit only: the fold and the hidden section are as stored.
  TaskListScreen* screen = open(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  EXPECT_FALSE(screen->model().listView().showCompleted());
  EXPECT_FALSE(screen->reveal()->pulsing()) << "an opening without a task reveals nothing";
  EXPECT_EQ(screen->table()->verticalScroll()->pixels(), 0);
  EXPECT_EQ(stored(id).size(), 60);
}

TEST_F(TaskListKeysJourneyTest, AnOpeningForADeletedTaskSaysSoAndShowsTheTopOfTheList) {
  const QString id = listWith("Week", {"Mon", "Tue", "Wed"});
  const QString gone = idsOf(id)[1];
  RepoTaskStore store;
  ASSERT_TRUE(settle(store.taskRemove(id, gone))->succeeded());
  TaskListScreen* screen = open(id, gone);
  ASSERT_TRUE(screen && screen->isLoaded());
  EXPECT_EQ(toastText(screen), "This task was deleted or no longer exists");
  EXPECT_FALSE(screen->reveal()->pulsing());
  EXPECT_EQ(screen->table()->verticalScroll()->pixels(), 0);
  EXPECT_EQ(shownTitles(screen), QStringList({"Mon", "Wed"}));
  EXPECT_TRUE(RecordingCenter::visibleDocs.contains(id)) << "a cell recording shows in its cell";
  closeTop();
  EXPECT_FALSE(RecordingCenter::visibleDocs.contains(id));
  reopenRepository();
  EXPECT_EQ(stored(id), QStringList({"Mon", "Wed"}));
}

TEST_F(TaskListKeysJourneyTest, AListIsTypedFromTheKeyboardAlone) {
  const QString id = makeDoc("tasklist", "Groceries");
  TaskListScreen* screen = open(id, std::nullopt, true);
  ASSERT_TRUE(screen && screen->isLoaded());
  ASSERT_TRUE(focusedCell()) << "the first task of a new list takes the typing";
  window->type("Milk");
  key(Qt::Key_Return, Qt::ControlModifier);
  ASSERT_EQ(focusedTaskTitle(), QString()) << "Ctrl+Enter adds the next task and types into it";
  window->type("Eggs");
  key(Qt::Key_Return, Qt::ControlModifier);
  window->type("Tea");
  settleCells();
  EXPECT_EQ(shownTitles(screen), QStringList({"Milk", "Eggs", "Tea"}));
  // Tab and Shift+Tab go from cell to cell over the rows and stay at the ends.
  key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(focusedTaskTitle(), "Eggs");
  key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(focusedTaskTitle(), "Milk");
  key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(focusedTaskTitle(), "Milk") << "the first cell keeps the focus";
  key(Qt::Key_Tab);
  EXPECT_EQ(focusedTaskTitle(), "Eggs");
  EXPECT_EQ(screen->activeRow().row(), idsOf(id).value(1)) << "the row typed in is the highlighted one";
  // Escape ends the cell's editing and keeps the list open; the list's keys work from there.
  key(Qt::Key_Escape);
  EXPECT_FALSE(focusedCell());
  EXPECT_EQ(find<TaskListScreen>(0), screen) << "the list stays open";
  key(Qt::Key_Z, Qt::ControlModifier);
  settleCells();
  EXPECT_EQ(stored(id), QStringList({"Milk", "Eggs", ""})) << "Ctrl+Z took back the last typing";
  key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(stored(id), QStringList({"Milk", "Eggs", "Tea"})) << "Ctrl+Shift+Z put it back";
  key(Qt::Key_Z, Qt::ControlModifier);
  key(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(stored(id), QStringList({"Milk", "Eggs", "Tea"})) << "Ctrl+Y redoes too";
  // Delete asks first, then deletes the highlighted task.
  screen->activeRow().set(idsOf(id).value(1));
  key(Qt::Key_Delete);
  ASSERT_NO_FATAL_FAILURE(confirmDelete());
  EXPECT_EQ(stored(id), QStringList({"Milk", "Tea"}));
  EXPECT_FALSE(screen->model().selection().active()) << "no selection is left behind";
  // Ctrl+F opens find; closing it reveals the highlighted row again.
  const QString tea = idsOf(id).value(1);
  screen->activeRow().set(tea);
  key(Qt::Key_F, Qt::ControlModifier);
  EXPECT_TRUE(screen->header()->searchOpen());
  PulsePaints pulse(tea);
  screen->header()->_closeSearch();
  run();
  EXPECT_FALSE(screen->header()->searchOpen());
  EXPECT_GT(pulse.count, 3) << "the highlighted row pulsed";
  closeTop();
  reopenRepository();
  EXPECT_EQ(stored(id), QStringList({"Milk", "Tea"}));
}

// Find closed by its button, or by Esc, brings back every row and the highlighted one into view with its
// pulse; Esc closes only the find, the list stays open.
TEST_F(TaskListKeysJourneyTest, ClosingFindByItsButtonOrEscRevealsTheHighlightedRowAndKeepsTheListOpen) {
  const QString id = makeDoc("tasklist", "Long");
  RepoTaskStore store;
  QStringList ids;
  ASSERT_NO_FATAL_FAILURE(addTasks(store, id, 60, ids));
  TaskListScreen* screen = open(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  const auto closeButton = [&]() -> QWidget* {
    for (QWidget* w : screen->header()->findChildren<QWidget*>())
      if (w->toolTip() == u"Close search" && w->isVisible()) return w;
    return nullptr;
  };
  struct Case {
    const char* name;
    const char* query;
    bool byEsc;
  };
  for (const Case& c : {Case{"the close button", "Task 1", false}, Case{"Esc", "Task 2", true}}) {
    SCOPED_TRACE(c.name);
    // A click in the list's first title and Esc: the list has the keys, no cell is edited.
    screen->table()->verticalScroll()->jumpTo(0);
    run();
    window->click(centre(rowTitled(screen, "Task 0")->cell("title")));
    run();
    key(Qt::Key_Escape);
    ASSERT_FALSE(focusedCell());
    screen->activeRow().set(ids[44]);
    run();
    key(Qt::Key_F, Qt::ControlModifier);
    env.pump(300);
    run();
    ASSERT_TRUE(screen->header()->searchOpen());
    window->type(QString::fromLatin1(c.query));
    run();
    env.pump(300);
    run();
    EXPECT_EQ(screen->model().rows().findQuery(), QString::fromLatin1(c.query));
    EXPECT_FALSE(rowTitled(screen, "Task 44") && rowTitled(screen, "Task 44")->isVisible()) << "filtered out";
    PulsePaints pulse(ids[44]);
    if (c.byEsc) {
      key(Qt::Key_Escape);
    } else {
      QWidget* close = closeButton();
      ASSERT_TRUE(close);
      window->click(centre(close));
      run();
    }
    env.pump(1600);  // the scroll and the pulse
    run();
    EXPECT_FALSE(screen->header()->searchOpen());
    EXPECT_EQ(find<TaskListScreen>(0), screen) << "the list stays open";
    EXPECT_TRUE(screen->model().rows().findQuery().isEmpty());
    TaskRowView* row = rowTitled(screen, "Task 44");
    ASSERT_TRUE(row && row->isVisible());
    const double place = placeInView(screen, row);
    EXPECT_GE(place, 0);
    EXPECT_LT(place, 1) << "the highlighted row is in view";
    EXPECT_GT(pulse.count, 3) << "and pulsed";
  }
  closeTop();
  reopenRepository();
  EXPECT_EQ(stored(id).size(), 60);
}

// Found by a query, a completed sub-task names its parent above its title, in the row's own ink; without
// the query, or for a task of its own, nothing is named.
TEST_F(TaskListKeysJourneyTest, AFoundCompletedSubTaskNamesItsParentAboveItsTitle) {
  const QString id = listWith("Trip", {"Packing list for the long weekend away", "Tickets", "Tidy up"});
  const QStringList ids = idsOf(id);
  {
    RepoTaskStore store;
    ASSERT_TRUE(settle(store.taskSetField(id, ids[1], "st", "1"))->succeeded());
    ASSERT_TRUE(settle(store.taskSetCompleted(id, ids[1], true))->succeeded());
    ASSERT_TRUE(settle(store.taskSetCompleted(id, ids[2], true))->succeeded());
  }
  for (const char* pass : {"opened", "reopened from the disk"}) {
    SCOPED_TRACE(pass);
    TaskListScreen* screen = open(id);
    ASSERT_TRUE(screen && screen->isLoaded());
    TaskRowView* tickets = rowTitled(screen, "Tickets", true);
    ASSERT_TRUE(tickets);
    EXPECT_EQ(tickets->parentReference(), "") << "no query: the sub-task stands under its parent";
    const int restHeight = tickets->height();
    screen->header()->searchField()->setText("Ti");
    run();
    env.pump(300);
    run();
    tickets = rowTitled(screen, "Tickets", true);
    TaskRowView* tidy = rowTitled(screen, "Tidy up", true);
    ASSERT_TRUE(tickets && tidy);
    EXPECT_EQ(tickets->parentReference(), "Packing list for the long weekend away");
    EXPECT_EQ(tidy->parentReference(), "") << "a task of its own names none";
    EXPECT_GT(tickets->height(), restHeight) << "the row makes room for the name";
    const QRectF box = tickets->parentReferenceBox();
    QWidget* title = tickets->cell("title");
    ASSERT_TRUE(title);
    EXPECT_LE(box.bottom(), title->geometry().top() + 0.5) << "the name stands over the title";
    EXPECT_NEAR(box.left(), title->geometry().left(), 0.5) << "left-aligned with it";
    // The name is drawn: the box shows the variant ink over the row, cut short at its end.
    const QImage image = tickets->grab().toImage();
    const double ratio = image.devicePixelRatio();
    int inked = 0;
    const QColor ground = image.pixelColor(int((box.right() + 20) * ratio), int(box.center().y() * ratio));
    for (int x = int(box.left() * ratio); x < int(box.right() * ratio); ++x)
      for (int y = int(box.top() * ratio); y < int(box.bottom() * ratio); ++y)
        if (std::abs(image.pixelColor(x, y).lightness() - ground.lightness()) > 40) ++inked;
    EXPECT_GT(inked, 20);
    screen->header()->searchField()->setText("");
    run();
    env.pump(300);
    run();
    EXPECT_EQ(rowTitled(screen, "Tickets", true)->parentReference(), "");
    closeTop();
    reopenRepository();
  }
}

TEST_F(TaskListKeysJourneyTest, ARightClickOnARowOffersItsActionsInPlaceOfTheTextMenu) {
  const QString id = listWith("Week", {"Mon", "Tue", "Wed"});
  TaskListScreen* screen = open(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  const auto rightClick = [&](const QString& title) {
    TaskRowView* row = rowTitled(screen, title);
    EXPECT_TRUE(row);
    if (!row) return;
    window->click(centre(row->cell("title")), Qt::RightButton);
    run();
    env.pump(400);  // the menu grows
    run();
  };
  const auto choose = [&](const QString& label) {
    QWidget* item = menuItem(label);
    ASSERT_TRUE(item) << label.toStdString();
    window->click(centre(item));
    run();
    env.pump(400);
    run();
  };
  rightClick("Tue");
  for (const QString& label : TaskRowMenu::labels()) EXPECT_TRUE(menuItem(label)) << label.toStdString();
  EXPECT_FALSE(screen->model().selection().active()) << "the press selected nothing by itself";
  EXPECT_EQ(screen->activeRow().row(), idsOf(id).value(1)) << "the row is highlighted";
  choose("Duplicate");
  EXPECT_EQ(stored(id), QStringList({"Mon", "Tue", "Tue", "Wed"}));
  EXPECT_FALSE(screen->model().selection().active());
  rightClick("Wed");
  choose("Select");
  EXPECT_TRUE(screen->model().selection().active());
  EXPECT_EQ(screen->model().selection().ids(), QStringList({idsOf(id).value(3)}));
  screen->selectionMode().exit();
  run();
  rightClick("Mon");
  choose("Delete");
  ASSERT_NO_FATAL_FAILURE(confirmDelete());
  EXPECT_EQ(stored(id), QStringList({"Tue", "Tue", "Wed"}));
  // In a cell being typed in, the right click keeps the text's own menu.
  TaskRowView* wed = rowTitled(screen, "Wed");
  ASSERT_TRUE(wed);
  window->click(centre(wed->cell("title")));
  run();
  ASSERT_TRUE(focusedCell());
  auto* field = qobject_cast<QTextEdit*>(QApplication::focusWidget());
  ASSERT_TRUE(field);
  ContextMenuCatch caught(field->viewport());
  window->click(centre(wed->cell("title")), Qt::RightButton);
  run();
  env.pump(400);
  run();
  EXPECT_EQ(caught.count, 1) << "the text's menu was asked for";
  EXPECT_FALSE(menuItem("Duplicate")) << "no row menu over the text being edited";
  key(Qt::Key_Escape);
  closeTop();
  reopenRepository();
  EXPECT_EQ(stored(id), QStringList({"Tue", "Tue", "Wed"}));
}

TEST_F(TaskListKeysJourneyTest, UndoingADeleteFromItsNoticeShowsTheTaskAgainWhereverTheListWasScrolled) {
  const QString id = makeDoc("tasklist", "Long");
  RepoTaskStore store;
  for (int i = 0; i < 60; ++i) {
    const auto added = settle(store.taskAdd(id, 1000.0 * (i + 1), false));
    ASSERT_TRUE(added->value);
    ASSERT_TRUE(
        settle(store.taskSetField(id, *added->value, "title", QString("Task %1").arg(i)))->succeeded());
  }
  const QString gone = idsOf(id).value(50);
  TaskListScreen* screen = open(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  ui::ScrollView* rows = screen->table()->verticalScroll();
  rows->jumpTo(rows->metrics().maxExtent);
  run();
  TaskRowView* row = rowTitled(screen, "Task 50");
  ASSERT_TRUE(row);
  window->click(centre(row->cell("title")), Qt::RightButton);
  run();
  env.pump(400);  // the menu grows
  run();
  QWidget* item = menuItem("Delete");
  ASSERT_TRUE(item);
  window->click(centre(item));
  run();
  env.pump(400);
  run();
  ASSERT_NO_FATAL_FAILURE(confirmDelete());
  ASSERT_EQ(stored(id).size(), 59);
  EXPECT_EQ(toastText(screen), "Deleted 1");
  // Back at the top, far from where the task stood.
  rows->jumpTo(0);
  run();
  ui::ToastView* notice = ui::ToastMessenger::maybeOf(screen)->currentView();
  ASSERT_TRUE(notice && notice->isVisible());
  PulsePaints pulse(gone);
  window->click(notice->mapTo(window->widget(), notice->actionRect().center().toPoint()));
  run();
  env.pump(1600);  // the scroll and the pulse
  run();
  EXPECT_EQ(stored(id).value(50), "Task 50");
  row = rowTitled(screen, "Task 50");
  ASSERT_TRUE(row && row->isVisible());
  EXPECT_NEAR(placeInView(screen, row), 0.3, 0.05) << "the task is back in view, at 30 % of it";
  EXPECT_GT(pulse.count, 3) << "and pulsed";
  closeTop();
  reopenRepository();
  const QStringList after = stored(id);
  ASSERT_EQ(after.size(), 60);
  EXPECT_EQ(after.value(50), "Task 50");
  EXPECT_EQ(idsOf(id).value(50), gone) << "the same task came back";
}

// Sorted by title: A00 … A49, B with its sub-task D, C, then E00 … E19. C slid right joins B's sub-tasks
// before D; the notice's undo lifts it out again, one row further down.
TEST_F(TaskListKeysJourneyTest, UndoingASlideFromItsNoticeScrollsToTheRowItMoved) {
  QStringList titles;
  for (int i = 0; i < 50; ++i) titles.push_back(QString("A%1").arg(i, 2, 10, QChar('0')));
  titles += {"B", "D", "C"};
  for (int i = 0; i < 20; ++i) titles.push_back(QString("E%1").arg(i, 2, 10, QChar('0')));
  const QString id = listWith("Sorted", titles);
  const QString c = idsOf(id).value(52);
  RepoTaskStore store;
  ASSERT_TRUE(settle(store.taskSetField(id, idsOf(id).value(51), "st", "1"))->succeeded());
  TaskListScreen* screen = open(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  screen->pinSettle().sortBy("title");
  run();
  const auto shownFrom50 = [&] {
    QStringList out;
    for (const TaskRow& row : screen->model().rows().open().shown.mid(50, 3))
      out.push_back(row.fields.value("title"));
    return out;
  };
  ui::ScrollView* rows = screen->table()->verticalScroll();
  const std::optional<QRectF> box = screen->table()->rowBox(c, false);
  ASSERT_TRUE(box);
  rows->jumpTo(box->y() - 100);
  run();
  TaskRowView* row = rowTitled(screen, "C");
  ASSERT_TRUE(row && row->isVisible());
  const QPointF from = row->checkCircle()->mapTo(window->widget(), row->checkCircle()->rect().center());
  ui::test_kit::TestWindow::Pointer mouse = window->mouse();
  window->drag(mouse, from, from + QPointF(130, 0), 8, &env);
  run();
  env.pump(400);
  run();
  EXPECT_EQ(toastText(screen), "\"C\" is now a sub-task of \"B\"");
  EXPECT_EQ(stored(id).value(52), "C (sub)");
  ASSERT_EQ(shownFrom50(), QStringList({"B", "C", "D"}));
  rows->jumpTo(0);
  screen->activeRow().set(idsOf(id).value(0));  // the user went on at the top
  run();
  ui::ToastView* notice = ui::ToastMessenger::maybeOf(screen)->currentView();
  ASSERT_TRUE(notice && notice->isVisible());
  PulsePaints pulse(c);
  window->click(notice->mapTo(window->widget(), notice->actionRect().center().toPoint()));
  run();
  EXPECT_EQ(screen->activeRow().row(), c) << "the row is highlighted";
  env.pump(1600);  // the scroll and the pulse
  run();
  EXPECT_EQ(shownFrom50(), QStringList({"B", "D", "C"}));
  row = rowTitled(screen, "C");
  ASSERT_TRUE(row && row->isVisible());
  EXPECT_NEAR(placeInView(screen, row), 0.3, 0.05) << "the moved row is in view, at 30 % of it";
  EXPECT_GT(pulse.count, 3) << "and pulsed";
  closeTop();
  reopenRepository();
  EXPECT_EQ(stored(id).value(52), "C") << "the slide stays taken back";
}

// Nine text columns make the table three windows wide. Tab and Shift+Tab walk the cells of a row and on to
// the next row, skipping the sub-task under its folded parent; each cell they reach shows whole, clear of
// the add strip at the right edge, and within the rows' view. From the list itself they enter the
// highlighted row. What is typed in a far cell is kept.
TEST_F(TaskListKeysJourneyTest, TabAndShiftTabBringEachCellTheyReachIntoSightAcrossAWideTable) {
  const QString id = makeDoc("tasklist", "Wide");
  RepoTaskStore store;
  QStringList ids;
  ASSERT_NO_FATAL_FAILURE(addTasks(store, id, 30, ids));
  ASSERT_TRUE(settle(store.taskSetField(id, ids[2], "st", "1"))->succeeded());
  ASSERT_TRUE(settle(store.taskSetListSettings(id, "{\"collapsed\":[\"" + ids[1] + "\"]}"))->succeeded());
  TaskListScreen* screen = open(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  QStringList keys;
  for (int i = 0; i < 9; ++i) {
    const auto added = watch(screen->columnOps().addNamed(QString("Column %1").arg(i), "text"));
    run();
    ASSERT_TRUE(added->done && added->value);
    keys.push_back(*added->value);
    ASSERT_TRUE(
        settle(store.taskSetField(id, ids[0], keys.back(), "a value as wide as its column"))->succeeded());
  }
  // Find opened and closed loads the list again with its new columns.
  screen->header()->_openSearch();
  run();
  screen->header()->_closeSearch();
  env.pump(600);
  run();
  ui::ScrollView* sideways = screen->table()->horizontalScroll();
  ui::ScrollView* rows = screen->table()->verticalScroll();
  ASSERT_GT(screen->table()->tableWidth(), 2.5 * sideways->width());
  const QString last = screen->table()->context()->columns.back().key;  // new columns go after the title
  ASSERT_TRUE(keys.contains(last));
  const auto cellInSight = [&](CellTextField* cell) {
    const QRect across(cell->mapTo(sideways, QPoint(0, 0)), cell->size());
    const QRect down(cell->mapTo(rows, QPoint(0, 0)), cell->size());
    return across.left() >= 0 && across.right() <= sideways->width() - TaskTable::kDropStrip &&
           down.top() >= 0 && down.bottom() <= rows->height();
  };
  const auto column = [&keys](CellTextField* cell) {
    for (QWidget* w = cell->parentWidget(); w; w = w->parentWidget())
      if (auto* row = dynamic_cast<TaskRowView*>(w))
        for (const QString& key : keys + QStringList{"title"})
          if (row->cell(key) == cell) return key;
    return QStringLiteral("<none>");
  };
  window->click(centre(rowTitled(screen, "Task 0")->cell("title")));
  run();
  // Forward from Task 0's title over its nine columns, then Task 1's cells; Task 2 is folded away.
  QStringList reached;
  for (int i = 0; i < 2 * (keys.size() + 1); ++i) {
    key(Qt::Key_Tab);
    env.pump(400);  // the slides
    run();
    CellTextField* cell = focusedCell();
    ASSERT_TRUE(cell) << "step " << i;
    EXPECT_TRUE(cellInSight(cell)) << "step " << i << ": " << focusedTaskTitle().toStdString() << " "
                                   << column(cell).toStdString();
    reached.push_back(focusedTaskTitle());
  }
  EXPECT_EQ(reached.count("Task 0"), keys.size());
  EXPECT_EQ(reached.count("Task 1"), keys.size() + 1);
  EXPECT_EQ(reached.count("Task 2"), 0) << "the folded sub-task is passed over";
  EXPECT_EQ(reached.back(), "Task 3");
  key(Qt::Key_Backtab, Qt::ShiftModifier);
  env.pump(400);
  run();
  ASSERT_TRUE(focusedCell());
  EXPECT_EQ(focusedTaskTitle(), "Task 1");
  EXPECT_EQ(column(focusedCell()), last) << "back to the far end of the row above";
  EXPECT_TRUE(cellInSight(focusedCell()));
  window->type("far");
  settleCells();
  // From the list itself, Shift+Tab enters the highlighted row at its last cell and Tab at its first.
  key(Qt::Key_Escape);
  ASSERT_FALSE(focusedCell());
  screen->activeRow().set(ids[0]);
  key(Qt::Key_Backtab, Qt::ShiftModifier);
  env.pump(400);
  run();
  ASSERT_TRUE(focusedCell()) << "the focus went to " << QApplication::focusWidget();
  EXPECT_EQ(focusedTaskTitle(), "Task 0");
  EXPECT_EQ(column(focusedCell()), last);
  EXPECT_TRUE(cellInSight(focusedCell()));
  key(Qt::Key_Escape);
  key(Qt::Key_Tab);
  env.pump(400);
  run();
  ASSERT_TRUE(focusedCell());
  EXPECT_EQ(focusedTaskTitle(), "Task 0");
  EXPECT_TRUE(cellInSight(focusedCell()));
  // Escape leaves the cell, a second Escape the list.
  key(Qt::Key_Escape);
  EXPECT_EQ(find<TaskListScreen>(0), screen);
  key(Qt::Key_Escape);
  env.pump(600);
  run();
  EXPECT_FALSE(find<TaskListScreen>(0)) << "the list closed";
  reopenRepository();
  const auto stored = settle(RepoTaskStore().loadTasks(id));
  ASSERT_TRUE(stored->value);
  QString far;
  for (const TaskRow& row : *stored->value)
    if (row.id == ids[1]) far = row.fields.value(last);
  EXPECT_EQ(far, "Far") << "typed with its sentence case";
}

// Tab from the last open row's last cell goes on into the first completed row under the bottom bar,
// which is brought into sight, and Shift+Tab comes back; with the completed section folded Tab stays where it
// is. What is typed in the completed row is kept.
TEST_F(TaskListKeysJourneyTest, TabGoesFromTheLastOpenRowIntoTheCompletedSectionAndBack) {
  const QString id = makeDoc("tasklist", "Two sections");
  RepoTaskStore store;
  QStringList ids;
  ASSERT_NO_FATAL_FAILURE(addTasks(store, id, 40, ids));
  for (int i = 24; i < 40; ++i) ASSERT_TRUE(settle(store.taskSetCompleted(id, ids[i], true))->succeeded());
  TaskListScreen* screen = open(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  TaskTable* table = screen->table();
  ui::ScrollView* rows = table->verticalScroll();
  // The rows' view down to the floating bottom bar.
  ASSERT_TRUE(table->footerTop && table->footerTop());
  const double barTop = rows->mapFromGlobal(QPointF(0, *table->footerTop())).y();
  const auto inSight = [&](QWidget* cell) {
    const QRect down(cell->mapTo(rows, QPoint(0, 0)), cell->size());
    return down.top() >= 0 && down.bottom() <= barTop;
  };
  // Scrolled until the completed section begins under the bottom bar.
  CompletedHeader* completed = table->completedHeader();
  ASSERT_TRUE(completed);
  rows->jumpTo(rows->pixels() + completed->mapTo(rows, QPoint(0, 0)).y() - barTop - 2, true);
  run();
  ASSERT_GE(completed->mapTo(rows, QPoint(0, 0)).y(), barTop);
  TaskRowView* lastOpen = rowTitled(screen, "Task 23");
  ASSERT_TRUE(lastOpen && lastOpen->isVisible());
  ASSERT_TRUE(inSight(lastOpen->cell("title")));
  window->click(centre(lastOpen->cell("title")));
  run();
  ASSERT_EQ(focusedTaskTitle(), "Task 23");
  // The last open cell of the row, then one more: the completed section's first row.
  CellTextField* lastCell = nullptr;
  for (int step = 0; step < 20 && focusedTaskTitle() == "Task 23"; ++step) {
    lastCell = focusedCell();
    key(Qt::Key_Tab);
  }
  env.pump(400);
  run();
  QList<TaskRowView*> done = table->rows(true);
  ASSERT_FALSE(done.isEmpty());
  const QString firstDone = done.front()->row().fields.value("title");
  ASSERT_TRUE(focusedCell()) << "the focus went to " << QApplication::focusWidget();
  EXPECT_EQ(focusedTaskTitle(), firstDone);
  EXPECT_TRUE(done.front()->row().completed);
  EXPECT_TRUE(inSight(focusedCell())) << "the completed row came into view";
  key(Qt::Key_End);
  window->type(" again");
  settleCells();
  key(Qt::Key_Backtab, Qt::ShiftModifier);
  env.pump(400);
  run();
  EXPECT_EQ(focusedTaskTitle(), "Task 23");
  EXPECT_EQ(focusedCell(), lastCell) << "back to the last open row's last cell";
  EXPECT_TRUE(inSight(focusedCell()));
  // Folded, the completed rows take no focus: Tab stays in the last open cell.
  key(Qt::Key_Escape);
  ASSERT_TRUE(completed->isVisible() && inSight(completed)) << "the header came into view with its rows";
  window->click(QPointF(completed->mapTo(window->widget(), QPoint(24, completed->height() / 2))));
  env.pump(400);
  run();
  ASSERT_FALSE(screen->model().listView().showCompleted()) << "the completed section folded";
  window->click(centre(rowTitled(screen, "Task 23")->cell("title")));
  run();
  for (int step = 0; step < 20; ++step) key(Qt::Key_Tab);
  ASSERT_TRUE(focusedCell()) << "the focus went to " << QApplication::focusWidget();
  EXPECT_EQ(focusedTaskTitle(), "Task 23");
  EXPECT_TRUE(focusedCell()->isVisible());
  closeTop();
  reopenRepository();
  EXPECT_TRUE(stored(id).contains("[x]" + firstDone + " again")) << stored(id).join(", ").toStdString();
}

// The list's keys hold from its opening and once a drop-down over it has closed, when no control of the
// list has the focus: Tab enters the first row, the drop-downs take the arrow keys and Return, and Ctrl+Z
// takes back what they chose.
TEST_F(TaskListKeysJourneyTest, TheListsKeysWorkAsItOpensAndAfterAChoiceDropDownCloses) {
  const QString id = listWith("Week", {"Mon", "Tue", "Wed"});
  const QStringList ids = idsOf(id);
  RepoTaskStore store;
  ASSERT_TRUE(settle(store.taskSetField(id, ids[0], "status", "In progress"))->succeeded());
  ASSERT_TRUE(settle(store.taskSetField(id, ids[0], "effort", "M"))->succeeded());
  // A value picked by the keys in the drop-down of Tue's cell.
  const auto pick = [&](TaskListScreen* screen, const QString& column, std::initializer_list<int> keys) {
    window->click(centre(rowTitled(screen, "Tue")->cell(column)));
    run();
    ASSERT_TRUE(dropDown()) << column.toStdString();
    for (int k : keys) key(k);
    key(Qt::Key_Return);
    EXPECT_FALSE(dropDown());
  };
  TaskListScreen* screen = open(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  ASSERT_FALSE(focusedCell());
  key(Qt::Key_Tab);
  ASSERT_TRUE(focusedCell()) << "Tab entered the list";
  EXPECT_EQ(focusedTaskTitle(), "Mon");
  key(Qt::Key_Escape);
  // From "—", Up wraps round to the last status, "Blocked".
  pick(screen, "status", {Qt::Key_Up});
  EXPECT_EQ(field(id, 1, "status"), "Blocked");
  key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(field(id, 1, "status"), "") << "Ctrl+Z after the drop-down closed";
  key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(field(id, 1, "status"), "Blocked");
  // Effort from "—": down past XS and S to M.
  pick(screen, "effort", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down});
  EXPECT_EQ(field(id, 1, "effort"), "M");
  key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(field(id, 1, "effort"), "");
  EXPECT_EQ(find<TaskListScreen>(0), screen);
  closeTop();
  reopenRepository();
  EXPECT_EQ(field(id, 1, "status"), "Blocked");
  EXPECT_EQ(field(id, 1, "effort"), "");
  EXPECT_EQ(field(id, 0, "status"), "In progress");
}

// A status or effort cell opens its drop-down right under the cell, at least as wide as it, in the
// suggestion surface: "—" first, a stored value outside the list next, then the column's values. The keys
// start on the current value; Escape or a click outside changes nothing and keeps the list open, picking
// the current value again records no step, and a click on a value or on "—" sets it.
TEST_F(TaskListKeysJourneyTest, StatusAndEffortCellsPickTheirValueFromADropDownUnderTheCell) {
  const QString id = listWith("Week", {"Mon", "Tue", "Wed"});
  const QStringList ids = idsOf(id);
  RepoTaskStore store;
  ASSERT_TRUE(settle(store.taskSetField(id, ids[0], "status", "Waiting"))->succeeded());
  ASSERT_TRUE(settle(store.taskSetField(id, ids[1], "effort", "M"))->succeeded());
  TaskListScreen* screen = open(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  screen->columnOps().show("status");
  screen->columnOps().show("effort");
  run();
  const auto cell = [&](const QString& title, const QString& column) {
    TaskRowView* row = rowTitled(screen, title);
    return row ? row->cell(column) : nullptr;
  };
  const auto openOn = [&](const QString& title, const QString& column) {
    window->click(centre(cell(title, column)));
    run();
    return dropDown();
  };
  const auto labels = [](const ChoiceDropDown* menu) {
    QStringList out;
    for (const ChoiceOptionRow* row : menu->rows()) out.push_back(row->option().label);
    return out;
  };
  const auto focusedLabel = [] {
    const auto* row = dynamic_cast<const ChoiceOptionRow*>(QApplication::focusWidget());
    return row ? row->option().label : QStringLiteral("<none>");
  };

  ChoiceDropDown* menu = openOn("Mon", "status");
  ASSERT_TRUE(menu);
  QWidget* monStatus = cell("Mon", "status");
  const QRect under(monStatus->mapTo(window->widget(), QPoint(0, monStatus->height())), monStatus->size());
  EXPECT_EQ(menu->geometry().topLeft(), under.topLeft()) << "right under the cell";
  EXPECT_GE(menu->width(), monStatus->width());
  EXPECT_EQ(labels(menu), QStringList({"—", "Waiting", "Not started", "In progress", "Done", "Blocked"}));
  EXPECT_EQ(focusedLabel(), "Waiting") << "the keys start on the stored value";
  EXPECT_FALSE(onWindow<ChoiceMenu>()) << "not the tile menu of the add sheet";
  // The surface shows between the top edge and the first row.
  const QImage shown = window->grab();
  const double scale = shown.devicePixelRatio();
  const QPoint inPad = menu->mapTo(window->widget(), QPoint(menu->width() / 2, 3));
  const ui::Theme& theme = ui::Theme::of(menu);
  const QColor surface = SuggestionPanel::surfaceOf(theme.colors, theme.dark);
  EXPECT_EQ(ui::test_kit::hex(shown.pixelColor(int(inPad.x() * scale), int(inPad.y() * scale))),
            ui::test_kit::hex(surface));

  // Picking the stored value again writes nothing and records no step.
  const bool couldUndo = screen->model().history().canUndo();
  key(Qt::Key_Return);
  EXPECT_FALSE(dropDown());
  EXPECT_EQ(field(id, 0, "status"), "Waiting");
  EXPECT_EQ(screen->model().history().canUndo(), couldUndo);
  // Escape, after moving, changes nothing; the list stays.
  ASSERT_TRUE(openOn("Mon", "status"));
  key(Qt::Key_Down);
  EXPECT_EQ(focusedLabel(), "Not started");
  key(Qt::Key_Escape);
  EXPECT_FALSE(dropDown());
  EXPECT_EQ(find<TaskListScreen>(0), screen) << "the list stays open";
  EXPECT_EQ(field(id, 0, "status"), "Waiting");
  // A click outside closes it too.
  ASSERT_TRUE(openOn("Mon", "status"));
  window->click(QPointF(window->widget()->width() - 5, window->widget()->height() / 2.0));
  run();
  EXPECT_FALSE(dropDown());
  EXPECT_EQ(field(id, 0, "status"), "Waiting");
  // Down twice from Waiting and Return: In progress, shown as its pill.
  ASSERT_TRUE(openOn("Mon", "status"));
  key(Qt::Key_Down);
  key(Qt::Key_Down);
  key(Qt::Key_Return);
  EXPECT_EQ(field(id, 0, "status"), "In progress");
  const auto* pill = dynamic_cast<const DisplayCell*>(cell("Mon", "status"));
  ASSERT_TRUE(pill);
  EXPECT_EQ(pill->text(), "In progress");
  EXPECT_TRUE(pill->look().pill);
  // The stored value outside the list is gone from the choices once replaced.
  menu = openOn("Mon", "status");
  ASSERT_TRUE(menu);
  EXPECT_EQ(labels(menu), QStringList({"—", "Not started", "In progress", "Done", "Blocked"}));
  key(Qt::Key_Escape);

  // Effort: Up from M to S; then a click on XL in Wed's; then "—" clears Tue's.
  ASSERT_TRUE(openOn("Tue", "effort"));
  EXPECT_EQ(focusedLabel(), "M");
  key(Qt::Key_Up);
  key(Qt::Key_Return);
  EXPECT_EQ(field(id, 1, "effort"), "S");
  menu = openOn("Wed", "effort");
  ASSERT_TRUE(menu);
  EXPECT_EQ(labels(menu), QStringList({"—", "XS", "S", "M", "L", "XL"}));
  EXPECT_EQ(focusedLabel(), "—");
  window->click(centre(menu->row("XL")));
  run();
  EXPECT_FALSE(dropDown());
  EXPECT_EQ(field(id, 2, "effort"), "XL");
  key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(field(id, 2, "effort"), "") << "the pick is one step";
  menu = openOn("Tue", "effort");
  ASSERT_TRUE(menu);
  window->click(centre(menu->row(QString())));
  run();
  EXPECT_EQ(field(id, 1, "effort"), "");
  const auto* dash = dynamic_cast<const DisplayCell*>(cell("Tue", "effort"));
  ASSERT_TRUE(dash);
  EXPECT_EQ(dash->text(), "—");
  closeTop();
  reopenRepository();
  EXPECT_EQ(field(id, 0, "status"), "In progress");
  EXPECT_EQ(field(id, 1, "effort"), "");
  EXPECT_EQ(field(id, 2, "effort"), "");
}

// Tab and Shift+Tab select the whole text of the cell they reach, from the list or from another cell, so
// that typing replaces it; a click still puts the caret where it lands.
TEST_F(TaskListKeysJourneyTest, TabAndShiftTabSelectTheWholeTextOfTheCellTheyReach) {
  const QString id = listWith("Week", {"Monday", "Tuesday", "Wednesday"});
  TaskListScreen* screen = open(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  const auto selected = [&] {
    const auto* field = dynamic_cast<const QTextEdit*>(QApplication::focusWidget());
    return field ? field->textCursor().selectedText() : QStringLiteral("<no field>");
  };
  struct Step {
    const char* name;
    int key;
    QString title;  // of the row reached
  };
  screen->activeRow().set(idsOf(id)[1]);
  const Step steps[] = {
      {"Tab from the list", Qt::Key_Tab, "Tuesday"},
      {"Tab to the next row", Qt::Key_Tab, "Wednesday"},
      {"Shift+Tab back", Qt::Key_Backtab, "Tuesday"},
      {"Shift+Tab again", Qt::Key_Backtab, "Monday"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    key(step.key, step.key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    ASSERT_TRUE(focusedCell());
    EXPECT_EQ(focusedTaskTitle(), step.title);
    EXPECT_EQ(selected(), step.title);
  }
  window->type("Sunday");
  settleCells();
  EXPECT_EQ(stored(id), QStringList({"Sunday", "Tuesday", "Wednesday"})) << "typing replaced the text";
  // A click lands a caret, with nothing selected.
  key(Qt::Key_Escape);
  TaskRowView* wednesday = rowTitled(screen, "Wednesday");
  ASSERT_TRUE(wednesday);
  window->click(QPointF(
      wednesday->cell("title")->mapTo(window->widget(), QPoint(2, wednesday->cell("title")->height() / 2))));
  run();
  ASSERT_TRUE(focusedCell());
  EXPECT_EQ(selected(), "");
  closeTop();
  reopenRepository();
  EXPECT_EQ(stored(id), QStringList({"Sunday", "Tuesday", "Wednesday"}));
}

// Tab stops at the cells that open a drop-down as at the typed ones, marking the one it reached with a
// ring; Return or Space opens its drop-down, which hands the keys back to the cell when it closes, and
// Escape leaves the cell for the list. A status is set from the keyboard alone.
TEST_F(TaskListKeysJourneyTest, TabStopsAtTheChoiceCellsAndReturnOrSpaceOpensTheirDropDown) {
  const QString id = listWith("Week", {"Mon", "Tue"});
  TaskListScreen* screen = open(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  screen->columnOps().show("status");
  screen->columnOps().show("effort");
  run();
  const auto focusedColumn = [&]() -> QString {
    QWidget* focus = QApplication::focusWidget();
    for (const QString& title : {QStringLiteral("Mon"), QStringLiteral("Tue")})
      for (const QString& column :
           {QStringLiteral("title"), QStringLiteral("status"), QStringLiteral("effort")})
        if (QWidget* cell = rowTitled(screen, title)->cell(column);
            cell && (cell == focus || cell->isAncestorOf(focus)))
          return title + " " + column;
    return QStringLiteral("<elsewhere>");
  };
  window->click(centre(rowTitled(screen, "Mon")->cell("title")));
  run();
  key(Qt::Key_Tab);
  EXPECT_EQ(focusedColumn(), "Mon status");
  EXPECT_EQ(screen->activeRow().row(), idsOf(id)[0]) << "its row is the highlighted one";
  // The ring in primary shows where the keys are.
  QWidget* status = rowTitled(screen, "Mon")->cell("status");
  const QImage shown = window->grab();
  const double scale = shown.devicePixelRatio();
  const auto ringAt = [&](QPoint at) {
    const QPoint p = status->mapTo(window->widget(), at);
    return ui::test_kit::hex(shown.pixelColor(int(p.x() * scale), int(p.y() * scale)));
  };
  const std::string primary = ui::test_kit::hex(ui::Theme::of(status).colors.primary);
  EXPECT_EQ(ringAt({status->width() / 2, 1}), primary) << "top";
  EXPECT_EQ(ringAt({status->width() / 2, status->height() - 2}), primary) << "bottom";
  EXPECT_EQ(ringAt({status->width() - 2, status->height() / 2}), primary) << "right";
  key(Qt::Key_Return);
  ASSERT_TRUE(dropDown());
  key(Qt::Key_Down);
  key(Qt::Key_Return);
  EXPECT_FALSE(dropDown());
  EXPECT_EQ(field(id, 0, "status"), "Not started");
  EXPECT_EQ(focusedColumn(), "Mon status") << "the keys came back to the cell";
  key(Qt::Key_Tab);
  EXPECT_EQ(focusedColumn(), "Mon effort");
  key(Qt::Key_Space);
  ASSERT_TRUE(dropDown());
  key(Qt::Key_Escape);
  EXPECT_FALSE(dropDown());
  EXPECT_EQ(field(id, 0, "effort"), "");
  EXPECT_EQ(focusedColumn(), "Mon effort");
  // On into the next row's title, its text selected, and back.
  key(Qt::Key_Tab);
  EXPECT_EQ(focusedColumn(), "Tue title");
  key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(focusedColumn(), "Mon effort");
  key(Qt::Key_Escape);
  EXPECT_EQ(focusedColumn(), "<elsewhere>");
  EXPECT_EQ(find<TaskListScreen>(0), screen) << "Escape left the cell, not the list";
  closeTop();
  reopenRepository();
  EXPECT_EQ(field(id, 0, "status"), "Not started");
  EXPECT_EQ(field(id, 1, "status"), "");
}

// The schedule dialog opened from the keys by a date, notification or repeat cell hands them back to that
// cell when it closes, saved or cancelled, even when a task added above moved the row meanwhile: the
// ring is on the cell, its row highlighted, and Tab goes on from there.
TEST_F(TaskListKeysJourneyTest, TheScheduleDialogOpenedFromTheKeysHandsThemBackToItsCell) {
  const QString id = listWith("Week", {"Mon", "Tue", "Wed"});
  const QStringList ids = idsOf(id);
  RepoTaskStore store;
  const char* dates[] = {"2026-01-05T10:00", "2026-01-06T10:00", "2026-01-07T10:00"};
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(settle(store.taskSetField(id, ids[i], "deadline", dates[i]))->succeeded());
  TaskListScreen* screen = open(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  screen->columnOps().show("reminder");
  screen->columnOps().show("repeat");
  run();
  QWidget* root = window->widget();
  const auto focusedColumn = [&]() -> QString {
    QWidget* focus = QApplication::focusWidget();
    for (TaskRowView* row : screen->table()->rows(false))
      for (const ColDef& col : screen->table()->context()->columns)
        if (QWidget* cell = row->cell(col.key); cell && (cell == focus || cell->isAncestorOf(focus)))
          return row->row().fields.value("title") + " " + col.key;
    return QStringLiteral("<elsewhere>");
  };
  const auto dialog = [&]() -> DeadlineDialog* {
    for (QWidget* w : root->findChildren<QWidget*>())
      if (auto* d = dynamic_cast<DeadlineDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
  };
  const auto named = [&](const QString& name) -> QWidget* {
    for (QWidget* w : root->findChildren<QWidget*>())
      if (const auto* button = dynamic_cast<ui::Button*>(w);
          w->isVisible() && (w->accessibleName() == name || (button && button->text() == name)))
        return w;
    return nullptr;
  };
  const auto save = [&](DeadlineDialog* d) {
    window->click(centre(d->saveButton()));
    run();
  };
  struct Case {
    const char* name;
    QString column;
    bool moved;  // a task comes in above the row meanwhile
    std::function<void(DeadlineDialog*)> close;
    QString next;  // where Tab goes from the cell
  };
  const Case cases[] = {
      {"Schedule, cancelled by Escape", "deadline", false, [&](DeadlineDialog*) { key(Qt::Key_Escape); },
       "Mon reminder"},
      {"Repeat, picked in its menu by the keys and saved, the row moved", "repeat", true,
       [&](DeadlineDialog* d) {
         window->click(centre(d->findChild<QWidget*>("repeat")));
         run();
         ASSERT_TRUE(named("Daily")) << "the repeat menu";
         key(Qt::Key_Down);
         key(Qt::Key_Return);
         ASSERT_FALSE(named("Custom…")) << "the menu closed";
         save(d);
       },
       "Tue title"},
      {"Notification, picked in its menu and saved, the row moved", "reminder", true,
       [&](DeadlineDialog* d) {
         window->click(centre(d->findChild<QWidget*>("add-reminder")));
         run();
         ASSERT_TRUE(named("10 minutes before")) << "the notification menu";
         window->click(centre(named("10 minutes before")));
         run();
         save(d);
       },
       "Mon repeat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window->click(centre(rowTitled(screen, "Mon")->cell("title")));
    run();
    for (int step = 0; step < 8 && focusedColumn() != "Mon " + c.column; ++step) key(Qt::Key_Tab);
    ASSERT_EQ(focusedColumn(), "Mon " + c.column);
    key(Qt::Key_Return);
    DeadlineDialog* d = dialog();
    ASSERT_TRUE(d) << "Return opened the schedule";
    const qsizetype place = shownTitles(screen).indexOf("Mon");
    // A task comes in on top while the dialog is open, as a sync brings one.
    if (c.moved) {
      auto adding = screen->model().writes().add(std::nullopt);
      run();
      auto reading = screen->loads().loadRows({idsOf(id).front()});
      run();
    }
    env.pump(400);  // the dialog's opening
    run();
    c.close(d);
    if (HasFatalFailure()) return;
    env.pump(400);
    run();
    EXPECT_FALSE(dialog());
    EXPECT_EQ(shownTitles(screen).indexOf("Mon"), place + (c.moved ? 1 : 0)) << "where Mon's row is now";
    EXPECT_EQ(focusedColumn(), "Mon " + c.column) << "the keys came back to the cell";
    EXPECT_EQ(screen->activeRow().row(), ids[0]) << "its row is the highlighted one";
    key(Qt::Key_Tab);
    EXPECT_EQ(focusedColumn(), c.next) << "Tab goes on from the cell";
  }
  EXPECT_EQ(find<TaskListScreen>(0), screen);
  closeTop();
  reopenRepository();
  EXPECT_TRUE(field(id, 2, "deadline").startsWith("2026-01-05T10:00"))
      << field(id, 2, "deadline").toStdString();
  EXPECT_EQ(field(id, 2, "repeat"), "daily");
  EXPECT_EQ(field(id, 2, "reminder"), "10");
  EXPECT_EQ(field(id, 3, "title"), "Tue");
}

// A title typed in is offered the titles of the other tasks that start the same way. Down and Up walk
// them, Return takes the highlighted one; Escape closes them and keeps what was typed, and a second
// Escape leaves the cell.
TEST_F(TaskListKeysJourneyTest, CellSuggestionsAreWorkedByTheArrowKeysReturnAndEscape) {
  const QString id = listWith("Shop", {"Milk", "Mint tea", "Bread", "", ""});
  TaskListScreen* screen = open(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  const QList<TaskRowView*> rows = screen->table()->rows(false);
  ASSERT_EQ(rows.size(), 5);
  const auto panel = [&]() -> SuggestionPanel* {
    CellTextField* cell = focusedCell();
    return cell ? cell->suggestionPanel() : nullptr;
  };
  window->click(centre(rows[3]->cell("title")));
  run();
  window->type("Mi");
  run();
  ASSERT_TRUE(panel() && panel()->isVisible()) << "suggestions for \"Mi\"";
  EXPECT_EQ(panel()->highlighted(), -1);
  key(Qt::Key_Down);
  key(Qt::Key_Down);
  EXPECT_EQ(panel()->highlightedValue(), "Mint tea") << "in the order of their letters";
  key(Qt::Key_Up);
  key(Qt::Key_Down);
  key(Qt::Key_Return);
  EXPECT_FALSE(panel()) << "Return took the suggestion";
  ASSERT_TRUE(focusedCell()) << "and the cell is still typed in";
  settleCells();
  EXPECT_EQ(stored(id).value(3), "Mint tea");
  // Escape closes the suggestions first.
  window->click(centre(rows[4]->cell("title")));
  run();
  window->type("Br");
  run();
  ASSERT_TRUE(panel());
  key(Qt::Key_Escape);
  EXPECT_FALSE(panel());
  ASSERT_TRUE(focusedCell()) << "the first Escape only closed the suggestions";
  key(Qt::Key_Return);
  settleCells();
  EXPECT_EQ(stored(id).value(4), "Br\n")
      << "with none highlighted, Return breaks the title's line as it always does";
  key(Qt::Key_Backspace);
  ASSERT_TRUE(panel()) << "typing offers them again";
  key(Qt::Key_Escape);
  key(Qt::Key_Escape);
  EXPECT_FALSE(focusedCell()) << "the second Escape left the cell";
  EXPECT_EQ(find<TaskListScreen>(0), screen);
  settleCells();
  closeTop();
  reopenRepository();
  EXPECT_EQ(stored(id), QStringList({"Milk", "Mint tea", "Bread", "Mint tea", "Br"}));
}

// Rows picked in multi-select by the mouse, then the keys: Delete asks and deletes them all, Ctrl+Z brings
// them back. A click that picks a row leaves its cells untouched, so the keys are the list's.
TEST_F(TaskListKeysJourneyTest, DeleteTakesTheRowsPickedInMultiSelectAndCtrlZBringsThemBack) {
  const QString id = listWith("Week", {"Mon", "Tue", "Wed", "Thu"});
  TaskListScreen* screen = open(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  window->click(centre(rowTitled(screen, "Tue")->cell("title")), Qt::RightButton);
  run();
  env.pump(400);  // the menu grows
  run();
  QWidget* select = menuItem("Select");
  ASSERT_TRUE(select);
  window->click(centre(select));
  run();
  env.pump(400);
  run();
  window->click(centre(rowTitled(screen, "Thu")->cell("title")));
  run();
  ASSERT_EQ(screen->model().selection().count(), 2);
  ASSERT_FALSE(focusedCell());
  key(Qt::Key_Delete);
  ASSERT_NO_FATAL_FAILURE(confirmDelete());
  EXPECT_EQ(stored(id), QStringList({"Mon", "Wed"}));
  EXPECT_FALSE(screen->model().selection().active());
  // One undo step per deleted task.
  key(Qt::Key_Z, Qt::ControlModifier);
  key(Qt::Key_Z, Qt::ControlModifier);
  env.pump(300);
  run();
  EXPECT_EQ(stored(id), QStringList({"Mon", "Tue", "Wed", "Thu"}));
  closeTop();
  reopenRepository();
  EXPECT_EQ(stored(id), QStringList({"Mon", "Tue", "Wed", "Thu"}));
}

}  // namespace
