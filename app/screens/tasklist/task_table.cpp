#include "screens/tasklist/task_table.h"

#include <QApplication>
#include <QLineF>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "base/clock.h"
#include "base/uncaught.h"
#include "screens/tasklist/completed_header.h"
#include "screens/tasklist/row_swipe.h"
#include "screens/tasklist/task_header_band.h"
#include "ui/curves.h"
#include "ui/pointer_event.h"
#include "ui/scroll_view.h"

namespace {

// The rows' column: as tall as its rows, laid out by the table.
class Column : public QWidget {
 public:
  explicit Column(QWidget* parent) : QWidget(parent) {}
  QSize sizeHint() const override { return {width(), extent}; }
  int extent = 0;
};

constexpr double kGap = 24;
constexpr qint64 kRevealMs = 250;

}  // namespace

TaskTable::TaskTable(std::shared_ptr<TaskListScreenState> state, bool viewOnly, QWidget* parent)
    : ui::View(parent), state_(std::move(state)), viewOnly_(viewOnly) {
  // The wheel and fingers scroll the table; a mouse drag selects text and slides rows.
  hScroll_ = new ui::ScrollView(ui::ScrollAxis::Horizontal, this);
  hScroll_->setDragDevices({ui::PointerDevice::Touch});
  inner_ = new QWidget(hScroll_);
  hScroll_->setContent(inner_);
  header_ = new TaskHeaderBand({}, inner_);
  vScroll_ = new ui::ScrollView(ui::ScrollAxis::Vertical, inner_);
  vScroll_->setDragDevices({ui::PointerDevice::Touch});
  rowsBox_ = new Column(vScroll_);
  vScroll_->setContent(rowsBox_);
  completedHeader_ = new CompletedHeader({}, rowsBox_);
  context_ = makeContext();
  keep(state_->revision.listen([this](const int&) {
    dirty_ = true;
    requestLayout();
  }));
  keep(state_->_loadRev.listen([this](const int&) { rebuild(); }));
  keep(state_->_activeRowN.listen([this](const std::optional<QString>&) { updateRows(); }));
  qApp->installEventFilter(this);
}

TaskTable::~TaskTable() { qApp->removeEventFilter(this); }

double TaskTable::widthOf(const QString& key) const { return context_->width(key); }

std::shared_ptr<task_table::Context> TaskTable::makeContext() const {
  auto c = std::make_shared<task_table::Context>();
  c->state = state_;
  c->viewOnly = viewOnly_;
  for (const ColDef& col : state_->_cols)
    if (col.shown) c->columns.append(col);
  QList<TaskRow> measured = state_->_activeRows();
  if (state_->_showCompleted) measured += state_->_completedRows();
  state_->_needsFit = true;
  state_->_fitColumns(font(), c->columns, measured);
  for (const ColDef& col : c->columns) c->widths.insert(col.key, state_->_w(col));
  // The title alone takes the view's width.
  if (c->columns.size() == 1 && c->columns.first().key == u"title")
    c->widths.insert(QStringLiteral("title"), std::clamp(width() - 92.5, 100.0, 4000.0));
  c->completedWidth = state_->_measureCompletedW(font());
  c->later = [](std::function<void()> step) { QTimer::singleShot(0, qApp, std::move(step)); };
  return c;
}

