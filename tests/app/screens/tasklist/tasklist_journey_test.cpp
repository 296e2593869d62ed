// Journeys through the task list screen in a pane of the real shell, on the
// real repository and core: each ends with the screen closed and the
// repository started again from what it stored, and checks the list there.
#include <QtCore/QPointer>
#include <QtCore/QScopeGuard>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QTextEdit>

#include "base/stored_json.h"
#include "bridge/qen.h"
#include "built_paths.h"
#include "calendar/gcal.h"
#include "calendar/gcal_model.h"
#include "drive/drive_storage.h"
#include "editor/text_entry.h"
#include "fake_calendar.h"
#include "fake_drive.h"
#include "keyboard_inset_stand_in.h"
#include "kit/escape_stack.h"
#include "kit/glass_buttons.h"
#include "kit/keyboard_settle.h"
#include "kit/scroll_room.h"
#include "memory_credentials.h"
#include "platform/file_io.h"
#include "platform/http_io_stand_in.h"
#include "platform/storage_io.h"
#include "repo/repo_internal.h"
#include "repo/repo_sync_engine.h"
#include "repo/repo_task_store.h"
#include "screens/deadline_dialog/deadline_dialog.h"
#include "screens/panes/doc_header.h"
#include "screens/tasklist/cell_chevron.h"
#include "screens/tasklist/cell_flash.h"
#include "screens/tasklist/cell_text_field.h"
#include "screens/tasklist/check_circle.h"
#include "screens/tasklist/col_resize_handle.h"
#include "screens/tasklist/completed_header.h"
#include "screens/tasklist/display_cell.h"
#include "screens/tasklist/fold_demo.h"
#include "screens/tasklist/task_bottom_bar.h"
#include "screens/tasklist/task_header_band.h"
#include "screens/tasklist/task_selection_bar.h"
#include "screens/tasklist/task_table.h"
#include "screens/tasklist/tasklist_screen_view.h"
#include "steady_typing.h"
#include "tasklist_journey_fixture.h"
#include "tasks/schedule.h"
#include "theme/theme_controller.h"
#include "ui/controls.h"
#include "ui/pointer_event.h"
#include "ui/scroll_view.h"
#include "ui/scrollbar.h"
#include "ui/toast.h"
#include "ui/ui_idle.h"
#include "until.h"

namespace {

// Adds up the area that row views (but `ignored`) are asked to paint while it lives.
class RowPaintArea : public QObject {
 public:
  RowPaintArea() { qApp->installEventFilter(this); }
  ~RowPaintArea() override { qApp->removeEventFilter(this); }
  qint64 area = 0;
  const QObject* ignored = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || watched == ignored || !dynamic_cast<TaskRowView*>(watched))
      return false;
    for (const QRect& r : static_cast<QPaintEvent*>(event)->region()) area += qint64(r.width()) * r.height();
    return false;
  }
};

// Adds up the area that the ancestors of `front` up to `within` are asked to paint while it lives: what
// lies behind it, drawn again or drawn to be looked at.
class BehindPaintArea : public QObject {
 public:
  BehindPaintArea(const QWidget* front, const QWidget* within) : front_(front), within_(within) {
    qApp->installEventFilter(this);
  }
  ~BehindPaintArea() override { qApp->removeEventFilter(this); }
  qint64 area = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (event->type() != QEvent::Paint || !widget || widget == front_ || !widget->isAncestorOf(front_) ||
        (widget != within_ && !within_->isAncestorOf(widget)))
      return false;
    for (const QRect& r : static_cast<QPaintEvent*>(event)->region()) area += qint64(r.width()) * r.height();
    return false;
  }

 private:
  const QWidget* front_;
  const QWidget* within_;
};

