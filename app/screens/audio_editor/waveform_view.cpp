/*
 * Draws an audio waveform and hands pointer input to a WaveformGesture. setInputs stores a
 * snapshot and asks for a repaint; paintEvent then works from back to front: ruler, backdrop,
 * selection, bars, joins, handles, playhead. The bars take the most drawing, so bars() keeps them
 * in two cached images, and drawBars shows the left part of one and the right part of the other,
 * split at the playhead. Times become pixels through x(), which applies the gesture's own xOf to
 * the current window, so painting and pointer handling share one mapping.
 */
#include "screens/audio_editor/waveform_view.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <algorithm>
#include <cmath>

#include "ui/pointer_router.h"
#include "ui/theme.h"

namespace {

constexpr double kCorner = 12;
constexpr double kBarShare = 0.62;
// An exponent below 1 lifts quiet peaks more than loud ones: a peak at 0.25 of the maximum becomes
// 0.25^0.7, about 0.38, while a full peak stays at 1.
constexpr double kBarLift = 0.7;
constexpr double kBarReach = 0.86;
constexpr double kTickTolerance = 1e-9;

}  // namespace

// The bars drawn once in each of the two colours a bar has around the playhead (selected bars in the
// primary colour in both): a frame in which only the playhead moved joins the two in the gap before
// the first bar ahead of it. Bars never overlap (a slot is at least 3 px), so the join is exact.
struct WaveformView::Bars {
  WaveformInputs inputs;  // what was drawn; its playhead does not matter
  QSize size;
  qreal dpr = 1;
  QColor played, ahead, primary;
  QImage playedImage, aheadImage;
  std::vector<double> middles;  // each bar's middle, in seconds, in order
  std::vector<double> rights;   // each bar's right edge, in px

  // The cache key: whatever changes a bar's place, height or colour has to be compared here, or
  // old images stay on screen. Playhead and joins are left out because neither is painted into the
  // images. Pyramids are compared by pointer, which is reliable because the stored inputs keep the
  // drawn pyramid alive, so a new one cannot reuse its address.
  bool drawn(const WaveformInputs& in, QSize inSize, qreal inDpr, const QColor& inPlayed,
             const QColor& inAhead, const QColor& inPrimary) const {
    return inputs.pyramid == in.pyramid && inputs.maxPeak == in.maxPeak &&
           inputs.secondsPerPeak == in.secondsPerPeak && inputs.window.total == in.window.total &&
           inputs.window.viewStart == in.window.viewStart && inputs.window.viewSpan == in.window.viewSpan &&
           inputs.window.selStart == in.window.selStart && inputs.window.selEnd == in.window.selEnd &&
           size == inSize && dpr == inDpr && played == inPlayed && ahead == inAhead && primary == inPrimary;
  }
};

// Unlike Bars::drawn, this includes the playhead and the joins, since either one calls for a
// repaint even when the cached bars still fit. A field added to WaveformInputs that affects
// painting belongs here too.
bool WaveformInputs::samePicture(const WaveformInputs& other) const {
  return pyramid == other.pyramid && joins == other.joins && maxPeak == other.maxPeak &&
         secondsPerPeak == other.secondsPerPeak && window.total == other.window.total &&
         window.viewStart == other.window.viewStart && window.viewSpan == other.window.viewSpan &&
         window.selStart == other.window.selStart && window.selEnd == other.window.selEnd &&
         playhead == other.playhead;
}

WaveformView::WaveformView(QWidget* parent) : QWidget(parent) {
  setFixedHeight(kHeight);
  setCursor(Qt::IBeamCursor);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  ui::PointerRouter::install();
  detector_ = new ui::GestureDetector(this);
  detector_->onPointer = [this](const ui::PointerEvent& event) { onPointer(event); };
  detector_->onScroll = [this](const ui::PointerEvent& event) {
    gesture_.scroll(event.localPosition(this), event.scrollDelta, width(), inputs_.window);
    return true;
  };
}

