/*
 * Builds the widget around one task list and connects the list's parts, held in a shared state
 * object, to the table, header, bars and hints on screen. Control runs both ways: buttons, keys
 * and menus start steps on the parts, and the parts reach back through the hooks gathered in
 * viewOfParts. Changes in the model, its history or the calendar connection lead to syncChrome,
 * which decides afresh what shows and asks for a layout that layoutChildren carries out. The state
 * must exist before the widgets that refer to its parts, and those widgets must go before it is
 * disposed.
 */
#include "screens/tasklist/tasklist_screen_view.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include "base/uncaught.h"
#include "calendar/gcal.h"
#include "kit/escape_stack.h"
#include "kit/glass_buttons.h"
#include "recording/recording_center.h"
#include "repo/held_edits.h"
#include "repo/repo_docs.h"
#include "repo/repo_task_store.h"
#include "repo/repo_tasks.h"
#include "screens/deadline_dialog/deadline_dialog.h"
#include "screens/panes/doc_header.h"
#include "screens/panes/doc_menus.h"
#include "screens/panes/players/playback_bar.h"
#include "screens/tasklist/cell_flash.h"
#include "screens/tasklist/line_spacing_menu.h"
#include "screens/tasklist/task_bottom_bar.h"
#include "screens/tasklist/task_list_keys.h"
#include "screens/tasklist/task_reveal.h"
#include "screens/tasklist/task_row_menu.h"
#include "screens/tasklist/task_selection_bar.h"
#include "screens/tasklist/task_table.h"
#include "screens/tasklist/tasklist_opening.h"
#include "theme/theme_controller.h"
#include "ui/after_frame.h"
#include "ui/controls.h"
#include "ui/navigator.h"
#include "ui/popups.h"
#include "ui/route.h"
#include "ui/theme.h"

namespace {

constexpr qint64 kConversionGoneMs = 4000;
constexpr int kSelectPriority = 50;

}  // namespace

