/*
 * Draws and lays out one row of the task table, with reusable cells for its columns, and holds the
 * helpers for link lines and fold animation. setRow compares what each cell was last bound with
 * against the row's present state and makes, rebinds or leaves the cell; release puts the view
 * away until it takes another row. Clicks on display cells run as coroutines that keep the row lit
 * while an editor is open. Their callbacks look the task up again by its id, as the row may have
 * changed or gone since they were set up.
 */
#include "screens/tasklist/task_row_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QSet>
#include <cmath>

#include "base/clock.h"
#include "base/uncaught.h"
#include "calendar/gcal.h"
#include "recording/recording_center.h"
#include "screens/panes/location_picker.h"
#include "screens/tasklist/cell_media.h"
#include "screens/tasklist/cell_text_field.h"
#include "screens/tasklist/check_circle.h"
#include "screens/tasklist/choice_drop_down.h"
#include "screens/tasklist/display_cell.h"
#include "screens/tasklist/fold_demo.h"
#include "screens/tasklist/media_cell.h"
#include "screens/tasklist/model/column_suggestions.h"
#include "screens/tasklist/row_swipe.h"
#include "screens/tasklist/task_table.h"
#include "tasks/amount_format.h"
#include "tasks/amount_formula.h"
#include "tasks/schedule.h"
#include "theme/app_theme.h"
#include "ui/curves.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace task_table {

// The first match wins and the levels are not multiplied: a ghost sub-task in the completed
// section gets 0.45.
double fadeOf(bool ghost, bool doneSection, bool sub) {
  if (ghost) return 0.45;
  if (doneSection) return 0.6;
  if (sub) return 0.72;
  return 1;
}

// The text line takes 15 * 1.35 + 4 = 24.25, just over the floor of 24, and the last 1 is the line
// at the row's bottom. A line spacing of 8 gives 33.25.
double rowHeight(double lineSpacing) {
  const double content = 15 * 1.35 + 4;
  return lineSpacing + std::max(content, 24.0) + 1;
}

// Works from the row and the one right below it, so a parent is linked when its first sub-task
// follows directly. With A, a1, a2, B shown and a1 and a2 under A, index 0 gets parent, index 1
// gets sub and siblingBelow, and index 2 gets sub alone. An index outside the list gives no links.
Links linksOf(const QList<TaskRow>& shown, const QHash<QString, QString>& parentOf,
              const QSet<QString>& folded, qsizetype index, bool doneSection) {
  if (index < 0 || index >= shown.size()) return {};
  const QString& id = shown[index].id;
  const auto parent = parentOf.constFind(id);
  const bool sub = parent != parentOf.constEnd();
  const TaskRow* next = index + 1 < shown.size() ? &shown[index + 1] : nullptr;
  // constEnd stands both for no next row and for a next row without a parent.
  const auto nextParent = next ? parentOf.constFind(next->id) : parentOf.constEnd();
  const bool nextHasParent = nextParent != parentOf.constEnd();
  Links links;
  links.sub = sub;
  if (doneSection) {
    // The next row has to share this sub-task's parent or, when this row is no sub-task, be its
    // child.
    const bool linkedBelow = nextHasParent && *nextParent == (sub ? *parent : id);
    links.parent = linkedBelow && !sub && !folded.contains(id);
    links.siblingBelow = sub && linkedBelow;
  } else {
    links.parent = !sub && nextHasParent && *nextParent == id && !folded.contains(id);
    links.siblingBelow = sub && nextHasParent && *nextParent == *parent;
  }
  return links;
}

// The lines leave a gap round the circle at the row's middle. With h = 34 the middle is 16.5: a
// parent's line starts at 31.5 and reaches 34 at full reach, or 32.75 at half; a sub-task's line
// runs from 0 to 9 and, with a sibling below, on from 24 to 34.
void paintLinks(QPainter& p, const Links& links, double reach, double x, double h, const QColor& colour) {
  if (reach <= 0 && !links.sub) return;
  const double c = (h - 1) / 2;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::FlatCap));
  if (reach > 0) p.drawLine(QPointF(x, c + 15), QPointF(x, c + 15 + (h - (c + 15)) * reach));
  if (links.sub) p.drawLine(QPointF(x, 0), QPointF(x, c - 7.5));
  if (links.sub && links.siblingBelow) p.drawLine(QPointF(x, c + 7.5), QPointF(x, h));
  p.restore();
}

LinkGrow::LinkGrow(QWidget* target) : target_(target) {
  ticks_ = grow_.listen([this] { target_->update(); });
}

// Animates the line when the same row gains or loses it. A view that takes another row jumps to
// that row's state, so the line of the row before does not seem to grow or shrink on the new one.
void LinkGrow::follow(const QString& rowId, bool shown) {
  const bool same = row_ == rowId;
  if (same && shown == shown_) return;
  row_ = rowId;
  shown_ = shown;
  if (!same) {
    // Stopped first, so an animation begun for the row before does not go on and overwrite the
    // value set next.
    grow_.stop();
    grow_.setValue(shown ? 1 : 0);
    return;
  }
  grow_.animateTo(shown ? 1 : 0, kGrowMs, ui::curves::easeInOutCubic);
}

// Starts an animation for each parent whose fold changed since the last call for the same section.
// The first call has nothing to compare with and just records the set, so folds present at the
// start do not animate.
void FoldClip::follow(bool doneSection, const QSet<QString>& folded, const std::optional<QString>& dragFold) {
  const int s = doneSection ? 1 : 0;
  std::map<QString, Running>& running = running_[s];
  // A finished animation is dropped here; share then answers from the fold state, which is the
  // value the animation ended on.
  for (auto it = running.begin(); it != running.end();)
    it = it->second.share->isAnimating() ? std::next(it) : running.erase(it);
  std::optional<QSet<QString>>& last = last_[s];
  if (last && *last != folded) {
    // What is left is the parents in one set but not in both. From {A, B} to {B, C} the union is
    // {A, B, C}, and taking away the common B leaves A, which unfolds, and C, which folds.
    QSet<QString> changed = folded;
    changed.unite(*last);
    changed.subtract(QSet<QString>(folded).intersect(*last));
    for (const QString& parent : changed) {
      // A parent folded for a drag, or let go from the last one, changes at once without an
      // animation.
      if (parent == dragFold || parent == lastDrag_) {
        running.erase(parent);
        continue;
      }
      const bool nowFolded = folded.contains(parent);
      Running& r = running[parent];
      // A new animation starts from the state before the change, 1 for a parent now folding. One
      // still running is kept, so a fold reversed halfway turns back from where it stands.
      if (!r.share) {
        r.share = std::make_unique<ui::AnimationController>(kFoldMs);
        r.share->setValue(nowFolded ? 1 : 0);
        r.ticks = r.share->listen([this] { moved_(); });
      }
      r.share->animateTo(nowFolded ? 0 : 1, kFoldMs, ui::curves::easeInOutCubic);
    }
  }
  last = folded;
  // Just the open section's call moves this on. A call for the completed section leaves it alone,
  // so the open section can still recognise the parent whose drag has ended.
  if (!doneSection) lastDrag_ = dragFold;
}