void TaskTable::rebuild() {
  dirty_ = false;
  if (!state_->_loaded) return;
  auto context = makeContext();
  context_ = context;
  const QList<TaskRow> open = state_->_activeRows();
  const QList<TaskRow> completed = state_->_completedRows();
  QHash<QString, TaskRowView*> kept;
  const auto place = [&](const QList<TaskRow>& rows, bool doneSection, QList<TaskRowView*>& out) {
    out.clear();
    for (int i = 0; i < rows.size(); ++i) {
      const QString key = QString(QChar(doneSection ? u'c' : u'a')) + rows[i].id;
      TaskRowView* view = rowViews_.take(key);
      if (!view) {
        view = new TaskRowView(context, doneSection, rowsBox_);
      } else {
        view->setContext(context);
      }
      view->setRow(rows[i], i);
      kept.insert(key, view);
      out.append(view);
    }
  };
  place(open, false, open_);
  place(completed, true, done_);
  for (TaskRowView* gone : std::as_const(rowViews_)) delete gone;
  rowViews_ = kept;

  const auto width = [context](const QString& key) { return context->width(key); };
  header_->setConfig({context->columns, width, state_->_colSort, state_->_lineSpacing,
                      [this](const QString& key) { state_->_onHeaderSort(key); }});
  CompletedHeader::Config done;
  done.columns = context->columns;
  done.width = width;
  done.count = int(completed.size() - state_->_completedGhosts.size());
  done.shown = state_->_showCompleted;
  done.showDate = state_->_showCompletedDate;
  done.oldestFirst = state_->_completedAsc;
  done.dateWidth = context->completedWidth;
  done.lineSpacing = state_->_lineSpacing;
  done.onToggleShown = [this] {
    state_->_showCompleted = !state_->_showCompleted;
    uncaught::launch(state_->_saveSettings());
    rebuild();
  };
  done.onFlipOrder = [this] {
    state_->_completedAsc = !state_->_completedAsc;
    uncaught::launch(state_->_saveSettings());
    rebuild();
  };
  completedHeader_->setConfig(std::move(done));
  double total = task_table::kCheckColumn + task_table::kTrailing;
  for (const ColDef& col : context->columns) total += context->width(col.key);
  if (!completed.isEmpty() && state_->_showCompletedDate) total += context->completedWidth;
  tableWidth_ = total;
  layoutChildren();
}

bool TaskTable::folded(const TaskRowView* row) const {
  if (!state_->_findQuery.isEmpty()) return false;
  const QString& id = row->row().id;
  if (row->doneSection()) {
    const QString parent = state_->_completedParentOf.value(id);
    return !parent.isEmpty() && state_->_collapsedDone.contains(parent);
  }
  const QString parent = state_->_parentOf.value(id);
  return !parent.isEmpty() && state_->_collapsed.contains(parent);
}

void TaskTable::layoutChildren() {
  if (dirty_) {
    rebuild();
    return;
  }
  hScroll_->setGeometry(rect());
  const int w = int(std::ceil(std::max(double(width()), tableWidth_)));
  inner_->resize(w, height());
  const int headerH = header_->sizeHint().height();
  header_->setGeometry(0, 0, w, headerH);
  vScroll_->setGeometry(0, headerH, w, std::max(0, height() - headerH));
  layoutRows();
}

void TaskTable::layoutRows() {
  const int w = inner_->width();
  double y = 0;
  const auto stack = [&](const QList<TaskRowView*>& rows, bool visible) {
    for (TaskRowView* row : rows) {
      const bool show = visible && !folded(row);
      row->setVisible(show);
      if (!show) continue;
      const int h = row->sizeHint().height();
      row->setGeometry(0, int(y), w, h);
      y += h;
    }
  };
  stack(open_, true);
  completedHeader_->setVisible(!done_.isEmpty());
  if (!done_.isEmpty()) {
    y += kGap;
    const int h = completedHeader_->sizeHint().height();
    completedHeader_->setGeometry(0, int(y), w, h);
    y += h;
  }
  stack(done_, state_->_showCompleted);
  auto* column = static_cast<Column*>(rowsBox_);
  column->extent = int(std::ceil(y + task_table::rowHeight(state_->_lineSpacing) * 2));
  rowsBox_->resize(w, std::max(column->extent, vScroll_->height()));
}

TaskRowView* TaskTable::rowView(const QString& id, bool doneSection) const {
  return rowViews_.value(QString(QChar(doneSection ? u'c' : u'a')) + id);
}