// The order of construction matters: the state first, then the table, then the helpers that take
// the table by reference, then the listeners, and the start of the loading last.
TaskListScreen::TaskListScreen(const DocScreenArgs& args, QWidget* parent)
    : ui::View(parent), docId_(args.doc.id), convertedFrom_(args.convertedFrom) {
  viewOnly_ = Repo::isViewOnly(docId_);
  // The hooks passed here can be called before the widgets exist, which is why those that use
  // header_ or reveal_ test the pointer first.
  state_ = std::make_shared<TaskListParts>(docId_, std::make_shared<RepoTaskStore>(), viewOfParts());

  DocHeaderConfig h;
  h.docId = docId_;
  // A view-only list gets no undo or redo buttons, and further down no row menu, add hint or
  // bottom bar, so code that uses these must test the pointer.
  if (!viewOnly_) {
    undoButton_ = doc_header::docHistoryButton([this] { undo(); }, false);
    redoButton_ = doc_header::docHistoryButton([this] { redo(); }, true);
    h.actions = {undoButton_, redoButton_};
  }
  h.searchHint = QStringLiteral("Search tasks…");
  h.onSearchChanged = [this](const QString& query) { onSearchChanged(query); };
  h.onFindNext = [this](const QString& query) { findStep(query, 1); };
  h.onFindPrev = [this](const QString& query) { findStep(query, -1); };
  h.onSearchClosed = [this] {
    if (reveal_) reveal_->revealAfterFrame(state_->activeRow().row(), false);
  };
  header_ = new DocHeaderBar(std::move(h), this);

  table_ = new TaskTable(tableParts(), viewOnly_, this);
  // The bar's top edge in global coordinates, or nothing when the list has no bar or the bar is
  // hidden. The table reaches down behind the bar, so its own height does not tell where the bar
  // begins.
  table_->footerTop = [this]() -> std::optional<double> {
    if (!bar_ || !bar_->isVisible()) return std::nullopt;
    return bar_->mapToGlobal(QPointF(0, 0)).y();
  };
  table_->onNotice = [this](const QString& text) {
    doc_header::DocToastOptions options;
    // Only an editable list has a bottom bar for the notice to stand above.
    options.aboveBar = !viewOnly_;
    doc_header::showDocToast(this, text, options);
  };
  reveal_ = new TaskReveal(state_->model(), *table_, [this](const QString& text) {
    doc_header::DocToastOptions options;
    options.aboveBar = !viewOnly_;
    doc_header::showDocToast(this, text, options);
  });
  reveal_->setParent(this);
  flash_ = new CellFlash(state_->model(), state_->columnOps(), *table_);
  flash_->setParent(this);
  opening_ = new TaskListOpening(docId_, state_->model(), state_->loads(), *reveal_,
                                 args.reveal ? args.reveal->taskId : std::nullopt, this);
  if (!viewOnly_) {
    // The references alone do not prolong the life of the state, so the shared pointer is passed
    // along with them.
    rowMenu_ = new TaskRowMenu({.model = state_->model(),
                                .activeRow = state_->activeRow(),
                                .selectionMode = state_->selectionMode(),
                                .selectionActions = state_->selectionActions(),
                                .alive = state_},
                               table_, viewOnly_);
    rowMenu_->setParent(this);
  }
  keys_ = new TaskListKeys(this,
                           {.model = state_->model(),
                            .activeRow = state_->activeRow(),
                            .edits = state_->edits(),
                            .selectionActions = state_->selectionActions()},
                           *table_, rowMenu_,
                           {[this] { undo(); }, [this] { redo(); }, [this] { header_->_openSearch(); }});
  loading_ = new ui::ProgressIndicator(ui::ProgressIndicator::Shape::Circular, this);
  noMatch_ = new QLabel(QStringLiteral("No matching tasks."), this);
  noMatch_->setAlignment(Qt::AlignHCenter);
  noMatch_->hide();
  if (!viewOnly_) {
    addHint_ = new AddButtonHint(QStringLiteral("No tasks yet.\nClick "),
                                 QStringLiteral(" to add a new task."), this);
    // The hint lies in the middle of the screen over the table; mouse events pass through it to
    // what is underneath.
    addHint_->setAttribute(Qt::WA_TransparentForMouseEvents);
    addHint_->hide();
    bar_ = new TaskBottomBar(
        [this] {
          // The step starts from the event loop, after the click's handler has returned. With the
          // screen as the timer's context it is dropped if the screen goes first, and the copied
          // pointer holds the parts while it starts.
          const auto state = state_;
          QTimer::singleShot(0, this, [state] { uncaught::launch(state->edits().add()); });
        },
        this);
    doc_header::docFooterBar(bar_);
    bar_->onColumns = [this] {
      QPointer<TaskListScreen> self(this);
      QTimer::singleShot(0, this, [self] {
        if (self) uncaught::launch(self->openColumnsPanel());
      });
    };
    bar_->onLineSpacing = [this] {
      QPointer<TaskListScreen> self(this);
      QTimer::singleShot(0, this, [self] {
        if (self) uncaught::launch(self->openLineSpacingMenu(self->bar_->lineSpacingChip()));
      });
    };
    bar_->onListSettings = [this] {
      QPointer<TaskListScreen> self(this);
      QTimer::singleShot(0, this, [self] {
        if (self) uncaught::launch(self->openListSettingsMenu(self->bar_->listSettingsChip()));
      });
    };
  }
  // Wraps a step on the picked tasks so that it starts after the click's handler has returned. The
  // steps passed below are plain lambdas that return the task of a member coroutine, not
  // coroutines themselves, so no running step depends on a closure that ends with the timer.
  const auto later = [this](std::function<QCoro::Task<>(TaskListParts&)> step) {
    return [this, step] {
      const auto state = state_;
      QTimer::singleShot(0, this, [state, step] { uncaught::launch(step(*state)); });
    };
  };
  selectionBar_ = taskSelectionBar({[this] { state_->selectionMode().exit(); },
                                    later([](TaskListParts& s) { return s.selectionActions().duplicate(); }),
                                    later([](TaskListParts& s) { return s.selectionActions().moveCopy(); }),
                                    later([](TaskListParts& s) { return s.selectionActions().remove(); })},
                                   this);
  selectionBar_->hide();
  // Escape leaves selection mode through this layer, which syncChrome switches on only while a
  // selection is active.
  selectLayer_ = new EscapeLayer(this, kSelectPriority, QStringLiteral("task multi-select"),
                                 [this] { state_->selectionMode().exit(); });
  strip_ = new CalendarStrip(this);
  strip_->hide();
  strip_->onPressed = [this] {
    // The widget is a parameter, not a capture: a coroutine keeps its parameters in its own frame,
    // while the captures of this temporary lambda would be gone after the first suspension.
    uncaught::launch([](QWidget* context) -> QCoro::Task<> {
      auto surfacing = deadline_dialog::surfaceCalendarIssues(context);
      co_await surfacing;
    }(this));
  };
  // These sources share one handler that works out everything from the current state, so neither
  // the order nor the repetition of their changes matters.
  keep(CalendarSync::needsReconnect.listen([this](const bool&) { syncChrome(); }));
  keep(CalendarSync::setupIssue.listen([this](const std::optional<QString>&) { syncChrome(); }));
  keep(state_->model().revision().listen([this](const int&) { syncChrome(); }));
  keep(state_->model().rows().listenChanges([this] { syncChrome(); }));
  keep(state_->model().history().listen([this] { syncChrome(); }));
  keep(RecordingCenter::state.listen(
      [this](const std::optional<ActiveRecording>&) { state_->media().onRecordingState(); }));
  // Cell text still in its save pause goes to the repository before the program ends.
  keep(Repo::writeHeldEdits.listen([this] { state_->cells().writeUnsaved(); }));
  // Started only once the listeners are in place, so that changes made while loading reach
  // syncChrome; the call after it sets the first look.
  state_->start();
  syncChrome();
}