// The open part of a parent's sub-tasks, from 0 folded to 1 open: the running animation's value if
// there is one, else the end that `folded` names.
double FoldClip::share(bool doneSection, const QString& parent, bool folded) const {
  const std::map<QString, Running>& running = running_[doneSection ? 1 : 0];
  if (const auto it = running.find(parent); it != running.end()) return it->second.share->value();
  return folded ? 0 : 1;
}

}  // namespace task_table

namespace {

// A row's parts for a callback that may outlive them: none once the list is gone.
class WeakParts {
 public:
  // alive_ is declared before parts_, so it is taken from `parts` before the move. Dropping the
  // strong pointer afterwards keeps a callback stored in a cell from holding the list's parts
  // alive.
  explicit WeakParts(task_table::RowParts parts) : alive_(parts.alive), parts_(std::move(parts)) {
    parts_.alive.reset();
  }
  // The copy handed out owns `alive` again, so its references hold for as long as the caller keeps
  // the copy, also across a coroutine's waits.
  std::optional<task_table::RowParts> lock() const {
    std::shared_ptr<const void> alive = alive_.lock();
    if (!alive) return std::nullopt;
    task_table::RowParts held = parts_;
    held.alive = std::move(alive);
    return held;
  }

 private:
  std::weak_ptr<const void> alive_;
  task_table::RowParts parts_;
};

constexpr char16_t kNoEntry = 0xE644;  // do_not_disturb_on of the icon font

// The dialogs and menus a cell opens for its row; the row stays lit while they are open.
QCoro::Task<> openSchedule(task_table::RowParts state, TaskRow row) {
  const auto s = state;
  const TaskRow r = row;
  // This lambda is a coroutine itself and reads its captures from the closure, not from its own
  // frame. The closure therefore stays a named local here until the awaited task is done.
  std::function<QCoro::Task<>()> editing = [s, r]() -> QCoro::Task<> {
    auto dialog = s.edits.editSchedule(r, DeadlineFocus::when);
    co_await dialog;
  };
  auto lit = s.typing.holdLit(r.id, editing);
  co_await lit;
}

QCoro::Task<> openScheduleFor(task_table::RowParts state, TaskRow row, QString key) {
  const auto s = state;
  const TaskRow r = row;
  const QString k = key;
  std::function<QCoro::Task<>()> editing = [s, r, k] { return s.addToTask.apply(r, k); };
  auto lit = s.typing.holdLit(r.id, editing);
  co_await lit;
}

// The cell's drop-down; a value picked is set with its undo step, and the same value again changes nothing.
QCoro::Task<> dropDownChoice(task_table::RowParts state, QString id, QString key, QPointer<QWidget> cell) {
  const auto s = state;
  const TaskRow* row = s.model.rows().byId(id);
  // With the task or the cell gone before the menu opens there is nothing to ask.
  if (!row || !cell) co_return;
  auto asked = choice_drop_down::show(cell, key, row->fields.value(key));
  const std::optional<QString> value = co_await asked;
  // Looked up again, because the list may have changed while the menu was open and the earlier
  // pointer may no longer hold. A value picked for a task that has gone is dropped.
  const TaskRow* now = s.model.rows().byId(id);
  if (value && now) s.edits.setField(*now, key, *value);
}

QCoro::Task<> pickChoice(task_table::RowParts state, QString id, QString key, QPointer<QWidget> cell) {
  const auto s = state;
  const QString i = id;
  const QString k = key;
  const QPointer<QWidget> c = cell;
  std::function<QCoro::Task<>()> picking = [s, i, k, c] { return dropDownChoice(s, i, k, c); };
  auto lit = s.typing.holdLit(i, picking);
  co_await lit;
}

QCoro::Task<> pickLocation(task_table::RowParts state, TaskRow row) {
  const auto s = state;
  const TaskRow r = row;
  std::function<QCoro::Task<>()> picking = [s, r] { return s.fieldEditors.pickLocation(r); };
  auto lit = s.typing.holdLit(r.id, picking);
  co_await lit;
}

QCoro::Task<> pickDate(task_table::RowParts state, TaskRow row) {
  const auto s = state;
  const TaskRow r = row;
  std::function<QCoro::Task<>()> picking = [s, r] {
    return s.fieldEditors.pickDate(r, QStringLiteral("completed_date"));
  };
  auto lit = s.typing.holdLit(r.id, picking);
  co_await lit;
}

// Calls showMediaWindow unchecked; the click set in bindMediaCell tests that it is there first.
QCoro::Task<> openMediaWindow(task_table::RowParts state, QString id, QString key) {
  auto showing = state.view.showMediaWindow(id, key);
  co_await showing;
}

// The table of a cell that has the keys' focus; none for a cell opened by a click.
QPointer<TaskTable> keyedTable(const QWidget* cell) {
  // The answer depends on the focus at the time of the call, so callers ask before they open an
  // editor, which may take the focus away.
  if (!cell || !cell->hasFocus()) return nullptr;
  for (QWidget* w = cell->parentWidget(); w; w = w->parentWidget())
    if (auto* table = dynamic_cast<TaskTable*>(w)) return table;
  return nullptr;
}

// An editor a cell opened; opened from the keys, the task's cell has them back once it closes, confirmed or
// not, in whichever row view shows the task by then.
QCoro::Task<> handKeysBack(QCoro::Task<> editing, QPointer<TaskTable> table, QString id, QString key) {
  auto running = std::move(editing);
  const QPointer<TaskTable> t = table;
  const QString i = id;
  const QString k = key;
  co_await running;
  // The table may have closed while the editor was open, and it is null for a cell opened by a
  // click; then no keys are handed back.
  if (t) t->handKeysBack(i, k);
}

// What a media cell shows, as a text that changes whenever its square has to be drawn anew.
QString mediaShown(const TaskRow& row, const QString& key) {
  // This text is not drawn but compared in setRow. A value "x" becomes "x\n(rec)" while recording
  // and "x\n(paused)" when paused, so starting, pausing and ending each count as a change. Reading
  // the state relies on recordingInto being true just while a recording exists.
  QString shown = row.fields.value(key);
  if (CellMedia::recordingInto(row.id, key))
    shown +=
        RecordingCenter::state.value()->paused ? QStringLiteral("\n(paused)") : QStringLiteral("\n(rec)");
  return shown;
}

// A parent's total of its sub-tasks.
display_cell::Look rollupLook(const QString& total) {
  display_cell::Look look;
  look.text = total;
  look.tooltip = QStringLiteral("Total of its sub-tasks");
  return look;
}

}  // namespace

