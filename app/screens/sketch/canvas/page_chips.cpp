/*
 * Draws the pill that stands for a recording pinned to a page and turns presses on it into a tap
 * or a hold and drag. A chip sizes itself from its texts, and layout and painting share the same
 * measures, so a change to one needs the same change in the other. A press goes through down, move
 * and release, with a timer deciding when it becomes a hold. The chip moves and stores nothing
 * itself: it reports to its owner through callbacks. While it owns a press it sets a claim on the
 * shared tools, which is released after the event has been delivered.
 */
#include "screens/sketch/canvas/page_chips.h"

#include <QtCore/QLineF>
#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <algorithm>
#include <cmath>

#include "recording/recording_center.h"
#include "screens/panes/attachments/locate_pulse.h"
#include "screens/panes/players/sketch_audio.h"
#include "ui/box_decoration.h"
#include "ui/pointer_router.h"
#include "ui/theme.h"

namespace {

QFont chipFont(double pixels, int weight) {
  QFont font(QStringLiteral("Inter"));
  // Rounded to whole pixels and kept at 1 or more, since Qt refuses a pixel size of zero. 10.5 at
  // a scale of 1.5 gives 16.
  font.setPixelSize(std::max(1, int(std::lround(pixels))));
  font.setWeight(QFont::Weight(weight));
  return font;
}

QFont glyphFont(double pixels) {
  QFont font = sketch_cover::chipIconFont();
  font.setPixelSize(std::max(1, int(std::lround(pixels))));
  return font;
}

}  // namespace

PageChip::PageChip(Inputs inputs, QWidget* parent)
    : ui::View(parent), in_(std::move(inputs)), pulse_(std::make_unique<LocatePulse>(this)) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  auto* detector = new ui::GestureDetector(this);
  detector->onPointer = [this](const ui::PointerEvent& e) {
    switch (e.phase) {
      case ui::PointerPhase::Down:
        _down(e);
        break;
      case ui::PointerPhase::Move:
        _move(e);
        break;
      // A cancelled press takes the same way out as a lifted one, so the hold and the claim end
      // too. Only the tap depends on the phase.
      case ui::PointerPhase::Up:
      case ui::PointerPhase::Cancel:
        _release(e);
        break;
      default:
        break;
    }
  };
  holdTimer_.setCallback([this] { _holdFired(); });
  watch(lift_);
  watch(elevation_);
  // Live chips change their size with the time they show.
  keep(RecordingCenter::state.listen([this](const std::optional<ActiveRecording>&) { _refit(); }));
  keep(RecordingCenter::elapsedMs.listen([this](const qint64&) { _refit(); }));
  if (in_.tools)
    keep(in_.tools->locate.listen([this](const std::optional<LocateRequest>&) { _syncPulse(); }));
  _syncPulse();
  setAccessibleName(shownTitle());
  resize(sizeHint());
}

bool PageChip::pulsing() const { return pulse_->playing(); }

PageChip::~PageChip() {
  holdTimer_.stop();
  // A queued release is dropped along with its chip, so a claim that is held or still waiting to
  // be released must be given back here, or the tools would stay claimed.
  if ((claimed_ || unclaimPending_) && in_.tools) in_.tools->claimed = false;
}

void PageChip::setInputs(Inputs inputs) {
  // Compared before the inputs are replaced, because the locate listener is tied to the tools
  // object and a new one needs its own.
  const bool toolsChanged = inputs.tools != in_.tools;
  in_ = std::move(inputs);
  if (toolsChanged && in_.tools)
    keep(in_.tools->locate.listen([this](const std::optional<LocateRequest>&) { _syncPulse(); }));
  setAccessibleName(shownTitle());
  resize(sizeHint());
  update();
}

// A live chip's texts change its size.
void PageChip::_refit() {
  setAccessibleName(shownTitle());
  resize(sizeHint());
  update();
}

void PageChip::_syncPulse() {
  const std::optional<LocateRequest> request = in_.tools ? in_.tools->locate.value() : std::nullopt;
  // A request for another object clears the mark, so at a new request a chip that was pulsing for
  // an earlier one lets go of it.
  pulse_->setMark(request && request->objectId == in_.id ? std::optional<int>(request->sequence)
                                                         : std::nullopt);
}

bool PageChip::live() const {
  const std::optional<ActiveRecording>& running = RecordingCenter::state.value();
  return running && running->recId == in_.id;
}

bool PageChip::paused() const { return live() && RecordingCenter::state.value()->paused; }

