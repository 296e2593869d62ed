/*
 * Paints the round cue button and turns short, still presses on it into taps. New state arrives
 * through setData, which compares it with the previous state and starts the pop, ring, opacity and
 * glyph animations whose values paintEvent reads. takesPointers decides both whether a press is
 * recorded and whether mouse events pass through to the page, so syncInput has to run whenever its
 * answer may change. A press is stored on down and judged on up, against the state the cue has by
 * then.
 */
#include "screens/sketch/canvas/write_along_cue.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/clock.h"
#include "ui/curves.h"
#include "ui/pointer_router.h"
#include "ui/theme.h"

WriteAlongCueData WriteAlongCueData::copyWith(const Changes& c) const {
  WriteAlongCueData d = *this;
  if (c.armMs) d.armMs = *c.armMs;
  if (c.fired) d.fired = *c.fired;
  if (c.seq) d.seq = *c.seq;
  if (c.shown) d.shown = *c.shown;
  return d;
}

namespace write_along_cue {

// Coordinates are fractions of s, but the pen stays 2.2 wide at every size. wrap takes precedence
// over back.
void paintGlyph(QPainter& p, double s, bool wrap, bool back, const QColor& color) {
  auto at = [s](double x, double y) { return QPointF(x * s, y * s); };
  QPainterPath path;
  if (wrap) {
    path.moveTo(at(0.66, 0.28));
    path.lineTo(at(0.66, 0.60));
    path.lineTo(at(0.31, 0.60));
    path.moveTo(at(0.42, 0.49));
    path.lineTo(at(0.31, 0.60));
    path.lineTo(at(0.42, 0.71));
  } else if (back) {
    path.moveTo(at(0.70, 0.50));
    path.lineTo(at(0.32, 0.50));
    path.moveTo(at(0.45, 0.37));
    path.lineTo(at(0.32, 0.50));
    path.lineTo(at(0.45, 0.63));
  } else {
    path.moveTo(at(0.30, 0.50));
    path.lineTo(at(0.68, 0.50));
    path.moveTo(at(0.55, 0.37));
    path.lineTo(at(0.68, 0.50));
    path.lineTo(at(0.55, 0.63));
  }
  p.setPen(QPen(color, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
}

// The inset of 1.2 keeps the 2 wide pen inside the box. Progress 0.25 gives a span of -1440, a
// quarter turn clockwise.
void paintRing(QPainter& p, const QRectF& box, double progress, const QColor& color) {
  if (progress <= 0) return;
  p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  // Qt counts angles anticlockwise in 1/16 degree from three o'clock: start at the top, sweep clockwise.
  p.drawArc(box.adjusted(1.2, 1.2, -1.2, -1.2), 90 * 16,
            -int(std::lround(std::min(progress, 1.0) * 360 * 16)));
}

}  // namespace write_along_cue

namespace {

// Overshoots a little before it settles (the incoming glyph).
const ui::Curve kCueGlyphEaseOutBack = ui::curves::cubic(0.175, 0.885, 0.32, 1.275);

}  // namespace

WriteAlongCue::WriteAlongCue(double edgeInset, Actions actions, QWidget* parent)
    : ui::View(parent), inset_(edgeInset), actions_(std::move(actions)) {
  resize(int(kSize + inset_), int(kSize));
  opacity_.setValue(0);
  glyph_.setValue(0);
  watch(pop_);
  watch(opacity_);
  watch(ring_);
  watch(glyph_);
  // A fired cue takes pointers only while the pop runs. Without this listener the mouse attribute
  // would keep its old value after the pop ends, until the next setData.
  keep(pop_.listenStatus([this](ui::AnimationStatus) { syncInput(); }));
  auto* detector = new ui::GestureDetector(this);
  detector->onPointer = [this](const ui::PointerEvent& e) { _onPointer(e); };
  detector->onHover = [this](const ui::PointerEvent& e) {
    if (actions_.onHover) actions_.onHover(e);
  };
  syncInput();
}

// Grows from 1 to 1.3 over the first 35 % of the run, then shrinks to 0.85. It does not return to
// 1 by itself; setData does that by setting pop_ back to 0.
double WriteAlongCue::_popScale(double t) {
  t = std::clamp(t, 0.0, 1.0);
  if (t <= 0.35) return 1.0 + 0.3 * ui::curves::easeOut(t / 0.35);
  return 1.3 - 0.45 * ui::curves::easeIn((t - 0.35) / 0.65);
}

void WriteAlongCue::setData(const WriteAlongCueData& data, bool mirrored) {
  const std::optional<WriteAlongCueData> before = data_;
  data_ = data;
  mirrored_ = mirrored;
  // Only the change to fired starts the pop, so repeated data with fired still set lets it run on.
  if (data.fired && !(before && before->fired)) {
    pop_.setValue(0);
    pop_.animateTo(1, kPopMs);
  } else if (!data.fired && pop_.value() != 0) {
    pop_.setValue(0);
  }
  // The ring is emptied on a new sequence or length, and then fills only for an arrow along the
  // line. A wrap cue leaves it empty.
  if (!before || before->seq != data.seq || before->armMs != data.armMs) {
    ring_.setValue(0);
    if (!data.wrap && data.armMs >= 1) ring_.animateTo(1, data.armMs);
  }
  // A fired cue fades to nothing even while shown is still set.
  const double target = data.shown && !data.fired ? std::clamp(data.level, 0.0, 1.0) : 0.0;
  if (target != opacity_.value()) {
    // The fade after firing lasts as long as the pop, so both end together. A plain hide is the
    // quickest at 140 ms.
    if (data.fired)
      opacity_.animateTo(target, 420, ui::curves::easeInCubic);
    else if (data.shown)
      opacity_.animateTo(target, 220, ui::curves::easeOut);
    else
      opacity_.animateTo(target, 140, ui::curves::easeOut);
  }
  if (data.wrap != glyphWrap_) {
    glyphWrap_ = data.wrap;
    // The first data sets the glyph at once; only later changes between arrow and wrap are
    // animated.
    if (before)
      glyph_.animateTo(data.wrap ? 1 : 0, 260);
    else
      glyph_.setValue(data.wrap ? 1 : 0);
  }
  setAccessibleName(data.wrap   ? QStringLiteral("Next line")
                    : data.back ? QStringLiteral("Back: hover to step, tap for the page edge")
                                : QStringLiteral("On: hover to step, tap for the page edge"));
  syncInput();
  update();
}

// Either the cue is visible enough to tap or it has just fired and is still popping.
bool WriteAlongCue::takesPointers() const {
  if (!data_) return false;
  const WriteAlongCueData& d = *data_;
  return (d.shown && !d.fired && d.level >= kMinTapLevel) || (d.fired && pop_.isAnimating());
}

// A cue that takes no pointers lets them through to the page under it.
void WriteAlongCue::syncInput() { setAttribute(Qt::WA_TransparentForMouseEvents, !takesPointers()); }

QRectF WriteAlongCue::buttonRect() const {
  // Padded by the inset on the edge side; mirroring puts the forward cue's square against the left edge.
  const bool padLeft = (data_ && data_->back) != mirrored_;
  const double left = padLeft ? inset_ : 0;
  // Centres the button in the kSize square, 14 px from its sides: (72 - 44) / 2.
  const double x = left + (kSize - kButton) / 2;
  return QRectF(x, (height() - kButton) / 2, kButton, kButton);
}

void WriteAlongCue::paintEvent(QPaintEvent*) {
  if (!data_) return;
  const double alpha = opacity_.value();
  if (alpha <= 0.001) return;
  const WriteAlongCueData& d = *data_;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(alpha);
  const QColor ink = d.dark ? QColor(Qt::white) : QColor(Qt::black);
  const QRectF box = buttonRect();
  const double pop = pop_.value();
  // Moves out up to 5 px at the middle of the pop and back to 0 at its end, to the left for wrap
  // and back cues and to the right otherwise.
  const double shift = std::sin(std::numbers::pi * pop) * 5 * ((d.wrap || d.back) ? -1 : 1);
  // Puts the origin at the button's centre, so the scaling and mirroring below leave it in place.
  // The shift is negated by hand because it is applied before the mirroring.
  p.translate(box.center() + QPointF(mirrored_ ? -shift : shift, 0));
  const double scale = _popScale(pop);
  p.scale(scale, scale);
  if (mirrored_) p.scale(-1, 1);
  const QRectF square(-kButton / 2, -kButton / 2, kButton, kButton);
  QColor fill = ink, border = ink;
  fill.setAlphaF(d.dark ? 0.14 : 0.07);
  border.setAlphaF(d.dark ? 0.26 : 0.16);
  p.setPen(QPen(border, 1));
  p.setBrush(fill);
  p.drawEllipse(square.adjusted(0.5, 0.5, -0.5, -0.5));
  if (!d.wrap && d.armMs >= 1) {
    QColor ring = ui::Theme::of(this).colors.primary;
    ring.setAlphaF(0.75);
    write_along_cue::paintRing(p, square, ring_.value(), ring);
  }
  QColor glyph = ink;
  glyph.setAlphaF(d.dark ? 0.82 : 0.66);
  const double w = glyph_.value();
  // paintGlyph draws from the origin, so the origin moves to the square's corner.
  p.translate(square.topLeft());
  // The outgoing glyph fades; the incoming one fades in and turns from a quarter turn back.
  for (const bool wrap : {false, true}) {
    const double share = wrap ? w : 1 - w;
    if (share <= 0.001) continue;
    const bool incoming = wrap == d.wrap;
    p.save();
    // setOpacity replaces the earlier value, so the cue's own alpha has to be multiplied in again.
    p.setOpacity(alpha * std::clamp(share, 0.0, 1.0));
    if (incoming && share < 1) {
      // Runs from -90 degrees at share 0 to upright at share 1. The curve rises above 1 on the
      // way, which carries the glyph slightly past upright.
      const double turn = -0.25 * (1 - kCueGlyphEaseOutBack(share));
      p.translate(kButton / 2, kButton / 2);
      p.rotate(turn * 360);
      p.translate(-kButton / 2, -kButton / 2);
    }
    write_along_cue::paintGlyph(p, kButton, wrap, d.back, glyph);
    p.restore();
  }
}

void WriteAlongCue::_onPointer(const ui::PointerEvent& e) {
  switch (e.phase) {
    case ui::PointerPhase::Down:
      _onDown(e);
      break;
    case ui::PointerPhase::Up:
      _onUp(e);
      break;
    case ui::PointerPhase::Cancel:
      _onCancel(e);
      break;
    default:
      break;
  }
}

void WriteAlongCue::_onDown(const ui::PointerEvent& e) {
  // A press that begins while the cue takes none is not stored, so its release does nothing.
  if (!takesPointers()) return;
  if (e.device == ui::PointerDevice::Touch) {
    // Runs before the insert, so a touch does not count itself. The flag stays set until every
    // pointer is gone, which rules out the taps of all fingers involved.
    for (const Press& press : std::as_const(pointers_))
      if (press.device == ui::PointerDevice::Touch) multiTouch_ = true;
  }
  pointers_.insert(e.pointer, Press{e.localPosition(this), Clock::monotonicMs(), e.device});
}

void WriteAlongCue::_onCancel(const ui::PointerEvent& e) {
  pointers_.remove(e.pointer);
  if (pointers_.isEmpty()) multiTouch_ = false;
}

void WriteAlongCue::_onUp(const ui::PointerEvent& e) {
  // Taken out of the map before any check, so a rejected tap leaves no press behind.
  const std::optional<Press> press =
      pointers_.contains(e.pointer) ? std::optional<Press>(pointers_.take(e.pointer)) : std::nullopt;
  // Copied first, because the last finger's release clears the flag on the next line.
  const bool multi = multiTouch_;
  if (pointers_.isEmpty()) multiTouch_ = false;
  if (!press || !data_) return;
  const WriteAlongCueData& d = *data_;
  const bool live = d.shown && !d.fired && d.level >= kMinTapLevel;
  // An arrow can be tapped again while it pops. A popping wrap cue still takes the press, so it
  // does not reach the page, but gives no tap.
  const bool again = d.fired && !d.wrap && pop_.isAnimating();
  if (!live && !again) return;
  const QPointF moved = e.localPosition(this) - press->at;
  if (std::hypot(moved.x(), moved.y()) > kTapSlop) return;
  const qint64 held = Clock::monotonicMs() - press->downMs;
  // Touches face stricter rules than other devices: one finger, at most 350 ms instead of 700, and
  // not a resting hand.
  if (press->device == ui::PointerDevice::Touch) {
    if (multi || held > kTouchHoldMs) return;
    if (actions_.isPalm && actions_.isPalm(press->downMs)) return;
  }
  if (held <= kHoldMs && actions_.onTap) actions_.onTap();
}
