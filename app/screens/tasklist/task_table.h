#pragma once
// The scrolling body of the task list screen: the header band, the open
// rows, the completed header and the completed rows in one table as wide
// as its shown columns. The whole table scrolls sideways; below the header
// the rows scroll up and down. Only the rows in or near the view are built;
// the others are laid out at their last measured height, and row views that
// leave the view are kept for the rows that come into it. Built rows are
// kept by section and task id, so a rebuild updates them in place and a cell
// being typed in stays as it is. A press on a row makes it the active row; a
// press outside the rows drops the active row and the editing row. A drag on
// an open row's check column moves the row to a new place; Esc calls the
// drag off.
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "base/clock.h"
#include "screens/tasklist/column_fitting.h"
#include "screens/tasklist/column_sizing.h"
#include "screens/tasklist/fold_demo.h"
#include "screens/tasklist/pin_settle.h"
#include "screens/tasklist/row_slide.h"
#include "screens/tasklist/selection_mode.h"
#include "screens/tasklist/task_loads.h"
#include "screens/tasklist/task_row_view.h"
#include "ui/view.h"

class AddButtonHint;
class CellTextField;
class RowAddDrop;
class RowsPort;
class CompletedHeader;
class FullTrackScrollbar;
class TaskHeaderBand;
namespace ui {
class ScrollView;
}

class TaskTable : public ui::View {
 public:
  // The parts of the list the table uses beyond those of its rows.
  struct Parts {
    task_table::RowParts rows;
    TaskLoads& loads;
    ColumnFitting& fitting;
    ColumnSizing& sizing;
    PinSettle& pinSettle;
    SelectionMode& selectionMode;
    RowSlide& slide;
  };
  TaskTable(Parts parts, bool viewOnly, QWidget* parent = nullptr);
  // Shows a notice of the table's gestures.
  std::function<void(const QString&)> onNotice;
  ~TaskTable() override;

  // Builds the rows from the model now.
  void rebuild();
  TaskRowView* rowView(const QString& id, bool doneSection = false) const;
  // Scrolls the row to 30 % of the rows' view over 250 ms.
  void revealRow(const QString& id, bool doneSection);
  // The built rows in the order shown, folded rows near the view included.
  QList<TaskRowView*> rows(bool doneSection) const;
  // The demo a parent plays when a slide gives it its first sub-task.
  const FoldDemo& foldDemo() const { return foldDemo_; }
  void playFoldDemo(const QString& parentId) { foldDemo_.play(parentId); }
  // What the rows share now: the shown columns and their widths.
  const std::shared_ptr<const task_table::Context>& context() const { return context_; }
  // The row views made so far: those showing rows and the spare ones.
  qsizetype viewCount() const {
    return rowViews_[0].size() + rowViews_[1].size() + pool_[0].size() + pool_[1].size();
  }
  // Every row of the section in the order shown, built or not.
  qsizetype rowCount(bool doneSection) const;
  // Where the row lies in the rows' column; none when it is not in the table.
  std::optional<QRectF> rowBox(const QString& id, bool doneSection = false) const;
  FullTrackScrollbar* verticalBar() const { return vBar_; }
  // The open row being dragged to a new place; none when no drag runs.
  std::optional<QString> draggedRow() const;
  // The global y of the floating bottom bar's top; none when there is no bar.
  std::function<std::optional<double>()> footerTop;
  // Scrolls the rows after the next frame so that the edited cell (or its caret) stays clear of the
  // header and the bottom bar, adding room below the last row when the rows cannot scroll so far.
  void scheduleKeepInView();
  // After a move of the focus by the keys: the edited cell is kept in view as above and, after the
  // frame, the table slides sideways until the cell shows whole, clear of the add strip.
  void keepKeyedCellInView();
  // Gives the keys back to the task's cell of the column after an editor it opened closed, wherever the
  // row went meanwhile, its row highlighted and kept in view; the list takes them when the row is not shown.
  void handKeysBack(const QString& id, const QString& key);
  double endRoomExtra() const { return kbRoom_; }
  // The width added at the right end so that a tapped cell of the last columns clears the add strip.
  double dropRoom() const { return dropRoom_; }
  static constexpr double kDropStrip = 47;
  static constexpr double kMaxDropRoom = 48;
  TaskHeaderBand* header() const { return header_; }
  CompletedHeader* completedHeader() const { return completedHeader_; }
  ui::ScrollView* verticalScroll() const { return vScroll_; }
  ui::ScrollView* horizontalScroll() const { return hScroll_; }
  double tableWidth() const { return tableWidth_; }
  // The shown width of a column: the user's width, else its stored one.
  double widthOf(const QString& key) const;
  // The row-add drop over the table's right edge; none in a view-only list.
  RowAddDrop* rowAddDrop() const { return drop_; }
  // The hint under the open rows of a list of fewer than three tasks; none in a view-only list.
  AddButtonHint* addHint() const { return addHint_; }