// Each pointer is cleared before its object is deleted, so a callback during the teardown finds
// null: syncChrome and layoutChildren return without a table, and the revealRow hook does nothing
// without reveal_.
TaskListScreen::~TaskListScreen() {
  // The cells go first; then their unsaved text is written, without waiting. The player bar goes
  // before its player can leave for the background. What reads the table goes before it.
  delete std::exchange(keys_, nullptr);
  delete std::exchange(opening_, nullptr);
  delete std::exchange(rowMenu_, nullptr);
  delete std::exchange(reveal_, nullptr);
  delete std::exchange(flash_, nullptr);
  delete std::exchange(table_, nullptr);
  delete std::exchange(playerBar_, nullptr);
  // Called explicitly because waiting steps may still hold copies of the shared pointer, so the
  // end of this screen need not be the end of the state.
  state_->dispose();
  entrance_.dispose();
}

// Needs state_ to be set. The designated initializers must stay in the order in which RowParts
// declares its fields, or the code does not compile.
task_table::RowParts TaskListScreen::rowParts() {
  TaskListParts& p = *state_;
  return {.model = p.model(),
          .cells = p.cells(),
          .unfolds = p.unfolds(),
          .typing = p.typing(),
          .edits = p.edits(),
          .completion = p.completion(),
          .fieldEditors = p.fieldEditors(),
          .addToTask = p.addToTask(),
          .reorder = p.reorder(),
          .activeRow = p.activeRow(),
          .dropTab = p.dropTab(),
          .view = p.view(),
          .docId = p.docId(),
          .alive = state_};
}

TaskTable::Parts TaskListScreen::tableParts() {
  TaskListParts& p = *state_;
  return {.rows = rowParts(),
          .loads = p.loads(),
          .fitting = p.fitting(),
          .sizing = p.sizing(),
          .pinSettle = p.pinSettle(),
          .selectionMode = p.selectionMode(),
          .slide = p.slide()};
}