class TaskListJourneyTest : public TaskListJourneyFixture {
 protected:
  TaskListJourneyTest() {
    services.install();
    startRepo();
    open_doc::registerScreen(QStringLiteral("tasklist"),
                             [](const DocScreenArgs& args) { return new TaskListScreen(args); });
    makeShell({900, 700});
  }
  // What the screen shows now (its last drawing, partial paints included), and what a whole drawing of the
  // window gives; each of an area, or of the whole window without one.
  QImage shown(std::optional<QRect> area = std::nullopt) const {
    QWindow* handle = window->handle();
    const QImage image =
        handle->screen()->grabWindow(handle->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    return area ? image.copy(*area) : image;
  }
  QImage whole(std::optional<QRect> area = std::nullopt) const {
    const QImage image = window->widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    return area ? image.copy(*area) : image;
  }
  // A list "Long" of tasks "Task 0", "Task 1", … in that order, written through the core.
  QString longList(int count) {
    const QString id = makeDoc("tasklist", "Long");
    for (int i = 0; i < count; ++i) {
      const QString task = repo::newId();
      qen::taskAdd(id, task, QString("Task %1").arg(i), repo::nowMs());
      qen::taskSetField(id, task, "order", stored_json::numberPointZero(60000.0 * (i + 1)), repo::nowMs());
    }
    return id;
  }
  TaskListScreen* open(const QString& id, bool justCreated = false,
                       AppThemeKey theme = AppThemeKey::standardLight) {
    OpenDocOptions options;
    options.justCreated = justCreated;
    openings.push_back(watch(open_doc::openDoc(home(0), {id, "tasklist", ""}, theme, options)));
    run();
    env.pump(600);  // the slide-in
    run();
    return find<TaskListScreen>(0);
  }
  // Gives the list's one task a date (the Schedule column shows once a task has one), opens the list and
  // the schedule dialog of that task; null when a step fails.
  DeadlineDialog* openScheduleOfItsTask(const QString& id);
  void closeTop() {
    EscapeBoundary* boundary = find<EscapeBoundary>(0);
    ASSERT_TRUE(boundary);
    EscapeBoundary::leave(boundary);
    run();
    env.pump(600);  // the slide-out
    run();
  }
  // The row as the window shows it, over what lies behind it.
  QImage shownRow(TaskRowView* row) const {
    QWidget* root = window->widget();
    return root->grab(QRect(row->mapTo(root, QPoint()), row->size())).toImage();
  }
  // The stored tasks in manual order: "[x]" before completed ones.
  QStringList stored(const QString& id) {
    RepoTaskStore store;
    const auto rows = settle(store.loadTasks(id));
    QStringList out;
    for (const TaskRow& row : rows->value.value_or(QList<TaskRow>()))
      out.push_back((row.completed ? "[x]" : "") + row.fields.value("title") +
                    (row.fields.value("st") == "1" ? " (sub)" : ""));
    return out;
  }
  // The stored tasks' ids in manual order.
  QStringList idsOf(const QString& id) {
    RepoTaskStore store;
    QStringList out;
    for (const TaskRow& row : settle(store.loadTasks(id))->value.value_or(QList<TaskRow>()))
      out.push_back(row.id);
    return out;
  }
  CellTextField* titleCell(TaskListScreen* screen, int index, bool done = false) {
    const QList<TaskRowView*> rows = screen->table()->rows(done);
    return index < rows.size() ? dynamic_cast<CellTextField*>(rows[index]->cell("title")) : nullptr;
  }
  // A mouse drag sideways from the middle of a row's check circle; with `settle` the animations it starts
  // run to their end.
  void slide(TaskRowView* row, double dx, bool settle = true) {
    ui::test_kit::TestWindow::Pointer mouse = window->mouse();
    const QPointF from = centre(row->checkCircle());
    window->drag(mouse, from, from + QPointF(dx, 0), 8, &env);
    if (settle) run();
  }
  TaskRowView* open(TaskListScreen* screen, const QString& title) {
    for (TaskRowView* row : screen->table()->rows(false))
      if (row->row().fields.value("title") == title) return row;
    return nullptr;
  }
  QStringList shownTitles(TaskListScreen* screen) {
    QStringList out;
    for (TaskRowView* row : screen->table()->rows(false)) out.push_back(row->row().fields.value("title"));
    return out;
  }
  // A mouse drag straight down (or up, dy < 0) from a row's handle, in eight steps, then let go.
  void dragBy(ui::test_kit::TestWindow::Pointer& mouse, QPointF from, double dy) {
    mouse.down(from);
    for (int step = 1; step <= 8; ++step) {
      mouse.moveTo(from + QPointF(0, dy * step / 8.0));
      env.pump(16);
    }
    mouse.up();
    run();
  }
  void settleSaves() {
    env.pump(CellEditors::kSaveMs + 50);
    run();
  }

  std::vector<std::shared_ptr<TaskOutcome<void>>> openings;
};

TEST_F(TaskListJourneyTest, ThreeTasksTypedOneTickedAndUndoneAndRedoneAreThereAfterAReopen) {
  const QString id = makeDoc("tasklist", "Shopping");
  TaskListScreen* screen = open(id, true);
  ASSERT_TRUE(screen) << "the task list screen, not the page of a missing screen";
  EXPECT_FALSE(find<MissingScreenPage>(0));
  ASSERT_TRUE(screen->isLoaded());
  // A list just created gets its first task, its title ready for typing.
  ASSERT_EQ(screen->table()->rows(false).size(), 1);
  ASSERT_TRUE(titleCell(screen, 0));
  EXPECT_TRUE(titleCell(screen, 0)->editing());
  window->type("Milk");
  run();
  for (const char* title : {"Eggs", "Bread"}) {
    window->click(centre(screen->bottomBar()->addButton()));
    run();
    window->type(title);
    run();
  }
  settleSaves();
  ASSERT_EQ(screen->table()->rows(false).size(), 3);
  EXPECT_EQ(stored(id), QStringList({"Milk", "Eggs", "Bread"}));

  // Ticking Eggs moves it into the completed section once its animation ran.
  TaskRowView* eggs = screen->table()->rows(false)[1];
  window->click(centre(eggs->checkCircle()));
  run();
  env.pump(TaskCompletion::kDelayMs + 20);
  run();
  ASSERT_EQ(screen->table()->rows(true).size(), 1);
  EXPECT_EQ(screen->table()->rows(true)[0]->row().fields.value("title"), "Eggs");
  EXPECT_EQ(screen->table()->rows(false).size(), 2);
  EXPECT_TRUE(screen->table()->completedHeader()->isVisible());

  screen->undo();
  run();
  EXPECT_TRUE(screen->table()->rows(true).isEmpty());
  EXPECT_EQ(stored(id), QStringList({"Milk", "Eggs", "Bread"}));
  screen->redo();
  run();
  EXPECT_EQ(screen->table()->rows(true).size(), 1);

  // Sliding Bread right makes it a sub-task of Milk, the task shown above it.
  // Sub-tasks follow their parent in the stored order, so Bread moves before the completed Eggs.
  slide(open(screen, "Bread"), 130);
  EXPECT_EQ(stored(id), QStringList({"Milk", "Bread (sub)", "[x]Eggs"}));
  EXPECT_TRUE(screen->slide().isHead(open(screen, "Milk")->row(), false));
  // A short slide of the parent folds its sub-tasks away, another brings them back.
  slide(open(screen, "Milk"), 60);
  EXPECT_FALSE(open(screen, "Bread")->isVisible());
  slide(open(screen, "Milk"), 60);
  EXPECT_TRUE(open(screen, "Bread")->isVisible());
  screen->undo();
  run();
  EXPECT_EQ(stored(id), QStringList({"Milk", "[x]Eggs", "Bread"}));
  screen->redo();
  run();

  closeTop();
  EXPECT_TRUE(openings.back()->succeeded());
  EXPECT_FALSE(find<TaskListScreen>(0));
  reopenRepository();
  EXPECT_EQ(stored(id), QStringList({"Milk", "Bread (sub)", "[x]Eggs"}));
}

// A slide that gives a task its first sub-task plays the fold demo on the parent: a touch dot on its
// circle, the row slid out to 44 px with "Hide" as the sub-tasks fold at 544 ms and back, a pause, then
// the same with "Show" as they unfold, about 3.5 s in all; the parent ends unfolded and no fold is saved.
// A second sub-task plays none, and a slide of another row during a demo stops it and unfolds the parent.
TEST_F(TaskListJourneyTest, AFirstSubTaskPlaysTheFoldDemoOnItsParent) {
  const QString id = listWith("Shop", {"Milk", "Bread", "Eggs", "Tea", "Cake"});
  TaskListScreen* screen = open(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  TaskTable* table = screen->table();
  const FoldDemo& demo = table->foldDemo();
  struct Sample {
    qint64 ms;
    bool running;
    double shift;
    double touch;
    QString label;
    bool armed;
    bool folded;
  };
  // Frames of 16 ms for `ms`, each seen on the parent's row.
  const auto watchDemo = [&](const QString& parent, qint64 ms) {
    QList<Sample> seen;
    for (qint64 t = 0; t < ms; t += 16) {
      env.pump(16);
      settleTurn();
      TaskRowView* row = open(screen, parent);
      if (!row) continue;
      seen.push_back({t, demo.running(), row->swipeShift(), row->touch(), row->swipeHint().label,
                      row->swipeHint().armed, screen->model().folds().isFolded(row->row().id)});
    }
    return seen;
  };
  const auto slideLater = [&](const QString& title) {
    slide(open(screen, title), 130, false);
    settleTurn();
  };

  slideLater("Bread");
  const QList<Sample> seen = watchDemo("Milk", 4200);
  EXPECT_EQ(stored(id), QStringList({"Milk", "Bread (sub)", "Eggs", "Tea", "Cake"}));
  const auto first = std::ranges::find_if(seen, &Sample::running);
  ASSERT_NE(first, seen.end()) << "the demo played";
  const auto last = std::ranges::find_if(seen.rbegin(), seen.rend(), &Sample::running);
  EXPECT_NEAR(double(last->ms - first->ms), 2 * 1600 + 280, 48) << "two passes and the pause";
  QStringList labels;
  QList<qint64> flips;
  double widest = 0;
  double strongest = 0;
  for (qsizetype i = 1; i < seen.size(); ++i) {
    const Sample& at = seen[i];
    if (at.running && at.shift > 0 && (labels.isEmpty() || labels.back() != at.label))
      labels.push_back(at.label);
    if (at.folded != seen[i - 1].folded) {
      flips.push_back(at.ms - first->ms);
      EXPECT_EQ(at.label, at.folded ? "Hide" : "Show");
      EXPECT_TRUE(at.armed) << "the hint lights as the fold flips";
    }
    widest = std::max(widest, at.shift);
    strongest = std::max(strongest, at.touch);
  }
  EXPECT_EQ(labels, QStringList({"Hide", "Show"}));
  ASSERT_EQ(flips.size(), 2) << "folded, then unfolded";
  EXPECT_NEAR(double(flips[0]), 544, 24);
  EXPECT_NEAR(double(flips[1]), 1600 + 280 + 544, 40);
  EXPECT_NEAR(widest, 44, 1);
  EXPECT_GT(strongest, 0.99) << "the touch dot showed";
  EXPECT_FALSE(demo.running());
  EXPECT_EQ(open(screen, "Milk")->swipeShift(), 0);
  EXPECT_EQ(open(screen, "Milk")->touch(), 0);
  EXPECT_TRUE(open(screen, "Bread")->isVisible()) << "unfolded at the end";

  // Eggs becomes Milk's second sub-task: no demo.
  slideLater("Eggs");
  const QList<Sample> second = watchDemo("Milk", 1200);
  EXPECT_EQ(stored(id), QStringList({"Milk", "Bread (sub)", "Eggs (sub)", "Tea", "Cake"}));
  EXPECT_TRUE(std::ranges::none_of(second, &Sample::running));

  // Cake under Tea plays it again; a slide of Milk once Tea folded stops it, and Tea unfolds.
  slideLater("Cake");
  const QList<Sample> folding = watchDemo("Tea", 700);
  ASSERT_TRUE(demo.running());
  ASSERT_TRUE(screen->model().folds().isFolded(open(screen, "Tea")->row().id));
  ui::test_kit::TestWindow::Pointer mouse = window->mouse();
  const QPointF from = centre(open(screen, "Milk")->checkCircle());
  mouse.down(from);
  for (int step = 1; step <= 4; ++step) {
    mouse.moveTo(from + QPointF(6.0 * step, 0));
    env.pump(16);
  }
  EXPECT_FALSE(demo.running()) << "the slide stopped it";
  EXPECT_FALSE(screen->model().folds().isFolded(open(screen, "Tea")->row().id));
  EXPECT_EQ(open(screen, "Tea")->swipeShift(), 0);
  // Asked for while the slide goes on, the demo waits for it to end.
  const QString tea = open(screen, "Tea")->row().id;
  table->playFoldDemo(tea);
  EXPECT_FALSE(demo.running());
  for (int step = 3; step >= 0; --step) {
    mouse.moveTo(from + QPointF(6.0 * step, 0));
    env.pump(16);
  }
  mouse.up();
  settleTurn();
  env.pump(fold_demo::kRetryMs + 16);
  EXPECT_EQ(demo.row(), tea) << "played once the slide ended";
  watchDemo("Tea", 2 * fold_demo::kPassMs + fold_demo::kPauseMs + 200);
  EXPECT_FALSE(demo.running());
  EXPECT_FALSE(screen->model().folds().isFolded(tea));
  EXPECT_TRUE(open(screen, "Cake")->isVisible());

  env.pump(RowSlide::kFoldSaveMs + 100);
  closeTop();
  reopenRepository();
  EXPECT_EQ(stored(id), QStringList({"Milk", "Bread (sub)", "Eggs (sub)", "Tea", "Cake (sub)"}));
  RepoTaskStore store;
  const QString settings = settle(store.taskListSettings(id))->value.value_or(QString());
  for (const QString& parent : idsOf(id))
    EXPECT_FALSE(settings.contains(parent)) << "no fold of the demo was saved: " << settings.toStdString();
}

// A parent's circle names its fold slide once the mouse has rested on it for 700 ms of the app's clock, and
// a Notification cell that cannot work yet says why after 500 ms; a finger on either never shows them.
TEST_F(TaskListJourneyTest, TooltipsShowAfterTheirWaitsOnTheAppClock) {
  const QString id = listWith("Home", {"Milk", "Bread", "Eggs"});
  {
    RepoTaskStore store;
    const QList<TaskRow> rows = settle(store.loadTasks(id))->value.value_or(QList<TaskRow>());
    ASSERT_EQ(rows.size(), 3);
    ASSERT_TRUE(settle(store.taskSetField(id, rows[1].id, "st", "1"))->succeeded());
  }
  TaskListScreen* screen = open(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  screen->columnOps().show("reminder");
  run();
  TaskRowView* milk = open(screen, "Milk");
  TaskRowView* eggs = open(screen, "Eggs");
  ASSERT_TRUE(milk && eggs);
  auto* reminder = dynamic_cast<DisplayCell*>(eggs->cell("reminder"));
  ASSERT_TRUE(reminder);
  ASSERT_FALSE(reminder->toolTip().isEmpty());
  const CheckCircle* circle = milk->checkCircle();
  struct Case {
    const char* name;
    QWidget* target;
    std::function<const ui::HoverTip*()> tip;
    qint64 waitMs;
    QString text;
  };
  const std::vector<Case> cases = {
      {"parent's circle", milk->checkCircle(), [circle] { return circle->hoverTip(); }, 700,
       QStringLiteral("Slide right to hide sub-tasks")},
      {"blocked notification", reminder, [reminder] { return reminder->hoverTip(); }, 500,
       reminder->toolTip()},
  };
  auto mouse = window->mouse();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mouse.hover(QPointF(2, 2));
    run();
    mouse.hover(centre(c.target));
    env.clock().advance(c.waitMs - 1);
    ASSERT_TRUE(c.tip());
    EXPECT_EQ(c.tip()->shown(), "") << "1 ms before its wait ends";
    env.clock().advance(1);
    EXPECT_EQ(c.tip()->shown(), c.text);
    mouse.hover(QPointF(2, 2));
    EXPECT_EQ(c.tip()->shown(), "") << "gone once the mouse has left";
  }
  // A finger held on the circle shows nothing, however long it rests.
  auto finger = window->finger(1);
  finger.down(centre(milk->checkCircle()));
  env.clock().advance(2000);
  EXPECT_EQ(circle->hoverTip()->shown(), "") << "a finger's long press";
  finger.cancel();
  run();
}

// The line below a parent's circle reaches down to its sub-tasks; it goes back as they fold away and
// grows again as they unfold, while the sub-task rows are cut down to nothing and back and the head on
// the parent's circle turns; and so again after a reopen from the disk.
TEST_F(TaskListJourneyTest, AParentsLinkLineGoesBackAsItsSubTasksFoldAndGrowsAsTheyUnfold) {
  const QString id = listWith("Home", {"Milk", "Bread", "Eggs"});
  {
    RepoTaskStore store;
    const QList<TaskRow> rows = settle(store.loadTasks(id))->value.value_or(QList<TaskRow>());
    ASSERT_EQ(rows.size(), 3);
    ASSERT_TRUE(settle(store.taskSetField(id, rows[1].id, "st", "1"))->succeeded());
  }
  // Whether the row draws its link line at x = 26 at the height, against what the row shows 14 px to the
  // right.
  const auto lineAt = [this](TaskRowView* row, int y) {
    const QImage image = shownRow(row);
    const double ratio = image.devicePixelRatio();
    const QColor line = image.pixelColor(int(26 * ratio), int(y * ratio));
    const QColor ground = image.pixelColor(int(40 * ratio), int(y * ratio));
    return std::abs(line.lightness() - ground.lightness()) > 12;
  };
  for (const char* pass : {"opened", "reopened from the disk"}) {
    SCOPED_TRACE(pass);
    TaskListScreen* screen = open(id);
    ASSERT_TRUE(screen && screen->isLoaded());
    TaskRowView* milk = open(screen, "Milk");
    TaskRowView* bread = open(screen, "Bread");
    TaskRowView* eggs = open(screen, "Eggs");
    ASSERT_TRUE(milk && bread && eggs);
    EXPECT_EQ(milk->linkReach(), 1) << "an opened list shows its lines at once";
    EXPECT_EQ(eggs->linkReach(), 0);
    EXPECT_EQ(milk->checkCircle()->turn(), 1) << "the head points down at its shown sub-tasks";
    EXPECT_EQ(milk->checkCircle()->toolTip(), "Slide right to hide sub-tasks");
    EXPECT_EQ(eggs->checkCircle()->toolTip(), "");
    const int breadH = bread->height();
    const int eggsY = eggs->y();
    EXPECT_TRUE(lineAt(milk, milk->height() - 3));
    EXPECT_FALSE(lineAt(eggs, eggs->height() - 3));
    EXPECT_TRUE(lineAt(bread, 2)) << "a sub-task's line comes down to its circle";
    EXPECT_FALSE(lineAt(bread, bread->height() - 3)) << "the last sub-task draws none below its circle";

    // Halfway through the fold the sub-task shows its top part, the rows below move up with it and the
    // head is turning; once done the sub-task takes no height.
    const auto midway = [&](const char* step) {
      SCOPED_TRACE(step);
      TaskRowView* sub = open(screen, "Bread");
      ASSERT_TRUE(sub && sub->isVisible());
      EXPECT_GT(sub->mask().boundingRect().height(), 0);
      EXPECT_LT(sub->mask().boundingRect().height(), breadH);
      EXPECT_EQ(sub->height(), breadH) << "cut, not squeezed";
      EXPECT_LT(open(screen, "Eggs")->y(), eggsY);
      EXPECT_GT(open(screen, "Eggs")->y(), eggsY - breadH);
      EXPECT_GT(milk->linkReach(), 0);
      EXPECT_LT(milk->linkReach(), 1);
      EXPECT_GT(milk->checkCircle()->turn(), 0);
      EXPECT_LT(milk->checkCircle()->turn(), 1);
    };
    slide(milk, 60, false);
    env.pump(task_table::FoldClip::kFoldMs / 2);
    midway("folding");
    run();
    ASSERT_FALSE(open(screen, "Bread")->isVisible()) << "folded";
    EXPECT_EQ(open(screen, "Eggs")->y(), eggsY - breadH);
    EXPECT_EQ(milk->linkReach(), 0);
    EXPECT_EQ(milk->checkCircle()->turn(), 0) << "the head points right while folded";
    EXPECT_EQ(milk->checkCircle()->toolTip(), "Slide right to show sub-tasks");
    EXPECT_FALSE(lineAt(milk, milk->height() - 3)) << "folded, the line is gone";

    slide(milk, 60, false);
    env.pump(task_table::FoldClip::kFoldMs / 2);
    midway("unfolding");
    run();
    ASSERT_TRUE(open(screen, "Bread")->isVisible()) << "unfolded";
    EXPECT_TRUE(open(screen, "Bread")->mask().isEmpty()) << "whole again";
    EXPECT_EQ(open(screen, "Eggs")->y(), eggsY);
    EXPECT_EQ(milk->linkReach(), 1);
    EXPECT_EQ(milk->checkCircle()->turn(), 1);
    EXPECT_TRUE(lineAt(milk, milk->height() - 3));
    closeTop();
    reopenRepository();
  }
}

// The flash of cells whose column just appeared: a rounded box over each such cell of the flashed row, or
// of every row, glowing in the primary colour and gone once its 2.1 s ran.
TEST_F(TaskListJourneyTest, FlashedCellsGlowOverTheirColumnOnlyAndFadeAway) {
  const QString id = listWith("Trip", {"Tickets", "Hotel"});
  {
    TaskListScreen* screen = open(id);
    ASSERT_TRUE(screen && screen->isLoaded());
    TaskListScreen& s = *screen;
    s.columnOps().show("location");
    run();
    TaskTable* table = screen->table();
    ASSERT_EQ(table->rows(false).size(), 2);
    const auto boxes = [](TaskRowView* row) {
      return row->findChildren<QWidget*>("cellFlash", Qt::FindDirectChildrenOnly);
    };
    // The location column's span in a row: after the check column and the columns before it.
    double left = task_table::kCheckColumn;
    for (const ColDef& col : table->context()->columns) {
      if (col.key == u"location") break;
      left += table->context()->width(col.key);
    }
    const QRect span = QRectF(left, 0, table->context()->width("location"), 1).toRect();
    const QColor primary = ui::Theme::of(table).colors.primary;
    // How near the pixel of the row's image is to the primary colour, 0 (the same) to 765.
    const auto offPrimary = [&](TaskRowView* row, QPoint at) {
      const QImage image = shownRow(row);
      const QColor c = image.pixelColor(at * image.devicePixelRatio());
      return std::abs(c.red() - primary.red()) + std::abs(c.green() - primary.green()) +
             std::abs(c.blue() - primary.blue());
    };

    struct Case {
      QString row;         // "*" or a task
      QList<int> flashed;  // the rows that show a box
    };
    const QString first = table->rows(false)[0]->row().id;
    for (const Case& c : {Case{"*", {0, 1}}, Case{first, {0}}}) {
      s.columnOps().reveal(c.row, {"location"}, false);
      env.pump(CellFlash::kFlashMs / 3);  // the glow at its height
      for (int i = 0; i < 2; ++i) {
        TaskRowView* row = table->rows(false)[i];
        const QList<QWidget*> on = boxes(row);
        if (!c.flashed.contains(i)) {
          EXPECT_TRUE(on.isEmpty()) << "row " << i;
          continue;
        }
        ASSERT_EQ(on.size(), 1) << "row " << i;
        EXPECT_EQ(on[0]->geometry().left(), span.left()) << "row " << i;
        EXPECT_EQ(on[0]->geometry().width(), span.width()) << "row " << i;
        EXPECT_EQ(on[0]->geometry().height(), row->height()) << "row " << i;
      }
      // The box's top border, 2 px below the row's top in the middle of the cell, against the same pixel
      // once the flash is over.
      const QPoint border(span.center().x(), 2);
      QList<int> during;
      for (TaskRowView* row : table->rows(false)) during.push_back(offPrimary(row, border));
      run();
      for (int i = 0; i < 2; ++i) {
        const int after = offPrimary(table->rows(false)[i], border);
        if (c.flashed.contains(i))
          EXPECT_LT(during[i] + 100, after) << "row " << i << ": the border is drawn in the primary colour";
        else
          EXPECT_EQ(during[i], after) << "row " << i << ": not flashed";
      }
      EXPECT_FALSE(screen->cellFlash()->playing());
      EXPECT_TRUE(boxes(table->rows(false)[0]).isEmpty()) << "gone once it ran";
      EXPECT_FALSE(s.columnOps().flashRow()) << "the list forgets the flash";
      EXPECT_TRUE(s.columnOps().flashCols().isEmpty());
    }
    closeTop();
  }
}

// A click on a text cell under the add strip at the right edge slides the table sideways until the cell
// ends 47 px before the edge, adding the room the table lacks for that; once no row is lit any more the
// table slides back and the room goes.
TEST_F(TaskListJourneyTest, AClickedCellOfTheLastColumnSlidesClearOfTheAddStripAndBackOnceTheRowFades) {
  const QString id = listWith("Wide", {"Paint", "Sand"});
  for (int i = 0; i < 10; ++i) qen::tasklistAddColumn(id, QString("Column %1").arg(i), repo::nowMs());
  TaskListScreen* screen = open(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  TaskTable* table = screen->table();
  ui::ScrollView* sideways = table->horizontalScroll();
  const double end = sideways->metrics().maxExtent;
  ASSERT_GT(end, 0) << "the table is wider than the window";
  sideways->jumpTo(end);
  run();
  TaskRowView* row = table->rows(false).value(0);
  ASSERT_TRUE(row);
  const QString last = table->context()->columns.last().key;
  ASSERT_TRUE(last.startsWith("Column")) << "a text column is the last one";

  // The last text cell ends 44 px before the table's end: 3 px of room let it end 47 px before the edge.
  window->click(centre(row->cell(last)));
  run();
  // Within a pixel: the table's width is rounded up to a whole pixel.
  EXPECT_NEAR(table->dropRoom(), 3, 0.5);
  EXPECT_NEAR(sideways->pixels(), end + 3, 1);
  QWidget* cell = row->cell(last);
  const double cellRight = cell->mapTo(sideways, QPointF(cell->width(), 0)).x();
  // The cell's view ends 8 of margin and 1 of border before its box.
  EXPECT_NEAR(sideways->metrics().viewport - cellRight, TaskTable::kDropStrip + task_table::kCellMargin + 1,
              1)
      << "the cell's box ends 47 px before the edge";

  // The edit ends and the row fades: the table slides back and the room goes.
  window->key(Qt::Key_Escape);
  env.pump(ActiveRow::kFadeMs + 400);
  run();
  ASSERT_FALSE(screen->activeRow().row());
  EXPECT_EQ(table->dropRoom(), 0);
  EXPECT_NEAR(sideways->pixels(), end, 1);
  EXPECT_EQ(sideways->metrics().maxExtent, end);
  closeTop();
}

// While a row is held slid, the strip under it shows a badge with what letting go does: the elbow arrow
// going in under the task above (or out), a chevron for a fold, a no-entry sign when nothing may happen; the
// badge turns to the primary colour once the slide is far enough, with a short pop; on a light and a dark
// tile.
TEST_F(TaskListJourneyTest, TheStripUnderASlidRowShowsTheActionsGlyphAndFillsItsBadgeOnceDue) {
  const QString id = listWith("Yard", {"Mow", "Rake", "Weed", "Edge"});
  {
    RepoTaskStore store;
    const QList<TaskRow> rows = settle(store.loadTasks(id))->value.value_or(QList<TaskRow>());
    ASSERT_EQ(rows.size(), 4);
    ASSERT_TRUE(settle(store.taskSetField(id, rows[2].id, "st", "1"))->succeeded());
  }
  using Glyph = TaskRowView::SwipeHint::Glyph;
  struct Case {
    const char* title;
    double dx;
    Glyph glyph;
    QString label;
    bool armed;
  };
  const Case cases[] = {
      {"Mow", 60, Glyph::refused, "Nothing above", false},
      {"Rake", 30, Glyph::hide, "Hide", false},
      {"Rake", 60, Glyph::hide, "Hide", true},
      {"Edge", 40, Glyph::makeSub, "Sub-task", false},
      {"Edge", 140, Glyph::makeSub, "Sub-task", true},
      {"Weed", 140, Glyph::liftOut, "Own task", true},
  };
  for (const AppThemeKey theme : {AppThemeKey::standardLight, AppThemeKey::standardDark}) {
    const bool dark = theme == AppThemeKey::standardDark;
    SCOPED_TRACE(dark ? "dark" : "light");
    TaskListScreen* screen = open(id, false, theme);
    ASSERT_TRUE(screen && screen->isLoaded());
    const QColor primary = ui::Theme::of(screen->table()).colors.primary;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.title) + " by " + std::to_string(int(c.dx)));
      TaskRowView* row = open(screen, c.title);
      ASSERT_TRUE(row);
      ui::test_kit::TestWindow::Pointer mouse = window->mouse();
      const QPointF from = centre(row->checkCircle());
      mouse.down(from);
      double largest = 0;
      for (int step = 1; step <= 8; ++step) {
        mouse.moveTo(from + QPointF(c.dx * step / 8.0, 0));
        env.pump(16);
        largest = std::max(largest, row->badgeScale());
      }
      EXPECT_EQ(row->swipeHint().glyph, c.glyph);
      EXPECT_EQ(row->swipeHint().label, c.label);
      EXPECT_EQ(row->swipeHint().armed, c.armed);
      if (c.armed)
        EXPECT_GT(largest, 1.02) << "the badge popped as it armed";
      else
        EXPECT_LE(largest, 1) << "no pop before it is due";
      // Held still, the badge settles in its colours at its size.
      env.pump(TaskRowView::kBadgePopMs);
      EXPECT_EQ(row->badgeArmed(), c.armed ? 1 : 0);
      if (c.armed) {
        EXPECT_EQ(row->badgeScale(), 1);
      }
      if (c.glyph == Glyph::makeSub && c.armed) {
        const QString name = dark ? "dark" : "light";
        EXPECT_TRUE(window->savePng(built_paths::of(QEN_CAPTURE_DIR) + "/task_swipe_" + name + ".png"));
      }
      // Inside the badge, clear of its glyph: the primary colour only once the slide is due.
      const QImage image = shownRow(row);
      const QColor inside = image.pixelColor(QPoint(26, row->height() / 2 - 9) * image.devicePixelRatio());
      const int off = std::abs(inside.red() - primary.red()) + std::abs(inside.green() - primary.green()) +
                      std::abs(inside.blue() - primary.blue());
      if (c.armed)
        EXPECT_LT(off, 40) << "the badge is filled";
      else
        EXPECT_GT(off, 120) << "the badge is only tinted";
      // Back to where it started, so that letting go does nothing.
      for (int step = 7; step >= 0; --step) {
        mouse.moveTo(from + QPointF(c.dx * step / 8.0, 0));
        env.pump(16);
      }
      mouse.up();
      run();
      EXPECT_EQ(row->swipeShift(), 0);
    }
    EXPECT_EQ(stored(id), QStringList({"Mow", "Rake", "Weed (sub)", "Edge"})) << "no slide was carried out";
    closeTop();
  }
}