// Defined here because destroying bars_ needs the complete Bars type, which the header only
// declares.
WaveformView::~WaveformView() = default;

void WaveformView::setInputs(WaveformInputs inputs) {
  // Compared before the move, which replaces the old inputs and empties the argument.
  const bool same = inputs.samePicture(inputs_);
  inputs_ = std::move(inputs);
  if (!same) update();
}

void WaveformView::onPointer(const ui::PointerEvent& event) {
  const QPointF at = event.localPosition(this);
  switch (event.phase) {
    case ui::PointerPhase::Down:
      gesture_.down(event.pointer, at, width(), inputs_.window);
      break;
    case ui::PointerPhase::Move:
      gesture_.move(event.pointer, at, width(), inputs_.window);
      break;
    case ui::PointerPhase::Up:
    case ui::PointerPhase::Cancel:
      // A cancelled gesture ends through the same call as a finished one; the second argument
      // tells them apart.
      gesture_.up(event.pointer, event.phase == ui::PointerPhase::Cancel, width(), inputs_.window);
      break;
    default:
      break;
  }
}

double WaveformView::x(double time) const { return WaveformGesture::xOf(time, width(), inputs_.window); }

// Returns the cached images when the key matches, else draws a new pair. The reference points into
// bars_, so it holds until a later call replaces the cache. Colours and pixel ratio are part of
// the key, so a theme change or a move to a screen with another scale redraws the bars.
const WaveformView::Bars& WaveformView::bars(const QRectF& area) {
  const ui::ColorRoles& colors = ui::Theme::of(this).colors;
  const QColor played = ui::atOpacity(colors.onSurface, 0.85);
  const QColor ahead = ui::atOpacity(colors.onSurface, 0.42);
  const qreal dpr = devicePixelRatioF();
  if (bars_ && bars_->drawn(inputs_, size(), dpr, played, ahead, colors.primary)) return *bars_;
  auto next = std::make_unique<Bars>();
  next->inputs = inputs_;
  next->size = size();
  next->dpr = dpr;
  next->played = played;
  next->ahead = ahead;
  next->primary = colors.primary;
  next->playedImage = QImage(size() * dpr, QImage::Format_ARGB32_Premultiplied);
  next->playedImage.setDevicePixelRatio(dpr);
  next->playedImage.fill(Qt::transparent);
  // Copied while still blank, so both images start with the same size, pixel ratio and transparent
  // pixels.
  next->aheadImage = next->playedImage.copy();

  const WaveformWindow& window = inputs_.window;
  const double w = width();
  const auto& pyramid = inputs_.pyramid;
  // Without peaks, width or span there is nothing to scale by; the blank images are still cached,
  // and drawBars copes with their empty lists.
  if (pyramid && !pyramid->empty() && w > 0 && window.viewSpan > 0) {
    QPainterPath clip;
    clip.addRoundedRect(area, kCorner, kCorner);
    QPainter playedPainter(&next->playedImage);
    QPainter aheadPainter(&next->aheadImage);
    for (QPainter* painter : {&playedPainter, &aheadPainter}) {
      painter->setRenderHint(QPainter::Antialiasing);
      painter->setClipPath(clip);
      painter->setPen(Qt::NoPen);
    }
    const bool selected = window.selStart && window.selEnd && *window.selStart < *window.selEnd;
    const double h = height();
    const double centre = area.center().y();
    const int level = waveform_scale::levelFor(*pyramid, inputs_.secondsPerPeak, window.viewSpan, w);
    const waveform_scale::Peaks& peaks = (*pyramid)[size_t(level)];
    // Each level doubles the time one peak covers. With 0.01 s per peak, a 60 s span and 600 px,
    // level 5 has slots of 0.32 s, or 3.2 px, the first at least 3 px wide; its bars are 3.2 *
    // 0.62, about 1.98 px.
    const double slot = inputs_.secondsPerPeak * std::pow(2.0, level);
    const double slotWidth = slot / window.viewSpan * w;
    const double barWidth = std::max(slotWidth * kBarShare, 1.0);
    const double radius = std::min(barWidth / 2, 1.0);
    const auto [first, last] =
        waveform_scale::visibleRange(int(peaks.size()), slot, window.viewStart, window.viewSpan);
    for (int i = first; i <= last; ++i) {
      const double v = std::clamp(double(peaks[size_t(i)]) / inputs_.maxPeak, 0.0, 1.0);
      // At 170 px high, 150 px lie below the ruler, so a full peak gives a bar of 129 px and one
      // at a quarter of the maximum about 49 px. Silence still leaves a 1.5 px line.
      const double barHeight = std::max(std::pow(v, kBarLift) * (h - kRulerHeight) * kBarReach, 1.5);
      const double middle = (i + 0.5) * slot;
      const QRectF bar(x(middle) - barWidth / 2, centre - barHeight / 2, barWidth, barHeight);
      // A bar is coloured whole, by its middle, so one that straddles a selection edge takes the
      // side its middle is on.
      const bool chosen = selected && middle >= *window.selStart && middle <= *window.selEnd;
      playedPainter.setBrush(chosen ? colors.primary : played);
      playedPainter.drawRoundedRect(bar, radius, radius);
      aheadPainter.setBrush(chosen ? colors.primary : ahead);
      aheadPainter.drawRoundedRect(bar, radius, radius);
      // Kept in step with rights, one entry per drawn bar in ascending time, as the binary search
      // in drawBars requires.
      next->middles.push_back(middle);
      next->rights.push_back(bar.right());
    }
  }
  bars_ = std::move(next);
  return *bars_;
}

