/*
 * Drives a small draggable widget that mirrors the state held by RecordingCenter. Listeners set up
 * in the constructor lead into sync, which resets what belongs to one recording, and into refresh,
 * which settles visibility, geometry and layout in one place. Dragging, expanding and a new area
 * end in refresh too, so the position is derived afresh from area_, the current form and
 * dragOffset_. Nothing shows until place has given a non-empty area.
 */
#include "screens/overlays/recording_overlay.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "base/uncaught.h"
#include "calendar/notification_center.h"
#include "kit/pop_out.h"
#include "recording/recording_center.h"
#include "screens/panes/players/recording_controls.h"
#include "ui/curves.h"
#include "ui/drag_gestures.h"
#include "ui/pointer_router.h"
#include "ui/tap_gestures.h"
#include "ui/theme.h"

using recording_views::Glyph;

namespace {
constexpr int kButton = 36;
constexpr int kPillPad = 10;
constexpr int kOverlayGap = 4;
}  // namespace

RecordingOverlay::RecordingOverlay(QWidget* parent) : ui::View(parent) {
  setObjectName(QStringLiteral("RecordingOverlay"));
  const QColor red(recording_views::kRed);
  open_ = new RecordingButton(Glyph::openInNew, QColor(), QStringLiteral("Open"), kButton, this);
  pause_ = new RecordingButton(Glyph::pause, QColor(), QStringLiteral("Pause recording"), kButton, this);
  stop_ = new RecordingButton(Glyph::stop, red, QStringLiteral("Stop and save"), kButton, this);
  collapse_ = new RecordingButton(Glyph::chevronRight, QColor(), QStringLiteral("Collapse"), kButton, this);
  for (RecordingButton* b : {open_, pause_, collapse_}) b->tinted = false;
  open_->setActive([this] {
    const auto& s = RecordingCenter::state.value();
    if (!s) return;
    // The form goes back to the circle before the tap is posted, so the next time the overlay
    // shows it starts small.
    setExpanded(false);
    NotificationCenter::pendingTap.set(NotificationTap{s->docId, s->taskId});
  });
  pause_->setActive([] {
    const auto& s = RecordingCenter::state.value();
    if (s && s->paused)
      RecordingCenter::resume();
    else
      RecordingCenter::pause();
  });
  stop_->setActive([this] { uncaught::launch(_stop()); });
  collapse_->setActive([this] { setExpanded(false); });

  auto* detector = new ui::GestureDetector(this);
  auto* tap = detector->add(std::make_unique<ui::TapGestureRecognizer>());
  tap->onTap = [this] {
    if (!expanded_) setExpanded(true);
  };
  auto* drag = detector->add(std::make_unique<ui::PanGestureRecognizer>());
  // A drag starts from the clamped rectangle, not from the stored offset, so the element follows
  // the pointer at once even when dragOffset_ lies outside a shrunken area.
  drag->onStart = [this](const ui::DragStartDetails&) { dragFrom_ = elementRect().topLeft(); };
  drag->onUpdate = [this](const ui::DragUpdateDetails& d) {
    // The sum is left unclamped and elementRect limits it on reading. A pointer pushed 30 px past
    // the edge must come back those 30 px before the element moves again.
    dragFrom_ += d.delta.toPoint();
    dragOffset_ = dragFrom_;
    refresh();
  };
  drag->onEnd = [this](const ui::DragEndDetails&) { dragFrom_ = elementRect().topLeft(); };

  watch(pulse_);
  keep(RecordingCenter::state.listen([this](const std::optional<ActiveRecording>&) { sync(); }));
  keep(RecordingCenter::visibleRev.listen([this](int) { refresh(); }));
  // The time is painted rather than held by a child widget, so a tick needs a repaint but no
  // layout.
  keep(RecordingCenter::elapsedMs.listen([this](qint64) { update(); }));
  sync();
}

bool RecordingOverlay::shown() const {
  const auto& s = RecordingCenter::state.value();
  return s && !RecordingCenter::visibleDocs.contains(s->docId);
}

QSize RecordingOverlay::elementSize() const {
  return expanded_ ? QSize(kPillWidth, kPillHeight) : QSize(kCircle, kCircle);
}

// Without a drag the circle in a 400 × 800 area lands at x = 400 - 48 - 6 - 8 = 338 and y = 800 -
// 48 - 6 - 86 = 660. With one, the wanted corner is cut to 6..346 across and 6..746 down.
QRect RecordingOverlay::elementRect() const {
  const QSize size = elementSize();
  const int maxX = area_.width() - size.width() - kEdge;
  const int maxY = area_.height() - size.height() - kEdge;
  int x = dragOffset_ ? dragOffset_->x() : area_.width() - size.width() - kEdge - kRightRoom;
  int y = dragOffset_ ? dragOffset_->y() : area_.height() - size.height() - kEdge - kBottomRoom;
  // An area smaller than the element and its margins pins it to the top left margin.
  x = std::max(kEdge, std::min(x, maxX));
  y = std::max(kEdge, std::min(y, maxY));
  return QRect(QPoint(x, y), size);
}

