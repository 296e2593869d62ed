/*
 * Draws and drives the controls of a running recording. RecordingCenterControls turns the global
 * state of RecordingCenter into one listener, a pause toggle and a stop action given by the host.
 * LiveRecordingCard listens through it, refreshes its pause button and repaints its text on each
 * change, and runs the stop as a coroutine that may outlast the card. RecordingButton and
 * paintGlyph supply the painted buttons, and a static counter lets one call shake all live cards.
 */
#include "screens/panes/players/recording_controls.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <cmath>
#include <numbers>

#include "base/uncaught.h"
#include "platform/haptics_io.h"
#include "recording/recording_center.h"
#include "ui/controls.h"
#include "ui/theme.h"

using recording_views::Glyph;

namespace recording_views {

// All shapes are fractions of the box's shorter side around its centre, so a glyph keeps its
// proportions at any size. Painter state is saved and restored, so callers keep their own pen and
// brush.
void paintGlyph(QPainter& p, Glyph glyph, const QRectF& box, const QColor& color) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF c = box.center();
  const double s = std::min(box.width(), box.height());
  // Line glyphs thicken with the box but stay at least 1.5 px: a 24 px box gives 2 px, an 18 px
  // box or smaller gives 1.5.
  QPen pen(color, std::max(1.5, s / 12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  switch (glyph) {
    case Glyph::recordDot:
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawEllipse(c, s * 0.3, s * 0.3);
      break;
    case Glyph::pause:
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawRoundedRect(QRectF(c.x() - s * 0.28, c.y() - s * 0.32, s * 0.18, s * 0.64), 1.5, 1.5);
      p.drawRoundedRect(QRectF(c.x() + s * 0.10, c.y() - s * 0.32, s * 0.18, s * 0.64), 1.5, 1.5);
      break;
    case Glyph::pauseCircle:
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(c, s * 0.4, s * 0.4);
      p.drawLine(QPointF(c.x() - s * 0.1, c.y() - s * 0.15), QPointF(c.x() - s * 0.1, c.y() + s * 0.15));
      p.drawLine(QPointF(c.x() + s * 0.1, c.y() - s * 0.15), QPointF(c.x() + s * 0.1, c.y() + s * 0.15));
      break;
    case Glyph::play: {
      QPainterPath tri;
      tri.moveTo(c.x() - s * 0.22, c.y() - s * 0.32);
      tri.lineTo(c.x() + s * 0.32, c.y());
      tri.lineTo(c.x() - s * 0.22, c.y() + s * 0.32);
      tri.closeSubpath();
      p.fillPath(tri, color);
      break;
    }
    case Glyph::stop:
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawRoundedRect(QRectF(c.x() - s * 0.26, c.y() - s * 0.26, s * 0.52, s * 0.52), 2, 2);
      break;
    case Glyph::openInNew:
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      p.drawPolyline(
          QPolygonF({QPointF(c.x() - s * 0.02, c.y() - s * 0.3), QPointF(c.x() - s * 0.3, c.y() - s * 0.3),
                     QPointF(c.x() - s * 0.3, c.y() + s * 0.3), QPointF(c.x() + s * 0.3, c.y() + s * 0.3),
                     QPointF(c.x() + s * 0.3, c.y() + s * 0.02)}));
      p.drawLine(QPointF(c.x() - s * 0.04, c.y() + s * 0.04), QPointF(c.x() + s * 0.32, c.y() - s * 0.32));
      p.drawPolyline(
          QPolygonF({QPointF(c.x() + s * 0.08, c.y() - s * 0.32), QPointF(c.x() + s * 0.32, c.y() - s * 0.32),
                     QPointF(c.x() + s * 0.32, c.y() - s * 0.08)}));
      break;
    case Glyph::chevronRight:
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      p.drawPolyline(QPolygonF({QPointF(c.x() - s * 0.12, c.y() - s * 0.26), QPointF(c.x() + s * 0.14, c.y()),
                                QPointF(c.x() - s * 0.12, c.y() + s * 0.26)}));
      break;
  }
  p.restore();
}

namespace {
// Negative times show as 0:00. Minutes are not folded into hours, so 3600 seconds read 60:00.
QString clockOf(qint64 seconds) {
  seconds = std::max<qint64>(0, seconds);
  return QString::number(seconds / 60) + u':' +
         QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
}
}  // namespace

// The two clocks differ within a second: 59600 ms is 1:00 here and 0:59 in truncatedClock.
QString roundedClock(qint64 ms) { return clockOf(qint64(std::llround(double(ms) / 1000))); }
QString truncatedClock(qint64 ms) { return clockOf(ms / 1000); }

}  // namespace recording_views

// ---- controls ----

RecordingCenterControls::RecordingCenterControls(std::function<QCoro::Task<>()> stopAction)
    : onStop(std::move(stopAction)) {}

// Both subscriptions call one shared listener, and cancelling the returned Subscription cancels
// the pair. The listener gets no values and must read the current state itself.
Subscription RecordingCenterControls::listen(std::function<void()> listener) {
  auto shared = std::make_shared<std::function<void()>>(std::move(listener));
  auto a = std::make_shared<Subscription>(
      RecordingCenter::state.listen([shared](const std::optional<ActiveRecording>&) { (*shared)(); }));
  auto b =
      std::make_shared<Subscription>(RecordingCenter::elapsedMs.listen([shared](qint64) { (*shared)(); }));
  return Subscription([a, b] {
    a->cancel();
    b->cancel();
  });
}

qint64 RecordingCenterControls::elapsedMs() const { return RecordingCenter::elapsedMs.value(); }

// No recording at all counts as not paused, so togglePause then calls pause.
bool RecordingCenterControls::paused() const {
  const auto& s = RecordingCenter::state.value();
  return s && s->paused;
}

void RecordingCenterControls::togglePause() {
  if (paused())
    RecordingCenter::resume();
  else
    RecordingCenter::pause();
}

// Without a stop action this finishes at once. What the action throws reaches the awaiting caller.
QCoro::Task<> RecordingCenterControls::stop() {
  if (onStop) co_await onStop();
}

// ---- round button ----

RecordingButton::RecordingButton(Glyph glyph, QColor color, QString tooltip, int side, QWidget* parent)
    : ui::Button(Variant::Text, {}, {}, parent), glyph_(glyph), color_(color), side_(side) {
  setToolTip(tooltip);
  setFixedSize(side, side);
  // The painter reads glyph_ at paint time, so setLook needs only a repaint. While busy it draws
  // nothing, leaving the middle to the spinner.
  setIconPainter([this](QPainter& p, const QRectF& box, const QColor& ink) {
    if (!busy_) recording_views::paintGlyph(p, glyph_, box, ink);
  });
}

void RecordingButton::setLook(Glyph glyph, QColor color, QString tooltip) {
  glyph_ = glyph;
  color_ = color;
  setToolTip(tooltip);
  update();
}

// The spinner is created on the first busy state and afterwards only shown or hidden. It takes
// half the side, centred: 22 px at (11, 11) in a 44 px button. Being busy does not disable the
// button; the caller does that.
void RecordingButton::setBusy(bool busy) {
  if (busy_ == busy) return;
  busy_ = busy;
  if (busy && !spinner_) {
    spinner_ = new ui::ProgressIndicator(ui::ProgressIndicator::Shape::Circular, this);
    spinner_->setValue(std::nullopt);
  }
  if (spinner_) {
    const int d = side_ / 2;
    spinner_->setGeometry((side_ - d) / 2, (side_ - d) / 2, d, d);
    spinner_->setVisible(busy);
  }
  update();
}

// An empty function disables the button, so handler and enabled state are set together.
void RecordingButton::setActive(std::function<void()> onPress) {
  onPressed = std::move(onPress);
  setEnabled(bool(onPressed));
}

void RecordingButton::resizeEvent(QResizeEvent* event) {
  ui::Button::resizeEvent(event);
  if (spinner_) {
    const int d = side_ / 2;
    spinner_->setGeometry((width() - d) / 2, (height() - d) / 2, d, d);
  }
}

// An invalid colour means the theme's onSurface, looked up here so that it follows the theme. For
// a side of 44 the disc is 42 high, the icon 19.8 and the padding 11.1 on either side, which makes
// the width 42 too and the shape round. The disabled background equals the normal one, so only the
// glyph fades.
std::optional<ui::ButtonStyle> RecordingButton::ownStyle() const {
  const ui::Theme& theme = ui::Theme::of(this);
  const QColor color = color_.isValid() ? color_ : theme.colors.onSurface;
  ui::ButtonStyle s;
  if (tinted) {
    s.background = ui::atOpacity(color, 0.10);
    s.disabledBackground = s.background;
  }
  s.overlay = ui::atOpacity(color, tinted ? 0.08 : 0.12);
  s.foreground = color;
  s.inset = QMarginsF(1, 1, 1, 1);
  s.height = side_ - 2;
  s.iconSize = side_ * 0.45;
  s.horizontalPadding = (s.height - s.iconSize) / 2;
  return s;
}

// ---- live card ----

Observable<int> LiveRecordingCard::_shakes{0};

// A counter gives a new value for each request, where a flag would have to be reset. The haptic
// runs once per call, however many cards listen.
void LiveRecordingCard::shake() {
  _shakes.set(_shakes.value() + 1);
  haptics_io::pressHaptic();
}

LiveRecordingCard::LiveRecordingCard(std::shared_ptr<RecordingCenterControls> controls, QWidget* trailing,
                                     QWidget* parent)
    : ui::View(parent), controls_(std::move(controls)), trailing_(trailing) {
  // The card becomes the Qt parent of the trailing widget and so deletes it with itself.
  if (trailing_) {
    trailing_->setParent(this);
    trailing_->show();
  }
  const QColor red(recording_views::kRed);
  pause_ = new RecordingButton(Glyph::pause, red, QStringLiteral("Pause recording"), 44, this);
  stop_ = new RecordingButton(Glyph::stop, red, QStringLiteral("Stop and save"), 44, this);
  pause_->setActive([this] { controls_->togglePause(); });
  // The press handler cannot await, so the coroutine is launched on its own; _stop rethrows a
  // failure for the launcher to receive.
  stop_->setActive([this] { uncaught::launch(_stop()); });
  watch(pulse_);
  // A repaint alone would shake only the painted parts. The buttons are child widgets and move
  // only when layoutChildren runs.
  keep(shake_.listen([this] { requestLayout(); }));
  watch(shake_);
  keep(_shakes.listen([this](int) { shake_.forward(0); }));
  keep(controls_->listen([this] { sync(); }));
  pulse_.repeat(true);
  setMinimumHeight(kHeight);
  sync();
}

// Three full swings that die out: the factor 6 pi gives three sine periods while v runs from 0 to
// 1, and 1 - v shrinks them. At v = 1/12 the offset is about 9.2 px; at both ends it is zero, so
// the card rests in its place.
double LiveRecordingCard::shakeOffset() const {
  const double v = shake_.value();
  return std::sin(v * std::numbers::pi * 6) * 10 * (1 - v);
}

QString LiveRecordingCard::statusText() const {
  const auto& s = RecordingCenter::state.value();
  if (!s || !s->paused) return QStringLiteral("Recording");
  if (!s->interruption) return QStringLiteral("Paused");
  if (*s->interruption == RecordingInterruption::call) return QStringLiteral("Paused for a call");
  return QStringLiteral("Paused — audio in use");
}

QString LiveRecordingCard::timeText() const { return recording_views::roundedClock(controls_->elapsedMs()); }

// Also runs on each change of the elapsed time, which is what keeps the painted clock moving. The
// invalid colour for the pause glyph selects onSurface in ownStyle, while resume is red.
void LiveRecordingCard::sync() {
  const QColor red(recording_views::kRed);
  if (controls_->paused())
    pause_->setLook(Glyph::recordDot, red, QStringLiteral("Resume recording"));
  else
    pause_->setLook(Glyph::pause, QColor(), QStringLiteral("Pause recording"));
  update();
}

// A second call during a running stop returns at once. The card may be destroyed during the wait,
// so its members are touched afterwards only through the guarded pointer.
QCoro::Task<> LiveRecordingCard::_stop() {
  if (stopping_) co_return;
  QPointer<LiveRecordingCard> self(this);
  stopping_ = true;
  pause_->setEnabled(false);
  stop_->setEnabled(false);
  stop_->setBusy(true);
  // This copy keeps the controls alive until the stop ends, even if the card and its own reference
  // are gone.
  std::shared_ptr<RecordingCenterControls> controls = controls_;
  std::exception_ptr failed;
  try {
    co_await controls->stop();
  } catch (...) {
    // The error is held back so that the buttons are restored after a failure too, and is rethrown
    // only then; the user can try the stop again.
    failed = std::current_exception();
  }
  if (self) {
    stopping_ = false;
    pause_->setEnabled(true);
    stop_->setEnabled(true);
    stop_->setBusy(false);
  }
  if (failed) std::rethrow_exception(failed);
}

// Places the widgets from the right edge inwards. At width 320 and at rest, stop stands at x =
// 266, pause at 218 and a 40 px trailing widget at 174. The shake offset goes into the starting x
// and so moves them all alike.
void LiveRecordingCard::layoutChildren() {
  const int dx = int(std::lround(shakeOffset()));
  int x = width() - 10 + dx;
  const int cy = height() / 2;
  x -= 44;
  stop_->move(x, cy - 22);
  x -= 4 + 44;
  pause_->move(x, cy - 22);
  if (trailing_) {
    const QSize t = trailing_->sizeHint().isValid() ? trailing_->sizeHint() : QSize(40, 40);
    x -= 4 + t.width();
    trailing_->setGeometry(x, cy - t.height() / 2, t.width(), t.height());
  }
}

void LiveRecordingCard::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::Theme::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double dx = shakeOffset();
  p.translate(dx, 0);
  const QColor red(recording_views::kRed);
  const bool paused = controls_->paused();
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  p.setPen(QPen(ui::atOpacity(red, paused ? 0.18 : 0.32), 1));
  p.setBrush(ui::atOpacity(red, paused ? 0.05 : 0.10));
  p.drawRoundedRect(box, 14, 14);
  const QRectF icon(14, height() / 2.0 - 11, 22, 22);
  if (paused)
    recording_views::paintGlyph(p, Glyph::pauseCircle, icon, theme.colors.onSurfaceVariant);
  else
    recording_views::paintGlyph(p, Glyph::recordDot, icon, ui::atOpacity(red, 0.25 + 0.75 * pulse_.value()));
  const double textLeft = 46;
  // The children's x already holds the shake offset, and the painter is shifted by it as well;
  // subtracting dx keeps it from counting twice. At rest in a 320 px card without a trailing
  // widget the text runs from 46 to 210. In a very narrow card the width is clamped to zero.
  const double textRight = (trailing_ ? trailing_->x() : pause_->x()) - dx - 8;
  QFont status = theme.text.labelLarge.font();
  status.setWeight(QFont::DemiBold);
  p.setFont(status);
  p.setPen(theme.colors.onSurface);
  p.drawText(QRectF(textLeft, height() / 2.0 - 20, std::max(0.0, textRight - textLeft), 20),
             Qt::AlignLeft | Qt::AlignVCenter, statusText());
  QFont time = theme.text.bodyMedium.font();
  p.setFont(time);
  p.setPen(theme.colors.onSurfaceVariant);
  p.drawText(QRectF(textLeft, height() / 2.0, std::max(0.0, textRight - textLeft), 20),
             Qt::AlignLeft | Qt::AlignVCenter, timeText());
}