void TaskTable::revealRow(const QString& id, bool doneSection) {
  TaskRowView* row = rowView(id, doneSection);
  if (!row) return;
  const ui::ScrollMetrics m = vScroll_->metrics();
  const double target = std::clamp(row->y() - 0.3 * vScroll_->height(), 0.0, std::max(0.0, m.maxExtent));
  vScroll_->animateTo(target, kRevealMs, ui::curves::easeOutCubic);
}

QList<TaskRowView*> TaskTable::rows(bool doneSection) const { return doneSection ? done_ : open_; }

void TaskTable::updateRows() {
  for (TaskRowView* row : std::as_const(open_)) row->update();
  for (TaskRowView* row : std::as_const(done_)) row->update();
}

bool TaskTable::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove)
    return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || !isAncestorOf(widget)) return false;
  TaskRowView* row = nullptr;
  for (QWidget* w = widget; w && w != this && !row; w = w->parentWidget())
    row = dynamic_cast<TaskRowView*>(w);
  const QPointF at = static_cast<QMouseEvent*>(event)->globalPosition();
  if (selectionEvent(type, row, at)) return true;
  if (type == QEvent::MouseButtonPress) {
    ++state_->_tablePointers;
    state_->_activeFadeTimer.stop();
    state_->_editGraceTimer.stop();
    if (row)
      rowPressed(row);
    else if (vScroll_->isAncestorOf(widget) || widget == vScroll_)
      pressOutsideRows();
  } else if (type == QEvent::MouseButtonRelease) {
    state_->_tablePointers = std::max(0, state_->_tablePointers - 1);
    state_->_restartActiveFade();
    state_->_restartEditGrace();
    state_->_scheduleSortPinSettle();
  }
  return swipeEvent(type, row, at);
}

bool TaskTable::selectionEvent(QEvent::Type type, TaskRowView* row, QPointF at) {
  if (type == QEvent::MouseButtonRelease) {
    longPress_.stop();
    return std::exchange(swallowRelease_, false);
  }
  if (type == QEvent::MouseMove) {
    if (longPressRow_ && QLineF(at, longPressAt_).length() > 18) longPress_.stop();
    return swallowRelease_;
  }
  longPress_.stop();
  if (!row) return false;
  const QString id = row->row().id;
  // In selection mode a press anywhere on a row flips its selection and does nothing else.
  if (state_->_selectMode) {
    state_->_toggleSelected(id);
    swallowRelease_ = true;
    return true;
  }
  const bool ghost =
      row->doneSection() ? state_->_completedGhosts.contains(id) : state_->_activeGhosts.contains(id);
  if (viewOnly_ || ghost || row->mapFromGlobal(at).x() < task_table::kCheckColumn) return false;
  longPressRow_ = id;
  longPressAt_ = at;
  longPress_.setCallback([this] {
    if (!longPressRow_) return;
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
      focused->clearFocus();
    state_->_cellLongPressSelect(*std::exchange(longPressRow_, std::nullopt));
    swallowRelease_ = true;
  });
  longPress_.start(ui::gesture_settings::kLongPressTimeoutMs);
  return false;
}

void TaskTable::rowPressed(TaskRowView* row) {
  const QString& id = row->row().id;
  const bool ghost =
      row->doneSection() ? state_->_completedGhosts.contains(id) : state_->_activeGhosts.contains(id);
  if (ghost) return;
  if (state_->_editLock && state_->_editingRow && *state_->_editingRow != id) return;
  if (state_->_editingRow != id) state_->_clearEditingRow();
  state_->_setActiveRow(id);
}

void TaskTable::pressOutsideRows() {
  if (state_->_editLock && state_->_editingRow) return;
  if (hScroll_->isScrolling() || vScroll_->isScrolling()) return;
  state_->_clearEditingRow();
  state_->_setActiveRow(std::nullopt);
}