QString RecordingOverlay::timeText() const {
  return recording_views::truncatedClock(RecordingCenter::elapsedMs.value());
}

void RecordingOverlay::place(const QRect& area) {
  area_ = area;
  refresh();
}

void RecordingOverlay::sync() {
  if (RecordingCenter::active()) {
    // Pausing and resuming also arrive here, and a pulse already running is left alone so that it
    // does not jump back to its start.
    if (!pulse_.isAnimating()) pulse_.repeat(true);
  } else {
    pulse_.stop();
    expanded_ = false;
    stopping_ = false;
    stop_->setBusy(false);
  }
  const auto& s = RecordingCenter::state.value();
  const bool paused = s && s->paused;
  pause_->setLook(paused ? Glyph::play : Glyph::pause, QColor(),
                  paused ? QStringLiteral("Resume recording") : QStringLiteral("Pause recording"));
  refresh();
}

void RecordingOverlay::setExpanded(bool expanded) {
  const bool opening = expanded && !expanded_;
  expanded_ = expanded;
  refresh();
  if (opening && isVisible()) PopOutEffect::grow(this);
}

void RecordingOverlay::refresh() {
  const bool show = shown() && !area_.isEmpty();
  // Read before setVisible changes it, so the grow effect runs on the step from hidden to shown
  // and not on each drag update.
  const bool appearing = show && isHidden();
  if (show) {
    setGeometry(elementRect().translated(area_.topLeft()));
    raise();
  }
  setVisible(show);
  if (appearing) PopOutEffect::grow(this);
  requestLayout();
  update();
}

QCoro::Task<> RecordingOverlay::_stop() {
  // A second press while the first stop is awaited ends here. The widget may be destroyed during
  // that wait, which is why members are touched again only after self is checked.
  if (stopping_) co_return;
  QPointer<RecordingOverlay> self(this);
  stopping_ = true;
  stop_->setBusy(true);
  stop_->setEnabled(false);
  co_await RecordingCenter::stop();
  if (!self) co_return;
  stop_->setEnabled(true);
  // The spinner goes with the recording (sync); a stop that found nothing running ends it here.
  if (!RecordingCenter::active()) {
    stopping_ = false;
    stop_->setBusy(false);
  }
}

void RecordingOverlay::layoutChildren() {
  for (RecordingButton* b : {open_, pause_, stop_, collapse_}) b->setVisible(expanded_);
  if (!expanded_) return;
  // Buttons are placed from the right edge inwards: in the 254 px pill collapse gets x = 254 - 5 -
  // 36 = 213, then stop 173, pause 133 and open 93.
  int x = width() - kPillPad / 2 - kButton;
  const int y = (height() - kButton) / 2;
  for (RecordingButton* b : {collapse_, stop_, pause_, open_}) {
    b->move(x, y);
    x -= kButton + kOverlayGap;
  }
}

void RecordingOverlay::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::Theme::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
  const double radius = r.height() / 2;
  // A soft shadow under the raised surface.
  for (int i = 3; i >= 1; --i) {
    p.setPen(Qt::NoPen);
    p.setBrush(ui::atOpacity(theme.colors.shadow.isValid() ? theme.colors.shadow : Qt::black, 0.05 * i));
    p.drawRoundedRect(r.adjusted(-i + 1, -i + 2, i - 1, i), radius + i, radius + i);
  }
  p.setBrush(theme.colors.surface);
  p.setPen(QPen(ui::atOpacity(theme.colors.outlineVariant, 0.6), 1));
  p.drawRoundedRect(r, radius, radius);

  const auto& s = RecordingCenter::state.value();
  const bool paused = s && s->paused;
  const QColor red(recording_views::kRed);
  const double dotX = expanded_ ? kPillPad + 10 : r.center().x();
  const QPointF dot(dotX, r.center().y());
  if (paused) {
    p.setPen(QPen(red, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(dot, 6, 6);
  } else {
    // The eased pulse moves the dot's opacity between 0.35 and 1, so it dims but does not vanish.
    const double t = ui::curves::easeInOut(pulse_.value());
    p.setPen(Qt::NoPen);
    p.setBrush(ui::atOpacity(red, 0.35 + 0.65 * t));
    p.drawEllipse(dot, 7, 7);
  }
  if (!expanded_) return;
  QFont font = theme.text.labelLarge.font();
  font.setWeight(QFont::DemiBold);
  p.setFont(font);
  p.setPen(theme.colors.onSurface);
  p.drawText(QRectF(dotX + 14, 0, 60, height()), Qt::AlignLeft | Qt::AlignVCenter, timeText());
}