namespace {

const QString kRowTitle = QStringLiteral("title");
const QString kRowCompletedDate = QStringLiteral("completed_date");
// The line naming a found sub-task's parent: 2 below the cell's top, text of 11 px.
constexpr double kRefTop = 2;
constexpr double kRefFont = 11;
// 2 + 15 = 17, the height the title's cell gives up to the parent's line in sizeHint and
// layoutChildren.
constexpr double kRefHeight = kRefTop + 15;
constexpr double kRefArrow = 12;

}  // namespace

// The view has no row yet: setRow has to be called before its row state means anything.
TaskRowView::TaskRowView(task_table::RowParts parts, std::shared_ptr<const task_table::Context> context,
                         bool doneSection, QWidget* parent)
    : ui::View(parent), parts_(std::move(parts)), context_(std::move(context)), done_(doneSection) {
  // Made first, so the cells lie over it.
  lift_ = new RowLiftSurface(this);
  check_ = new CheckCircle(this);
  check_->onTap = [this] {
    // The tap is carried out later, when this view may show another row or be gone, so the step
    // gets its own copies of the parts and the row instead of `this`.
    const task_table::RowParts state = parts_;
    const TaskRow row = row_;
    state.reorder.pressHaptic();
    context_->later([state, row] { uncaught::launch(state.completion.toggle(row)); });
  };
  setAttribute(Qt::WA_Hover);
  // At 1 the pop has run out, and badgeScale gives an armed badge 1 + 0.14 * sin(pi) = 1.
  badgePop_.setValue(1);
  badgeTicks_[0] = badgeArm_.listen([this] { update(); });
  badgeTicks_[1] = badgePop_.listen([this] { update(); });
}

// Swaps the pointer and nothing more: the cells follow the new columns with the next setRow, and
// the new widths show with the next layout.
void TaskRowView::setContext(std::shared_ptr<const task_table::Context> context) {
  context_ = std::move(context);
}

void TaskRowView::setSwipe(double shift, SwipeHint hint) {
  swipeShift_ = std::max(0.0, shift);
  // The badge turns to its armed colours, or back, over 140 ms and pops each time it turns; a row at
  // rest starts from the plain badge.
  if (swipeShift_ <= 0) {
    // Set without an animation, so the next slide does not start in the armed colours left by the
    // last one.
    badgeArm_.setValue(0);
    badgePop_.setValue(1);
  } else if (hint.armed != swipeHint_.armed) {
    badgeArm_.animateTo(hint.armed ? 1 : 0, kBadgeTurnMs);
    badgePop_.forward(0);
  }
  // Stored after the comparison above, which needs the previous hint to tell whether the badge
  // turned.
  swipeHint_ = std::move(hint);
  layoutChildren();
  update();
}

// The dot is made at the first strength above 0, so rows that are not touched carry no extra
// widget. It is a child of the check circle, hence the circle's own rect as its geometry.
void TaskRowView::setTouch(double strength) {
  if (!touch_) {
    if (strength <= 0) return;
    touch_ = new TouchDot(check_);
  }
  touch_->setGeometry(check_->rect());
  touch_->raise();
  touch_->setStrength(strength);
}

double TaskRowView::touch() const { return touch_ ? touch_->strength() : 0; }

bool TaskRowView::ghost() const {
  const task_table::RowParts& s = parts_;
  return done_ ? s.model.rows().completed().ghosts.contains(row_.id)
               : s.model.rows().open().ghosts.contains(row_.id);
}

// The completed section goes by the row itself. The open one goes by its parentOf map and counts
// no row as a sub-task under a find query, where rows stand on their own.
bool TaskRowView::sub() const {
  const task_table::RowParts& s = parts_;
  if (done_) return TaskRows::isSub(row_);
  return s.model.rows().findQuery().isEmpty() && s.model.rows().open().parentOf.contains(row_.id);
}

double TaskRowView::fade() const { return task_table::fadeOf(ghost(), done_, sub()); }

// Puts the view away for reuse. The bindings remembered per column are cleared and the swipe,
// touch, link and lift states are reset, so nothing of this row shows on the next.
void TaskRowView::release() {
  hide();
  // The cells at rest stay for the next row the view shows; one with a live entry goes.
  for (auto it = cells_.begin(); it != cells_.end();) {
    auto* field = dynamic_cast<CellTextField*>(it.value());
    // rebindable turns down a field with a live entry, so keeping it would gain nothing.
    if (field && field->entry()) {
      delete field;
      it = cells_.erase(it);
      continue;
    }
    if (field) field->release();
    ++it;
  }
  // Makes the next setRow treat its row as another one, even when it has the same id.
  released_ = true;
  // A view put away must not react to sync problems; setRow starts the watch again if the deadline
  // column is shown.
  issuesWatch_.cancel();
  bound_.clear();
  shownText_.clear();
  shownLook_.clear();
  expanded_.clear();
  setSwipe(0);
  setTouch(0);
  dim_.clear();
  linkGrow_.forget();
  lift_->drop();
}

// A row that keeps its content can still get new neighbours, so the link to the row below is
// worked out again; for the same row the change animates.
void TaskRowView::setIndex(int index) {
  index_ = index;
  linkGrow_.follow(row_.id, links().parent);
}