// Runs while state_ is still unset, as its result is an argument to the state's construction. The
// body may therefore only store hooks; reading state_ belongs inside a hook that is called later,
// as in idleForPins.
TaskListView TaskListScreen::viewOfParts() {
  TaskListView v;
  v.endOfFrame = []() -> QCoro::Task<> { co_await ui::afterNextFrame(); };
  v.textFieldFocused = [this] {
    return header_ && (header_->searchField()->hasFocus() || header_->titleField()->hasFocus());
  };
  v.showNotice = [this](const TaskNotice& notice) {
    doc_header::DocToastOptions options;
    options.aboveBar = !viewOnly_;
    // A duration of 0 leaves the default of the options in place, while 3000 replaces it.
    if (notice.durationMs > 0) options.durationMs = notice.durationMs;
    if (!notice.actionLabel.isEmpty()) {
      options.actionLabel = notice.actionLabel;
      // The action is copied into the handler because the notice is only a reference for the
      // length of this call, and the button may be pressed long after.
      options.onAction = [action = notice.action] {
        if (action) uncaught::launch(action());
      };
    }
    doc_header::showDocToast(this, notice.text, std::move(options));
  };
  // True only for index 1, the Delete button. An empty QVariant converts to 0 and so counts as
  // Cancel. After the wait only the local self is used, since the screen may have been destroyed
  // while the dialog was open, which also gives false.
  v.confirm = [this](QString title) -> QCoro::Task<bool> {
    QPointer<TaskListScreen> self(this);
    const QStringList actions{QStringLiteral("Cancel"), QStringLiteral("Delete")};
    const ui::RouteFuture chosen = ui::showDialog(this, title, QString(), actions);
    const QVariant index = co_await chosen;
    co_return !self.isNull() && index.toInt() == 1;
  };
  v.editSchedule = [this](QString docId, QHash<QString, QString> fields, std::optional<DeadlineFocus> focus,
                          bool calendarCapable, QString taskId) {
    return deadline_dialog::showDeadlineDialog(this, docId, fields, focus, calendarCapable, taskId);
  };
  v.syncCalendar = [this] { uncaught::launch(deadline_dialog::syncDeadlineToCalendar(this, docId_)); };
  v.takeJustCreated = [id = docId_] { return open_doc::takeJustCreated(id); };
  v.entranceReady = [this] { entrance_.entranceReady(); };
  v.revealRow = [this](QString taskId) {
    if (reveal_) reveal_->revealRow(taskId, false);
  };
  // All three conditions are needed: a single counted pointer or hold makes the list busy even
  // when the editing lock is off.
  v.idleForPins = [this] {
    return state_->activeRow().pointers() == 0 && state_->activeRow().holds() == 0 &&
           !state_->activeRow().editLocked();
  };
  addColumnDialogs(v);
  addFieldEditors(v);
  addListActions(v);
  addMediaWindow(v);
  addPlayback(v);
  return v;
}

void TaskListScreen::showEvent(QShowEvent* event) {
  ui::View::showEvent(event);
  // A widget gets a show event each time it is shown again, but the entrance is set going only by
  // the first.
  if (shownOnce_) return;
  shownOnce_ = true;
  entrance_.didChangeDependencies(this);
}

// The conversion of a note into this list counts as one more step beneath the history, so undo
// stays available after the last edit is undone.
bool TaskListScreen::canUndo() const {
  return state_->model().history().canUndo() || convertedFrom_.has_value();
}

// Edits come before the conversion: in a converted list with two edits, the first two undos take
// back the edits and the third brings back the note.
void TaskListScreen::undo() {
  const auto state = state_;
  if (state->model().history().canUndo()) {
    uncaught::launch(state->edits().undo());
  } else if (convertedFrom_) {
    uncaught::launch(undoConversion());
  }
}

void TaskListScreen::redo() {
  if (state_->model().history().canRedo()) uncaught::launch(state_->edits().redo());
}

