#pragma once
// The keys of a task list on a desktop. In a cell being typed in: Escape
// ends the cell's editing and keeps the list open, Tab and Shift+Tab go to
// the next or previous cell of the row and on to the next or previous row,
// from the last open row into the completed section and back,
// Ctrl+Enter in a title adds the next task below; while the cell's
// suggestions show, the arrow keys, Return and Escape work them first.
// Tab also stops at the cells that open an editor or a drop-down (dates,
// choices, the location): Return or Space opens it, Escape leaves the cell.
// Elsewhere in the list: Ctrl+Z undoes and Ctrl+Shift+Z or Ctrl+Y redoes
// the list's edits, Delete deletes the selected tasks (or the highlighted
// one) after asking, Tab goes into the highlighted row's first cell and
// Shift+Tab into its last. Ctrl+F opens find anywhere in the list.
#include <QtCore/QObject>
#include <functional>
#include <memory>

class CellTextField;
class DisplayCell;
class DocHeaderBar;
class ActiveRow;
class SelectionActions;
class TaskEdits;
class TaskListModel;
class TaskRowMenu;
class TaskRowView;
class TaskTable;
class QKeyEvent;
class QWidget;

class TaskListKeys : public QObject {
 public:
  struct Steps {
    std::function<void()> undo;
    std::function<void()> redo;
    std::function<void()> openFind;
  };
  // The parts of the list the keys act on.
  struct Parts {
    TaskListModel& model;
    ActiveRow& activeRow;
    TaskEdits& edits;
    SelectionActions& selectionActions;
  };
  TaskListKeys(QWidget* screen, Parts parts, TaskTable& table, TaskRowMenu* rowMenu, Steps steps);
  ~TaskListKeys() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Escape leaves a cell for the list; Tab and Shift+Tab move on from it.
  bool leaveOrMove(QWidget& cell, const QKeyEvent& key);
  bool cellKey(CellTextField& cell, const QKeyEvent& key);
  bool displayCellKey(DisplayCell& cell, const QKeyEvent& key);
  bool listKey(const QKeyEvent& key);
  // Moves the focus to the next (or previous) cell that takes it, across rows; false when there is none.
  bool moveFocus(QWidget& from, bool back);
  // The row's cells that take the keys' focus, in column order, as shown now: those that take typing and
  // those that open an editor; none for no row.
  QList<QWidget*> stops(const TaskRowView* row) const;
  // Gives the row's cell the focus, a typed cell with its text selected, and keeps it in view.
  void enter(const TaskRowView& row, QWidget* cell, bool back);
  // Where Tab or Shift+Tab from the list goes: the highlighted row, else the first row in view that takes
  // typing; none when there is no such row.
  const TaskRowView* rowToEnter() const;
  // Whether the keys of the focused widget are the list's: the screen and all in it, and the screen's
  // boundary while it holds the focus.
  bool takesListKeys(const QWidget* focus) const;
  // The cell of the table that holds the widget; none outside every cell.
  CellTextField* cellOf(QWidget* widget) const;

  QWidget* screen_;
  TaskListModel& model_;
  ActiveRow& active_;
  TaskEdits& edits_;
  SelectionActions& picked_;
  TaskTable& table_;
  TaskRowMenu* rowMenu_;  // none in a view-only list
  Steps steps_;
};