// Binds the view to a row, or refreshes it after a change of the row, its fold, the columns or the
// section. Each column gets a text field if it has a controller, a media cell, or a display cell.
// A cell whose binding did not change is left alone, so an edit in it goes on undisturbed; the
// others are rebound where the kind of cell allows it, else made anew.
void TaskRowView::setRow(const TaskRow& row, int index) {
  // A view that showed another row rebinds every cell.
  const bool another = std::exchange(released_, false) || row.id != row_.id;
  if (another) {
    bound_.clear();
    shownText_.clear();
    shownLook_.clear();
    expanded_.clear();
  }
  // The row and its index are set first, as links, ghost, fade and facts all read them below.
  row_ = row;
  index_ = index;
  linkGrow_.follow(row_.id, links().parent);
  const task_table::RowParts& s = parts_;
  const bool isGhost = ghost();
  const int subCount =
      s.model.rows().findQuery().isEmpty()
          ? int((done_ ? s.model.rows().completed().kids : s.model.rows().open().kids).value(row.id).size())
          : 0;
  CheckCircleLook look;
  // A busy row shows the state opposite to its stored one: open and busy looks done, completed and
  // busy looks open.
  look.done = row.completed != s.model.rows().busy().contains(row.id);
  // Full for a row that is no sub-task, and for a sub-task that has sub-tasks of its own.
  look.full =
      !(done_ ? TaskRows::isSub(row) : s.model.rows().open().parentOf.contains(row.id)) || subCount > 0;
  look.editable = !context_->viewOnly && !(done_ && isGhost);
  const std::optional<TaskSchedule> schedule = TaskSchedule::fromFields(row.fields);
  // Late needs all of these: a circle that can be ticked, a row not shown as done, and a schedule
  // that is overdue now.
  look.late = look.editable && !look.done && schedule && schedule->overdue(Clock::now());
  parentRef_ = parentReferenceOf(row);
  look.count = subCount;
  look.fade = fade();
  look.expanded = subCount > 0 && !s.model.folds().of(done_).contains(row.id);
  // The head turns with a fold of the same row; a view that takes another row shows its fold at once.
  check_->setLook(look, !another);

  QList<ColDef> columns = context_->columns;
  if (done_ && s.model.listView().showCompletedDate()) {
    ColDef date;
    date.key = kRowCompletedDate;
    columns.append(date);
  }
  QSet<QString> shownKeys;
  for (const ColDef& col : columns) {
    shownKeys.insert(col.key);
    ui::TextEditingController* controller = s.cells.controller(row, col.key);
    // A parent whose sub-tasks hold amounts shows their total, read-only, instead of its own cell.
    QString rollup;
    if (controller && s.model.formats().isNumber(col.key)) {
      // Without its controller the column goes down the display path below, which makes the total
      // read-only. With no total to show, the cell keeps its controller and stays a field.
      if (const std::optional<double> sum = s.model.amounts().rollup(col.key, row)) {
        rollup = amount_format::formatAmount(s.model.formats().decimalsOf(col.key), *sum);
        controller = nullptr;
      }
    }
    QWidget* old = cells_.value(col.key);
    const bool media = s.model.formats().isMedia(col.key);
    const QString text = !controller && media ? mediaShown(row, col.key) : QString();
    const display_cell::Look look = controller || media ? display_cell::Look{}
                                    : rollup.isEmpty()  ? display_cell::lookOf(row, col.key, facts(col.key))
                                                        : rollupLook(rollup);
    const bool expanded = s.unfolds.expanded(row.id, col.key);
    // For a field the same controller is enough, as the controller carries the text. Cells without
    // one are compared by what they show: media cells by their text, display cells by their look.
    // A changed fold of the cell always counts as a difference.
    const bool same =
        !another && old && bound_.value(col.key) == controller &&
        (controller || (shownText_.value(col.key) == text && shownLook_.value(col.key) == look)) &&
        expanded_.value(col.key) == expanded;
    // The title of a task just added is bound even when nothing changed, because fieldConfig is
    // where it gets the focus.
    if (same && !(col.key == kRowTitle && s.edits.justAdded() == row.id)) continue;
    // A cell that unfolds or folds while it is typed in is made anew and goes on with the edit.
    auto* edited = dynamic_cast<CellTextField*>(old);
    if (edited && edited->editing() && !another)
      edited->handOver();
    else
      edited = nullptr;
    // The fold the cell had until now, from which its chevron turns. It is read before expanded_
    // takes the new value, and a view that takes another row has none.
    const std::optional<bool> turnFrom =
        old && !another ? std::optional<bool>(expanded_.value(col.key)) : std::nullopt;
    // A field being edited is not rebindable, so an edit handed over above always goes to a newly
    // made field.
    QWidget* kept = rebindable(old, controller, col.key) ? old : nullptr;
    if (!kept) delete old;
    QWidget* cell = bindCell(kept, col.key, controller, look, !rollup.isEmpty(), turnFrom);
    // A ghost's cells let the mouse through, so a click on one opens no editor.
    cell->setAttribute(Qt::WA_TransparentForMouseEvents, isGhost);
    cells_.insert(col.key, cell);
    // What the cell is bound with now is kept for the comparison in the next setRow.
    bound_.insert(col.key, controller);
    shownText_.insert(col.key, text);
    shownLook_.insert(col.key, look);
    expanded_.insert(col.key, expanded);
    cell->show();
    // The old field has been deleted by now, so `edited` serves as a mere flag here and must not
    // be dereferenced. The edit is taken over after show, on a field that is in place.
    if (auto* field = dynamic_cast<CellTextField*>(cell); field && edited) field->takeOver();
  }
  watchCalendarIssues(shownKeys.contains(QStringLiteral("deadline")));
  // keys() returns a list of its own, so cells can be taken out of the map during the loop. This
  // removes the cells of columns no longer shown.
  for (const QString& key : cells_.keys()) {
    if (shownKeys.contains(key)) continue;
    delete cells_.take(key);
    bound_.remove(key);
    shownText_.remove(key);
    shownLook_.remove(key);
    expanded_.remove(key);
  }
  requestLayout();
  update();
}

// Found by a query, a completed sub-task stands away from its parent: the parent is named above its title.
QString TaskRowView::parentReferenceOf(const TaskRow& row) const {
  const task_table::RowParts& s = parts_;
  if (!done_ || !TaskRows::isSub(row) || s.model.rows().findQuery().isEmpty()) return {};
  const TaskRow* parent = s.model.amounts().refParentOf(row);
  // An empty result, from a parent not found or a blank title, means no line: layout and painting
  // both test for it.
  return parent ? parent->fields.value(kRowTitle).trimmed() : QString();
}