// The display cells as the window shows them, the shell in the light and then the dark theme: status
// and effort pills in their option colours, a late date in the red that reads on the theme's surface, a date
// with the calendar's amber sync-problem badge and the repeat badge, the repeat pill in its tint, and "Set…"
// with no pill; each pill's fill is its colour over what lies behind it.
TEST_F(TaskListJourneyTest, PillsAndBadgesShowInTheirColoursInBothThemes) {
  const QString id = listWith("House", {"Water plants", "Pay rent", "Call mum"});
  const QStringList ids = idsOf(id);
  ASSERT_EQ(ids.size(), 3);
  const QString iso = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");
  const QDateTime now = Clock::now().toLocalTime();
  {
    RepoTaskStore store;
    const QList<std::tuple<int, const char*, QString>> fields = {
        {0, "status", "Done"},
        {0, "effort", "L"},
        {0, "deadline", now.addDays(-2).toString(iso)},
        {1, "deadline", now.addDays(3).toString(iso)},
        {1, "repeat", "weekly"},
        {1, "gcalOn", "1"},
    };
    for (const auto& [task, key, value] : fields)
      ASSERT_TRUE(settle(store.taskSetField(id, ids[task], key, value))->succeeded());
  }
  CalendarSync::taskIssues.set({{id + u'/' + ids[1], QStringLiteral("Not allowed")}});
  const auto restore = qScopeGuard([] {
    CalendarSync::taskIssues.set({});
    ThemeController::resetForTests();
  });
  const auto hex = [](const QColor& c) { return c.name(QColor::HexArgb).toStdString(); };
  for (const AppThemeKey theme : {AppThemeKey::standardLight, AppThemeKey::standardDark}) {
    const bool dark = theme == AppThemeKey::standardDark;
    SCOPED_TRACE(dark ? "dark" : "light");
    window.reset();
    ThemeController::set(theme);
    makeShell({1400, 700}, theme);
    // The app's root gives the window the chosen theme.
    ui::Theme::provide(window->widget(), AppTheme::data(theme));
    TaskListScreen* screen = open(id, false, theme);
    ASSERT_TRUE(screen && screen->isLoaded());
    for (const char* key : {"status", "effort"}) screen->columnOps().setShown(key, true);
    run();
    env.pump(300);
    run();
    const QImage image = window->widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(window->savePng(built_paths::of(QEN_CAPTURE_DIR) + "/task_pills_" +
                                (dark ? "dark" : "light") + ".png"));
    const ui::Theme& shown = ui::Theme::of(screen->table());
    EXPECT_EQ(shown.dark, dark) << "the screen is in the shell's theme";
    const double scale = image.devicePixelRatio();
    const auto pixelAt = [&](const QWidget* cell, QPointF at) {
      const QPointF p = (QPointF(cell->mapTo(window->widget(), QPoint())) + at) * scale;
      return image.pixelColor(int(p.x()), int(p.y()));
    };
    const auto near = [](const QColor& a, const QColor& b, int tolerance) {
      return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
             std::abs(a.blue() - b.blue()) <= tolerance;
    };
    const auto cellOf = [&](const QString& title, const char* key) -> DisplayCell* {
      TaskRowView* row = open(screen, title);
      return row ? dynamic_cast<DisplayCell*>(row->cell(key)) : nullptr;
    };
    struct Shown {
      const char* title;
      const char* key;
      std::optional<QColor> tint;
    };
    const Shown pills[] = {
        {"Water plants", "status", display_cell::choiceColour("Done")},
        {"Water plants", "effort", display_cell::choiceColour("L")},
        {"Water plants", "deadline", app_theme::overdueRed(shown.colors.surface)},
        {"Pay rent", "deadline", std::nullopt},
        {"Pay rent", "repeat", QColor::fromRgba(0xFF60A5FA)},
    };
    for (const Shown& c : pills) {
      SCOPED_TRACE(std::string(c.title) + " " + c.key);
      DisplayCell* cell = cellOf(c.title, c.key);
      ASSERT_TRUE(cell && cell->isVisible());
      ASSERT_TRUE(cell->look().pill);
      EXPECT_EQ(cell->look().tint, c.tint);
      // Outside the pill's round end, the row's ground; the page's lightness is the theme's.
      const QColor behind = pixelAt(cell, {1, 1});
      EXPECT_EQ(behind.lightness() < 128, dark) << hex(behind);
      const display_cell::PillColours colours =
          display_cell::pillColours(shown.colors.onSurface, c.tint, dark, 1);
      const QColor fill = ui::alphaBlend(colours.background, behind);
      const QColor got = pixelAt(cell, {4, cell->height() / 2.0});
      EXPECT_TRUE(near(got, fill, 4)) << hex(got) << " want " << hex(fill);
    }
    // The date with the sync problem leads with the amber badge, then the repeat badge in the muted ink.
    DisplayCell* rent = cellOf("Pay rent", "deadline");
    ASSERT_TRUE(rent);
    ASSERT_EQ(rent->badgeBoxes().size(), 2);
    const auto inked = [&](const QRectF& box, const QColor& colour, int tolerance) {
      for (double y = box.top(); y < box.bottom(); y += 0.5)
        for (double x = box.left(); x < box.right(); x += 0.5)
          if (near(pixelAt(rent, {x, y}), colour, tolerance)) return true;
      return false;
    };
    const QColor amber = QColor::fromRgba(0xFFB06000);
    EXPECT_TRUE(inked(rent->badgeBoxes()[0], amber, 30)) << "the sync problem in amber";
    EXPECT_FALSE(inked(rent->badgeBoxes()[1], amber, 30)) << "the repeat badge is no warning";
    const QColor pillFill = ui::alphaBlend(
        display_cell::pillColours(shown.colors.onSurface, {}, dark, 1).background, pixelAt(rent, {1, 1}));
    const QColor muted = ui::alphaBlend(
        ui::withAlpha(shown.colors.onSurface, 0.5 * shown.colors.onSurface.alphaF()), pillFill);
    EXPECT_TRUE(inked(rent->badgeBoxes()[1], muted, 24)) << "the repeat badge in the muted ink";
    // No date: "Set…" as plain text, no pill.
    DisplayCell* unset = cellOf("Call mum", "deadline");
    ASSERT_TRUE(unset);
    EXPECT_EQ(unset->text(), "Set…");
    EXPECT_FALSE(unset->look().pill);
    closeTop();
  }
  reopenRepository();
  RepoTaskStore store;
  const QList<TaskRow> rows = settle(store.loadTasks(id))->value.value_or(QList<TaskRow>());
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0].fields.value("status"), "Done") << "the looks changed nothing stored";
}

TEST_F(TaskListJourneyTest, TextTypedJustBeforeTheCloseIsWritten) {
  const QString id = makeDoc("tasklist", "Errands");
  TaskListScreen* screen = open(id, true);
  ASSERT_TRUE(screen && screen->isLoaded());
  window->type("Post office");
  run();
  // Closed inside the save pause: the close writes it.
  closeTop();
  reopenRepository();
  EXPECT_EQ(stored(id), QStringList({"Post office"}));
}

// A key every 200 ms never lets the cell's 350 ms pause end: the local save
// asks for the cell's text, so the repository lags the typing by at most 900 ms.
TEST_F(TaskListJourneyTest, SteadyTypingInACellReachesTheRepositoryWithinASecondWhileItGoesOn) {
  const QString id = makeDoc("tasklist", "Errands");
  TaskListScreen* screen = open(id, true);
  ASSERT_TRUE(screen && screen->isLoaded());
  const QString keys = QStringLiteral("post office run");
  SteadyTyping typing;
  int checks = 0;
  for (int key = 0; key < keys.size(); ++key) {
    window->type(keys.mid(key, 1));
    typing.keyTyped();
    env.pump(200);
    const int owed = typing.keysOwed();
    if (owed == 0) continue;
    ++checks;
    const QStringList titles = stored(id);
    ASSERT_EQ(titles.size(), 1);
    EXPECT_TRUE(keys.left(key + 1).startsWith(titles[0], Qt::CaseInsensitive)) << titles[0].toStdString();
    EXPECT_GE(titles[0].size(), owed)
        << "key " << key << ": the repository holds " << titles[0].toStdString();
  }
  EXPECT_GT(checks, 8);
}

TEST_F(TaskListJourneyTest, ANoteConvertedToATaskListOpensItsScreenAndItsUndoTakesTheConversionBack) {
  const QString note = makeDoc("note", "Plans");
  ASSERT_TRUE(settle(Repo::noteSetText(note, "- [ ] call Ann\n- [x] book train"))->succeeded());
  const auto converted = settle(Repo::convertNoteToTaskList(note));
  ASSERT_TRUE(converted->value);
  DocScreenArgs args;
  args.doc = *converted->value;
  args.convertedFrom = DocSummary{note, "note", "Plans"};
  ui::Navigator* navigator = shell->pane(0)->navigator();
  navigator->push(std::make_unique<SlideOverRoute>([args] { return open_doc::screenForDoc(args); }));
  run();
  env.pump(600);
  run();
  TaskListScreen* screen = find<TaskListScreen>(0);
  ASSERT_TRUE(screen && screen->isLoaded());
  EXPECT_TRUE(screen->canUndo()) << "before any edit the undo takes back the conversion";
  EXPECT_EQ(screen->table()->rows(false).size() + screen->table()->rows(true).size(), 2);
  screen->undo();
  run();
  env.pump(600);
  run();
  EXPECT_FALSE(find<TaskListScreen>(0));
  const auto identity = Repo::docIdentity(note);
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->kind, "note");
  reopenRepository();
  EXPECT_EQ(Repo::docIdentity(note)->kind, "note");
}

