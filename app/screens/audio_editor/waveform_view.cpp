#include "screens/audio_editor/waveform_view.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <cmath>

#include "ui/pointer_router.h"
#include "ui/theme.h"

namespace {

constexpr double kCorner = 12;
constexpr double kBarShare = 0.62;
constexpr double kBarLift = 0.7;
constexpr double kBarReach = 0.86;
constexpr double kTickTolerance = 1e-9;

}  // namespace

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

WaveformView::~WaveformView() = default;

void WaveformView::setInputs(WaveformInputs inputs) {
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
      gesture_.up(event.pointer, event.phase == ui::PointerPhase::Cancel, width(), inputs_.window);
      break;
    default:
      break;
  }
}

double WaveformView::x(double time) const { return WaveformGesture::xOf(time, width(), inputs_.window); }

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

  const auto& pyramid = inputs_.pyramid;
  if (pyramid && !pyramid->empty() && w > 0 && window.viewSpan > 0) {
    const int level = waveform_scale::levelFor(*pyramid, inputs_.secondsPerPeak, window.viewSpan, w);
    const waveform_scale::Peaks& peaks = (*pyramid)[size_t(level)];
    const double slot = inputs_.secondsPerPeak * std::pow(2.0, level);
    const double slotWidth = slot / window.viewSpan * w;
    const double barWidth = std::max(slotWidth * kBarShare, 1.0);
    const double radius = std::min(barWidth / 2, 1.0);
    const auto [first, last] =
        waveform_scale::visibleRange(int(peaks.size()), slot, window.viewStart, window.viewSpan);
    painter.setPen(Qt::NoPen);
    for (int i = first; i <= last; ++i) {
      const double v = std::clamp(double(peaks[size_t(i)]) / inputs_.maxPeak, 0.0, 1.0);
      const double barHeight = std::max(std::pow(v, kBarLift) * (h - kRulerHeight) * kBarReach, 1.5);
      const double middle = (i + 0.5) * slot;
      QColor color = middle <= inputs_.playhead ? ui::atOpacity(colors.onSurface, 0.85)
                                                : ui::atOpacity(colors.onSurface, 0.42);
      if (selected && middle >= *window.selStart && middle <= *window.selEnd) color = colors.primary;
      painter.setBrush(color);
      painter.drawRoundedRect(QRectF(x(middle) - barWidth / 2, centre - barHeight / 2, barWidth, barHeight),
                              radius, radius);
    }
  }

  if (inputs_.joins) {
    QPen dashed(ui::atOpacity(colors.error, 0.55), 1.2);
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
    const QPointF triangle[3] = {{px - 6, 14}, {px + 6, 14}, {px, 22}};
    painter.drawPolygon(triangle, 3);
  }
}
