#pragma once
// One task of the table: the check column with its circle, one cell per
// shown column, the trailing room and, in the completed section, the
// completion date. It draws the row's tint (selected, active, hovered), its
// divider and the fade of ghost, completed and sub-task rows, the stripes of
// a handle locked by the column sort, and makes the row active when it is
// pressed.
#include <QHash>
#include <QList>
#include <QSet>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "screens/tasklist/active_row.h"
#include "screens/tasklist/add_drop_tab.h"
#include "screens/tasklist/add_to_task.h"
#include "screens/tasklist/cell_editors.h"
#include "screens/tasklist/cell_typing.h"
#include "screens/tasklist/cell_unfolds.h"
#include "screens/tasklist/display_cell.h"
#include "screens/tasklist/model/field_editors.h"
#include "screens/tasklist/model/task_list_model.h"
#include "screens/tasklist/row_lift.h"
#include "screens/tasklist/row_reorder.h"
#include "screens/tasklist/task_completion.h"
#include "screens/tasklist/task_edits.h"
#include "screens/tasklist/task_list_view.h"
#include "ui/animation.h"
#include "ui/view.h"

class CheckCircle;
class MediaCell;
class QPainter;
class TouchDot;
struct CellTextFieldConfig;

namespace task_table {

constexpr double kCheckColumn = 48.5;
constexpr double kTrailing = 44;
constexpr double kCellMargin = 8;

// The parts of the list a row reads and acts on. `alive` keeps them alive while the row holds them.
struct RowParts {
  TaskListModel& model;
  CellEditors& cells;
  CellUnfolds& unfolds;
  CellTyping& typing;
  TaskEdits& edits;
  TaskCompletion& completion;
  FieldEditors& fieldEditors;
  AddToTask& addToTask;
  RowReorder& reorder;
  ActiveRow& activeRow;
  AddDropTab& dropTab;
  const TaskListView& view;
  QString docId;
  std::shared_ptr<const void> alive;
};

// What the rows share: whether the list is view-only, the shown columns with their widths, and the
// way steps are run after the current event.
struct Context {
  bool viewOnly = false;
  QList<ColDef> columns;
  QHash<QString, double> widths;  // column key → shown width
  double completedWidth = 160;
  std::function<void(std::function<void()>)> later;
  double width(const QString& key) const { return widths.value(key, 120); }
};

// The row's fade factor: 0.45 for a ghost, 0.6 in the completed section, 0.72 for a sub-task.
double fadeOf(bool ghost, bool doneSection, bool sub);
// The height of a row of one-line cells.
double rowHeight(double lineSpacing);

// The lines under the check column that join a parent to its sub-tasks.
struct Links {
  bool parent = false;        // a line from under the circle down to the row's bottom
  bool sub = false;           // a line from the row's top down to the circle
  bool siblingBelow = false;  // a sub-task's line going on under its circle to the next one
  bool operator==(const Links&) const = default;
};
// The links of the row at `index` of a section's shown rows, given each sub-task's parent and the
// folded parents.
Links linksOf(const QList<TaskRow>& shown, const QHash<QString, QString>& parentOf,
              const QSet<QString>& folded, qsizetype index, bool doneSection);
// The link lines of a row of height h, at x, in the colour; a parent's line reaches `reach` (0..1) of the
// way from under its circle to the row's bottom edge.
void paintLinks(QPainter& p, const Links& links, double reach, double x, double h, const QColor& colour);

// What the strip under a slid row tells: what letting go does, whether it may, and whether it is due.
struct SwipeHint {
  enum class Glyph { hide, show, makeSub, liftOut, refused };
  QString label;
  Glyph glyph = Glyph::refused;
  bool allowed = false;
  bool armed = false;
  double threshold = 1;  // the shift at which the action is due
};

// How far a parent's line reaches below its circle: it grows as the sub-tasks unfold and goes back as
// they fold. A view that takes another row shows that row's line at once.
class LinkGrow {
 public:
  static constexpr qint64 kGrowMs = 220;

  explicit LinkGrow(QWidget* target);
  // Towards 1 while the row's parent line shows, else towards 0.
  void follow(const QString& rowId, bool shown);
  // The next row followed is taken at once.
  void forget() { row_.reset(); }
  double reach() const { return grow_.value(); }

 private:
  QWidget* target_;
  ui::AnimationController grow_{kGrowMs};
  Subscription ticks_;
  std::optional<QString> row_;
  bool shown_ = false;
};

// The share of their height that the sub-task rows of a parent show while it folds (towards 0) or
// unfolds (towards 1), over 220 ms; the rows are cut from the bottom. A fold the section had when first
// followed, or one made for a drag, shows at once.
class FoldClip {
 public:
  static constexpr qint64 kFoldMs = 220;

  // `moved` runs on every step of a running fold.
  explicit FoldClip(std::function<void()> moved) : moved_(std::move(moved)) {}
  // Takes the section's folded parents; parents folded or unfolded since the last call start moving.
  void follow(bool doneSection, const QSet<QString>& folded, const std::optional<QString>& dragFold);
  // Whether a fold of the section is moving.
  bool moving(bool doneSection) const { return !running_[doneSection ? 1 : 0].empty(); }
  // The share for a sub-task of `parent`.
  double share(bool doneSection, const QString& parent, bool folded) const;

