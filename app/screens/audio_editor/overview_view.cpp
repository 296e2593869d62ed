/*
 * Paints the peaks as thin bars with a marker over the visible window, and turns presses and moves
 * into scroll requests. onPointer only reports a wanted start through onScroll and leaves inputs_
 * alone, so the marker moves once the owner answers through setInputs.
 */
#include "screens/audio_editor/overview_view.h"

#include <QtGui/QPainter>
#include <algorithm>
#include <cmath>

#include "ui/pointer_router.h"
#include "ui/theme.h"

namespace {
constexpr double kOverviewCorner = 8;
constexpr double kColumn = 2;
}  // namespace

OverviewView::OverviewView(QWidget* parent) : QWidget(parent) {
  setFixedHeight(kHeight);
  ui::PointerRouter::install();
  detector_ = new ui::GestureDetector(this);
  detector_->onPointer = [this](const ui::PointerEvent& event) { onPointer(event); };
}

OverviewView::~OverviewView() = default;

void OverviewView::setInputs(OverviewInputs inputs) {
  const bool same = inputs.peaks == inputs_.peaks && inputs.viewStart == inputs_.viewStart &&
                    inputs.viewSpan == inputs_.viewSpan && inputs.total == inputs_.total &&
                    inputs.maxPeak == inputs_.maxPeak;
  inputs_ = std::move(inputs);
  if (!same) update();
}

void OverviewView::onPointer(const ui::PointerEvent& event) {
  if (event.phase != ui::PointerPhase::Down && event.phase != ui::PointerPhase::Move) return;
  if (!onScroll || width() <= 0) return;
  // Half the window is subtracted to centre it: x 150 of 600 with total 120 and span 20 is time
  // 30, so start 20. The result is not clamped here and is negative near the left end.
  onScroll(event.localPosition(this).x() / width() * inputs_.total - inputs_.viewSpan / 2);
}

float OverviewView::columnPeak(const std::vector<float>& peaks, double x, double width) {
  const double n = double(peaks.size());
  const auto from = size_t(std::floor(x * n / width));
  // The range is half-open: 1000 peaks on 600 px at x 10 give peaks 16 to 19. Capping at the size
  // keeps a last column that overhangs the width inside the vector; x itself must be below width.
  const auto to = std::min(peaks.size(), std::max(from + 1, size_t(std::ceil((x + kColumn) * n / width))));
  float largest = 0;
  for (size_t i = from; i < to; ++i) largest = std::max(largest, peaks[i]);
  return largest;
}

void OverviewView::paintEvent(QPaintEvent*) {
  const ui::ColorRoles& colors = ui::Theme::of(this).colors;
  const double w = width();
  const double h = height();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(ui::atOpacity(colors.onSurface, 0.04));
  painter.drawRoundedRect(QRectF(0, 0, w, h), kOverviewCorner, kOverviewCorner);
  // The marker below divides by total, so an empty edit gets the background alone.
  if (!inputs_.peaks || inputs_.peaks->empty() || inputs_.total <= 0) return;
  painter.setBrush(ui::atOpacity(colors.onSurface, 0.35));
  for (double x = 0; x < w; x += kColumn) {
    const double v = std::clamp(double(columnPeak(*inputs_.peaks, x, w)) / inputs_.maxPeak, 0.0, 1.0);
    // The power lifts quiet parts: v 0.1 at height 28 draws about 4.5 px instead of 2.2, and
    // silence still gets a 1 px line.
    const double barHeight = std::max(std::pow(v, 0.7) * h * 0.8, 1.0);
    painter.drawRect(QRectF(x, (h - barHeight) / 2, 1.2, barHeight));
  }
  const double left = inputs_.viewStart / inputs_.total * w;
  const double right = (inputs_.viewStart + inputs_.viewSpan) / inputs_.total * w;
  painter.setBrush(ui::atOpacity(colors.primary, 0.14));
  painter.setPen(QPen(colors.primary, 1.5));
  painter.drawRoundedRect(QRectF(QPointF(left, 0), QPointF(right, h)), kOverviewCorner, kOverviewCorner);
}
