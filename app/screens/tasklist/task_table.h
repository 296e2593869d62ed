#pragma once
// The scrolling body of the task list screen: the header band, the open
// rows, the completed header and the completed rows in one table as wide
// as its shown columns. The whole table scrolls sideways; below the header
// the rows scroll up and down. Rows are kept by section and task id, so a
// rebuild updates them in place and a cell being typed in stays as it is.
// A press on a row makes it the active row; a press outside the rows drops
// the active row and the editing row.
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "base/clock.h"
#include "screens/tasklist/task_row_view.h"
#include "ui/view.h"

class CompletedHeader;
class TaskHeaderBand;
namespace ui {
class ScrollView;
}

class TaskTable : public ui::View {
 public:
  TaskTable(std::shared_ptr<TaskListScreenState> state, bool viewOnly, QWidget* parent = nullptr);
  // Shows a notice of the table's gestures.
  std::function<void(const QString&)> onNotice;
  ~TaskTable() override;

  // Builds the rows from the state now.
  void rebuild();
  TaskRowView* rowView(const QString& id, bool doneSection = false) const;
  // Scrolls the row to 30 % of the rows' view over 250 ms.
  void revealRow(const QString& id, bool doneSection);
  // The rows in the order shown, each section's rows folded out of sight included.
  QList<TaskRowView*> rows(bool doneSection) const;
  TaskHeaderBand* header() const { return header_; }
  CompletedHeader* completedHeader() const { return completedHeader_; }
  ui::ScrollView* verticalScroll() const { return vScroll_; }
  ui::ScrollView* horizontalScroll() const { return hScroll_; }
  double tableWidth() const { return tableWidth_; }
  // The shown width of a column: the user's width, else its stored one.
  double widthOf(const QString& key) const;

 protected:
  void layoutChildren() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void layoutRows();
  void rowPressed(TaskRowView* row);
  // A press that may become a row's sideways slide; true when the event is the slide's.
  bool swipeEvent(QEvent::Type type, TaskRowView* row, QPointF at);
  QString swipeLabel() const;
  // Selection: a long press starts it, a press flips a row in it; true when the event is taken.
  bool selectionEvent(QEvent::Type type, TaskRowView* row, QPointF at);
  void pressOutsideRows();
  bool folded(const TaskRowView* row) const;
  std::shared_ptr<task_table::Context> makeContext() const;
  void updateRows();

  std::shared_ptr<TaskListScreenState> state_;
  bool viewOnly_;
  std::shared_ptr<const task_table::Context> context_;
  ui::ScrollView* hScroll_ = nullptr;
  QWidget* inner_ = nullptr;
  TaskHeaderBand* header_ = nullptr;
  ui::ScrollView* vScroll_ = nullptr;
  QWidget* rowsBox_ = nullptr;
  CompletedHeader* completedHeader_ = nullptr;
  QHash<QString, TaskRowView*> rowViews_;  // "a" or "c" + task id
  QList<TaskRowView*> open_;
  QList<TaskRowView*> done_;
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
    TaskListScreenState::SwipeAct act;
  };
  std::optional<Swipe> swipe_;
  // A press held still on a row's cells selects the row.
  Timer longPress_;
  std::optional<QString> longPressRow_;
  QPointF longPressAt_;
  bool swallowRelease_ = false;
  bool dirty_ = true;
};