QCoro::Task<> TaskListScreen::undoConversion() {
  if (viewOnly_ || !convertedFrom_) co_return;
  QPointer<TaskListScreen> self(this);
  const auto state = state_;
  // Flushed before the wait, because afterwards this screen may be gone or about to be replaced.
  state->cells().flush();
  const std::optional<DocSummary> restored = co_await Repo::revertConversion(docId_, *convertedFrom_);
  if (!self) co_return;
  // Without a restored document there is nothing to open, so the list stays and a notice tells
  // why.
  if (!restored) {
    doc_header::DocToastOptions options;
    options.durationMs = kConversionGoneMs;
    doc_header::showDocToast(this, QStringLiteral("The original note is no longer in the trash"), options);
    co_return;
  }
  replaceWith(*restored);
}

// Does nothing when the widget is not inside a navigator's route. Callers should not touch the
// screen afterwards, since its route has been replaced.
void TaskListScreen::replaceWith(const DocSummary& doc, std::optional<DocSummary> convertedFrom) {
  ui::Navigator* navigator = ui::Navigator::maybeOf(this);
  ui::Route* route = ui::Navigator::routeOf(this);
  if (!navigator || !route) return;
  DocScreenArgs args;
  args.doc = doc;
  args.convertedFrom = convertedFrom;
  args.themeKey = ThemeController::notifier().value();
  // The arguments are captured by value, so building the new screen needs nothing from this one.
  navigator->replace(*route,
                     std::make_unique<SlideOverRoute>([args] { return open_doc::screenForDoc(args); }));
}

// The query has to be in the rows before the revision is raised, because syncChrome listens to the
// revision and derives the matches from the rows to decide on the no-match label.
void TaskListScreen::onSearchChanged(const QString& query) {
  state_->model().rows().setFindQuery(query);
  state_->cells().applyFindMarks();
  state_->model().revision().set(state_->model().revision().value() + 1);
}

// Goes to the next match for a direction of 1 and to the previous one for -1, wrapping at both
// ends. Open tasks come first, then the completed ones if their section shows.
void TaskListScreen::findStep(const QString& query, int direction) {
  if (query.isEmpty()) return;
  // A query the rows do not have yet is applied first, so that the candidates below belong to it.
  if (query != state_->model().rows().findQuery()) onSearchChanged(query);
  QList<TaskRow> candidates = state_->model().rows().deriveOpen();
  const qsizetype open = candidates.size();
  if (state_->model().listView().showCompleted()) candidates += state_->model().rows().deriveCompleted();
  if (candidates.isEmpty()) {
    doc_header::DocToastOptions options;
    options.aboveBar = !viewOnly_;
    doc_header::showDocToast(this, QStringLiteral("No matching tasks."), options);
    return;
  }
  // A new query starts before the first match: from -1, a step forward gives 0 and a step back
  // gives the last match.
  if (query != findRowQuery_) {
    findRowQuery_ = query;
    findRowIdx_ = -1;
  }
  // With 3 open and 2 completed matches the indexes run from 0 to 4: forward from 4 gives (4 + 1)
  // % 5 = 0, and back from 0 gives 4.
  if (direction < 1)
    findRowIdx_ = findRowIdx_ > 0 ? findRowIdx_ - 1 : int(candidates.size()) - 1;
  else
    findRowIdx_ = int((findRowIdx_ + 1) % candidates.size());
  // This refers to the local list of candidates, so the rebuild of the table does not invalidate
  // it.
  const TaskRow& row = candidates[findRowIdx_];
  table_->rebuild();
  // The second argument says whether the match is a completed one: with 3 open matches, indexes 3
  // and up are.
  reveal_->revealRow(row.id, findRowIdx_ >= open);
  state_->activeRow().set(row.id);
}

bool TaskListScreen::addHintShown() const { return addHint_ && addHint_->isVisible(); }

bool TaskListScreen::noMatchShown() const { return noMatch_->isVisible(); }