QString TaskTable::swipeLabel() const {
  if (swipe_->folds) return swipe_->hides ? QStringLiteral("Hide") : QStringLiteral("Show");
  if (swipe_->act.allowed)
    return swipe_->act.makeSub ? QStringLiteral("Sub-task") : QStringLiteral("Own task");
  const TaskRow& row = swipe_->row->row();
  return state_->_kids.value(row.id).isEmpty() ? QStringLiteral("Nothing above")
                                               : QStringLiteral("Has sub-tasks");
}

bool TaskTable::swipeEvent(QEvent::Type type, TaskRowView* row, QPointF at) {
  constexpr double kSlop = 18;
  if (type == QEvent::MouseButtonPress) {
    swipe_.reset();
    if (!row || !state_->_findQuery.isEmpty() || state_->_selectMode) return false;
    const TaskRow& task = row->row();
    const bool head = state_->_isHeadIn(task, row->doneSection());
    const bool onHandle = row->mapFromGlobal(at).x() < task_table::kCheckColumn;
    const bool editing = state_->_editLock && state_->_editingRow == task.id;
    if (!head && (row->doneSection() || !state_->_dragAllowed())) return false;
    if (!onHandle && !(head && !editing)) return false;
    Swipe s;
    s.row = row;
    s.down = s.last = at;
    s.lastMs = Clock::nowMs();
    swipe_ = s;
    return false;
  }
  if (!swipe_ || !swipe_->row) return false;
  Swipe& s = *swipe_;
  const QPointF d = at - s.down;
  if (type == QEvent::MouseMove) {
    if (!s.active) {
      if (std::abs(d.y()) > kSlop && std::abs(d.x()) < 1.5 * std::abs(d.y())) {
        swipe_.reset();
        return false;
      }
      if (d.x() < -8 || d.x() <= kSlop || std::abs(d.x()) < 1.5 * std::abs(d.y())) return false;
      if (hScroll_->pixels() > 0.5) {
        swipe_.reset();
        return false;
      }
      s.active = true;
      const TaskRow& task = s.row->row();
      s.folds = state_->_isHeadIn(task, s.row->doneSection());
      const QSet<QString>& folded = s.row->doneSection() ? state_->_collapsedDone : state_->_collapsed;
      s.hides = !folded.contains(task.id);
      s.act = s.folds ? TaskListScreenState::SwipeAct{true, false} : state_->_swipeAction(task);
    }
    const qint64 now = Clock::nowMs();
    if (now > s.lastMs) s.velocity = (at.x() - s.last.x()) * 1000.0 / double(now - s.lastMs);
    s.last = at;
    s.lastMs = now;
    const row_swipe::Band& band = s.folds ? row_swipe::kFold : row_swipe::kSub;
    s.raw = std::clamp(d.x(), 0.0, 2000.0);
    const double shift = row_swipe::visible(s.raw, band);
    s.row->setSwipe(shift, swipeLabel(), s.act.allowed && shift >= band.threshold);
    return true;
  }
  // The release.
  const bool active = s.active;
  const Swipe done = s;
  swipe_.reset();
  if (!active) return false;
  const row_swipe::Band& band = done.folds ? row_swipe::kFold : row_swipe::kSub;
  const double shift = done.row->swipeShift();
  done.row->setSwipe(0);
  const TaskRow task = done.row->row();
  const bool doneSection = done.row->doneSection();
  if (row_swipe::due(shift, done.velocity, band)) {
    if (done.folds) {
      state_->_toggleFold(task.id, doneSection);
    } else if (done.act.allowed) {
      const auto state = state_;
      QTimer::singleShot(0, qApp, [state, task] { uncaught::launch(state->_commitSwipe(task)); });
    } else if (const std::optional<QString> why = state_->_swipeBlockedWhy(task); why && onNotice) {
      onNotice(*why);
    }
  }
  return true;
}