  // Shown, it and its rows are drawn in the frame already asked for, once.
  void setVisible(bool visible) override;

 protected:
  void layoutChildren() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Entry {
    TaskRow row;
    double y = 0;
    double h = 0;
    bool hidden = false;  // folded away or in the hidden completed section
    double full = 0;      // the row's own height; more than h while its parent folds or unfolds
  };
  void layoutRows();
  bool showsAddHint() const;
  // The hint spans the visible width wherever the table is scrolled sideways.
  void placeAddHint();
  double placeEntries(QList<Entry>& entries, double y, bool visible);
  // Builds the rows in or near the view and lets the others' views go; true when a height changed.
  bool buildNearView();
  // Lays the rows out building every row near the view, the warm extent's too.
  void buildWarmRows();
  // Once the rows are there, idle time widens the reach of buildNearView step by step, so that the
  // rows below the fold are built before they are scrolled to.
  void startWarming();
  TaskRowView* viewFor(const Entry& entry, bool doneSection, QHash<QString, TaskRowView*>& built);
  // Where the row's view lies in the rows' port.
  QRect placeOf(const Entry& entry) const;
  // Shows the view as the entry wants it; it is put at its place first.
  void placeView(TaskRowView* view, const Entry& entry);
  double approxRowHeight() const;
  // The scroll position as the scroll view places its content, to whole pixels.
  int scrollTop() const;
  // A drag on an open row's handle: true when the event is the drag's.
  bool reorderEvent(QEvent::Type type, TaskRowView* row, QPointF at);
  // Esc during a drag: the row goes back to its place and nothing is written.
  void cancelDrag();
  qsizetype dropIndex() const;
  void autoScroll();
  void keepEditingCellInView();
  // The keyboard came to rest at a new height: the edited cell is kept in view again, and the room
  // an edit added below the rows goes once the keyboard is gone.
  void keyboardSettled(double height);
  // A click on a cell of the active row slides the table sideways, after the frame, so that the cell
  // ends clear of the add strip at the right edge, adding up to 48 px of room for it.
  void noteCellTap(TaskRowView* row, QPointF global);
  void scheduleClearOfDrop();
  void clearCellOfDrop();
  // Once no row is active the table slides back by the added room, which then goes.
  void giveBackDropRoom();
  void setDropRoom(double room);
  void keepEditedCellSideways();
  // The cell of this table that has the keyboard focus; none when no cell is edited.
  CellTextField* editedCell() const;
  // The cell the keys are in: the edited one, or a cell that opens an editor with the focus.
  QWidget* keyedCell() const;
  double footerReserve(double viewportBottom) const;
  void rowPressed(TaskRowView* row);
  // A press that may become a row's sideways slide; true when the event is the slide's.
  bool swipeEvent(QEvent::Type type, TaskRowView* row, QPointF at);
  QString swipeLabel() const;
  FoldDemo::Host foldDemoHost();
  // Draws the demo's frame on the parent's row, when it is built.
  void showFoldDemo(const QString& id, const FoldDemo::Frame& frame);
  // Selection: a long press starts it, a press flips a row in it; true when the event is taken.
  bool selectionEvent(QEvent::Type type, TaskRowView* row, QPointF at);
  void pressOutsideRows();
  // Whether a press there lies on the sideways scrollbar's thumb, or near enough for a finger.
  bool onSidewaysThumb(QPointF global) const;
  // The shown columns with their widths, fitted to the measured rows.
  std::shared_ptr<task_table::Context> makeContext(const QList<TaskRow>& open,
                                                   const QList<TaskRow>& completed) const;
  // Rows changed in place: the table takes them again; the columns are fitted again only when a width
  // may have changed. True when it laid the table out.
  bool takeRows();
  // `changed`: the rows whose content or look changed, the only ones the built rows take again; none:
  // every built row takes its row again.
  // `steps`: how the shown rows were derived in place since the entries were made from them; the entries
  // take the same steps instead of being made again from every row.
  void applyRows(std::shared_ptr<const task_table::Context> context, const QList<TaskRow>& open,
                 const QList<TaskRow>& completed, const std::optional<QSet<QString>>& changed = std::nullopt,
                 const std::optional<QList<ShownStep>>& steps = std::nullopt);
  // Takes the section's steps on the entries: a row put in gets an entry from `rows`, and `placed` tells
  // where each such row is once all steps are taken. False when the steps do not lead to `rows`.
  static bool stepEntries(QList<Entry>& entries, const QList<TaskRow>& rows, const QList<ShownStep>& steps,
                          bool doneSection, QHash<QString, qsizetype>& placed);
  // Works out both of the column's totals, the open one for the header and the completed one for the
  // completed header, in one walk of the rows.
  void fillTotals(const QString& key);
  void activeRowChanged(const std::optional<QString>& now);
  // Moves the row-add drop to the row it is for now.
  void syncDrop();
  void openAddToTask(const QString& id, std::function<std::optional<QPointF>()> origin);

