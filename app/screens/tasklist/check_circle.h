#pragma once
// The circle at the start of every task row: open, done (a tick on a filled
// disc), late (a red ring), or a parent's disc with the number of sub-tasks
// it shows. A click on it near its centre completes or reopens the task.
#include <QColor>
#include <functional>

#include "ui/view.h"

struct CheckCircleLook {
  bool done = false;
  bool full = true;  // a task, or a sub-task with sub-tasks of its own
  bool late = false;
  bool editable = true;
  int count = 0;  // sub-tasks shown under the row; 0: none
  double fade = 1;
};

namespace check_circle {

double diameterOf(bool full);
double boxOf(bool full);
// Whether a click at `distance` from the centre counts: 8.5 for a mouse, 16 for touch.
bool tapHits(double distance, bool touch);

struct Colors {
  QColor ring, fill, disc, mark;
};
// The colours of the look over the theme's primary, on-primary, on-surface, on-surface-variant and late red.
Colors colorsOf(const CheckCircleLook& look, const QColor& primary, const QColor& onPrimary,
                const QColor& onSurface, const QColor& onSurfaceVariant, const QColor& lateRed);

}  // namespace check_circle

class CheckCircle : public ui::View {
 public:
  explicit CheckCircle(QWidget* parent = nullptr);

  void setLook(const CheckCircleLook& look);
  const CheckCircleLook& look() const { return look_; }
  std::function<void()> onTap;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  CheckCircleLook look_;
  bool pressed_ = false;
};
