#include "screens/ai_ui/ai_progress_panel.h"

#include <QtGui/QPainter>
#include <cmath>

#include "ai/ai_progress.h"
#include "screens/ai_ui/ai_ui.h"
#include "screens/panes/sketch_audio_views.h"
#include "ui/controls.h"
#include "ui/theme.h"

namespace {

constexpr double kPad = 24;
constexpr double kSpinner = 44;
constexpr double kBarTop = kPad + kSpinner + 20;
constexpr double kCountsHeight = 20;

}  // namespace

AiProgressPanel::AiProgressPanel(AiProgress& progress, QWidget* parent)
    : PopupCard(parent), progress_(progress) {
  spinner_ = new ui::ProgressIndicator(ui::ProgressIndicator::Shape::Circular, this);
  bar_ = new ui::ProgressIndicator(ui::ProgressIndicator::Shape::Linear, this);
  cancel_ = ai_ui::aiSecondaryButton(this, QStringLiteral("Cancel"), [this] { progress_.cancel(); });
  keep(progress_.listen([this] { sync(); }));
  sync();
}

QString AiProgressPanel::countsText() const {
  if (!progress_.fraction()) return {};
  return QString::number(*progress_.done) + QStringLiteral(" of ") + QString::number(*progress_.total);
}

void AiProgressPanel::sync() {
  bar_->setValue(progress_.fraction());
  cancel_->setText(progress_.cancelled() ? QStringLiteral("Stopping…") : QStringLiteral("Cancel"));
  updateGeometry();
  requestLayout();
  update();
}

double AiProgressPanel::noteHeight(double width) const {
  if (!progress_.note) return 0;
  const QFontMetricsF metrics(ui::Theme::of(this).text.bodySmall.font());
  return metrics.boundingRect(QRectF(0, 0, width, 1000), Qt::TextWordWrap, *progress_.note).height() + 8;
}

QSize AiProgressPanel::sizeHint() const {
  const double inner = kMaxWidth - 2 * kPad;
  double h = kBarTop + 6 + (progress_.fraction() ? kCountsHeight + 4 : 0) + noteHeight(inner) + 12 +
             ai_ui::kButtonHeight + 16;
  return {kMaxWidth, int(std::ceil(h))};
}

void AiProgressPanel::layoutChildren() {
  const double inner = width() - 2 * kPad;
  spinner_->setGeometry(QRectF(kPad, kPad, kSpinner, kSpinner).toRect());
  bar_->setGeometry(QRectF(kPad, kBarTop, inner, 6).toRect());
  const QSize button = cancel_->sizeHint().expandedTo(QSize(0, ai_ui::kButtonHeight));
  cancel_->setGeometry(
      QRectF(width() - 16 - button.width(), height() - 16 - button.height(), button.width(), button.height())
          .toRect());
}

void AiProgressPanel::paintEvent(QPaintEvent* event) {
  PopupCard::paintEvent(event);
  const ui::Theme& theme = ui::Theme::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(theme.colors.primary);
  p.setFont(theme.text.titleMedium.font());
  p.drawText(QRectF(kPad, kPad, kSpinner, kSpinner), Qt::AlignCenter, ai_ui::kSparkle);
  const double left = kPad + kSpinner + 14;
  const double room = width() - kPad - left;
  p.setPen(theme.colors.onSurface);
  p.setFont(theme.text.titleMedium.font());
  p.drawText(QRectF(left, kPad, room, 24), Qt::AlignLeft | Qt::AlignVCenter,
             p.fontMetrics().elidedText(progress_.title, Qt::ElideRight, int(room)));
  p.setPen(ai_ui::_muted(theme.colors));
  p.setFont(theme.text.bodyMedium.font());
  p.drawText(QRectF(left, kPad + 24, room, 20), Qt::AlignLeft | Qt::AlignVCenter,
             p.fontMetrics().elidedText(progress_.subtitle, Qt::ElideRight, int(room)));
  double y = kBarTop + 6 + 4;
  const double inner = width() - 2 * kPad;
  if (const QString counts = countsText(); !counts.isEmpty()) {
    p.setFont(theme.text.labelMedium.font());
    sketch_audio::drawTabular(p, QRectF(kPad, y, inner, kCountsHeight), counts, Qt::AlignRight);
    y += kCountsHeight + 4;
  }
  if (progress_.note) {
    p.setFont(theme.text.bodySmall.font());
    p.drawText(QRectF(kPad, y, inner, noteHeight(inner)), Qt::TextWordWrap, *progress_.note);
  }
}