// The schedule's calendar badge follows the sync problems of its task.
void TaskRowView::watchCalendarIssues(bool deadlineShown) {
  if (!deadlineShown) {
    issuesWatch_.cancel();
    return;
  }
  // One subscription serves the view whichever row it shows, as the callback reads row_ when it
  // runs.
  if (issuesWatch_.active()) return;
  issuesWatch_ = CalendarSync::taskIssues.listen([this](const QHash<QString, QString>&) {
    if (released_ || !parts_.model.rows().byId(row_.id)) return;
    // setRow comes back to this method, where the active watch returns early instead of
    // subscribing twice. The new problems reach the cell through facts, and cells whose look stays
    // the same are not touched.
    setRow(*parts_.model.rows().byId(row_.id), index_);
  });
}

// Gathers what a display cell's look depends on besides the row's fields. The red for lateness and
// the schedule's blocker are worked out just for the columns that use them. As the current time is
// among the facts, the same row can get another look at a later setRow.
display_cell::Facts TaskRowView::facts(const QString& key) const {
  const task_table::RowParts& s = parts_;
  display_cell::Facts f;
  f.now = Clock::now();
  f.viewOnly = context_->viewOnly;
  f.calendarDefault = s.model.listView().calendarSync();
  f.issues = CalendarSync::taskIssues.value();
  f.docId = s.docId;
  if (key == u"deadline") f.lateRed = app_theme::overdueRed(ui::Theme::of(this).colors.surface);
  if (key == u"reminder" || key == u"repeat") f.blocker = s.fieldEditors.scheduleBlocker(row_);
  return f;
}

// Tells whether the old widget is of the kind the column needs now; a null widget fails each cast
// and gives false. A field with a live entry or an edit is refused, so that it is not bound to
// another text in the middle of typing.
bool TaskRowView::rebindable(const QWidget* old, const ui::TextEditingController* controller,
                             const QString& key) const {
  if (controller) {
    const auto* field = dynamic_cast<const CellTextField*>(old);
    return field && !field->entry() && !field->editing();
  }
  if (parts_.model.formats().isMedia(key)) return dynamic_cast<const MediaCell*>(old);
  return dynamic_cast<const DisplayCell*>(old);
}

// `kept` is either null, which makes a new cell, or a widget that rebindable accepted. The static
// casts below rest on that check and on both methods choosing the kind in the same order.
QWidget* TaskRowView::bindCell(QWidget* kept, const QString& key, ui::TextEditingController* controller,
                               const display_cell::Look& look, bool rollup, std::optional<bool> turnFrom) {
  if (controller) {
    CellTextFieldConfig config = fieldConfig(key, controller, turnFrom);
    auto* field = static_cast<CellTextField*>(kept);
    if (!field) return new CellTextField(std::move(config), this);
    field->rebind(std::move(config));
    return field;
  }
  if (parts_.model.formats().isMedia(key)) return bindMediaCell(static_cast<MediaCell*>(kept), key);
  auto* cell = static_cast<DisplayCell*>(kept);
  if (cell)
    cell->rebind(look, fade());
  else
    cell = new DisplayCell(look, fade(), this);
  // A total gets no click handler, as there is nothing to edit in it.
  if (rollup)
    cell->setRollup(true);
  else
    setUpDisplayCell(cell, key);
  return cell;
}

// Gives the cell the click its column calls for; a column not named here gets none. The handlers
// hold the parts weakly and the task by id, so a click after the list has closed or the task has
// gone does nothing.
void TaskRowView::setUpDisplayCell(DisplayCell* cell, const QString& key) {
  const task_table::RowParts& state = parts_;
  const QString id = row_.id;
  if ((key == u"status" || key == u"effort") && !context_->viewOnly) {
    // A click opens the cell's drop-down under it.
    cell->setOnClick([weak = WeakParts(state), id, key, cell = QPointer<QWidget>(cell)] {
      const auto s = weak.lock();
      if (!s || !s->model.rows().byId(id)) return;
      s->dropTab.panelPressRow().set(id);
      // Asked before the picker opens, while the cell still has the focus it was opened with.
      const QPointer<TaskTable> keys = keyedTable(cell);
      uncaught::launch(handKeysBack(pickChoice(*s, id, key, cell), keys, id, key));
    });
  }
  if ((key == u"reminder" || key == u"repeat") && !context_->viewOnly) {
    // Notification and Repeat come from the schedule: a click opens it at their section.
    cell->setOnClick([weak = WeakParts(state), id, key, cell = QPointer<QWidget>(cell)] {
      const auto s = weak.lock();
      const TaskRow* row = s ? s->model.rows().byId(id) : nullptr;
      if (!row) return;
      s->dropTab.panelPressRow().set(id);
      const QPointer<TaskTable> keys = keyedTable(cell);
      // The row goes into the coroutine as a copy, so the pointer found here is not needed once
      // the editor is open.
      uncaught::launch(handKeysBack(openScheduleFor(*s, *row, key), keys, id, key));
    });
  }
  if (key == u"location") {
    cell->setObjectName(QStringLiteral("location-cell"));
    if (!context_->viewOnly) {
      cell->setOnClick([weak = WeakParts(state), id, key, cell = QPointer<QWidget>(cell)] {
        const auto s = weak.lock();
        const TaskRow* row = s ? s->model.rows().byId(id) : nullptr;
        if (!row) return;
        s->dropTab.panelPressRow().set(id);
        const QPointer<TaskTable> keys = keyedTable(cell);
        uncaught::launch(handKeysBack(pickLocation(*s, *row), keys, id, key));
      });
    } else if (cell->look().place) {
      // A list one may only read still leads to the place on the map.
      cell->setOnClick([weak = WeakParts(state), id, key] {
        const auto s = weak.lock();
        const TaskRow* row = s ? s->model.rows().byId(id) : nullptr;
        if (row) location_picker::openInMaps(row->fields.value(key).trimmed());
      });
    }
  }
  // This column is added by setRow in the completed section alone, when the list shows it.
  if (key == kRowCompletedDate && !context_->viewOnly) {
    cell->setOnClick([weak = WeakParts(state), id, key, cell = QPointer<QWidget>(cell)] {
      const auto s = weak.lock();
      const TaskRow* row = s ? s->model.rows().byId(id) : nullptr;
      if (!row) return;
      s->dropTab.panelPressRow().set(id);
      const QPointer<TaskTable> keys = keyedTable(cell);
      uncaught::launch(handKeysBack(pickDate(*s, *row), keys, id, key));
    });
  }
  if (key == u"deadline" && !context_->viewOnly) {
    cell->setObjectName(QStringLiteral("deadline-cell"));
    cell->setOnClick([weak = WeakParts(state), id, key, cell = QPointer<QWidget>(cell)] {
      const auto s = weak.lock();
      const TaskRow* row = s ? s->model.rows().byId(id) : nullptr;
      if (!row) return;
      s->dropTab.panelPressRow().set(id);
      const QPointer<TaskTable> keys = keyedTable(cell);
      uncaught::launch(handKeysBack(openSchedule(*s, *row), keys, id, key));
    });
  }
}

