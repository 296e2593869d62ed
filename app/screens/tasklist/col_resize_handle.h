#pragma once
// The thin handle on a column's right edge in the header band: dragging it
// sideways by more than 3 px resizes the column and saves the widths when
// let go; two clicks within 300 ms give the column back its automatic width.
#include <functional>
#include <optional>

#include "base/observable.h"
#include "ui/animation.h"
#include "ui/view.h"

class ColResizeHandle : public ui::View {
 public:
  static constexpr double kWidth = 30;
  static constexpr double kStartTravel = 3;
  static constexpr qint64 kDoubleClickMs = 300;
  static constexpr qint64 kGrowMs = 120;

  struct Callbacks {
    std::function<void(double travel)> onResize;
    std::function<void()> onSave;
    std::function<void()> onDoubleClick;
  };
  explicit ColResizeHandle(Callbacks callbacks, QWidget* parent = nullptr);
  void setCallbacks(Callbacks callbacks) { callbacks_ = std::move(callbacks); }
  bool hovered() const { return hover_; }
  bool dragging() const { return dragging_; }
  // The bar's height: 18 while dragged or hovered, else 12, moving between the two over 120 ms.
  double barHeight() const { return 12 + 6 * tall_.value(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void end();
  void syncTall();

  Callbacks callbacks_;
  bool hover_ = false;
  bool dragging_ = false;
  double pending_ = 0;
  bool resizing_ = false;
  double lastX_ = 0;
  std::optional<qint64> lastClick_;
  ui::AnimationController tall_{kGrowMs};
  Subscription tallWatch_;
};