// Can run at any time and any number of times, as it keeps nothing between calls. Without a table
// the screen is being torn down and nothing is updated.
void TaskListScreen::syncChrome() {
  if (!table_) return;
  const bool selecting = state_->model().selection().active();
  selectionBar_->setVisible(selecting);
  selectionBar_->setCount(int(state_->model().selection().count()));
  // The header and the selection bar take turns at the top of the screen.
  header_->setVisible(!selecting);
  selectLayer_->setActive(selecting);
  if (undoButton_) undoButton_->setEnabled(canUndo());
  if (redoButton_) redoButton_->setEnabled(state_->model().history().canRedo());
  const bool loaded = state_->model().loaded();
  table_->setVisible(loaded);
  loading_->setVisible(!loaded);
  if (bar_) bar_->setVisible(loaded);
  if (strip_) strip_->setVisible(loaded && state_->listActions().calendarStripShown());
  if (addHint_)
    addHint_->setVisible(loaded && state_->model().rows().all().isEmpty() &&
                         state_->model().rows().findQuery().isEmpty());
  // This label needs a query and the add hint needs none, so the two never show together.
  // Completed matches count here even when their section is hidden.
  noMatch_->setVisible(loaded && !state_->model().rows().findQuery().isEmpty() &&
                       state_->model().rows().deriveOpen().isEmpty() &&
                       state_->model().rows().deriveCompleted().isEmpty());
  syncPlayerBar();
  // Showing or hiding the strip or the player bar moves the table's edges, so the geometry must be
  // worked out again.
  requestLayout();
}

void TaskListScreen::layoutChildren() {
  if (!table_) return;
  int top = int(doc_header::kBarHeight);
  header_->setGeometry(0, 0, width(), top);
  // Tests isHidden rather than isVisible, which stays false until the screen itself is shown; this
  // way the strip gets its space in a layout that comes before that.
  if (strip_ && !strip_->isHidden()) {
    strip_->setGeometry(0, top, width(), CalendarStrip::kHeight);
    top += CalendarStrip::kHeight;
  }
  // Inset by 8 on both sides, so a width of 400 leaves 384; below 16 the width stays at 0 instead
  // of turning negative. The height includes the calendar strip when that shows.
  selectionBar_->setGeometry(8, 0, std::max(0, width() - 16), top);
  // A playing cell's bar stands under the table, the bottom bar docked below it.
  const int barTop = bar_ ? height() - int(TaskBottomBar::kHeight) : height();
  // Without a player bar the table runs to the bottom of the screen, behind the bottom bar; with
  // one it ends where layoutPlayerBar says.
  const int tableBottom = playerBar_ ? layoutPlayerBar(barTop) : height();
  table_->setGeometry(0, top, width(), std::max(0, tableBottom - top));
  noMatch_->setGeometry(0, int(doc_header::kBarHeight) + 60, width(), 24);
  // Centred in the table's area: with top 50, bottom 650 and a ring 40 high, y is (50 + 650 - 40)
  // / 2 = 330.
  const QSize ring = loading_->sizeHint();
  loading_->setGeometry((width() - ring.width()) / 2, (top + tableBottom - ring.height()) / 2, ring.width(),
                        ring.height());
  if (addHint_) {
    const QSize hint = addHint_->sizeHint();
    addHint_->setGeometry((width() - hint.width()) / 2, (height() - hint.height()) / 2, hint.width(),
                          hint.height());
  }
  if (bar_)
    bar_->setGeometry(0, height() - int(TaskBottomBar::kHeight), width(), int(TaskBottomBar::kHeight));
  // A raise repaints the widget even when the stacking stays as it was, and the header and the bar
  // blur what lies under their glass again: only a changed stacking is raised.
  const QObjectList& kids = children();
  const qsizetype n = kids.size();
  const bool stacked =
      bar_ ? n >= 3 && kids[n - 3] == header_ && kids[n - 2] == selectionBar_ && kids[n - 1] == bar_
           : n >= 2 && kids[n - 2] == header_ && kids[n - 1] == selectionBar_;
  if (stacked) return;
  header_->raise();
  selectionBar_->raise();
  if (bar_) bar_->raise();
}