// Builds the settings and callbacks of a field. Numbers, counts and the priority are numeric: they
// get no sentence case, unfolding, line break on Enter or suggestions. setRow rebinds a field
// after its controller or fold changed, so the callbacks can capture the id and key they are made
// with.
CellTextFieldConfig TaskRowView::fieldConfig(const QString& key, ui::TextEditingController* controller,
                                             std::optional<bool> turnFrom) {
  const task_table::RowParts& state = parts_;
  const QString id = row_.id;
  const bool numeric =
      state.model.formats().isNumber(key) || state.model.formats().isCount(key) || key == u"priority";
  CellTextFieldConfig c;
  c.controller = controller;
  c.hint = key == kRowTitle                     ? QString()
           : state.model.formats().isCount(key) ? QStringLiteral("0")
                                                : QStringLiteral("—");
  c.fontSize = key == u"priority" ? 13 : 14;
  c.fade = fade();
  c.align = key == u"priority" ? Qt::AlignHCenter : Qt::AlignLeft;
  c.editable = !context_->viewOnly;
  c.sentenceCase = !numeric;
  // The priority's text is cut to its leading decimal, whereas counts and numbers below have the
  // whole text allowed or refused.
  if (key == u"priority")
    c.filterEdit = [](const QString& text) { return amount_format::leadingDecimal(text); };
  if (state.model.formats().isCount(key)) {
    c.acceptEdit = [](const QString& text) { return amount_format::countTextAllowed(text); };
    c.align = Qt::AlignRight;
    c.hint = QStringLiteral("—");
  } else if (state.model.formats().isNumber(key)) {
    c.acceptEdit = [](const QString& text) { return amount_format::formulaTextAllowed(text); };
    c.align = Qt::AlignRight;
    c.hint = QStringLiteral("0");
    // At rest the cell shows the value its text evaluates to, with the column's decimals. Text
    // that gives no value stays as it was typed.
    c.atRest = [weak = WeakParts(state), key](const QString& text) {
      const auto s = weak.lock();
      const std::optional<double> value = amount_formula::evalAmount(text);
      return value && s ? amount_format::formatAmount(s->model.formats().decimalsOf(key), *value) : text;
    };
  }
  if (key == kRowTitle && state.edits.justAdded() == id) {
    c.autofocus = true;
    // Cleared once used, so the title takes the focus a single time and later refreshes do not
    // pull it back.
    state.edits.justAdded().reset();
  }
  c.expanded = !numeric && state.unfolds.expanded(id, key);
  // Copied into the callbacks below, so they can measure the text without reaching back to this
  // view.
  const QFont measured = ui::fontOf(this, std::round(c.fontSize));
  // Holds the parts themselves, unlike the weak callbacks below, so what is typed needs no check
  // that the list is still there.
  c.onChanged = [state, id, key, numeric, measured](const QString& text) {
    state.typing.typed(id, key);
    if (!numeric) state.unfolds.unfoldOnOverflow(measured, id, key, text);
  };
  if (!numeric) {
    c.onEnter = [state, id, key] { state.typing.newline(id, key); };
    c.overflows = [weak = WeakParts(state), key, measured](const QString& text) {
      const auto s = weak.lock();
      return s && s->unfolds.overflows(measured, key, text);
    };
    // The callback may be copied, and the shared pointer lets the copies work on one suggestions
    // object.
    c.suggest = [weak = WeakParts(state),
                 cell = std::make_shared<column_suggestions::CellSuggestions>(key, id)](const QString& text) {
      const auto s = weak.lock();
      return s ? cell->of(s->model.rows(), text) : QStringList();
    };
    c.onChevron = [weak = WeakParts(state), id, key] {
      if (const auto s = weak.lock()) s->unfolds.toggle(id, key);
    };
    c.turnFrom = turnFrom;
    c.chevronGlow = state.unfolds.glows(CellEditors::key(id, key));
    // Tells the field whether the list counts this task as being edited; once the list is gone the
    // answer is no.
    c.editLockedHere = [weak = WeakParts(state), id] {
      const auto s = weak.lock();
      return s && s->activeRow.editing(id);
    };
  }
  const QString cellKey = CellEditors::key(id, key);
  c.onEditing = [weak = WeakParts(state), id, cellKey](bool editing) {
    const auto s = weak.lock();
    if (!s) return;
    // Both are told of the start and the end: the editors by the cell's key, the active row by the
    // task's id.
    s->cells.setTyping(cellKey, editing);
    s->activeRow.cellEditing(id, editing);
  };
  return c;
}

// The look comes from the number of entries in the column's value and from a recording that runs
// into this very cell.
MediaCell* TaskRowView::bindMediaCell(MediaCell* kept, const QString& key) {
  const std::optional<ActiveRecording>& running = RecordingCenter::state.value();
  const bool recording = CellMedia::recordingInto(row_.id, key);
  const int count = int(TaskCellMedia::parse(row_.fields.value(key)).entries.size());
  // `running` is read after `recording` has been tested, as it is empty while nothing records.
  const MediaCellLook look =
      media_cell::lookOf(count, recording, recording && running->paused, context_->viewOnly, fade());
  MediaCell* cell = kept ? kept : new MediaCell(look, this);
  if (kept) kept->setLook(look);
  // Set anew also on a kept cell, which may have served another task before and would open that
  // one's media.
  cell->onClick = [weak = WeakParts(parts_), id = row_.id, key] {
    const auto s = weak.lock();
    if (!s || !s->view.showMediaWindow) return;
    s->dropTab.panelPressRow().set(id);
    uncaught::launch(openMediaWindow(*s, id, key));
  };
  return cell;
}