QString PageChip::shownTitle() const {
  // The running recording takes precedence over the stored title, which may not exist yet. An
  // empty title falls back to the same word.
  if (live()) return paused() ? QStringLiteral("Paused") : QStringLiteral("Recording");
  if (!in_.info || in_.info->title.isEmpty()) return QStringLiteral("Recording");
  return in_.info->title;
}

std::optional<QString> PageChip::shownTrailing() const {
  // The division is done in integers, so the clock steps in whole seconds: 61999 ms shows as 61
  // seconds.
  if (live()) return sketch_audio::formatClock(double(RecordingCenter::elapsedMs.value() / 1000));
  if (in_.info && in_.info->trailing) return in_.info->trailing;
  return std::nullopt;
}

// Adds up the row that paintEvent lays out: padding, icon, gap, title, padding. At scale 1 a title
// 100 pixels wide gives 132, and a trailing text of 30 makes it 167. The title is capped at 45
// percent of the page width, but not below 60 scaled pixels.
QSizeF PageChip::contentSize() const {
  const double s = in_.scale;
  const QFontMetricsF title(chipFont(10.5 * s, QFont::DemiBold));
  const double maxTitle = std::max(60 * s, 0.45 * in_.pageWidth);
  double w = 8 * s + 12 * s + 4 * s + std::min(title.horizontalAdvance(shownTitle()), maxTitle) + 8 * s;
  if (const std::optional<QString> trailing = shownTrailing()) {
    const QFont bold = chipFont(10.5 * s, QFont::Bold);
    w += 5 * s + QFontMetricsF(bold).horizontalAdvance(*trailing);
  }
  const double h = std::max(12 * s, title.height()) + 10 * s;
  return {std::ceil(w), std::ceil(h)};
}

QSize PageChip::sizeHint() const {
  const QSizeF content = contentSize();
  // The margin on all sides leaves room for the shadow and the lifted size, which would otherwise
  // be cut off at the widget's edge.
  return QSize(int(content.width() + 2 * kMargin), int(content.height() + 2 * kMargin));
}

QRectF PageChip::chipBox() const { return QRectF(QPointF(kMargin, kMargin), contentSize()); }

void PageChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double s = in_.scale;
  const QRectF box = chipBox();
  const double radius = 11 * s;
  // Lifted: 1.08 times as large about its centre, and higher above the page.
  const double grow = 1 + 0.08 * lift_.value();
  // Scaling works from the origin, so the box centre is moved there and back to let the chip grow
  // evenly on all sides.
  p.translate(box.center());
  p.scale(grow, grow);
  p.translate(-box.center());
  ui::paintRaisedShadow(p, box, radius, 1.5 + 4.5 * elevation_.value());
  p.setPen(Qt::NoPen);
  const auto& colors = ui::Theme::of(this).colors;
  const bool isLive = live();
  QColor fill = isLive ? QColor::fromRgba(kLiveRed)
                       : (colors.primaryContainer.isValid() ? colors.primaryContainer : colors.primary);
  if (!isLive) fill.setAlphaF(0.92f);
  const QColor ink = isLive
                         ? QColor(Qt::white)
                         : (colors.primaryContainer.isValid() ? colors.onPrimaryContainer : colors.onPrimary);
  p.setBrush(fill);
  p.drawRoundedRect(box, radius, radius);

  const QRectF icon(box.left() + 8 * s, box.center().y() - 6 * s, 12 * s, 12 * s);
  if (isLive && paused()) {
    p.setBrush(ink);
    const double bar = 3 * s;
    p.drawRoundedRect(QRectF(icon.center().x() - bar - 0.75 * s, icon.top() + 1.5 * s, bar, 9 * s), bar / 2,
                      bar / 2);
    p.drawRoundedRect(QRectF(icon.center().x() + 0.75 * s, icon.top() + 1.5 * s, bar, 9 * s), bar / 2,
                      bar / 2);
  } else if (isLive) {
    p.setBrush(ink);
    p.drawEllipse(icon.center(), 4.5 * s, 4.5 * s);
  } else {
    const QChar glyph = in_.info && !in_.info->icon.isNull() ? in_.info->icon : sketch_cover::micIcon();
    p.setFont(glyphFont(12 * s));
    p.setPen(ink);
    p.drawText(icon.adjusted(-2 * s, -2 * s, 2 * s, 2 * s), Qt::AlignCenter, QString(glyph));
  }
  const QFont titleFont = chipFont(10.5 * s, QFont::DemiBold);
  const QFontMetricsF metrics(titleFont);
  const double maxTitle = std::max(60 * s, 0.45 * in_.pageWidth);
  const QString title = metrics.elidedText(shownTitle(), Qt::ElideRight, maxTitle);
  const double titleX = icon.right() + 4 * s;
  // Measured from the full title and then capped, exactly as in contentSize, so that the trailing
  // text starts where the width was reserved for it.
  const double titleW = std::min(metrics.horizontalAdvance(shownTitle()), maxTitle);
  p.setPen(ink);
  p.setFont(titleFont);
  p.drawText(QRectF(titleX, box.top(), titleW + 1, box.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
  if (const std::optional<QString> trailing = shownTrailing()) {
    p.setFont(chipFont(10.5 * s, QFont::Bold));
    const double x = titleX + titleW + 5 * s;
    p.drawText(QRectF(x, box.top(), box.right() - x, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
               *trailing);
  }
  // Painted last and under the same transform, so the pulse lies over the chip and grows with it.
  pulse_->paint(p, this, box, radius);
}

// ---- hold and drag ----

void PageChip::_down(const ui::PointerEvent& e) {
  // The first pointer owns the chip until it is released; further ones are ignored.
  if (pointer_) return;
  pointer_ = e.pointer;
  downAt_ = e.position;
  holdFired_ = moved_ = strayed_ = false;
  // In view-only mode no hold can start, so the chip can be tapped but not dragged.
  if (!(in_.tools && in_.tools->viewOnly)) holdTimer_.start(kHoldMs);
}

void PageChip::_holdFired() {
  holdTimer_.stop();
  // Each early return here leaves the hold flag unset, so the press may still end as a tap if it
  // qualifies at release.
  if (!pointer_ || !in_.tools) return;
  if (in_.tools->isPalm && in_.tools->isPalm(*pointer_)) return;
  if (in_.tools->touchCount >= 2) return;
  // A desktop gives no selection haptic.
  holdFired_ = true;
  _claim();
  _setHeld(true);
}

void PageChip::_move(const ui::PointerEvent& e) {
  if (!pointer_ || e.pointer != *pointer_) return;
  if (held_) {
    if (e.delta.isNull()) return;
    moved_ = true;
    // Only the step since the last event is passed on; the owner moves the pin and then this
    // widget.
    if (in_.onMove) in_.onMove(e.delta);
    return;
  }
  // Measured from where the press began, so many small steps add up. Once strayed, the press stays
  // so even if it returns, and can become neither a hold nor a tap.
  if (!strayed_ && QLineF(downAt_, e.position).length() > kStraySlop) {
    strayed_ = true;
    holdTimer_.stop();
  }
}

void PageChip::_release(const ui::PointerEvent& e) {
  if (!pointer_ || e.pointer != *pointer_) return;
  pointer_.reset();
  holdTimer_.stop();
  // The drop callback runs code of the owner that may destroy this chip, so nothing of it is
  // touched afterwards without checking.
  const QPointer<PageChip> alive(this);
  // Under a pan of two fingers the press belongs to the view: no tap.
  const bool still = !strayed_ && (!in_.tools || in_.tools->touchCount <= 1);
  if (held_) {
    _setHeld(false);
    // A hold that never moved the chip has nothing to store.
    if (moved_ && in_.onDrop) in_.onDrop();
  } else if (still) {
    // A short press claims only now, so that the page beneath does not take the same release for
    // its own.
    _claim();
  }
  if (!alive) return;
  // A press that became a hold is no tap, even if the chip was not moved.
  const bool tap = e.phase == ui::PointerPhase::Up && !holdFired_ && still;
  _unclaim();
  // Comes last because the tap may rebuild the page and remove this chip.
  if (tap && in_.onTap) in_.onTap();
}

void PageChip::_setHeld(bool held) {
  held_ = held;
  // Size and shadow run on separate clocks, so the chip reaches its full size before its full
  // height.
  lift_.animateTo(held ? 1 : 0, 120);
  elevation_.animateTo(held ? 1 : 0, 200);
}

void PageChip::_claim() {
  claimed_ = true;
  if (in_.tools) in_.tools->claimed = true;
}

void PageChip::_unclaim() {
  if (!claimed_) return;
  claimed_ = false;
  unclaimPending_ = true;
  // Once the event has reached every listener, so that the page beneath still sees the claim.
  QMetaObject::invokeMethod(
      this,
      [this] {
        unclaimPending_ = false;
        // A new press may have claimed before this runs, and its claim must not be cleared.
        if (!claimed_ && in_.tools) in_.tools->claimed = false;
      },
      Qt::QueuedConnection);
}