TEST_F(TaskListJourneyTest, TwoRowsSelectedByAHoldAndAClickAreDeletedAndTheirUndoBringsThemBack) {
  const QString id = listWith("Week", {"Mon", "Tue", "Wed"});
  TaskListScreen* screen = open(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  ASSERT_EQ(stored(id), QStringList({"Mon", "Tue", "Wed"}));
  // A hold on Mon's cells starts the selection; a click adds Wed.
  ui::test_kit::TestWindow::Pointer mouse = window->mouse();
  mouse.down(centre(titleCell(screen, 0)));
  env.pump(ui::gesture_settings::kLongPressTimeoutMs + 20);
  mouse.up();
  run();
  ASSERT_TRUE(screen->model().selection().active());
  EXPECT_TRUE(screen->selectionBar()->isVisible());
  EXPECT_FALSE(screen->header()->isVisible());
  window->click(centre(titleCell(screen, 2)));
  run();
  EXPECT_EQ(screen->selectionBar()->count(), 2);
  window->click(centre(screen->selectionBar()->button(QStringLiteral("Delete selected"))));
  run();
  ui::Button* confirm = nullptr;
  for (QWidget* w : window->widget()->findChildren<QWidget*>())
    if (auto* b = dynamic_cast<ui::Button*>(w); b && b->text() == "Delete" && b->isVisible()) confirm = b;
  ASSERT_TRUE(confirm) << "the confirmation";
  window->click(centre(confirm));
  run();
  env.pump(300);
  run();
  EXPECT_FALSE(screen->model().selection().active());
  EXPECT_FALSE(screen->selectionBar()->isVisible());
  EXPECT_EQ(stored(id), QStringList({"Tue"}));
  screen->undo();
  run();
  EXPECT_EQ(stored(id).size(), 2) << "one undo step per deleted task";
  screen->undo();
  run();
  EXPECT_EQ(stored(id), QStringList({"Mon", "Tue", "Wed"}));
  closeTop();
  reopenRepository();
  EXPECT_EQ(stored(id), QStringList({"Mon", "Tue", "Wed"}));
}

TEST_F(TaskListJourneyTest, ARowDraggedByItsHandleMovesWithUndoAndRedoAndStaysThereAfterAReopen) {
  const QString id = listWith("Chores", {"Dishes", "Laundry", "Floors", "Windows"});
  TaskListScreen* screen = open(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  const auto shownTitles = [&] {
    QStringList out;
    for (TaskRowView* row : screen->table()->rows(false)) out.push_back(row->row().fields.value("title"));
    return out;
  };
  // Windows, held by its check circle with the mouse, goes up to just below Dishes.
  ui::test_kit::TestWindow::Pointer mouse = window->mouse();
  const QPointF from = centre(open(screen, "Windows")->checkCircle());
  const QPointF to(from.x(),
                   window->widget()->mapFromGlobal(open(screen, "Laundry")->mapToGlobal(QPointF(0, 4))).y());
  mouse.down(from);
  for (int step = 1; step <= 8; ++step) {
    mouse.moveTo(from + (to - from) * step / 8.0);
    env.pump(16);
  }
  ASSERT_EQ(screen->table()->draggedRow(), open(screen, "Windows")->row().id);
  EXPECT_LT(open(screen, "Windows")->y(), open(screen, "Laundry")->y()) << "the row follows the mouse";
  EXPECT_TRUE(open(screen, "Windows")->liftSurface()->lifted()) << "it floats over the others";
  mouse.up();
  run();
  EXPECT_FALSE(screen->table()->draggedRow());
  EXPECT_FALSE(open(screen, "Windows")->liftSurface()->lifted()) << "let go, it settles";
  EXPECT_EQ(shownTitles(), QStringList({"Dishes", "Windows", "Laundry", "Floors"}));
  EXPECT_EQ(stored(id), QStringList({"Dishes", "Windows", "Laundry", "Floors"}));
  EXPECT_FALSE(open(screen, "Windows")->checkCircle()->look().done) << "the drag toggled nothing";

  screen->undo();
  run();
  EXPECT_EQ(stored(id), QStringList({"Dishes", "Laundry", "Floors", "Windows"}));
  EXPECT_EQ(shownTitles(), QStringList({"Dishes", "Laundry", "Floors", "Windows"}));
  screen->redo();
  run();
  EXPECT_EQ(shownTitles(), QStringList({"Dishes", "Windows", "Laundry", "Floors"}));

  closeTop();
  reopenRepository();
  EXPECT_EQ(stored(id), QStringList({"Dishes", "Windows", "Laundry", "Floors"}));
}

TEST_F(TaskListJourneyTest, ALiftedRowShowsOneLineWhileHeldAndItsLinesComeBackOnceLetGo) {
  const QString id = listWith("Windows", {"Dishes", "Panes\nframes\nsills", "Floors"});
  TaskListScreen* screen = open(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  const QString panes = open(screen, "Panes\nframes\nsills")->row().id;
  screen->unfolds().toggle(panes, "title");
  screen->model().rowsChanged({panes}, false);
  run();
  TaskTable* table = screen->table();
  const double oneLine = table->rowBox(open(screen, "Dishes")->row().id)->height();
  const double unfolded = table->rowBox(panes)->height();
  ASSERT_GT(unfolded, oneLine + 10) << "the unfolded title shows its three lines";

  ui::test_kit::TestWindow::Pointer mouse = window->mouse();
  const QPointF from = centre(open(screen, "Panes\nframes\nsills")->checkCircle());
  mouse.down(from);
  for (int step = 1; step <= 4; ++step) {
    mouse.moveTo(from + QPointF(0, 3.0 * step));
    env.pump(16);
  }
  ASSERT_EQ(screen->reorder().liftRow(), panes);
  run();
  EXPECT_NEAR(table->rowBox(panes)->height(), oneLine, 1) << "the lifted row folds to one line";
  mouse.up();
  run();
  EXPECT_NEAR(table->rowBox(panes)->height(), unfolded, 1) << "let go, its lines come back";
}

TEST_F(TaskListJourneyTest, EscCallsOffADragTheRowGoesBackAndNothingIsWrittenOrLeft) {
  const QString id = listWith("Errands", {"Bank", "Post", "Shop"});
  TaskListScreen* screen = open(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  ui::test_kit::TestWindow::Pointer mouse = window->mouse();
  const QPointF from = centre(open(screen, "Shop")->checkCircle());
  const double rowTop = open(screen, "Shop")->y();
  mouse.down(from);
  for (int step = 1; step <= 8; ++step) {
    mouse.moveTo(from - QPointF(0, 60.0 * step / 8.0));
    env.pump(16);
  }
  ASSERT_TRUE(screen->table()->draggedRow());
  window->key(Qt::Key_Escape);
  run();
  EXPECT_FALSE(screen->table()->draggedRow());
  EXPECT_EQ(open(screen, "Shop")->y(), rowTop) << "the row is back at its place";
  EXPECT_FALSE(open(screen, "Shop")->liftSurface()->lifted());
  // The rest of the press moves and drops nothing, and the release toggles nothing.
  mouse.moveTo(from - QPointF(0, 70));
  EXPECT_FALSE(screen->table()->draggedRow());
  mouse.up();
  run();
  env.pump(RowReorder::kRestoreMs + 50);
  run();
  EXPECT_EQ(shownTitles(screen), QStringList({"Bank", "Post", "Shop"}));
  EXPECT_EQ(screen->model().history().undoCount(), 0);
  EXPECT_FALSE(open(screen, "Shop")->checkCircle()->look().done);
  EXPECT_EQ(find<TaskListScreen>(0), screen) << "the Esc called off the drag, not the screen";
  // The next drag works as before.
  dragBy(mouse, centre(open(screen, "Shop")->checkCircle()), -1.2 * open(screen, "Shop")->height());
  EXPECT_EQ(shownTitles(screen), QStringList({"Bank", "Shop", "Post"}));
  closeTop();
  reopenRepository();
  EXPECT_EQ(stored(id), QStringList({"Bank", "Shop", "Post"}));
}

TEST_F(TaskListJourneyTest, ACellDrawnAtRestTakesAClickWhereItLandsAndSavesWhatIsTypedThere) {
  QStringList titles;
  for (int i = 0; i < 40; ++i) titles.push_back(QString("Row %1").arg(i));
  const QString id = listWith("Rest", titles);
  TaskListScreen* screen = open(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  const auto editors = [&] {
    int made = 0;
    for (TaskRowView* row : screen->table()->rows(false))
      for (const QString& key : {QStringLiteral("title"), QStringLiteral("notes")})
        if (auto* cell = dynamic_cast<CellTextField*>(row->cell(key))) made += cell->entry() != nullptr;
    return made;
  };
  EXPECT_EQ(editors(), 0) << "rows come into view with their cells drawn at rest";
  // Where the caret after "Row" lies, as the editor of another title lays it out.
  CellTextField* ruler = titleCell(screen, 4);
  ASSERT_TRUE(ruler);
  QTextEdit* field = ruler->makeEntry()->editor()->field();
  run();
  QTextCursor after(field->document());
  after.setPosition(3);
  const double x = field->viewport()->mapTo(ruler, field->cursorRect(after).center()).x();
  CellTextField* cell = titleCell(screen, 3);
  ASSERT_TRUE(cell && !cell->entry());
  window->click(window->widget()->mapFromGlobal(cell->mapToGlobal(QPointF(x + 1, cell->height() / 2.0))));
  run();
  ASSERT_TRUE(cell->entry());
  EXPECT_TRUE(cell->editing());
  window->type("s");
  run();
  EXPECT_EQ(cell->controller()->text(), "Rows 3");
  settleSaves();
  EXPECT_EQ(editors(), 2) << "the edited cell and the one measured";
  closeTop();
  reopenRepository();
  EXPECT_EQ(stored(id).value(3), "Rows 3");
}

// The priority cell keeps only the leading number, with one point, of each edit, typed or pasted: a typed
// letter is dropped, a pasted 1.2.3 leaves 1.2, a pasted text that starts with a letter leaves nothing;
// as stored after a reopen.
TEST_F(TaskListJourneyTest, APriorityCellKeepsOnlyTheLeadingNumberOfWhatIsTypedOrPasted) {
  const QString id = listWith("Ranks", {"Typed", "Two points", "A letter first", "After digits"});
  TaskListScreen* screen = open(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  screen->columnOps().show("priority");
  run();
  const auto priorityCell = [&](int index) {
    const QList<TaskRowView*> rows = screen->table()->rows(false);
    return index < rows.size() ? dynamic_cast<CellTextField*>(rows[index]->cell("priority")) : nullptr;
  };
  struct Case {
    const char* typed;
    const char* pasted;
    const char* kept;
  };
  const Case cases[] = {{"x1.2", "", "1.2"}, {"", "1.2.3", "1.2"}, {"", "x12", ""}, {"4", "5x.6", "45"}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    CellTextField* cell = priorityCell(i);
    ASSERT_TRUE(cell);
    window->click(centre(cell));
    run();
    ASSERT_TRUE(cell->editing());
    window->type(cases[i].typed);
    if (*cases[i].pasted) {
      QGuiApplication::clipboard()->setText(cases[i].pasted);
      window->key(Qt::Key_V, Qt::ControlModifier);
    }
    run();
    EXPECT_EQ(cell->controller()->text(), cases[i].kept);
    settleSaves();
  }
  closeTop();
  reopenRepository();
  RepoTaskStore store;
  QStringList kept;
  for (const TaskRow& row : settle(store.loadTasks(id))->value.value_or(QList<TaskRow>()))
    kept.push_back(row.fields.value("priority"));
  EXPECT_EQ(kept, QStringList({"1.2", "1.2", "", "45"}));
}

TEST_F(TaskListJourneyTest, ATitleTypedWiderThanItsColumnUnfoldsWhileTypedAndFoldsBackWhenItFits) {
  const QString id = listWith("Plans", {"Trip"});
  TaskListScreen* screen = open(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  const auto row = [&] { return screen->table()->rows(false).value(0); };
  const double oneLine = row()->height();
  CellTextField* cell = titleCell(screen, 0);
  ASSERT_TRUE(cell);
  window->click(window->widget()->mapFromGlobal(cell->mapToGlobal(QPointF(cell->width() - 4, 3))));
  run();
  ASSERT_TRUE(titleCell(screen, 0)->editing());
  window->key(Qt::Key_End);
  const QString more = QString(" to the coast and then along the cliffs").repeated(8);
  window->type(more);
  run();
  EXPECT_GT(row()->height(), oneLine + 10) << "the row grows with its title's lines";
  ASSERT_TRUE(titleCell(screen, 0)->editing()) << "the unfold keeps the edit going";
  window->type("!");
  run();
  EXPECT_EQ(titleCell(screen, 0)->controller()->text(), "Trip" + more + "!") << "the caret stayed at the end";
  // All of it replaced by a short text: the cell folds back to one line, still edited.
  window->key(Qt::Key_A, Qt::ControlModifier);
  window->type("Coast");
  run();
  EXPECT_EQ(titleCell(screen, 0)->controller()->text(), "Coast");
  EXPECT_EQ(row()->height(), oneLine);
  EXPECT_TRUE(titleCell(screen, 0)->editing());
  settleSaves();
  closeTop();
  reopenRepository();
  EXPECT_EQ(stored(id), QStringList({"Coast"}));
}

TEST_F(TaskListJourneyTest, ARowWithAnUnfoldedTitleTravelsOnOneLineAndUnfoldsAgainOnceDropped) {
  const QString id = listWith("Plans", {"Trip", "Home"});
  TaskListScreen* screen = open(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  const QString trip = screen->table()->rows(false)[0]->row().id;
  const auto tripRow = [&] { return screen->table()->rowView(trip); };
  const double oneLine = tripRow()->height();
  CellTextField* cell = titleCell(screen, 0);
  ASSERT_TRUE(cell);
  window->click(window->widget()->mapFromGlobal(cell->mapToGlobal(QPointF(cell->width() - 4, 3))));
  run();
  window->key(Qt::Key_End);
  const QString more = QString(" along the coast with friends").repeated(10);
  window->type(more);
  run();
  ASSERT_GT(tripRow()->height(), oneLine + 10);
  // Held by its handle and dragged below Home, the row folds to one line for the way.
  ui::test_kit::TestWindow::Pointer mouse = window->mouse();
  const QPointF from = centre(tripRow()->checkCircle());
  mouse.down(from);
  for (int step = 1; step <= 10; ++step) {
    mouse.moveTo(from + QPointF(0, 12.0 * step));
    env.pump(16);
  }
  ASSERT_EQ(screen->table()->draggedRow(), trip);
  EXPECT_EQ(tripRow()->height(), oneLine);
  mouse.up();
  run();
  EXPECT_GT(tripRow()->height(), oneLine + 10) << "dropped, its title shows all its lines again";
  settleSaves();
  EXPECT_EQ(stored(id), QStringList({"Home", "Trip" + more}));
  closeTop();
  reopenRepository();
  EXPECT_EQ(stored(id), QStringList({"Home", "Trip" + more}));
}

TEST_F(TaskListJourneyTest, UnderAColumnSortADragFadesTheRowsItCannotGoBesideAndALockedHandleSaysWhy) {
  const QString id = listWith("Sorted", {"A", "B", "C", "D"});
  RepoTaskStore store;
  const QStringList priorities = {"1", "2", "2", "3"};
  for (const TaskRow& row : settle(store.loadTasks(id))->value.value_or(QList<TaskRow>()))
    EXPECT_TRUE(settle(store.taskSetField(id, row.id, "priority",
                                          priorities[int(row.fields.value("title")[0].unicode() - u'A')]))
                    ->succeeded());
  ASSERT_TRUE(
      settle(store.taskSetListSettings(id, R"({"columnSort":{"key":"priority","asc":true}})"))->succeeded());
  TaskListScreen* screen = open(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  ui::test_kit::TestWindow::Pointer mouse = window->mouse();
  // B held by its handle and moved down: only B and C, of the same value, stay bright.
  const QPointF b = centre(open(screen, "B")->checkCircle());
  mouse.down(b);
  for (int step = 1; step <= 4; ++step) mouse.moveTo(b + QPointF(0, 8.0 * step));
  ASSERT_TRUE(screen->table()->draggedRow());
  EXPECT_TRUE(open(screen, "A")->dimmed());
  EXPECT_TRUE(open(screen, "D")->dimmed());
  EXPECT_FALSE(open(screen, "B")->dimmed());
  EXPECT_FALSE(open(screen, "C")->dimmed());
  env.pump(RowDimFade::kFadeMs + 20);
  EXPECT_DOUBLE_EQ(open(screen, "A")->opacity(), RowDimFade::kDimmedOpacity) << "faded to a third";
  EXPECT_EQ(open(screen, "B")->opacity(), 1);
  mouse.moveTo(b);
  mouse.up();
  run();
  EXPECT_FALSE(open(screen, "A")->dimmed()) << "letting go clears the band";
  EXPECT_EQ(screen->model().history().undoCount(), 0) << "let go where it started: nothing written";
  // B dropped a little lower goes between C and D, directly after C in manual order; the sort still
  // shows it beside C.
  const double h = open(screen, "B")->height();
  dragBy(mouse, b, 0.75 * h);
  EXPECT_EQ(stored(id), QStringList({"A", "C", "B", "D"}));
  EXPECT_EQ(shownTitles(screen), QStringList({"A", "C", "B", "D"}));
  // Dropped above A, which sorts before it, B is refused: nothing is written and the notice says why.
  const QPointF moved = centre(open(screen, "B")->checkCircle());
  dragBy(mouse, moved, -2.4 * h);
  EXPECT_EQ(stored(id), QStringList({"A", "C", "B", "D"}));
  EXPECT_EQ(shownTitles(screen), QStringList({"A", "C", "B", "D"})) << "the row went back to its place";
  EXPECT_EQ(screen->model().history().undoCount(), 1);
  ui::ToastMessenger* refused = ui::ToastMessenger::maybeOf(screen);
  ASSERT_TRUE(refused && refused->current());
  EXPECT_EQ(refused->current()->content.text,
            "Sorted by \"Priority #\" — it can only go beside rows with the same value (click the header to "
            "move freely)");
  screen->undo();
  run();
  EXPECT_EQ(stored(id), QStringList({"A", "B", "C", "D"}));
  screen->redo();
  run();
  EXPECT_EQ(stored(id), QStringList({"A", "C", "B", "D"}));
  // A has no neighbour of its value: its handle does not lift and says why.
  const QPointF a = centre(open(screen, "A")->checkCircle());
  mouse.down(a);
  for (int step = 1; step <= 4; ++step) mouse.moveTo(a + QPointF(0, 8.0 * step));
  EXPECT_FALSE(screen->table()->draggedRow());
  mouse.up();
  run();
  ui::ToastMessenger* messenger = ui::ToastMessenger::maybeOf(screen);
  ASSERT_TRUE(messenger && messenger->current());
  EXPECT_EQ(
      messenger->current()->content.text,
      "Sorted by \"Priority #\" — only rows with the same value can swap places. To move this one freely, "
      "click the header");
  EXPECT_FALSE(open(screen, "A")->checkCircle()->look().done) << "the held click toggled nothing";
  closeTop();
  reopenRepository();
  EXPECT_EQ(stored(id), QStringList({"A", "C", "B", "D"}));
}

TEST_F(TaskListJourneyTest, ALongListBuildsOnlyTheRowsNearTheViewAndReusesThemWhileScrolling) {
  const QString id = longList(400);
  TaskListScreen* screen = open(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  TaskTable* table = screen->table();
  ASSERT_EQ(table->rowCount(false), 400);
  const qsizetype first = table->rows(false).size();
  EXPECT_GT(first, 5) << "the rows in view are built";
  EXPECT_LT(first, 100) << "the rows far below are not";
  ui::ScrollView* rowsView = table->verticalScroll();
  EXPECT_GE(table->rowBox(table->rows(false).last()->row().id)->bottom(),
            rowsView->height() + scroll_room::kWarmMax)
      << "idle time built the rows below the fold";
  EXPECT_EQ(table->rows(false).first()->row().fields.value("title"), "Task 0");
  EXPECT_LE(screen->cells().size(), size_t(first) * 2) << "only the built rows have cell editors";
  // The rows not built still take their room: the last lies 399 rows down.
  const QRectF last = *table->rowBox(table->rows(false).first()->row().id);
  EXPECT_NEAR(table->rowBox(screen->model().rows().open().shown.last().id)->y(), 399 * last.height(), 1);

  TaskRowView* firstView = table->rows(false).first();
  const QString firstId = firstView->row().id;
  const qsizetype views = table->viewCount();
  ui::ScrollView* scroll = table->verticalScroll();
  scroll->jumpTo(scroll->metrics().maxExtent);
  run();
  const QList<TaskRowView*> far = table->rows(false);
  ASSERT_FALSE(far.isEmpty());
  EXPECT_FALSE(table->rowView(firstId)) << "the first row went with the scroll";
  EXPECT_EQ(far.last()->row().fields.value("title"), "Task 399");
  EXPECT_LE(far.last()->geometry().bottom(), table->rowBox(far.last()->row().id)->bottom() + 1);
  EXPECT_LE(table->viewCount(), views + 2) << "the views that left are reused";
  // Scrolling back builds the first row again where it was.
  scroll->jumpTo(0);
  run();
  ASSERT_TRUE(table->rowView(firstId));
  EXPECT_EQ(table->rowView(firstId)->y(), 0);
  // A rebuild updates the built rows in place.
  TaskRowView* again = table->rowView(firstId);
  screen->model().revision().set(screen->model().revision().value() + 1);
  run();
  EXPECT_EQ(table->rowView(firstId), again);
  closeTop();
}

// The first frame of a long list builds only the rows in view; the rows just below it come in idle time,
// all those a build of the rows near the view makes, with what the rows hold by then. A scroll before
// then builds the rows it brings into view, and a close before then lets everything go.
TEST_F(TaskListJourneyTest, TheFirstFrameBuildsTheRowsInViewAndIdleTimeTheRowsJustBelow) {
  const QString id = longList(120);
  const auto builtBelow = [](TaskTable* table) {
    double bottom = 0;
    for (TaskRowView* row : table->rows(false))
      bottom = std::max(bottom, table->rowBox(row->row().id)->bottom());
    return bottom;
  };
  UiIdle::busy();  // its observers, as a running program has them
  // Until idle time: the frames of the slide-in run, the clock stops with the last one.
  const auto openWithoutIdle = [&] {
    openings.push_back(
        watch(open_doc::openDoc(home(0), {id, "tasklist", ""}, AppThemeKey::standardLight, {})));
    run();
    return find<TaskListScreen>(0);
  };
  for (const bool scrolled : {false, true}) {
    SCOPED_TRACE(scrolled ? "scrolled before idle time" : "left alone");
    TaskListScreen* screen = openWithoutIdle();
    ASSERT_TRUE(screen && screen->isLoaded());
    TaskTable* table = screen->table();
    ui::ScrollView* rows = table->verticalScroll();
    const double view = rows->height();
    const double soon = KeyboardSettle::listCacheExtent();
    ASSERT_GT(view, 100);
    EXPECT_GE(builtBelow(table), view) << "the rows in view are built";
    EXPECT_LT(builtBelow(table), view + soon / 2) << "the rows below the view wait";
    // A row below the view changes before it is built: it is built with what it holds then.
    const TaskRow below =
        screen->model()
            .rows()
            .open()
            .shown[int(view / table->rowBox(screen->model().rows().open().shown[0].id)->height()) + 2];
    screen->edits().setField(below, "title", "Changed before idle time");
    run();
    if (scrolled) {
      rows->jumpTo(view);
      run();
      EXPECT_GE(builtBelow(table), 2 * view) << "the scroll built the rows it brought into view";
      rows->jumpTo(0);
      run();
    }
    env.pump(600);
    run();
    EXPECT_GE(builtBelow(table), view + soon) << "idle time built the rows a first frame used to build";
    ASSERT_TRUE(table->rowView(below.id));
    EXPECT_EQ(table->rowView(below.id)->row().fields.value("title"), "Changed before idle time");
    closeTop();
  }
  // Closed before idle time came: the rows waiting for it are not built into a table that is gone.
  ASSERT_TRUE(openWithoutIdle());
  closeTop();
  env.pump(600);
  run();
  EXPECT_FALSE(find<TaskListScreen>(0));
  reopenRepository();
  EXPECT_EQ(stored(id).value(0), "Task 0");
}

// A tablet's on-screen keyboard that comes to rest over the rows widens the reach of the rows built ahead
// by its height at once: the rows under it and below are there when the list scrolls up above it.
TEST_F(TaskListJourneyTest, AKeyboardAtRestOverTheRowsBuildsTheRowsAheadFurtherByItsHeight) {
  const QString id = longList(400);
  KeyboardSettle::resetForTests();
  KeyboardInsetStandIn keyboard(QSizeF(window->widget()->size()));
  TaskListScreen* screen = open(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  TaskTable* table = screen->table();
  const auto builtBelow = [&] {
    double bottom = 0;
    for (TaskRowView* row : table->rows(false))
      bottom = std::max(bottom, table->rowBox(row->row().id)->bottom());
    return bottom;
  };
  const double before = builtBelow();
  const double rowHeight = table->rowBox(table->rows(false).first()->row().id)->height();
  keyboard.set(300);
  env.pump(100);
  run();
  ASSERT_EQ(KeyboardSettle::settled().value(), 300);
  // The rows beyond the reach of the ones built at once come in idle time, at the latest 3 s later.
  env.pump(3200);
  run();
  EXPECT_GE(builtBelow(), before + 300 - rowHeight) << "built 300 px further ahead";
  keyboard.set(0);
  env.pump(100);
  run();
  EXPECT_EQ(KeyboardSettle::settled().value(), 0);
  closeTop();
  KeyboardSettle::resetForTests();
}

// A view that leaves with the scroll keeps its cells, and the row it shows next rebinds them: each row
// in view then draws what a view made for it draws, including rows whose amounts are the read-only totals
// of their sub-tasks where the view's last row had a field, and the check circle and the cells act on the
// row shown now.
TEST_F(TaskListJourneyTest, ARowViewGivenAnotherRowDrawsWhatAFreshViewDrawsAndActsOnTheRowItNowShows) {
  const QString id = makeDoc("tasklist", "Pooled");
  const double now = repo::nowMs();
  for (const QString column : {"Cost", "Owner"}) qen::tasklistAddColumn(id, column, now);
  qen::tasklistSetSettings(id, R"({"colTypes":{"Cost":"number"}})", now);
  for (int i = 0; i < 150; ++i) {
    const QString task = QString::number(1'700'000'000'000'000LL + i);
    const QString title = i % 7 == 3
                              ? QString("Task %1 %2").arg(i).arg(QString("with many words ").repeated(12))
                              : QString("Task %1").arg(i);
    qen::taskAdd(id, task, title, now);
    qen::taskSetField(id, task, "order", stored_json::numberPointZero(60000.0 * (i + 1)), now);
    qen::taskSetField(id, task, "notes", i % 3 ? QString("Note %1").arg(i % 11) : QString(), now);
    qen::taskSetField(id, task, "priority", QString::number(i % 5), now);
    qen::taskSetField(id, task, "status", i % 2 ? QString("In progress") : QString(), now);
    qen::taskSetField(id, task, "Cost", i % 5 ? QString::number(i * 3) : QString(), now);
    qen::taskSetField(id, task, "Owner", i % 3 == 1 ? QString() : QString("Ann %1").arg(i % 4), now);
    if (i % 4 == 1) qen::taskSetField(id, task, "st", "1", now);
  }
  TaskListScreen* screen = open(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  TaskTable* table = screen->table();
  // The views and cells before the scroll, and the row each view showed.
  QHash<TaskRowView*, QString> shownBefore;
  QSet<TaskRowView*> costFieldBefore;
  QList<QPointer<QWidget>> cellsBefore;
  for (TaskRowView* row : table->rows(false)) {
    shownBefore.insert(row, row->row().id);
    if (dynamic_cast<CellTextField*>(row->cell("Cost"))) costFieldBefore.insert(row);
    for (const QString key : {"title", "notes", "priority", "status", "Cost", "Owner"})
      if (row->cell(key)) cellsBefore.push_back(row->cell(key));
  }
  ASSERT_GT(shownBefore.size(), 10);
  const auto indexOf = [&](const QString& task) {
    return int(std::ranges::find(screen->model().rows().open().shown, task, &TaskRow::id) -
               screen->model().rows().open().shown.begin());
  };
  // The rows in view, each beside a view made for its row now.
  const auto compareWithFresh = [&](const char* where) {
    int compared = 0;
    for (TaskRowView* row : table->rows(false)) {
      if (!row->isVisible()) continue;
      TaskRowView fresh(screen->rowParts(), table->context(), false, row->parentWidget());
      fresh.hide();
      fresh.setRow(row->row(), indexOf(row->row().id));
      fresh.setGeometry(row->geometry());
      run();
      EXPECT_EQ(row->grab().toImage(), fresh.grab().toImage())
          << where << ": " << row->row().fields.value("title").left(12).toStdString();
      ++compared;
    }
    EXPECT_GT(compared, 10) << where;
  };
  compareWithFresh("at the top");

  ui::ScrollView* scroll = table->verticalScroll();
  scroll->jumpTo(scroll->metrics().maxExtent);
  run();
  int rebound = 0;
  int fieldToTotal = 0;
  for (TaskRowView* row : table->rows(false)) {
    if (shownBefore.contains(row) && shownBefore.value(row) != row->row().id) ++rebound;
    const auto* cost = dynamic_cast<const DisplayCell*>(row->cell("Cost"));
    fieldToTotal += cost && cost->rollup() && costFieldBefore.contains(row);
  }
  EXPECT_GT(rebound, 10) << "the views of the rows that left show the rows at the end";
  EXPECT_GT(fieldToTotal, 0) << "a view whose amount was a field shows a parent's total of its sub-tasks";
  QSet<const QWidget*> kept;
  for (const QPointer<QWidget>& cell : cellsBefore)
    if (cell) kept.insert(cell.data());
  for (TaskRowView* row : table->rows(false)) {
    if (!shownBefore.contains(row)) continue;
    EXPECT_TRUE(kept.contains(row->cell("title"))) << "the view kept its title cell";
  }
  compareWithFresh("at the end");
  scroll->jumpTo(0);
  run();
  compareWithFresh("back at the top");

  // Down at the end again: a rebound row's check circle ticks its row, and text typed into a rebound
  // cell goes to its row; the rows the views showed before keep what they had.
  scroll->jumpTo(scroll->metrics().maxExtent);
  run();
  // Rebound rows in the upper half of the window whose notes cell is a text cell in full view.
  const auto inReach = [&](TaskRowView* row) {
    QWidget* notes = row->cell("notes");
    return dynamic_cast<CellTextField*>(notes) && notes->visibleRegion().boundingRect() == notes->rect() &&
           centre(row).y() < window->widget()->height() / 2.0;
  };
  QList<TaskRowView*> reused;
  for (TaskRowView* row : table->rows(false))
    if (row->isVisible() && inReach(row) && shownBefore.contains(row) &&
        shownBefore.value(row) != row->row().id)
      reused.push_back(row);
  ASSERT_GE(reused.size(), 2);
  const QString typedTask = reused[0]->row().id;
  const QString typedBefore = shownBefore.value(reused[0]);
  const QString tickedTask = reused[1]->row().id;
  const QString tickedBefore = shownBefore.value(reused[1]);
  window->click(centre(reused[0]->cell("notes")));
  run();
  window->key(Qt::Key_End);
  window->type("Zed");
  run();
  settleSaves();
  TaskRowView* ticked = table->rowView(tickedTask);
  ASSERT_TRUE(ticked);
  window->click(centre(ticked->checkCircle()));
  run();
  env.pump(TaskCompletion::kDelayMs + 20);
  run();
  RepoTaskStore store;
  const auto loaded = settle(store.loadTasks(id));
  QHash<QString, TaskRow> byId;
  for (const TaskRow& row : loaded->value.value_or(QList<TaskRow>())) byId.insert(row.id, row);
  EXPECT_TRUE(byId.value(typedTask).fields.value("notes").endsWith("Zed"));
  EXPECT_FALSE(byId.value(typedBefore).fields.value("notes").contains("Zed"));
  EXPECT_TRUE(byId.value(tickedTask).completed);
  EXPECT_FALSE(byId.value(tickedBefore).completed);
  closeTop();
}

// Over a flat backdrop a scroll moves what the rows drew and draws only the rows that came into view
// and those under the bars: the window then shows what drawing it whole shows.
TEST_F(TaskListJourneyTest, AScrollStepDrawsOnlyTheRowsThatCameIntoViewAndShowsWhatAWholeDrawingShows) {
  QStringList titles;
  for (int i = 0; i < 60; ++i) titles.push_back(QString("Row %1").arg(i));
  TaskListScreen* screen = open(listWith("Scrolled", titles));
  ASSERT_TRUE(screen && screen->isLoaded());
  ui::ScrollView* scroll = screen->table()->verticalScroll();
  RowPaintArea painted;
  qint64 visible = 0;
  for (TaskRowView* row : screen->table()->rows(false)) {
    const QRect seen = row->visibleRegion().boundingRect();
    if (row->isVisible()) visible += qint64(seen.width()) * seen.height();
  }
  ASSERT_GT(visible, 10 * 30 * 800);
  for (int step = 1; step <= 6; ++step) {
    painted.area = 0;
    scroll->jumpTo(scroll->pixels() + 53, true);
    run();
    EXPECT_LE(painted.area, visible / 2) << "step " << step;
    EXPECT_EQ(shown(), whole()) << "step " << step;
  }
  scroll->jumpTo(0, true);
  run();
  EXPECT_EQ(shown(), whole()) << "back at the top";
  closeTop();
}

// A tick moves the rows under the ticked one up, and its undo moves them down again: over a flat
// backdrop they take what they drew with them, and the window then shows what drawing it whole shows.
TEST_F(TaskListJourneyTest, TheRowsATickAndItsUndoMoveTakeWhatTheyDrewAndTheWindowShowsAWholeDrawing) {
  QStringList titles;
  for (int i = 0; i < 60; ++i) titles.push_back(QString("Row %1").arg(i));
  TaskListScreen* screen = open(listWith("Ticked", titles));
  ASSERT_TRUE(screen && screen->isLoaded());
  TaskTable* table = screen->table();
  RowPaintArea painted;
  // The rows' view, under the header's glass.
  ui::ScrollView* rowsView = table->verticalScroll();
  const QRect rowsArea(rowsView->mapTo(window->widget(), QPoint()), rowsView->size());
  TaskRowView* ticked = open(screen, "Row 3");
  ASSERT_TRUE(ticked);
  const QString id = ticked->row().id;
  TaskRowView* below = open(screen, "Row 4");
  ASSERT_TRUE(below);
  const int belowY = below->y();
  const int tickedY = ticked->y();
  qint64 shifted = 0;
  for (TaskRowView* row : table->rows(false)) {
    const QRect seen = row->visibleRegion().boundingRect();
    if (row->isVisible() && row->y() > tickedY) shifted += qint64(seen.width()) * seen.height();
  }
  ASSERT_GT(shifted, 8 * 30 * 600) << "many rows in view lie under the ticked one";
  // Frame by frame until the task has left the open rows; the frame that moves them is measured, the
  // ticked row's own drawing aside.
  painted.ignored = ticked;
  window->click(centre(ticked->checkCircle()));
  for (int frame = 0; frame < 200 && table->rowBox(id, false); ++frame) {
    painted.area = 0;
    env.pump(16);
  }
  ASSERT_FALSE(table->rowBox(id, false)) << "the task left the open rows";
  env.pump(16);
  EXPECT_LE(painted.area, shifted * 2 / 3) << "the moved rows were not drawn again";
  run();
  ASSERT_TRUE(open(screen, "Row 4"));
  EXPECT_EQ(open(screen, "Row 4")->y(), tickedY) << "the rows under it moved up into its place";
  EXPECT_EQ(shown(rowsArea), whole(rowsArea)) << "after the move up";
  painted.area = 0;
  painted.ignored = nullptr;
  screen->undo();
  run();
  ASSERT_TRUE(table->rowBox(id, false)) << "the undo brought the task back";
  ASSERT_TRUE(open(screen, "Row 4"));
  EXPECT_EQ(open(screen, "Row 4")->y(), belowY) << "the rows under it moved down again";
  EXPECT_LE(painted.area, shifted * 2 / 3) << "the rows moved down were not drawn again";
  EXPECT_EQ(shown(rowsArea), whole(rowsArea)) << "after the move down";
  closeTop();
}

// A ticked task whose place the rows below fill only in part, or not at all, leaves nothing of its
// drawing behind: in the frame it leaves, the window shows what drawing it whole shows.
TEST_F(TaskListJourneyTest, ATickedRowWhosePlaceNoRowFillsLeavesNothingOfItsDrawing) {
  struct Case {
    const char* ticked;
    int rows;
  };
  for (const Case& c : {Case{"Row 4", 5}, Case{"Row 2", 5}, Case{"Row 0", 1}}) {
    SCOPED_TRACE(c.ticked + QString(" of %1").arg(c.rows).toStdString());
    QStringList titles;
    for (int i = 0; i < c.rows; ++i) titles.push_back(QString("Row %1").arg(i));
    TaskListScreen* screen = open(listWith(QString("Left %1 %2").arg(c.ticked).arg(c.rows), titles));
    ASSERT_TRUE(screen && screen->isLoaded());
    TaskTable* table = screen->table();
    ui::ScrollView* rowsView = table->verticalScroll();
    const QRect rowsArea(rowsView->mapTo(window->widget(), QPoint()), rowsView->size());
    TaskRowView* ticked = open(screen, c.ticked);
    ASSERT_TRUE(ticked);
    const QString id = ticked->row().id;
    window->click(centre(ticked->checkCircle()));
    for (int frame = 0; frame < 200 && table->rowBox(id, false); ++frame) env.pump(16);
    ASSERT_FALSE(table->rowBox(id, false)) << "the task left the open rows";
    EXPECT_EQ(shown(rowsArea), whole(rowsArea)) << "in the frame it left";
    run();
    EXPECT_EQ(shown(rowsArea), whole(rowsArea)) << "once settled";
    closeTop();
  }
}

// What lies behind the rows is looked at once it may have changed; a press on a row has it looked at a
// frame later, so the frame in which a tick moves the rows up draws nothing of it.
TEST_F(TaskListJourneyTest, TheFrameATickMovesTheRowsInLooksNotAtWhatLiesBehindThem) {
  QStringList titles;
  for (int i = 0; i < 40; ++i) titles.push_back(QString("Row %1").arg(i));
  TaskListScreen* screen = open(listWith("Behind", titles));
  ASSERT_TRUE(screen && screen->isLoaded());
  TaskTable* table = screen->table();
  ui::ScrollView* rowsView = table->verticalScroll();
  const qint64 rowsArea = qint64(rowsView->width()) * rowsView->height();
  // Long enough that what was seen behind the rows is no longer trusted.
  env.pump(1000);
  run();
  TaskRowView* ticked = open(screen, "Row 2");
  ASSERT_TRUE(ticked);
  const QString id = ticked->row().id;
  const int tickedY = ticked->y();
  BehindPaintArea behind(ticked->parentWidget(), table);
  window->click(centre(ticked->checkCircle()));
  for (int frame = 0; frame < 200 && table->rowBox(id, false); ++frame) {
    behind.area = 0;
    env.pump(16);
  }
  ASSERT_FALSE(table->rowBox(id, false)) << "the task left the open rows";
  EXPECT_LT(behind.area, rowsArea / 2) << "what lies behind the rows was drawn in the frame that moved them";
  ASSERT_TRUE(open(screen, "Row 3"));
  EXPECT_EQ(open(screen, "Row 3")->y(), tickedY) << "the rows under it moved up into its place";
  closeTop();
}

TEST_F(TaskListJourneyTest, AListOfFewerThanThreeTasksShowsTheAddHintUnderItsRowsUntilFindOrAThirdTask) {
  TaskListScreen* screen = open(listWith("Short", {"One", "Two"}));
  ASSERT_TRUE(screen && screen->isLoaded());
  TaskTable* table = screen->table();
  AddButtonHint* hint = table->addHint();
  ASSERT_TRUE(hint);
  const QList<TaskRowView*> rows = table->rows(false);
  ASSERT_EQ(rows.size(), 2);
  EXPECT_TRUE(hint->isVisible());
  EXPECT_EQ(hint->y(), rows.last()->geometry().bottom() + 1) << "right under the last open row";
  EXPECT_EQ(hint->x(), 0);
  EXPECT_EQ(hint->width(), table->horizontalScroll()->width()) << "as wide as the visible table";
  screen->onSearchChanged("One");
  run();
  EXPECT_FALSE(hint->isVisible()) << "no hint under a find query";
  screen->onSearchChanged("");
  run();
  EXPECT_TRUE(hint->isVisible());
  window->click(centre(screen->bottomBar()->addButton()));
  run();
  ASSERT_EQ(screen->model().rows().all().size(), 3);
  EXPECT_FALSE(hint->isVisible()) << "a third task takes it away";
  closeTop();
}

// Which of the three texts over the table a list shows: "No matching tasks.", the empty list's
// "No tasks yet." hint and the hint under the rows of a short list.
struct HintCase {
  const char* name;
  QStringList titles;
  QString query;
  bool noMatch, emptyHint, rowsHint;
};

TEST_F(TaskListJourneyTest, NoMatchAndTheAddHintsShowEachOnlyInTheirOwnCase) {
  const HintCase cases[] = {
      {"an empty list", {}, "", false, true, false},
      {"an empty list under find", {}, "kiwi", true, false, false},
      {"a short list", {"One", "Two"}, "", false, false, true},
      {"a short list under find that matches", {"One", "Two"}, "one", false, false, false},
      {"a short list under find that matches nothing", {"One", "Two"}, "kiwi", true, false, false},
      {"a list of three", {"One", "Two", "Three"}, "", false, false, false},
      {"a list of three under find that matches nothing",
       {"One", "Two", "Three"},
       "kiwi",
       true,
       false,
       false},
  };
  for (const HintCase& c : cases) {
    SCOPED_TRACE(c.name);
    TaskListScreen* screen = open(listWith(c.name, c.titles));
    ASSERT_TRUE(screen && screen->isLoaded());
    screen->onSearchChanged(c.query);
    run();
    EXPECT_EQ(screen->noMatchShown(), c.noMatch);
    EXPECT_EQ(screen->addHintShown(), c.emptyHint);
    ASSERT_TRUE(screen->table()->addHint());
    EXPECT_EQ(screen->table()->addHint()->isVisible(), c.rowsHint);
    closeTop();
  }
}

TEST_F(TaskListJourneyTest, UntilTheFirstLoadIsDoneOnlyTheHeaderAndATurningRingShow) {
  DocScreenArgs args;
  args.doc.id = listWith("Loading", {"One"});
  args.doc.kind = QStringLiteral("tasklist");
  auto screen = std::make_unique<TaskListScreen>(args);
  screen->resize(600, 500);
  EXPECT_FALSE(screen->isLoaded());
  ASSERT_TRUE(screen->loadingIndicator());
  EXPECT_FALSE(screen->loadingIndicator()->isHidden());
  EXPECT_TRUE(screen->table()->isHidden());
  ASSERT_TRUE(screen->bottomBar());
  EXPECT_TRUE(screen->bottomBar()->isHidden());
  run();
  ASSERT_TRUE(screen->isLoaded());
  EXPECT_TRUE(screen->loadingIndicator()->isHidden());
  EXPECT_FALSE(screen->table()->isHidden());
  EXPECT_FALSE(screen->bottomBar()->isHidden());
}

TEST_F(TaskListJourneyTest, ACellClickedAboveTheBottomBarScrollsClearOfItAndOneWellInViewDoesNot) {
  QStringList titles;
  for (int i = 0; i < 30; ++i) titles.push_back(QString("Row %1").arg(i));
  const QString id = listWith("Tall", titles);
  TaskListScreen* screen = open(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  ui::ScrollView* scroll = screen->table()->verticalScroll();
  window->click(centre(titleCell(screen, 1)));
  run();
  env.pump(300);
  run();
  EXPECT_EQ(scroll->pixels(), 0) << "a cell in view causes no scroll";

  const double barTop = screen->bottomBar()->mapToGlobal(QPointF(0, 0)).y();
  CellTextField* low = nullptr;
  for (TaskRowView* row : screen->table()->rows(false)) {
    const double top = row->mapToGlobal(QPointF(0, 0)).y();
    if (top < barTop - 8 && top + row->height() > barTop - 36)
      low = dynamic_cast<CellTextField*>(row->cell("title"));
  }
  ASSERT_TRUE(low) << "a row reaching under the bar's reserve";
  window->click(window->widget()->mapFromGlobal(low->mapToGlobal(QPointF(20, 3))));
  run();
  env.pump(300);
  run();
  EXPECT_GT(scroll->pixels(), 0);
  EXPECT_TRUE(low->editing());
  const double bottom = low->mapToGlobal(QPointF(0, low->height())).y();
  EXPECT_LE(bottom, barTop - 36 + 1) << "the cell ends at least 36 px above the bar";
  EXPECT_GE(bottom, barTop - 36 - 2) << "and scrolls no further than that";
  closeTop();
}

TEST_F(TaskListJourneyTest, AWindowMadeShorterUnderAnEditScrollsTheCellBackAboveTheBar) {
  QStringList titles;
  for (int i = 0; i < 30; ++i) titles.push_back(QString("Row %1").arg(i));
  const QString id = listWith("Growing", titles);
  TaskListScreen* screen = open(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  ui::ScrollView* scroll = screen->table()->verticalScroll();
  const auto barTop = [&] { return screen->bottomBar()->mapToGlobal(QPointF(0, 0)).y(); };
  // The lowest row that ends clear of the bar's reserve: clicking it scrolls nothing.
  CellTextField* cell = nullptr;
  for (TaskRowView* row : screen->table()->rows(false)) {
    const double top = row->mapToGlobal(QPointF(0, 0)).y();
    if (top + row->height() <= barTop() - 36 - 4) cell = dynamic_cast<CellTextField*>(row->cell("title"));
  }
  ASSERT_TRUE(cell);
  const auto cellBottom = [&] { return cell->mapToGlobal(QPointF(0, cell->height())).y(); };
  window->click(window->widget()->mapFromGlobal(cell->mapToGlobal(QPointF(cell->width() - 4, 3))));
  run();
  env.pump(300);
  run();
  ASSERT_TRUE(cell->editing());
  EXPECT_EQ(scroll->pixels(), 0);

  // Typing in the cell, then a shorter window shrinks the rows' view under the edit: the rows scroll
  // so that the cell stays between the header and the bar.
  window->key(Qt::Key_End);
  window->type(" and the hall");
  run();
  EXPECT_EQ(scroll->pixels(), 0) << "typing that keeps the cell in place scrolls nothing";
  const double rowsTop = scroll->mapToGlobal(QPointF(0, 0)).y();
  window->widget()->resize(900, 520);
  shell->resize(900, 520);
  run();
  env.pump(300);
  run();
  EXPECT_GT(scroll->pixels(), 0);
  EXPECT_TRUE(cell->editing());
  EXPECT_LE(cellBottom(), barTop() - 36 + 1) << "the cell ends at least 36 px above the bar";
  EXPECT_GE(cellBottom(), barTop() - 36 - 2) << "and scrolls no further than that";
  EXPECT_GE(cell->mapToGlobal(QPointF(0, 0)).y(), rowsTop) << "its top stays below the header";
  const QString typed = cell->controller()->text();
  EXPECT_TRUE(typed.endsWith(" and the hall"));

  closeTop();
  reopenRepository();
  EXPECT_TRUE(stored(id).contains(typed));
}

TEST_F(TaskListJourneyTest, AKeyboardOverAShortListAddsRoomBelowTheRowsUntilItGoesAway) {
  const QString id = listWith("Short", {"Milk", "Eggs", "Bread"});
  TaskListScreen* screen = open(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  TaskTable* table = screen->table();
  CellTextField* cell = titleCell(screen, 2);
  ASSERT_TRUE(cell);
  window->click(centre(cell));
  run();
  env.pump(300);
  run();
  ASSERT_TRUE(cell->editing());
  EXPECT_EQ(table->verticalScroll()->pixels(), 0);
  // A keyboard that covers the cell: three rows cannot scroll so far, so room is added below them first.
  const double windowBottom = window->widget()->mapToGlobal(QPointF(0, window->widget()->height())).y();
  const double keyboard = windowBottom - cell->mapToGlobal(QPointF(0, 0)).y() + 10;
  KeyboardSettle::settled().set(keyboard);
  run();
  env.pump(300);
  run();
  EXPECT_GT(table->endRoomExtra(), 0);
  EXPECT_GT(table->verticalScroll()->pixels(), 0);
  EXPECT_LE(cell->mapToGlobal(QPointF(0, cell->height())).y(), windowBottom - keyboard - 24 + 1)
      << "the cell ends 24 px above the keyboard";
  // The keyboard gone, the room goes with it.
  KeyboardSettle::settled().set(0);
  run();
  env.pump(300);
  run();
  EXPECT_EQ(table->endRoomExtra(), 0);
  closeTop();
}

TEST_F(TaskListJourneyTest, AColumnDraggedWiderKeepsItsWidthAfterAReopenAndTwoClicksGiveItBack) {
  const QString id = listWith("Widths", {"Call the plumber", "Water the plants"});
  RepoTaskStore store;
  const auto rows = settle(store.loadTasks(id));
  ASSERT_TRUE(rows->value && !rows->value->isEmpty());
  ASSERT_TRUE(settle(store.taskSetField(id, rows->value->first().id, "status", "Waiting"))->succeeded());
  TaskListScreen* screen = open(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  TaskTable* table = screen->table();
  ColResizeHandle* status = table->header()->handle("status");
  ASSERT_TRUE(status) << "a shown status column has a handle";
  const double fitted = table->widthOf("status");
  ui::test_kit::TestWindow::Pointer mouse = window->mouse();
  const auto at = [&](QWidget* w) {
    return window->widget()->mapFromGlobal(w->mapToGlobal(QPointF(w->rect().center())));
  };

  // A drag of 40 px widens the column by 40 and saves its width on this device.
  window->drag(mouse, at(status), at(status) + QPointF(40, 0), 8, &env);
  run();
  EXPECT_EQ(table->widthOf("status"), fitted + 40);
  EXPECT_EQ(KV::get("qen:cw:" + id), R"({"status":)" + QString::number(fitted + 40) + "}");
  // A click alone changes nothing; two quick ones fit the column again and forget its width.
  window->click(at(status));
  run();
  EXPECT_EQ(table->widthOf("status"), fitted + 40);
  env.pump(100);
  window->click(at(status));
  run();
  EXPECT_EQ(table->widthOf("status"), fitted);
  EXPECT_EQ(KV::get("qen:cw:" + id), "{}");

  // The title column dragged narrower, to no less than 50.
  ColResizeHandle* title = table->header()->handle("title");
  ASSERT_TRUE(title);
  const double titleWidth = table->widthOf("title");
  window->drag(mouse, at(title), at(title) - QPointF(titleWidth - 20, 0), 12, &env);
  run();
  EXPECT_EQ(table->widthOf("title"), 50);
  env.pump(ColResizeHandle::kDoubleClickMs + 50);
  window->drag(mouse, at(title), at(title) + QPointF(70, 0), 8, &env);
  run();
  EXPECT_EQ(table->widthOf("title"), 120);

  closeTop();
  reopenRepository();
  EXPECT_EQ(KV::get("qen:cw:" + id), R"({"title":120})");
  screen = open(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  EXPECT_EQ(screen->table()->widthOf("title"), 120) << "the width this device keeps";
  EXPECT_EQ(screen->table()->widthOf("status"), fitted) << "fitted as before";
  closeTop();
}

TEST_F(TaskListJourneyTest, ATickFitsTheColumnsAgainOnlyWhenAWidthCanChange) {
  const QString id = listWith("Flat", {"Fix the tap", "Call Ann", "Old"});
  RepoTaskStore store;
  const auto rows = settle(store.loadTasks(id));
  ASSERT_TRUE(rows->value && rows->value->size() == 3);
  const QList<TaskRow> made = *rows->value;
  qen::taskSetField(id, made[0].id, "status", "Waiting on the landlord's reply", repo::nowMs());
  qen::taskSetField(id, made[1].id, "status", "Done", repo::nowMs());
  qen::taskSetCompleted(id, made[2].id, true, repo::nowMs());
  TaskListScreen* screen = open(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  TaskTable* table = screen->table();
  const double wide = table->widthOf("status");
  const auto tick = [&](const QString& title) {
    TaskRowView* row = open(screen, title);
    ASSERT_TRUE(row);
    window->click(centre(row->checkCircle()));
    run();
    EXPECT_TRUE(row->checkCircle()->look().done) << "the circle shows the tick while the row waits";
    env.pump(TaskCompletion::kDelayMs + 20);
    run();
  };
  // The completed section is measured too: a task moving into it leaves every width as it was.
  tick("Call Ann");
  EXPECT_EQ(table->rows(true).size(), 2);
  EXPECT_EQ(table->widthOf("status"), wide);
  // With the section folded away, the task with the widest status leaves the rows measured.
  CompletedHeader* header = table->completedHeader();
  window->click(QPointF(header->mapTo(window->widget(), QPoint(20, header->height() / 2))));
  run();
  tick("Fix the tap");
  EXPECT_TRUE(table->rows(false).isEmpty());
  EXPECT_LT(table->widthOf("status"), wide) << "the column narrows to what the open rows show";
  window->click(QPointF(header->mapTo(window->widget(), QPoint(20, header->height() / 2))));
  run();
  EXPECT_EQ(table->widthOf("status"), wide);
  closeTop();
  reopenRepository();
  EXPECT_EQ(stored(id), QStringList({"[x]Fix the tap", "[x]Call Ann", "[x]Old"}));
}

TEST_F(TaskListJourneyTest,
       AFingerPansTheTableSidewaysOnlyWhenItMovesMostlySidewaysAndLeavesSlidesAndTheThumb) {
  QStringList titles;
  for (int i = 0; i < 30; ++i) titles.push_back(QString("Task %1").arg(i));
  const QString id = listWith("Wide", titles);
  RepoTaskStore store;
  const auto rows = settle(store.loadTasks(id));
  ASSERT_TRUE(rows->value && !rows->value->isEmpty());
  // A wide notes column on this device makes the table wider than the window.
  qen::taskSetField(id, rows->value->first().id, "notes", "n", repo::nowMs());
  KV::set("qen:cw:" + id, R"({"notes":1400})");
  TaskListScreen* screen = open(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  TaskTable* table = screen->table();
  ui::ScrollView* sideways = table->horizontalScroll();
  ui::ScrollView* upDown = table->verticalScroll();
  ASSERT_GT(sideways->metrics().maxExtent, 300);
  ASSERT_GT(upDown->metrics().maxExtent, 100);
  ui::test_kit::TestWindow::Pointer finger = window->finger(1);
  const auto at = [&](QWidget* w, QPointF local) { return QPointF(w->mapTo(window->widget(), local)); };
  const auto rest = [&] {
    env.settle();
    run();
  };
  // The middle of what the window shows of a row.
  const auto onRow = [&](TaskRowView* r) {
    return at(r, QPointF(sideways->pixels() + table->width() / 2.0, r->height() / 2.0));
  };
  const auto moveBy = [&](QPointF step, int steps) {
    for (int i = 0; i < steps; ++i) {
      finger.moveBy(step);
      env.pump(16);
    }
  };

  // Mostly sideways: the table pans, the rows stay.
  TaskRowView* row = open(screen, "Task 3");
  ASSERT_TRUE(row);
  finger.down(onRow(row));
  moveBy({-25, 2}, 8);
  EXPECT_GT(sideways->pixels(), 100);
  EXPECT_EQ(upDown->pixels(), 0);
  finger.up();
  rest();

  // Sideways first but not one and a half times as far: once it has gone up past the slop, the rows
  // scroll and the table stays.
  const double panned = sideways->pixels();
  row = open(screen, "Task 8");
  ASSERT_TRUE(row);
  finger.down(onRow(row));
  moveBy({-5, -4}, 10);
  EXPECT_EQ(sideways->pixels(), panned);
  EXPECT_GT(upDown->pixels(), 10);
  finger.up();
  rest();

  // At the table's start a slide to the right is the row's: held on its handle, the task becomes a
  // sub-task of the one above, and the table does not move.
  sideways->jumpTo(0);
  upDown->jumpTo(0);
  run();
  row = open(screen, "Task 2");
  ASSERT_TRUE(row);
  finger.down(centre(row->checkCircle()));
  env.pump(RowReorder::kHoldMs + 10);
  moveBy({15, 0}, 9);
  EXPECT_EQ(sideways->pixels(), 0);
  finger.up();
  rest();
  EXPECT_EQ(stored(id).value(2), "Task 2 (sub)");
  EXPECT_EQ(sideways->pixels(), 0);

  // A finger on the sideways thumb drags the thumb: the table follows it the thumb's way, not the
  // finger's as a pan would.
  sideways->jumpTo(sideways->metrics().maxExtent / 2);
  run();
  const double middle = sideways->pixels();
  ui::Scrollbar* bar = sideways->scrollbar();
  finger.down(at(bar, bar->thumbRect().center()));
  moveBy({10, 0}, 8);
  EXPECT_GT(sideways->pixels(), middle + 40);
  finger.up();
  rest();

  closeTop();
  reopenRepository();
  EXPECT_EQ(stored(id).value(2), "Task 2 (sub)");
}

TEST_F(TaskListJourneyTest, FindStepsThroughTheMatchingRowsAndWrapsAround) {
  const QString id = listWith("Fruit", {"apple", "banana", "apricot"});
  TaskListScreen* screen = open(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  const auto active = [&] {
    const TaskRow* row = screen->model().rows().byId(screen->activeRow().row().value_or(QString()));
    return row ? row->fields.value("title") : QString();
  };
  screen->findStep("", 1);
  EXPECT_EQ(screen->findRowIndex(), -1) << "an empty query does nothing";
  screen->findStep("ap", -1);
  EXPECT_EQ(active(), "apricot") << "the first Previous goes to the last match";
  screen->findStep("ap", 1);
  EXPECT_EQ(active(), "apple") << "Next from the last wraps to the first";
  screen->findStep("ap", 1);
  EXPECT_EQ(active(), "apricot");
  run();
  EXPECT_EQ(screen->table()->rows(false).size(), 2) << "the rows shown are the matching ones";
  screen->findStep("kiwi", 1);
  run();
  EXPECT_TRUE(screen->noMatchShown());
  EXPECT_EQ(screen->findRowIndex(), 1) << "a step that matches nothing keeps the place";
  closeTop();
}

TEST_F(TaskListJourneyTest, AViewOnlyListShowsNoBarAndRefusesWrites) {
  const QString id = listWith("Theirs", {"Read only"});
  services.shares->share(id, id, ShareRole::viewer);
  TaskListScreen* screen = open(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  EXPECT_FALSE(screen->bottomBar());
  EXPECT_FALSE(screen->addHintShown());
  EXPECT_FALSE(screen->table()->addHint()) << "a view-only list never shows the hint under its rows";
  TaskRowView* row = screen->table()->rows(false).value(0);
  ASSERT_TRUE(row);
  EXPECT_FALSE(row->checkCircle()->look().editable);
  window->click(centre(row->checkCircle()));
  run();
  env.pump(TaskCompletion::kDelayMs + 20);
  run();
  window->click(centre(titleCell(screen, 0)));
  window->type("x");
  run();
  ui::test_kit::TestWindow::Pointer mouse = window->mouse();
  mouse.down(centre(titleCell(screen, 0)));
  env.pump(ui::gesture_settings::kLongPressTimeoutMs + 20);
  mouse.up();
  run();
  EXPECT_FALSE(screen->model().selection().active()) << "no selection in a view-only list";
  slide(row, 130);
  EXPECT_EQ(row->swipeShift(), 0);
  const QPointF handle = centre(row->checkCircle());
  window->drag(mouse, handle, handle + QPointF(0, 80), 8, &env);
  run();
  EXPECT_FALSE(screen->table()->draggedRow()) << "no handle lifts in a view-only list";
  EXPECT_EQ(screen->model().history().undoCount(), 0);
  closeTop();
  reopenRepository();
  EXPECT_EQ(stored(id), QStringList({"Read only"}));
}

// The first visible widget of the window whose accessible name (or button text) is the text.
QWidget* visibleNamed(QWidget* root, const QString& text) {
  for (QWidget* w : root->findChildren<QWidget*>()) {
    if (!w->isVisible()) continue;
    const auto* button = dynamic_cast<ui::Button*>(w);
    if (w->accessibleName() == text || (button && button->text() == text)) return w;
  }
  return nullptr;
}

DeadlineDialog* openDialog(QWidget* root) {
  for (QWidget* w : root->findChildren<QWidget*>())
    if (auto* dialog = dynamic_cast<DeadlineDialog*>(w)) return dialog;
  return nullptr;
}

DeadlineDialog* TaskListJourneyTest::openScheduleOfItsTask(const QString& id) {
  {
    RepoTaskStore store;
    const auto rows = settle(store.loadTasks(id));
    if (!rows->value || rows->value->size() != 1) return nullptr;
    if (!settle(store.taskSetField(id, rows->value->front().id, "deadline", "2026-01-01T10:00"))->succeeded())
      return nullptr;
  }
  TaskListScreen* screen = open(id);
  if (!screen || !screen->isLoaded()) return nullptr;
  TaskRowView* row = screen->table()->rows(false).value(0);
  if (!row || !row->cell("deadline")) return nullptr;
  window->click(centre(row->cell("deadline")));
  run();
  DeadlineDialog* dialog = openDialog(window->widget());
  return dialog && dialog->isVisible() ? dialog : nullptr;
}

// In the open schedule dialog: a weekly repeat on Monday and Thursday (the start is a Thursday), a
// notification 10 minutes before, and New York time picked in the zone picker.
void scheduleWeeklyInNewYork(TaskListJourneyFixture& t, DeadlineDialog* dialog) {
  ui::test_kit::TestWindow* window = t.testWindow();
  QWidget* root = window->widget();
  const auto centre = [root](QWidget* w) { return QPointF(w->mapTo(root, w->rect().center())); };
  const auto run = [&t] { t.runTurns(); };
  // Repeat: "Custom…", Monday and Thursday, never ending.
  auto* repeat = dynamic_cast<ui::DropDown*>(dialog->findChild<QWidget*>("repeat"));
  ASSERT_TRUE(repeat);
  window->click(centre(repeat));
  run();
  ASSERT_TRUE(visibleNamed(root, "Custom…"));
  window->click(centre(visibleNamed(root, "Custom…")));
  run();
  QWidget* custom = root->findChild<QWidget*>("custom-recurrence");
  ASSERT_TRUE(custom && custom->isVisible());
  for (const char* day : {"Monday", "Thursday"}) {
    QWidget* toggle = nullptr;
    for (QWidget* w : custom->findChildren<QWidget*>())
      if (w->isVisible() && w->accessibleName() == day) toggle = w;
    ASSERT_TRUE(toggle) << day;
    if (QString(day) == "Monday") window->click(centre(toggle));  // Thursday, the start's day, is on already
    run();
  }
  window->click(centre(visibleNamed(custom, "Never")));
  run();
  window->click(centre(visibleNamed(custom, "Done")));
  run();
  EXPECT_EQ(dialog->state()._repeat, "RRULE:FREQ=WEEKLY;BYDAY=MO,TH");

  // A notification 10 minutes before.
  window->click(centre(dialog->findChild<QWidget*>("add-reminder")));
  run();
  ASSERT_TRUE(visibleNamed(root, "10 minutes before"));
  window->click(centre(visibleNamed(root, "10 minutes before")));
  run();
  EXPECT_EQ(dialog->state()._reminders, (QList<ReminderSpec>{{10, false}}));

  // The zone: typed into the picker's search and clicked.
  window->click(centre(dialog->findChild<QWidget*>("time-zone")));
  run();
  QWidget* picker = root->findChild<QWidget*>("time-zone-picker");
  ASSERT_TRUE(picker && picker->isVisible());
  window->type("new york");
  run();
  ASSERT_TRUE(visibleNamed(picker, "America/New_York"));
  window->click(centre(visibleNamed(picker, "America/New_York")));
  run();
  EXPECT_EQ(dialog->state()._tz, "America/New_York");
  EXPECT_TRUE(dialog->state().timeZoneRowText().startsWith("New York (GMT"));
}

TEST_F(TaskListJourneyTest, AWeeklyScheduleWithANotificationInAnotherZoneIsThereAfterAReopen) {
  const QString id = listWith("Team", {"Standup"});
  {
    // A task that has a date already: the Schedule column shows once a task has one.
    RepoTaskStore store;
    const auto rows = settle(store.loadTasks(id));
    ASSERT_TRUE(rows->value && rows->value->size() == 1);
    ASSERT_TRUE(
        settle(store.taskSetField(id, rows->value->front().id, "deadline", "2026-01-01T10:00"))->succeeded());
  }
  TaskListScreen* screen = open(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  TaskRowView* row = screen->table()->rows(false).value(0);
  ASSERT_TRUE(row);
  QWidget* cell = row->cell("deadline");
  ASSERT_TRUE(cell) << "the Schedule column is shown";
  window->click(centre(cell));
  run();
  QWidget* root = window->widget();
  auto* dialog = openDialog(root);
  ASSERT_TRUE(dialog && dialog->isVisible()) << "a click on the schedule cell opens the schedule dialog";
  EXPECT_TRUE(dialog->removeButton()->isVisible());

  scheduleWeeklyInNewYork(*this, dialog);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(dialog->saveButton()->isEnabled());
  window->click(centre(dialog->saveButton()));
  run();
  env.pump(400);
  run();
  EXPECT_FALSE(openDialog(root)) << "Save closes the dialog";

  row = screen->table()->rows(false).value(0);
  ASSERT_TRUE(row);
  const QString summary = display_cell::textOf(row->row(), "deadline");
  const QString repeatText = display_cell::textOf(row->row(), "repeat");
  EXPECT_FALSE(summary.isEmpty());
  EXPECT_EQ(repeatText, "Weekly on Mon, Thu");
  // The Notification and Repeat columns show what the schedule set at once, before any reload.
  for (const char* key : {"reminder", "repeat"}) {
    auto* shown = dynamic_cast<DisplayCell*>(row->cell(key));
    ASSERT_TRUE(shown && shown->isVisible()) << key;
    EXPECT_TRUE(shown->look().pill) << key;
  }
  EXPECT_EQ(static_cast<DisplayCell*>(row->cell("repeat"))->text(), repeatText);
  EXPECT_EQ(screen->model().history().undoCount(), 1) << "one undo entry for the whole schedule";
  closeTop();
  reopenRepository();

  RepoTaskStore store;
  const auto rows = settle(store.loadTasks(id));
  ASSERT_TRUE(rows->value && rows->value->size() == 1);
  const TaskRow& saved = rows->value->front();
  EXPECT_EQ(saved.fields.value("repeat"), "RRULE:FREQ=WEEKLY;BYDAY=MO,TH");
  EXPECT_EQ(saved.fields.value("reminder"), "10");
  EXPECT_EQ(saved.fields.value("tz"), "America/New_York");
  EXPECT_FALSE(saved.fields.value("deadline").isEmpty());
  EXPECT_EQ(saved.fields.value("rstart"), saved.fields.value("deadline"));
  TaskListScreen* again = open(id);
  ASSERT_TRUE(again && again->isLoaded());
  TaskRowView* reopened = again->table()->rows(false).value(0);
  ASSERT_TRUE(reopened);
  EXPECT_EQ(display_cell::textOf(reopened->row(), "deadline"), summary);
  EXPECT_EQ(display_cell::textOf(reopened->row(), "repeat"), repeatText);
  EXPECT_EQ(static_cast<DisplayCell*>(reopened->cell("deadline"))->text(), summary);
  closeTop();
}

TEST_F(TaskListJourneyTest, TheRepeatMenuIsWorkedByTheArrowKeysAndReturn) {
  const QString id = listWith("Chores", {"Water the plants"});
  DeadlineDialog* dialog = openScheduleOfItsTask(id);
  ASSERT_TRUE(dialog);
  auto* repeat = dynamic_cast<ui::DropDown*>(dialog->findChild<QWidget*>("repeat"));
  ASSERT_TRUE(repeat);
  window->click(centre(repeat));
  run();
  ASSERT_TRUE(visibleNamed(window->widget(), "Daily")) << "the menu is open";
  // From "Does not repeat", the item after it.
  window->key(Qt::Key_Down);
  window->key(Qt::Key_Return);
  run();
  EXPECT_FALSE(visibleNamed(window->widget(), "Custom…")) << "Return closes the menu";
  EXPECT_EQ(dialog->state()._repeat, "daily");
  window->click(centre(dialog->saveButton()));
  run();
  env.pump(400);
  run();
  closeTop();
  reopenRepository();
  RepoTaskStore store;
  const auto rows = settle(store.loadTasks(id));
  ASSERT_TRUE(rows->value && rows->value->size() == 1);
  EXPECT_EQ(rows->value->front().fields.value("repeat"), "daily");
}

// A sync pass that ends with the repeat menu open changes the links, which rebuilds the dialog: the pick
// made in the menu is kept and saved, and the dialog still shows the change once the menu has gone.
TEST_F(TaskListJourneyTest, APickInTheRepeatMenuSurvivesALinkChangeWhileTheMenuIsOpen) {
  struct Case {
    QString item;
    QString stored;
  };
  const Case cases[] = {{"Weekly on Thursday", "weekly"}, {"Custom…", "RRULE:FREQ=WEEKLY;BYDAY=MO,TH"}};
  QWidget* root = window->widget();
  const auto linksChange = [] { CalendarSync::linksRevision.set(CalendarSync::linksRevision.value() + 1); };
  QStringList ids;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item.toStdString());
    const QString id = listWith("Chores", {"Water the plants"});
    ids.push_back(id);
    DeadlineDialog* dialog = openScheduleOfItsTask(id);
    ASSERT_TRUE(dialog);

    // Dismissed, the menu leaves no pick, and the rebuild the change asked for comes once it has gone.
    QPointer<QWidget> repeat = dialog->findChild<QWidget*>("repeat");
    ASSERT_TRUE(repeat);
    window->click(centre(repeat));
    run();
    ASSERT_TRUE(visibleNamed(root, "Daily")) << "the menu is open";
    linksChange();
    run();
    EXPECT_TRUE(repeat && repeat->isVisible()) << "no rebuild under the open menu";
    window->key(Qt::Key_Escape);
    run();
    EXPECT_FALSE(visibleNamed(root, "Daily")) << "Esc closes the menu";
    EXPECT_FALSE(repeat) << "the body is rebuilt once the menu has gone";

    repeat = dialog->findChild<QWidget*>("repeat");
    ASSERT_TRUE(repeat);
    window->click(centre(repeat));
    run();
    ASSERT_TRUE(visibleNamed(root, c.item));
    linksChange();
    run();
    window->click(centre(visibleNamed(root, c.item)));
    run();
    if (QWidget* custom = root->findChild<QWidget*>("custom-recurrence"); custom && custom->isVisible()) {
      // A change while the custom dialog is open, too; Thursday, the start's day, is on already.
      linksChange();
      run();
      window->click(centre(visibleNamed(custom, "Monday")));
      run();
      window->click(centre(visibleNamed(custom, "Never")));
      run();
      window->click(centre(visibleNamed(custom, "Done")));
      run();
    }
    EXPECT_EQ(dialog->state()._repeat, c.stored) << "the pick is kept";
    ASSERT_TRUE(dialog->saveButton()->isEnabled());
    window->click(centre(dialog->saveButton()));
    run();
    env.pump(400);
    run();
    EXPECT_FALSE(openDialog(root)) << "Save closes the dialog";
    closeTop();
  }
  reopenRepository();
  RepoTaskStore store;
  for (qsizetype i = 0; i < ids.size(); ++i) {
    const auto rows = settle(store.loadTasks(ids[i]));
    ASSERT_TRUE(rows->value && rows->value->size() == 1);
    EXPECT_EQ(rows->value->front().fields.value("repeat"), cases[i].stored) << cases[i].item.toStdString();
  }
}

TEST_F(TaskListJourneyTest, AnOverflowingTitleGlowsItsChevronWhichFoldsAndUnfoldsItWithoutEndingTheEdit) {
  const QString id = listWith("Plans", {"Trip"});
  TaskListScreen* screen = open(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  const auto row = [&] { return screen->table()->rows(false).value(0); };
  const double oneLine = row()->height();
  ASSERT_TRUE(titleCell(screen, 0));
  EXPECT_FALSE(titleCell(screen, 0)->chevron()) << "a title that fits shows no chevron";
  CellTextField* cell = titleCell(screen, 0);
  window->click(window->widget()->mapFromGlobal(cell->mapToGlobal(QPointF(cell->width() - 4, 3))));
  run();
  window->key(Qt::Key_End);
  const QString more = QString(" to the coast and then along the cliffs").repeated(8);
  window->type(more);
  // The row is made anew at its next layout; 100 ms into the glow it is near its brightest.
  QCoreApplication::processEvents();
  env.pump(100);
  CellChevron* chevron = titleCell(screen, 0)->chevron();
  ASSERT_TRUE(chevron) << "the unfolded title shows its chevron";
  EXPECT_TRUE(chevron->expanded());
  EXPECT_EQ(chevron->accessibleName(), "Collapse cell");
  EXPECT_TRUE(chevron->glowing()) << "unfolding by itself, the cell's chevron glows";
  EXPECT_GT(chevron->glow(), 0.5);
  run();
  ASSERT_GT(row()->height(), oneLine + 10);
  env.pump(cell_chevron::kGlowMs);
  EXPECT_FALSE(titleCell(screen, 0)->chevron()->glowing());
  env.pump(CellUnfolds::kFlashMs);
  EXPECT_TRUE(!screen->unfolds().anyGlows()) << "the flash is over";

  // Folded by hand while still too wide: one line, the chevron pointing down, the edit going on.
  window->click(centre(titleCell(screen, 0)->chevron()));
  run();
  env.pump(cell_chevron::kTurnMs + 20);
  EXPECT_EQ(row()->height(), oneLine);
  ASSERT_TRUE(titleCell(screen, 0)->chevron()) << "a folded title that overflows keeps its chevron";
  EXPECT_FALSE(titleCell(screen, 0)->chevron()->expanded());
  EXPECT_EQ(titleCell(screen, 0)->chevron()->turn(), 0);
  EXPECT_FALSE(titleCell(screen, 0)->chevron()->glowing()) << "a fold by hand does not glow";
  EXPECT_TRUE(titleCell(screen, 0)->editing()) << "the chevron's click leaves the edit going";
  window->type("!");
  run();
  EXPECT_EQ(row()->height(), oneLine) << "typing on keeps the fold made by hand";
  EXPECT_EQ(titleCell(screen, 0)->controller()->text(), "Trip" + more + "!");

  // Unfolded by hand again.
  window->click(centre(titleCell(screen, 0)->chevron()));
  run();
  env.pump(cell_chevron::kTurnMs + 20);
  EXPECT_GT(row()->height(), oneLine + 10);
  EXPECT_EQ(titleCell(screen, 0)->chevron()->turn(), 1);
  EXPECT_TRUE(titleCell(screen, 0)->editing());
  settleSaves();
  closeTop();
  reopenRepository();
  EXPECT_EQ(stored(id), QStringList({"Trip" + more + "!"}));
}

TEST_F(TaskListJourneyTest, AFingerLiftsARowOnlyAfterHoldingItsHandleAMomentAndAHeldTapStillTicks) {
  const QString id = listWith("Chores", {"Dishes", "Laundry", "Floors", "Windows"});
  TaskListScreen* screen = open(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  ui::test_kit::TestWindow::Pointer finger = window->finger(1);
  const double rowH = open(screen, "Dishes")->height();
  const auto fingerDrag = [&](const QString& title, qint64 holdMs, double dy) {
    const QPointF from = centre(open(screen, title)->checkCircle());
    finger.down(from);
    env.pump(holdMs);
    for (int step = 1; step <= 8; ++step) {
      finger.moveTo(from + QPointF(0, dy * step / 8.0));
      env.pump(16);
    }
  };
  // Moved at once, as when the table is flicked, the finger lifts nothing.
  fingerDrag("Dishes", 0, 2.5 * rowH);
  EXPECT_FALSE(screen->table()->draggedRow()) << "a quick touch drag on the handle is not a lift";
  finger.up();
  run();
  // Held a little less than the hold, then moved: still nothing.
  fingerDrag("Dishes", RowReorder::kHoldMs - 40, 2.5 * rowH);
  EXPECT_FALSE(screen->table()->draggedRow());
  finger.up();
  run();
  EXPECT_EQ(stored(id), QStringList({"Dishes", "Laundry", "Floors", "Windows"}));

  // Held long enough, the row lifts and goes down past Floors; the rows hold still under it.
  const double scrolled = screen->table()->verticalScroll()->pixels();
  fingerDrag("Dishes", RowReorder::kHoldMs + 10, 1.5 * rowH);
  EXPECT_EQ(screen->table()->draggedRow(), open(screen, "Dishes")->row().id);
  EXPECT_EQ(screen->table()->verticalScroll()->pixels(), scrolled);
  finger.up();
  run();
  EXPECT_EQ(stored(id), QStringList({"Laundry", "Floors", "Dishes", "Windows"}));

  // A handle held and let go without moving ticks its task, as a tap does.
  const QPointF windows = centre(open(screen, "Windows")->checkCircle());
  finger.down(windows);
  env.pump(RowReorder::kHoldMs + 10);
  finger.up();
  run();
  EXPECT_FALSE(screen->reorder().holdPlayedHaptic()) << "the next press plays its own haptic";
  env.pump(TaskCompletion::kDelayMs + 20);
  run();
  EXPECT_EQ(stored(id), QStringList({"Laundry", "Floors", "Dishes", "[x]Windows"}));
  closeTop();
  reopenRepository();
  EXPECT_EQ(stored(id), QStringList({"Laundry", "Floors", "Dishes", "[x]Windows"}));
}

}  // namespace

namespace {

// A task list whose tasks go to the calendar, with an account signed in against the loopback Drive and
// Calendar.
class CalendarJourneyTest : public TaskListJourneyFixture {
 protected:
  static inline const QString kEmail = QStringLiteral("ada@example.com");

  CalendarJourneyTest() {
    EXPECT_TRUE(watch(storage_io::initCredentials(std::make_unique<MemoryCredentialBackend>(credentials)))
                    ->succeeded());
    savedDriveHost = DriveStorage::apiHost();
    DriveStorage::apiHost() = drive.host();
    CalendarSync::resetForTests();
    CalendarSync::apiHost() = calendar.host();
    // No default reminders on the calendar, so the dialog's list starts empty and the one added is the
    // event's own.
    calendar.defaultReminders = QStringLiteral("[]");
    storage_io::saveDriveToken(QStringLiteral("ya29.drive"), Clock::nowMs() + 3'600'000);
    storage_io::saveDriveAccount(kEmail, QStringLiteral("Ada"), {});
    storage_io::saveStoreOwner(kEmail);
    services.install();
    // The real sync engine in place of the recording one.
    Repo::_syncEngine = std::make_shared<DriveSyncEngine>();
    startRepo();
    const auto connected = watch(Repo::tryAutoConnect());
    EXPECT_TRUE(until([&] { return connected->done; }));
    EXPECT_TRUE(connected->succeeded() && *connected->value);
    EXPECT_TRUE(Repo::driveConnected()) << "after the connect";
    open_doc::registerScreen(QStringLiteral("tasklist"),
                             [](const DocScreenArgs& args) { return new TaskListScreen(args); });
    makeShell({900, 900});
  }
  ~CalendarJourneyTest() override {
    CalendarSync::resetForTests();
    CalendarSync::apiHost() = QStringLiteral("https://www.googleapis.com");
    DriveStorage::apiHost() = savedDriveHost;
  }
  // Runs the loop until done holds: loopback replies take real time, and the manual clock steps on
  // only while no request is out, for the pauses a sync pass takes between its steps.
  bool until(const std::function<bool()>& done) {
    return ::until(done, 60'000, [&] {
      file_io::waitForWrites();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      if (http_io::requestsInFlightForTests() == 0 && !done()) env.pump(50);
    });
  }
  TaskListScreen* open(const QString& id) {
    openings.push_back(
        watch(open_doc::openDoc(home(0), {id, "tasklist", ""}, AppThemeKey::standardLight, {})));
    run();
    env.pump(600);
    run();
    return find<TaskListScreen>(0);
  }
  void closeTop() {
    EscapeBoundary* boundary = find<EscapeBoundary>(0);
    ASSERT_TRUE(boundary);
    EscapeBoundary::leave(boundary);
    run();
    env.pump(600);
    run();
  }
  // Turns the calendar sync on for a list of one task and dates that task.
  void syncTheListsTaskDue(const QString& id, const QString& deadline, QString* task) {
    ASSERT_TRUE(settle(Repo::taskSetListSettings(id, "{\"gcalSync\":true}"))->succeeded());
    RepoTaskStore store;
    const auto rows = settle(store.loadTasks(id));
    ASSERT_TRUE(rows->value && rows->value->size() == 1);
    *task = rows->value->front().id;
    ASSERT_TRUE(settle(store.taskSetField(id, *task, "deadline", deadline))->succeeded());
  }
  QString eventId() const { return calendar.liveIds().value(0); }
  // What the event the calendar holds says, or "<none>".
  QString eventText(const QString& path) const {
    const stored_json::Value* at = calendar.event(eventId());
    for (const QString& name : path.split(u'.')) at = at ? at->member(name) : nullptr;
    return at ? stored_json::stringOr(at) : QStringLiteral("<none>");
  }
  QStringList recurrence() const {
    QStringList out;
    const stored_json::Value* event = calendar.event(eventId());
    if (const stored_json::Value* lines = event ? event->member(u"recurrence") : nullptr;
        lines && lines->asArray())
      for (const stored_json::Value& line : *lines->asArray()) out.push_back(stored_json::stringOr(&line));
    return out;
  }

  std::shared_ptr<MemoryCredentialState> credentials = std::make_shared<MemoryCredentialState>();
  FakeDrive drive;
  FakeCalendar calendar;
  QString savedDriveHost;
  std::vector<std::shared_ptr<TaskOutcome<void>>> openings;
};

TEST_F(CalendarJourneyTest, AWeeklyScheduleSavedInTheDialogBecomesItsEventAndFollowsItWhenMovedThere) {
  const QString id = listWith("Team", {"Standup"});
  QString task;
  ASSERT_NO_FATAL_FAILURE(syncTheListsTaskDue(id, "2026-01-01T10:00", &task));
  TaskListScreen* screen = open(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  QWidget* cell = screen->table()->rows(false).value(0)->cell("deadline");
  ASSERT_TRUE(cell);
  window->click(centre(cell));
  run();
  QWidget* root = window->widget();
  auto* dialog = openDialog(root);
  ASSERT_TRUE(dialog && dialog->isVisible());
  EXPECT_TRUE(dialog->state()._linked()) << "signed in, and the list goes to the calendar";
  // The pass the dialog started ends before the steps: its end rebuilds the dialog, which would take the
  // repeat menu's pick with it. Between its requests none is out, so those alone do not tell.
  ASSERT_TRUE(until([&] { return !CalendarSync::syncing() && http_io::requestsInFlightForTests() == 0; }));
  run();
  scheduleWeeklyInNewYork(*this, dialog);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(dialog->saveButton()->isEnabled());
  window->click(centre(dialog->saveButton()));
  run();
  EXPECT_FALSE(openDialog(root)) << "Save closes the dialog";

  // The save syncs the list: the calendar holds the weekly event in New York time, reminded 10 minutes
  // before.
  ASSERT_TRUE(until([&] { return !recurrence().isEmpty(); })) << calendar.calls().join("\n").toStdString();
  EXPECT_EQ(calendar.liveIds().size(), 1);
  EXPECT_EQ(eventText("summary"), "Standup");
  EXPECT_EQ(recurrence(), QStringList{"RRULE:FREQ=WEEKLY;BYDAY=MO,TH"});
  EXPECT_EQ(eventText("start.timeZone"), "America/New_York");
  EXPECT_EQ(eventText("end.timeZone"), "America/New_York");
  EXPECT_EQ(gcal_model::remCanonEvent(*calendar.event(eventId())), "p10");

  // Moved in the calendar to Monday 12 January at 09:30 New York time, the next pass brings it back.
  const QString moved =
      schedule::localDateTime(QDate(2026, 1, 12), 9, 30).toUTC().toString(Qt::ISODateWithMs);
  const QString at = "{\"dateTime\":\"" + moved + "\",\"timeZone\":\"America/New_York\"}";
  const auto patched =
      watch(CalendarSync::_req("ya29.drive", "PATCH", CalendarSync::eventsUrl() + u'/' + eventId(),
                               stored_json::parse("{\"start\":" + at + ",\"end\":" + at + "}")));
  ASSERT_TRUE(until([&] { return patched->done; }));
  ASSERT_TRUE(patched->succeeded());
  const auto pass = watch(CalendarSync::syncNow(id));
  ASSERT_TRUE(until([&] { return pass->done; }));
  const auto field = [&](const char* name) {
    for (const TaskRow& row : screen->model().rows().all())
      if (row.id == task) return row.fields.value(QString::fromLatin1(name));
    return QStringLiteral("<no task>");
  };
  ASSERT_TRUE(until([&] { return field("rstart") == "2026-01-12T09:30:00.000"; }))
      << "the open list shows what the pass merged in: " << field("rstart").toStdString();
  EXPECT_EQ(field("deadline"), "2026-01-12T09:30:00.000");

  closeTop();
  reopenRepository();
  RepoTaskStore store;
  const auto rows = settle(store.loadTasks(id));
  ASSERT_TRUE(rows->value && rows->value->size() == 1);
  const TaskRow& saved = rows->value->front();
  EXPECT_EQ(saved.fields.value("rstart"), "2026-01-12T09:30:00.000");
  EXPECT_EQ(saved.fields.value("repeat"), "RRULE:FREQ=WEEKLY;BYDAY=MO,TH");
  EXPECT_EQ(saved.fields.value("reminder"), "10");
  EXPECT_EQ(saved.fields.value("tz"), "America/New_York");
  EXPECT_EQ(saved.fields.value("gcalOn"), "1");
}

// An event moved in the calendar while its list was closed: opening the list syncs it, and the list shows
// the new time without any other step.
TEST_F(CalendarJourneyTest, OpeningASyncedListBringsInAnEventMovedInTheCalendarMeanwhile) {
  const QString id = listWith("Team", {"Standup"});
  QString task;
  ASSERT_NO_FATAL_FAILURE(syncTheListsTaskDue(id, "2026-01-05T10:00", &task));
  // A pass before the account's settings are known waits for them.
  ASSERT_TRUE(until([] { return Repo::accountSettingsKnown(); }));
  const auto first = watch(CalendarSync::syncNow(id));
  ASSERT_TRUE(until(
      [&] { return first->done && !CalendarSync::syncing() && http_io::requestsInFlightForTests() == 0; }));
  ASSERT_EQ(calendar.liveIds().size(), 1) << calendar.calls().join("\n").toStdString();
  const QString moved =
      schedule::localDateTime(QDate(2026, 1, 12), 9, 30).toUTC().toString(Qt::ISODateWithMs);
  const QString at = "{\"dateTime\":\"" + moved + "\"}";
  const auto patched =
      watch(CalendarSync::_req("ya29.drive", "PATCH", CalendarSync::eventsUrl() + u'/' + eventId(),
                               stored_json::parse("{\"start\":" + at + ",\"end\":" + at + "}")));
  ASSERT_TRUE(until([&] { return patched->done; }));
  ASSERT_TRUE(patched->succeeded());
  // Closed, the list asks the calendar nothing.
  const qsizetype asked = calendar.calls().size();
  env.pump(5000);
  run();
  ASSERT_EQ(calendar.calls().size(), asked);
  TaskListScreen* screen = open(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  const auto field = [&](const char* name) {
    for (const TaskRow& row : screen->model().rows().all())
      if (row.id == task) return row.fields.value(QString::fromLatin1(name));
    return QStringLiteral("<no task>");
  };
  ASSERT_TRUE(until([&] { return field("deadline") == "2026-01-12T09:30:00.000"; }))
      << "the opened list shows the moved event: " << field("deadline").toStdString() << "\n"
      << calendar.calls().mid(asked).join("\n").toStdString();
  EXPECT_GT(calendar.calls().size(), asked);
  closeTop();
  reopenRepository();
  RepoTaskStore store;
  const auto rows = settle(store.loadTasks(id));
  ASSERT_TRUE(rows->value && rows->value->size() == 1);
  EXPECT_EQ(rows->value->front().fields.value("deadline"), "2026-01-12T09:30:00.000");
}

}  // namespace
