#pragma once
// The cells of a row that show a value at rest and are changed in an editor
// of their own: the schedule, notification, repeat, status, effort,
// creation and completion dates, the location and the media columns.
#include <QColor>
#include <QFont>
#include <QString>
#include <functional>

#include "tasks/task_store.h"
#include "ui/view.h"

namespace display_cell {

// The text a display cell shows for the row's value of the column; empty for none.
QString textOf(const TaskRow& row, const QString& columnKey);

}  // namespace display_cell

class QPainter;

class DisplayCell : public ui::View {
 public:
  DisplayCell(QString text, double fade, bool late, QWidget* parent = nullptr);

  // Shows another value: the text, fade and lateness given, no total, pin, tooltip or click. The
  // shortened text is kept when the text is the same.
  void rebind(QString text, double fade, bool late);
  const QString& text() const { return text_; }
  QSize sizeHint() const override;
  // Shows the text as a parent's total of its sub-tasks: bold, at the right, on a tinted box.
  void setRollup(bool rollup);
  bool rollup() const { return rollup_; }
  // Shows a place pin before the text, as the location does.
  void setPlaceIcon(bool place);
  bool placeIcon() const { return place_; }
  // Runs on a click of the cell; the cell takes no clicks without it.
  void setOnClick(std::function<void()> onClick);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  const QString& elided(const QPainter& p, int width);

  QString text_;
  QString elided_;
  int elidedWidth_ = -1;
  QFont elidedFont_;
  double fade_;
  bool late_;
  bool rollup_ = false;
  bool place_ = false;
  std::function<void()> onClick_;
  bool pressed_ = false;
};
