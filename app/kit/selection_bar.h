// A stadium-shaped floating bar of round icon buttons and thin separators,
// shown next to a selection, and the portal that shows it in the overlay at a
// point of the view it wraps.
#pragma once

#include <QPointF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ui/controls.h"
#include "ui/overlay.h"
#include "ui/pressable.h"
#include "ui/view.h"

class SelectionBarButton : public ui::Button {
 public:
  SelectionBarButton(QString icon, QString tooltip, bool active = false, bool destructive = false,
                     QWidget* parent = nullptr);
  // The primary colour when active (even when destructive), the error colour when destructive.
  QColor iconColor() const;
  bool isActive() const { return active_; }

 protected:
  // A 38-pixel disc in a 44-pixel hit area, tinted when active.
  std::optional<ui::ButtonStyle> ownStyle() const override;

 private:
  bool active_, destructive_;
};

class SelectionBarDivider : public QWidget {
 public:
  explicit SelectionBarDivider(QWidget* parent = nullptr) : QWidget(parent) {}
  QSize sizeHint() const override { return {9, 44}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class SelectionBar : public ui::View {
 public:
  explicit SelectionBar(std::vector<QWidget*> children, QWidget* parent = nullptr);
  // 44 per button, 9 per divider and 8 of padding: callers place the bar by it before layout.
  static int widthFor(int buttons, int dividers) { return 44 * buttons + 9 * dividers + 8; }
  QSize sizeHint() const override;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  std::vector<QWidget*> children_;
};

// Shows `bar` in the overlay with its top left at `anchor` in the wrapped
// view's coordinates; changes take effect after the frame they happen in.
class SelectionBarPortal : public ui::View {
 public:
  explicit SelectionBarPortal(QWidget* child, QWidget* parent = nullptr);
  ~SelectionBarPortal() override;
  // A bar to show (owned by the portal), or none.
  void setBar(std::function<QWidget*()> bar, QPointF anchor = {});
  bool isShowing() const { return entry_ && entry_->isMounted(); }
  QWidget* shownBar() const { return entry_ && entry_->isMounted() ? entry_->widget() : nullptr; }
  int scheduledChecks() const { return checks_; }

 protected:
  void layoutChildren() override;
  bool event(QEvent* event) override;

 private:
  void show_();
  void hide_();
  void place();
  void check();
  QWidget* child_;
  std::function<QWidget*()> bar_;
  QPointF anchor_;
  std::shared_ptr<ui::OverlayEntry> entry_;
  bool inserted_ = false;
  bool checkPending_ = false;
  int checks_ = 0;
};