// The height follows the tallest cell, and the title counts 17 more with a parent's line above it.
// With a line spacing of 8 and a title of 20 as the tallest cell, that is 8 + 37 + 1 = 46, over
// the 33.25 of a plain row. The width adds up the same columns and margins that layoutChildren
// steps through.
QSize TaskRowView::sizeHint() const {
  double content = check_->sizeHint().height();
  for (auto it = cells_.cbegin(); it != cells_.cend(); ++it)
    content = std::max(content, it.value()->sizeHint().height() +
                                    (it.key() == kRowTitle && !parentRef_.isEmpty() ? kRefHeight : 0));
  const double spacing = parts_.model.listView().lineSpacing();
  const double h = std::max(task_table::rowHeight(spacing), spacing + std::max(content, 24.0) + 1);
  double w = task_table::kCheckColumn + task_table::kTrailing;
  for (const ColDef& col : context_->columns) w += context_->width(col.key);
  if (done_ && parts_.model.listView().showCompletedDate()) w += context_->completedWidth;
  return {int(std::ceil(w)), int(std::ceil(h))};
}

// A change of width alone goes past ui::View's handling. The cells are placed from the column
// widths and the row's height, so just the lift surface, which covers the whole row, has to
// follow.
void TaskRowView::resizeEvent(QResizeEvent* event) {
  if (!event->oldSize().isValid() || event->oldSize().height() != event->size().height()) {
    ui::View::resizeEvent(event);
    return;
  }
  QWidget::resizeEvent(event);
  lift_->setGeometry(rect());
}

// Places the circle and the cells from left to right, all moved by the swipe's shift. The bottom
// pixel is left out of the height, as paintEvent draws the row's line there.
void TaskRowView::layoutChildren() {
  lift_->setGeometry(rect());
  const double h = height() - 1;
  const double side = check_circle::kPaintSide;
  check_->setGeometry(QRectF(swipeShift_ + 26 - side / 2, (h - side) / 2, side, side).toRect());
  double x = task_table::kCheckColumn + swipeShift_;
  parentRefBox_ = {};
  const auto place = [&](const QString& key, double w, double inset) {
    QWidget* cell = cells_.value(key);
    if (cell) {
      // The parent's name stands over the title, and the two are centred as one.
      const double ref = key == kRowTitle && !parentRef_.isEmpty() ? kRefHeight : 0;
      // At least 20 high, but no more than the row leaves. With h = 45, a parent's line of 17 and
      // a title of 20, top is (45 - 20 - 17) / 2 = 4, so the parent's line starts at 6 and the
      // title at 21.
      const double ch = std::min(h - ref, double(std::max(cell->sizeHint().height(), 20)));
      const double top = (h - ch - ref) / 2;
      // A cell with its chevron reaches 8 further right.
      const auto* field = dynamic_cast<const CellTextField*>(cell);
      const double grow = field && field->chevronShown() ? 8 : 0;
      // A column with more than 17 left after its inset gives up 9 at the right: 100 wide with an
      // inset of 10 makes 81, or 89 with the chevron. A narrower one keeps its width, and the
      // result does not fall below 0.
      const double cw = std::max(0.0, w - inset - (w - inset > 17 ? 9 : 0) + grow);
      if (ref > 0) parentRefBox_ = QRectF(x + inset, top + kRefTop, cw, ref - kRefTop);
      cell->setGeometry(QRectF(x + inset, top + ref, cw, ch).toRect());
    }
    // Moves on even without a cell, so the columns after it keep their places.
    x += w;
  };
  for (const ColDef& col : context_->columns)
    place(col.key, context_->width(col.key), task_table::kCellMargin);
  x += task_table::kTrailing;
  // When the list hides the completion date there is no cell for it, and this places nothing.
  if (done_) place(kRowCompletedDate, context_->completedWidth, 8);
}

task_table::Links TaskRowView::links() const {
  const task_table::RowParts& s = parts_;
  // Under a find query the rows stand on their own.
  if (!s.model.rows().findQuery().isEmpty()) return {};
  return done_ ? task_table::linksOf(s.model.rows().completed().shown, s.model.rows().completed().parentOf,
                                     s.model.folds().of(true), index_, true)
               : task_table::linksOf(s.model.rows().open().shown, s.model.rows().open().parentOf,
                                     s.model.folds().of(false), index_, false);
}

// The first match decides. A selected row is the strongest at 0.26; while a selection is open,
// other rows get no tint, and neither do ghosts. After that the active row has 0.10, and a row
// under the pointer or a drop 0.06.
QColor TaskRowView::tint() const {
  const task_table::RowParts& s = parts_;
  const QColor primary = ui::Theme::of(this).colors.primary;
  if (s.model.selection().contains(row_.id)) return ui::withAlpha(primary, 0.26);
  if (s.model.selection().active() || ghost()) return Qt::transparent;
  if (s.activeRow.row() == row_.id) return ui::withAlpha(primary, 0.10);
  if (s.activeRow.pressed() == row_.id || s.dropTab.hoverRow() == row_.id)
    return ui::withAlpha(primary, 0.06);
  return Qt::transparent;
}

// Paints what lies under the cells, which are child widgets drawn on top. The tint comes first and
// the bottom line last, so nothing painted here covers that line.
void TaskRowView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor background = tint();
  if (background.alpha() > 0) p.fillRect(QRectF(0, 0, width(), height() - 1), background);
  if (swipeShift_ > 0) paintSwipeHint(p);
  // 26 plus the shift is the middle of the check circle as layoutChildren places it, so the lines
  // stay on the circle during a swipe.
  task_table::paintLinks(p, links(), linkGrow_.reach(), swipeShift_ + 26, height(),
                         ui::withAlpha(ui::variantInk(ui::Theme::of(this).colors), 0.45));
  // Locks are asked for by the row's index in the open section, so completed rows have no stripes.
  if (!done_ && parts_.reorder.lockReason(index_)) paintLockStripes(p);
  if (!parentRef_.isEmpty()) paintParentReference(p);
  p.fillRect(QRectF(0, height() - 1, width(), 1), ui::withAlpha(ui::Theme::of(this).colors.onSurface, 0.045));
}