 private:
  struct Running {
    std::unique_ptr<ui::AnimationController> share;
    Subscription ticks;
  };
  std::function<void()> moved_;
  std::optional<QSet<QString>> last_[2];
  std::optional<QString> lastDrag_;
  std::map<QString, Running> running_[2];
};

}  // namespace task_table

class TaskRowView : public ui::View {
 public:
  TaskRowView(task_table::RowParts parts, std::shared_ptr<const task_table::Context> context,
              bool doneSection, QWidget* parent = nullptr);

  // Takes the row's current content; cells whose controller is unchanged stay as they are.
  void setRow(const TaskRow& row, int index);
  const TaskRow& row() const { return row_; }
  // The row's place among the open rows changed while its content did not.
  void setIndex(int index);
  // Its place in its section's rows, as last set.
  int index() const { return index_; }
  bool doneSection() const { return done_; }
  // The title of the parent named above the title of a completed sub-task found by a query; empty when
  // none is named.
  const QString& parentReference() const { return parentRef_; }
  // Where that name is drawn.
  const QRectF& parentReferenceBox() const { return parentRefBox_; }
  CheckCircle* checkCircle() const { return check_; }
  // The cell view of a column; none when the column is not shown.
  QWidget* cell(const QString& columnKey) const { return cells_.value(columnKey); }
  void setContext(std::shared_ptr<const task_table::Context> context);
  using SwipeHint = task_table::SwipeHint;
  // Draws the row slid right by `shift` over the hint strip; 0 puts it back.
  void setSwipe(double shift, SwipeHint hint = {});
  const SwipeHint& swipeHint() const { return swipeHint_; }
  static constexpr qint64 kBadgeTurnMs = 140;
  static constexpr qint64 kBadgePopMs = 240;
  // How far the badge has turned to its armed colours, 0..1; and its scale now.
  double badgeArmed() const { return badgeArm_.value(); }
  double badgeScale() const;
  double swipeShift() const { return swipeShift_; }
  // Shows a finger's dot on the check circle at this strength, 0..1; 0 hides it.
  void setTouch(double strength);
  double touch() const;
  // Fades the row, as rows beside which a dragged row may not land.
  void setDimmed(bool dimmed) { dim_.setDimmed(dimmed); }
  bool dimmed() const { return dim_.dimmed(); }
  double opacity() const { return dim_.opacity(); }
  // How far the parent line below the circle reaches now, 0..1.
  double linkReach() const { return linkGrow_.reach(); }
  // Floats the row on its lift surface while it is dragged.
  void setLifted(bool lifted) { lift_->setLifted(lifted); }
  RowLiftSurface* liftSurface() const { return lift_; }
  // Lets go of the row's cells and hides the view, which may later show another row.
  void release();
  QSize sizeHint() const override;

 protected:
  void layoutChildren() override;
  // Made only wider or narrower, the row keeps its cells where they are: they stand at the columns'
  // widths, not the row's.
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  // Whether the slot's cell can show the column's cell of this row: it is of the same kind, and a text
  // field rests without a live entry.
  bool rebindable(const QWidget* old, const ui::TextEditingController* controller, const QString& key) const;
  // The column's cell for this row: `kept` rebound, or a new cell when there is none.
  QWidget* bindCell(QWidget* kept, const QString& key, ui::TextEditingController* controller,
                    const display_cell::Look& look, bool rollup, std::optional<bool> turnFrom);
  void watchCalendarIssues(bool deadlineShown);
  // What the display cell of a column reads beyond the row.
  display_cell::Facts facts(const QString& key) const;
  // The clicks of a display cell.
  void setUpDisplayCell(DisplayCell* cell, const QString& key);
  CellTextFieldConfig fieldConfig(const QString& key, ui::TextEditingController* controller,
                                  std::optional<bool> turnFrom);
  MediaCell* bindMediaCell(MediaCell* kept, const QString& key);
  bool ghost() const;
  bool sub() const;
  double fade() const;
  QColor tint() const;
  void paintLockStripes(QPainter& p) const;
  void paintParentReference(QPainter& p) const;
  QString parentReferenceOf(const TaskRow& row) const;
  void paintSwipeHint(QPainter& p) const;
  task_table::Links links() const;

  const task_table::RowParts parts_;
  std::shared_ptr<const task_table::Context> context_;
  bool done_;
  TaskRow row_;
  int index_ = 0;
  CheckCircle* check_ = nullptr;
  TouchDot* touch_ = nullptr;  // made on first use
  QHash<QString, QWidget*> cells_;
  QHash<QString, ui::TextEditingController*> bound_;  // the controller each text cell was made on
  QHash<QString, QString> shownText_;                 // what each media cell shows
  QHash<QString, display_cell::Look> shownLook_;      // what each display cell shows
  QHash<QString, bool> expanded_;                     // text cells made to show all their lines
  bool released_ = false;                             // the cells still show the row before
  double swipeShift_ = 0;
  SwipeHint swipeHint_;
  RowLiftSurface* lift_ = nullptr;
  RowDimFade dim_{this};
  ui::AnimationController badgeArm_{kBadgeTurnMs};
  ui::AnimationController badgePop_{kBadgePopMs};
  Subscription badgeTicks_[2];
  task_table::LinkGrow linkGrow_{this};
  Subscription issuesWatch_;
  QString parentRef_;
  QRectF parentRefBox_;
};
