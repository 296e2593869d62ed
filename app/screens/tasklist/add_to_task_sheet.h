#pragma once
// The add-to-task sheet: a heading with the task's first title line, groups
// of tiles (plan, details, the list's own columns) and a "More" part with
// the hidden schedule and notes fields and the tiles that make a new column.
// A tile closes the menu with its key; the "More"/"Fewer" row opens and
// closes the part, and the menu grows or shrinks with it.
#include <QCoro/QCoroTask>
#include <QList>
#include <functional>
#include <optional>

#include "screens/tasklist/add_to_task.h"
#include "screens/tasklist/task_list_view.h"
#include "ui/animation.h"
#include "ui/view.h"

class DialogText;
class PlateButton;

class AddToTaskSheet : public ui::View {
 public:
  static constexpr int kMaxWidth = 400;
  static constexpr qint64 kMoreMs = 220;
  // Without `withFiles` the attachments tile is left out.
  AddToTaskSheet(AddSheet sheet, bool withFiles, QWidget* parent = nullptr);
  QSize sizeHint() const override;

  PlateButton* tile(const QString& key) const;
  QList<PlateButton*> tiles() const { return tiles_; }
  // The "More"/"Fewer" row and what it reads.
  PlateButton* moreRow() const { return more_; }
  QString moreText() const;
  bool moreOpen() const { return AddToTask::moreOpen; }
  // Flips the "More" part.
  void toggleMore();

 protected:
  void layoutChildren() override;

 private:
  struct GroupViews {
    DialogText* title = nullptr;
    QList<PlateButton*> tiles;
  };
  QList<GroupViews> build(const QList<AddSheetGroup>& groups, QWidget* parent);
  // Places the groups from y in the width; gives the y after them.
  static int place(const QList<GroupViews>& groups, int y, int width);
  static int heightOf(const QList<GroupViews>& groups);
  int headHeight() const;
  // The menu panel around the sheet takes the sheet's new height, keeping its bottom edge.
  void growMenu();

  AddSheet sheet_;
  bool withFiles_;
  DialogText* heading_ = nullptr;
  DialogText* titleLine_ = nullptr;
  QList<GroupViews> groups_;
  QWidget* morePart_ = nullptr;
  QList<GroupViews> moreGroups_;
  QList<PlateButton*> tiles_;
  PlateButton* more_ = nullptr;
  ui::AnimationController open_{kMoreMs};
  Subscription openTick_;
};

namespace add_to_task {
// Opens the sheet as a docked menu growing out of the point; the chosen key, or none when dismissed.
QCoro::Task<std::optional<QString>> showAddToTask(QWidget* context, AddSheet sheet, bool withFiles,
                                                  std::optional<QPointF> popFrom);
}  // namespace add_to_task