void WaveformView::drawBars(QPainter& painter, const Bars& bars) const {
  // The first bar whose middle lies after the playhead; a middle exactly on it counts as played.
  const auto firstAhead = size_t(
      std::upper_bound(bars.middles.begin(), bars.middles.end(), inputs_.playhead) - bars.middles.begin());
  const double w = width();
  const double h = height();
  // The first whole pixel past the last played bar: the next bar starts more than a pixel later.
  double split = w;
  if (firstAhead == 0) split = 0;
  // Working in device pixels puts the cut on a whole pixel of both images. A bar ending at 100.3
  // px with a ratio of 2 gives floor(200.6) + 1 = 201, so the split is 100.5 px. When all bars are
  // played, split stays at the full width.
  if (firstAhead > 0 && firstAhead < bars.middles.size())
    split = std::min(w, (std::floor(bars.rights[firstAhead - 1] * bars.dpr) + 1) / bars.dpr);
  split = std::max(split, 0.0);
  // The target rectangle is in widget units but the source rectangle is in image pixels, hence the
  // factor dpr.
  if (split > 0)
    painter.drawImage(QRectF(0, 0, split, h), bars.playedImage, QRectF(0, 0, split * bars.dpr, h * bars.dpr));
  if (split < w)
    painter.drawImage(QRectF(split, 0, w - split, h), bars.aheadImage,
                      QRectF(split * bars.dpr, 0, (w - split) * bars.dpr, h * bars.dpr));
}

