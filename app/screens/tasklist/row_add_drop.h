#pragma once
// The row-add drop: a small tab shaped like a drop that slides out of the
// table's right edge beside one row and carries an add glyph. A click on it
// opens the add-to-task sheet for that row; a drag up or down on it scrolls
// the rows. The table chooses the row and tells the tab where the row's
// centre is; the tab slides out beside a new row and back in when it has
// none, staying where it stands while it slides back.
#include <QPainterPath>
#include <QString>
#include <functional>
#include <optional>

#include "ui/animation.h"
#include "ui/view.h"

namespace row_add_drop {
// The tab's outline for how far it stands out (reach −16 hidden to 23 out) in a box of w × h.
QPainterPath outline(double reach, double w, double h);
// The reach for the animation's value: ease-out-back while coming out, ease-in while going back.
double reachOf(double value, bool comingOut);
}  // namespace row_add_drop

class RowAddDrop : public ui::View {
 public:
  static constexpr int kW = 50;
  static constexpr int kH = 56;
  static constexpr qint64 kOutMs = 420;
  static constexpr qint64 kBackMs = 200;
  explicit RowAddDrop(QWidget* parent = nullptr);

  // The row the tab is for; none slides it back in (unless the mouse is over it).
  void setTarget(const std::optional<QString>& row);
  const std::optional<QString>& tabRow() const { return tabRow_; }
  // The centre of the tab's row in the parent, and the band it may stand in; none hides it.
  void place(std::optional<double> centreY, double minY, double maxY, double rightX);
  // Whether the tab takes a click now: it has a row and is not fully in.
  bool clickable() const;
  bool hovered() const { return hovered_; }
  double reach() const;
  // The glyph's centre when the tab is fully out, in global coordinates.
  std::optional<QPointF> origin() const;
  ui::AnimationController& animation() { return c_; }

  std::function<void(QString row, std::function<std::optional<QPointF>()> origin)> onPress;
  std::function<void(std::optional<QString> row)> onHover;
  std::function<void(double dy)> onScrollBy;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void slideBack();
  std::optional<QString> target_;
  std::optional<QString> tabRow_;
  ui::AnimationController c_{kOutMs};
  Subscription tick_;
  bool comingOut_ = true;
  bool hovered_ = false;
  bool pressed_ = false;
  bool dragging_ = false;
  QPointF downAt_;
  QPointF lastAt_;
  bool placed_ = false;
};