  const task_table::RowParts rowParts_;
  TaskListModel& model_;
  CellEditors& cells_;
  CellTyping& typing_;
  AddToTask& addToTask_;
  RowReorder& reorder_;
  ActiveRow& active_;
  AddDropTab& dropTab_;
  const TaskListView& view_;
  TaskLoads& loads_;
  ColumnFitting& fitting_;
  ColumnSizing& sizing_;
  PinSettle& pinSettle_;
  SelectionMode& selectionMode_;
  RowSlide& slide_;
  bool viewOnly_;
  std::shared_ptr<const task_table::Context> context_;
  ui::ScrollView* hScroll_ = nullptr;
  QWidget* inner_ = nullptr;
  TaskHeaderBand* header_ = nullptr;
  ui::ScrollView* vScroll_ = nullptr;
  QWidget* rowsBox_ = nullptr;  // the rows' column, which only gives the scroll view its extent
  RowsPort* port_ = nullptr;    // where the built rows lie
  CompletedHeader* completedHeader_ = nullptr;
  FullTrackScrollbar* vBar_ = nullptr;
  QHash<QString, TaskRowView*> rowViews_[2];  // the built rows of the open and the completed section by id
  QList<TaskRowView*> pool_[2];               // spare row views of the open and the completed section
  QList<Entry> open_;
  QList<Entry> done_;
  QHash<QString, double> heights_[2];  // measured row heights by section and task id
  double completedHeaderY_ = 0;
  bool building_ = false;
  // A press on an open row's handle, and the drag it may become.
  struct Hold {
    QString id;
    qsizetype index = 0;
    QPointF down;
    QPointF at;
    bool locked = false;  // a row that cannot move under the column sort
    bool explained = false;
    bool dragging = false;
    bool cancelled = false;  // the drag was called off; the rest of the press does nothing
    double grab = 0;         // from the row's top to the pointer
    bool finger = false;     // a finger or pen, which holds the handle a moment before it lifts
    bool armed = true;       // a mouse at once; a finger or pen once held still long enough
  };
  std::optional<Hold> hold_;
  Timer _holdTimer;
  // Whether the press being handled came from a finger or pen.
  bool pressByFinger_ = false;
  // An armed hold of a finger or pen keeps the table from scrolling under the row it moves.
  bool fingerHoldArmed() const { return hold_ && hold_->finger && hold_->armed; }
  Timer autoScroll_;
  bool keepQueued_ = false;
  bool keyedKeep_ = false;  // the next keep is for a cell the keys reached, its text selected
  double kbRoom_ = 0;       // room below the last row for an edited cell near the end
  double dropRoom_ = 0;
  // The last click on a cell: when, the column and the row.
  struct CellTap {
    qint64 ms = 0;
    QString column;
    QString row;
  };
  std::optional<CellTap> lastCellTap_;
  QPointF tapDownAt_;
  Timer dropRoomBack_;
  int viewportH_ = -1;
  double tableWidth_ = 0;
  struct Swipe {
    QPointer<TaskRowView> row;
    QPointF down;
    QPointF last;
    qint64 lastMs = 0;
    double velocity = 0;
    double raw = 0;
    bool active = false;
    bool folds = false;
    bool hides = false;
    bool needsHold = false;  // a plain task slid by a finger or pen: only once its hold armed
    RowSlide::Act act;
  };
  std::optional<Swipe> swipe_;
  FoldDemo foldDemo_{foldDemoHost()};
  // A press held still on a row's cells selects the row.
  Timer longPress_;
  std::optional<QString> longPressRow_;
  QPointF longPressAt_;
  bool swallowRelease_ = false;
  bool dirty_ = true;
  bool rowsDirty_ = false;              // rows changed in place since the table last took them
  QHash<QString, QString> totals_;      // the header's amount totals by column, until an amount changes
  QHash<QString, QString> doneTotals_;  // the completed header's
  RowAddDrop* drop_ = nullptr;
  AddButtonHint* addHint_ = nullptr;
  double warmExtent_ = 0;
  // How far beyond the view the rows are built at once: 250 px and the height of a keyboard at rest.
  double aheadExtent_ = 0;
  Subscription viewportTrack_;
  bool warming_ = false;
  bool buildingWarm_ = false;
  bool warmQueued_ = false;  // rows the warm extent brought near wait for idle time
  bool inViewOnly_ =
      false;              // from the first rows until idle time or a scroll: only the rows in view are built
  double inViewTop_ = 0;  // the scroll position of the first rows
  double addHintY_ = 0;
  bool dropQueued_ = false;
  std::optional<QString> shownActive_;  // the active row the rows were last drawn with
  task_table::FoldClip foldClip_{[this] { requestLayout(); }};
};