// The strip under the slid row: a badge with the action's glyph and its label, both growing in as the
// row slides; filled with the primary colour once letting go carries the action out.
void TaskRowView::paintSwipeHint(QPainter& p) const {
  const auto& colors = ui::Theme::of(this).colors;
  const SwipeHint& hint = swipeHint_;
  const double shift = swipeShift_;
  // The floor of 1 keeps a threshold of 0 from dividing by zero.
  const double progress = std::clamp(shift / std::max(hint.threshold, 1.0), 0.0, 1.0);
  const QColor neutral = hint.allowed ? colors.primary : colors.onSurfaceVariant;
  const QRectF strip(0, 0, shift, height() - 1);
  p.save();
  p.setClipRect(strip);
  // Before the row is armed the fill grows from 0.03 to 0.09 as the shift nears the threshold;
  // once armed it goes to 0.16 at once.
  p.fillRect(strip, hint.armed ? ui::withAlpha(colors.primary, 0.16)
                               : ui::withAlpha(neutral, 0.03 + 0.06 * progress));
  const double middle = strip.height() / 2;
  // The badge, 24 across, 14.5 from the left.
  const double badgeOpacity = ui::curves::easeOut(std::clamp((shift - 14.5) / 28, 0.0, 1.0));
  const double scale = badgeScale();
  const QPointF centre(14.5 + 12, middle);
  p.setOpacity(badgeOpacity);
  p.setRenderHint(QPainter::Antialiasing);
  // With the origin at the badge's middle, the scale works from there and the circle and glyph
  // below are drawn around (0, 0).
  p.translate(centre);
  p.scale(scale, scale);
  const double armed = badgeArm_.value();
  // The badge's colours are blended by the turn's progress, so the outline, fill and glyph change
  // together over its 140 ms.
  p.setPen(QPen(ui::mix(ui::withAlpha(neutral, 0.55), colors.primary, armed), 1.6));
  p.setBrush(ui::mix(ui::withAlpha(neutral, 0.1), colors.primary, armed));
  p.drawEllipse(QPointF(), 12, 12);
  const QColor ink = ui::mix(neutral, colors.onPrimary, armed);
  using Glyph = SwipeHint::Glyph;
  if (hint.glyph == Glyph::makeSub || hint.glyph == Glyph::liftOut) {
    row_swipe::paintElbow(p, QPointF(-8, -8), 16, ink, hint.glyph == Glyph::liftOut);
  } else {
    const double size = hint.glyph == Glyph::refused ? 14 : 19;
    const char16_t glyph = hint.glyph == Glyph::hide   ? icons::expandLess
                           : hint.glyph == Glyph::show ? icons::expandMore
                                                       : kNoEntry;
    icons::paint(p, glyph, QRectF(-size / 2, -size / 2, size, size), ink);
  }
  // The label is placed in the row's own coordinates and must not scale with the badge. This
  // clears any transform on the painter, which has none when paintEvent calls here.
  p.resetTransform();
  // The label after an 8 px gap, fading in over the 12 px after there is room for it.
  QFont font = ui::fontOf(this, 12.5, QFont::DemiBold);
  // 12.5 px are 9.375 pt at 96 dpi. QFont takes pixel sizes as whole numbers, while a point size
  // may be a fraction.
  font.setPointSizeF(12.5 * 0.75);
  p.setFont(font);
  const double labelW = QFontMetricsF(font).horizontalAdvance(hint.label);
  // For a label 60 wide the opacity is 0 up to a shift of 100.5, half at 106.5 and full from
  // 112.5.
  p.setOpacity(std::clamp((shift - (labelW + 52.5)) / 12 + 1, 0.0, 1.0));
  p.setPen(hint.armed ? colors.primary : colors.onSurfaceVariant);
  p.drawText(QRectF(14.5 + 24 + 8, 0, labelW + 2, strip.height()), Qt::AlignLeft | Qt::AlignVCenter,
             hint.label);
  p.restore();
}

// The elbow that comes in under the parent, 3 of room, and the parent's title on one line.
void TaskRowView::paintParentReference(QPainter& p) const {
  const QRectF& box = parentRefBox_;
  // The box is empty when the last layout had no title cell to put the name over.
  if (box.isEmpty()) return;
  const QColor ink = ui::withAlpha(ui::Theme::of(this).colors.onSurfaceVariant, fade());
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  row_swipe::paintElbow(p, QPointF(box.left(), box.center().y() - kRefArrow / 2), kRefArrow, ink, false);
  QFont font = ui::fontOf(this, int(kRefFont));
  p.setFont(font);
  p.setPen(ink);
  // In a very narrow column no width is left after the elbow, and the clamp keeps it from turning
  // negative.
  const QRectF text(box.left() + kRefArrow + 3, box.top(), std::max(0.0, box.width() - kRefArrow - 3),
                    box.height());
  p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(font).elidedText(parentRef_, Qt::ElideRight, text.width()));
  p.restore();
}

// Before arming, the badge grows from 0.7 to 1 with the slide: a shift of 40 towards a threshold
// of 80 gives 0.85. Once armed, the pop swells it to 1.14 halfway through and brings it back to 1.
double TaskRowView::badgeScale() const {
  if (!swipeHint_.armed)
    return 0.7 + 0.3 * std::clamp(swipeShift_ / std::max(swipeHint_.threshold, 1.0), 0.0, 1.0);
  return 1 + 0.14 * std::sin(M_PI * badgePop_.value());
}

void TaskRowView::paintLockStripes(QPainter& p) const {
  const double w = task_table::kCheckColumn;
  const double h = height();
  p.save();
  p.setClipRect(QRectF(0, 0, w, h));
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(ui::withAlpha(ui::Theme::of(this).colors.onSurface, 0.07), 1.6));
  // Each stripe rises to the right by the row's height. Starting at -h fills the upper left corner
  // too, and the clip cuts off what reaches past the check column.
  for (double a = -h; a < w + h; a += 7) p.drawLine(QPointF(a, h), QPointF(a + h, 0));
  p.restore();
}

// A press left unaccepted would go on to the parent widget, as Qt does by default.
void TaskRowView::mousePressEvent(QMouseEvent* event) { event->accept(); }

// The pointer over the row counts as a press on it in the active row's state, from which tint
// takes its faint colour; leaving the row releases it by the same id.
void TaskRowView::enterEvent(QEnterEvent* event) {
  ui::View::enterEvent(event);
  parts_.activeRow.press(row_.id);
  update();
}

void TaskRowView::leaveEvent(QEvent* event) {
  ui::View::leaveEvent(event);
  parts_.activeRow.release(row_.id);
  update();
}
