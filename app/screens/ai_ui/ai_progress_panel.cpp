/*
 * Shows the state of a running job and lets the user cancel it. Each change the progress reports
 * runs sync(), which updates the bar and the button, fits a visible panel to its new size and
 * repaints the text. The texts and controls sit on a Body inside a scroll view, and the Body
 * paints through the panel's paintBody(). contentHeight(), layoutChildren() and paintBody() count
 * with the same offsets, so a change to one has to be carried to the others.
 */
#include "screens/ai_ui/ai_progress_panel.h"

#include <QtGui/QPainter>
#include <cmath>

#include "ai/ai_progress.h"
#include "screens/ai_ui/ai_ui.h"
#include "screens/panes/players/sketch_audio_views.h"
#include "ui/controls.h"
#include "ui/scroll_view.h"
#include "ui/theme.h"

namespace {

constexpr double kProgressPad = 24;
constexpr double kSpinner = 44;
// 24 + 44 + 20 = 88, just below the spinner row.
constexpr double kBarTop = kProgressPad + kSpinner + 20;
constexpr double kCountsHeight = 20;

}  // namespace

// What scrolls inside the panel when it is given less height than it asks for.
class AiProgressPanel::Body : public ui::View {
 public:
  explicit Body(AiProgressPanel& panel) : panel_(panel) {}

 protected:
  // Painting on the Body, not on the panel, makes the text scroll along with the controls.
  void paintEvent(QPaintEvent*) override { panel_.paintBody(*this); }

 private:
  AiProgressPanel& panel_;
};

// The progress is held by reference, so it has to outlive the panel.
AiProgressPanel::AiProgressPanel(AiProgress& progress, QWidget* parent)
    : PopupCard(parent), progress_(progress) {
  scroll_ = new ui::ScrollView(ui::ScrollAxis::Vertical, this);
  body_ = new Body(*this);
  scroll_->setContent(body_);
  spinner_ = new ui::ProgressIndicator(ui::ProgressIndicator::Shape::Circular, body_);
  bar_ = new ui::ProgressIndicator(ui::ProgressIndicator::Shape::Linear, body_);
  cancel_ = ai_ui::aiSecondaryButton(body_, QStringLiteral("Cancel"), [this] { progress_.cancel(); });
  keep(progress_.listen([this] { sync(); }));
  // Takes over the state the progress already has; the widgets that sync() touches must exist by
  // now.
  sync();
}

QString AiProgressPanel::countsText() const {
  // The fraction stands guard for both counts: done and total are read without a check of their
  // own, for a text such as "3 of 12".
  if (!progress_.fraction()) return {};
  return QString::number(*progress_.done) + QStringLiteral(" of ") + QString::number(*progress_.total);
}

void AiProgressPanel::sync() {
  bar_->setValue(progress_.fraction());
  cancel_->setText(progress_.cancelled() ? QStringLiteral("Stopping…") : QStringLiteral("Cancel"));
  // A shown panel grows or shrinks with its content, as far as its area lets it.
  if (isVisible() && parentWidget())
    setGeometry(ai_ui::AiDialogRoute::place(parentWidget()->rect(), sizeHint()));
  requestLayout();
  body_->update();
}

// Zero without a note; otherwise the wrapped height plus 8 of space.
double AiProgressPanel::noteHeight(double width) const {
  if (!progress_.note) return 0;
  const QFontMetricsF metrics(ui::Theme::of(this).text.bodySmall.font());
  return metrics.boundingRect(QRectF(0, 0, width, 1000), Qt::TextWordWrap, *progress_.note).height() + 8;
}

// At a width of 380 the note wraps within 332. Without counts and note the sum is 88 + 6 + 12 + 16
// = 122 plus the button; counts add 24.
double AiProgressPanel::contentHeight(double width) const {
  const double inner = width - 2 * kProgressPad;
  return kBarTop + 6 + (progress_.fraction() ? kCountsHeight + 4 : 0) + noteHeight(inner) + 12 +
         ai_ui::kButtonHeight + 16;
}

QSize AiProgressPanel::sizeHint() const { return {kMaxWidth, int(std::ceil(contentHeight(kMaxWidth)))}; }

void AiProgressPanel::layoutChildren() {
  scroll_->setGeometry(rect());
  const double h = std::ceil(contentHeight(width()));
  // The Body takes its full content height even when the panel is shorter, which is what leaves
  // something to scroll. Cancel is placed from this height, not from the panel's.
  body_->resize(width(), int(h));
  const double inner = width() - 2 * kProgressPad;
  spinner_->setGeometry(QRectF(kProgressPad, kProgressPad, kSpinner, kSpinner).toRect());
  bar_->setGeometry(QRectF(kProgressPad, kBarTop, inner, 6).toRect());
  const QSize button = cancel_->sizeHint().expandedTo(QSize(0, ai_ui::kButtonHeight));
  cancel_->setGeometry(
      QRectF(width() - 16 - button.width(), h - 16 - button.height(), button.width(), button.height())
          .toRect());
}

void AiProgressPanel::paintBody(QWidget& body) const {
  const ui::Theme& theme = ui::Theme::of(this);
  // The painter opens on the Body because Qt allows painting only on the widget whose paint event
  // is running.
  QPainter p(&body);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(theme.colors.primary);
  p.setFont(theme.text.titleMedium.font());
  p.drawText(QRectF(kProgressPad, kProgressPad, kSpinner, kSpinner), Qt::AlignCenter, ai_ui::kSparkle);
  const double left = kProgressPad + kSpinner + 14;
  const double room = body.width() - kProgressPad - left;
  p.setPen(theme.colors.onSurface);
  p.drawText(QRectF(left, kProgressPad, room, 24), Qt::AlignLeft | Qt::AlignVCenter,
             p.fontMetrics().elidedText(progress_.title, Qt::ElideRight, int(room)));
  p.setPen(ai_ui::_muted(theme.colors));
  p.setFont(theme.text.bodyMedium.font());
  p.drawText(QRectF(left, kProgressPad + 24, room, 20), Qt::AlignLeft | Qt::AlignVCenter,
             p.fontMetrics().elidedText(progress_.subtitle, Qt::ElideRight, int(room)));
  // Starts 4 below the bar, at 98. Counts move the note on by the same 24 that contentHeight()
  // adds for them.
  double y = kBarTop + 6 + 4;
  const double inner = body.width() - 2 * kProgressPad;
  if (const QString counts = countsText(); !counts.isEmpty()) {
    p.setFont(theme.text.labelMedium.font());
    sketch_audio::drawTabular(p, QRectF(kProgressPad, y, inner, kCountsHeight), counts, Qt::AlignRight);
    y += kCountsHeight + 4;
  }
  if (progress_.note) {
    p.setFont(theme.text.bodySmall.font());
    p.drawText(QRectF(kProgressPad, y, inner, noteHeight(inner)), Qt::TextWordWrap, *progress_.note);
  }
}