void WaveformView::paintEvent(QPaintEvent*) {
  const ui::ColorRoles& colors = ui::Theme::of(this).colors;
  const double w = width();
  const double h = height();
  const WaveformWindow& window = inputs_.window;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor faint = ui::atOpacity(colors.onSurface, 0.1);
  const double step = waveform_scale::tickStep(window.viewSpan);
  std::vector<double> ticks;
  // Ticks sit on multiples of the step, not at the view's start: with a step of 5 s and a start of
  // 12 s the first is 15 s. The tolerance keeps a tick that rounding pushed just past a multiple,
  // so a quotient of 3.0000000001 still rounds up to 3, not 4.
  if (window.viewSpan > 0)
    for (double t = std::ceil(window.viewStart / step - kTickTolerance) * step;
         t <= window.viewStart + window.viewSpan + kTickTolerance; t += step)
      ticks.push_back(t);

  painter.setFont(ui::Theme::of(this).text.labelSmall.font());
  const QFontMetricsF metrics(painter.font());
  for (const double t : ticks) {
    const double tx = x(t);
    painter.setPen(QPen(faint, 1));
    painter.drawLine(QPointF(tx, 15), QPointF(tx, kRulerHeight));
    const QString label = waveform_scale::tickLabel(t, step);
    // A label that would run over the right edge is left out whole, while its tick remains.
    if (tx + 2 + metrics.horizontalAdvance(label) <= w) {
      painter.setPen(ui::atOpacity(colors.onSurface, 0.6));
      painter.drawText(QPointF(tx + 2, 1 + metrics.ascent()), label);
    }
  }

  const QRectF area(0, kRulerHeight, w, h - kRulerHeight);
  QPainterPath clip;
  clip.addRoundedRect(area, kCorner, kCorner);
  painter.save();
  painter.setClipPath(clip);
  painter.fillRect(area, ui::atOpacity(colors.onSurface, 0.04));
  painter.setPen(QPen(faint, 1));
  for (const double t : ticks) painter.drawLine(QPointF(x(t), kRulerHeight), QPointF(x(t), h));
  const double centre = kRulerHeight + (h - kRulerHeight) / 2;
  painter.drawLine(QPointF(0, centre), QPointF(w, centre));

  const bool selected = window.selStart && window.selEnd && *window.selStart < *window.selEnd;
  if (selected)
    painter.fillRect(QRectF(QPointF(x(*window.selStart), kRulerHeight), QPointF(x(*window.selEnd), h)),
                     ui::atOpacity(colors.primary, 0.14));
  // The bar images were drawn with the rounded clip already applied, so the clip is lifted while
  // they are copied and set again for the joins.
  painter.restore();
  drawBars(painter, bars(area));
  painter.save();
  painter.setClipPath(clip);

  if (inputs_.joins) {
    QPen dashed(ui::atOpacity(colors.error, 0.55), 1.2);
    // Qt measures dashes in pen widths, so dividing by 1.2 gives dashes and gaps of 3 px.
    dashed.setDashPattern({3 / 1.2, 3 / 1.2});
    painter.setPen(dashed);
    for (const double join : *inputs_.joins)
      if (const double jx = x(join); jx >= 0 && jx <= w)
        painter.drawLine(QPointF(jx, kRulerHeight), QPointF(jx, h));
  }
  painter.restore();

  if (selected) {
    for (const double edge : {*window.selStart, *window.selEnd}) {
      const double ex = x(edge);
      // A knob reaches 6 px to each side plus half its outline, so an edge more than 10 px outside
      // shows nothing. Handles are drawn without the clip, which would cut them at the rounded
      // corners.
      if (ex < -10 || ex > w + 10) continue;
      painter.setPen(QPen(colors.primary, 2));
      painter.drawLine(QPointF(ex, kRulerHeight), QPointF(ex, h));
      painter.setBrush(colors.surface);
      for (const double knobY : {30.0, h - 10})
        painter.drawRoundedRect(QRectF(ex - 6, knobY - 10, 12, 20), 6, 6);
    }
  }

  const double px = x(inputs_.playhead);
  if (px >= -1 && px <= w + 1) {
    painter.setPen(QPen(colors.primary, 1.6));
    painter.drawLine(QPointF(px, kRulerHeight), QPointF(px, h));
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.primary);
    // The marker points down across the ruler's lower edge at 20 px, so it too is drawn after the
    // clip is gone.
    const QPointF triangle[3] = {{px - 6, 14}, {px + 6, 14}, {px, 22}};
    painter.drawPolygon(triangle, 3);
  }
}
