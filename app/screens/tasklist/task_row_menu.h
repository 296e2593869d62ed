#pragma once
// The actions of one task row, as a right click on the row offers them in a
// menu and the Delete key reaches them: selecting the row (as a long press
// does), duplicating it, moving or copying it to another list, and deleting
// it with the question the selection asks first. Outside selection mode an
// action takes the row alone and leaves no selection behind.
#include <QtCore/QObject>
#include <QtCore/QPoint>
#include <QtCore/QPointF>
#include <QtCore/QStringList>
#include <memory>

#include "ui/route.h"

class ActiveRow;
class SelectionActions;
class SelectionMode;
class TaskListModel;
class QWidget;

class TaskRowMenu : public QObject {
 public:
  // The labels, in menu order; the index of one is what `run` takes.
  enum Action { select, duplicate, moveOrCopy, remove };
  static QStringList labels();

  // `table`: the widget whose rows take right clicks; `viewOnly`: no menu.
  // The parts of the list the menu acts on; `alive` keeps them until a step it runs is done.
  struct Parts {
    TaskListModel& model;
    ActiveRow& activeRow;
    SelectionMode& selectionMode;
    SelectionActions& selectionActions;
    std::shared_ptr<const void> alive;
  };
  TaskRowMenu(Parts parts, QWidget* table, bool viewOnly);
  ~TaskRowMenu() override;

  // Opens the row's menu growing from the point (window coordinates); done when the chosen action
  // has run.
  ui::RouteFuture open(const QString& id, QPointF windowPoint);
  // Runs one action on the row.
  void run(Action action, const QString& id);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Opens the menu of the row under the point (global); false when no row of the table takes it.
  bool openAt(QPoint global);

  TaskListModel& model_;
  ActiveRow& active_;
  SelectionMode& selectionMode_;
  SelectionActions& picked_;
  std::shared_ptr<const void> alive_;
  QWidget* table_;
  bool viewOnly_;
};
