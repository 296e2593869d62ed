#include "kit/selection_bar.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "ui/frame_scheduler.h"
#include "ui/icons.h"
#include "ui/theme.h"

SelectionBarButton::SelectionBarButton(QString icon, QString tooltip, bool active, bool destructive,
                                       QWidget* parent)
    : Button(Variant::Text, {}, std::move(icon), parent), active_(active), destructive_(destructive) {
  setToolTip(tooltip);
  setAccessibleName(tooltip);
}

QColor SelectionBarButton::iconColor() const {
  const auto& c = ui::Theme::of(this).colors;
  if (active_) return c.primary;
  return destructive_ ? c.error : c.onSurface;
}

std::optional<ui::ButtonStyle> SelectionBarButton::ownStyle() const {
  const ui::Theme& theme = ui::Theme::of(this);
  ui::ButtonStyle s = theme.looks.selectionAction.style();
  if (active_) s.background = ui::atOpacity(theme.colors.primary, 0.16);
  s.foreground = iconColor();
  s.iconFamily = icons::family();
  return s;
}

void SelectionBarDivider::paintEvent(QPaintEvent*) {
  const auto& c = ui::Theme::of(this).colors;
  QPainter(this).fillRect(QRectF(4, 11, 1, 22),
                          c.outlineVariant.isValid() ? c.outlineVariant : c.onBackground);
}

SelectionBar::SelectionBar(std::vector<QWidget*> children, QWidget* parent)
    : View(parent), children_(std::move(children)) {
  for (QWidget* w : children_) {
    w->setParent(this);
    w->show();
  }
}

// Must agree with widthFor(): three 44 pixel buttons and one divider give 8 + 132 + 9 = 149. The 8
// is the 4 pixels left free at both ends, and 48 leaves 2 above and below a 44 pixel child.
QSize SelectionBar::sizeHint() const {
  int w = 8;
  for (const QWidget* c : children_) w += c->sizeHint().width();
  return QSize(w, 48);
}

void SelectionBar::layoutChildren() {
  int x = 4;
  for (QWidget* c : children_) {
    const QSize s = c->sizeHint();
    c->setGeometry(x, 2, s.width(), s.height());
    x += s.width();
  }
}

// Presses on the bar never reach the content below it.
void SelectionBar::mousePressEvent(QMouseEvent* event) { event->accept(); }

void SelectionBar::paintEvent(QPaintEvent*) {
  const auto& c = ui::Theme::of(this).colors;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Half the 0.8 pen width, so the outline is not clipped at the widget's edge.
  const QRectF r = QRectF(rect()).adjusted(0.4, 0.4, -0.4, -0.4);
  QPainterPath stadium;
  stadium.addRoundedRect(r, r.height() / 2, r.height() / 2);
  p.fillPath(stadium, ui::atOpacity(c.surfaceContainer.isValid() ? c.surfaceContainer : c.surface, 0.98));
  p.strokePath(stadium, QPen(ui::atOpacity(c.onSurface, 0.10), 0.8));
}

SelectionBarPortal::SelectionBarPortal(QWidget* child, QWidget* parent) : View(parent), child_(child) {
  child_->setParent(this);
  child_->show();
}

SelectionBarPortal::~SelectionBarPortal() { hide_(); }

void SelectionBarPortal::layoutChildren() {
  child_->setGeometry(rect());
  place();
}

bool SelectionBarPortal::event(QEvent* e) {
  if (e->type() == QEvent::Show && !inserted_) {
    inserted_ = true;
    if (bar_) show_();  // at once on first insertion
  }
  return View::event(e);
}

void SelectionBarPortal::setBar(std::function<QWidget*()> bar, QPointF anchor) {
  bar_ = std::move(bar);
  anchor_ = anchor;
  place();
  // Before the first show the builder is only kept for event(). While a check is pending no second
  // one is queued, since check() reads the latest builder anyway.
  if (!inserted_ || bool(bar_) == isShowing() || checkPending_) return;
  // Shown or hidden after the frame, never in the middle of one.
  checkPending_ = true;
  ++checks_;
  // The portal may be destroyed before the frame ends.
  QPointer<SelectionBarPortal> guard(this);
  ui::FrameScheduler::addPostFrameCallback([guard](qint64) {
    if (guard) guard->check();
  });
  ui::FrameScheduler::scheduleFrame();
}

// Compares afresh, because a bar set and cleared again within one frame needs no change.
void SelectionBarPortal::check() {
  checkPending_ = false;
  if (bool(bar_) == isShowing()) return;
  bar_ ? show_() : hide_();
}

void SelectionBarPortal::show_() {
  if (isShowing()) return;
  // The builder runs only here, so one passed while a bar is up is first used at the next
  // insertion.
  entry_ = ui::Overlay::of(this).insert(bar_());
  entry_->widget()->show();
  place();
}

void SelectionBarPortal::hide_() {
  if (entry_ && entry_->isMounted()) entry_->remove();
  entry_.reset();
}

void SelectionBarPortal::place() {
  QWidget* bar = shownBar();
  if (!bar) return;
  const QPoint at = child_->mapTo(window(), anchor_.toPoint());
  bar->setGeometry(QRect(at, bar->sizeHint()));
}
