/*
 * Shows what the transcript selection covers beside a row of action buttons, all read from the
 * shared window state. sync() rebuilds the buttons and has to run when the selection changes;
 * layout and painting then ask showsInfo() whether the info box gets a place. The bar has a narrow
 * and a wide form, and crossing the limit rebuilds the buttons, as their form is fixed when they
 * are made.
 */
#include "screens/panes/players/transcript_action_bar.h"

#include <QtGui/QPainter>

#include "screens/panes/players/sketch_audio_views.h"
#include "screens/panes/players/speaker_dialog.h"
#include "screens/panes/players/transcript_tools.h"
#include "ui/theme.h"

namespace {

constexpr double kSide = 12;
constexpr double kTop = 8;
constexpr double kBottom = 10;
constexpr double kGap = 8;

char16_t iconOf(SentenceActionKind kind) {
  switch (kind) {
    case SentenceActionKind::speaker:
      return icons::swapHorizontal;
    case SentenceActionKind::edit:
      return icons::edit;
    case SentenceActionKind::copy:
      return icons::file;
    case SentenceActionKind::all:
      return icons::fullSize;
    case SentenceActionKind::done:
      return icons::taskList;
  }
  return icons::edit;
}

}  // namespace

TranscriptActionBar::TranscriptActionBar(const TranscriptWindowState& state, QWidget* parent)
    : View(parent), state_(state) {
  sync();
}

void TranscriptActionBar::sync() {
  const std::vector<SentenceActionEntry> entries = state_.sentenceActions();
  // The pressed button may be among them: they go once its press is over.
  for (SentenceActionButton* button : buttons_) {
    // deleteLater() leaves the old buttons alive until control is back in the event loop, so they
    // are hidden now and dropped from buttons_, which infoBox() and layoutChildren() measure.
    button->hide();
    button->deleteLater();
  }
  buttons_.clear();
  builtCompact_ = compact();
  for (const SentenceActionEntry& entry : entries) {
    const SentenceActionKind kind = entry.kind;
    // onAction is read at the moment of the tap, so it can be set after the buttons are built, as
    // it must be for those made in the constructor.
    auto* button = new SentenceActionButton(SentenceAction{.icon = iconOf(kind),
                                                           .label = entry.label,
                                                           .onTap =
                                                               [this, kind] {
                                                                 if (onAction) onAction(kind);
                                                               },
                                                           .primary = entry.primary,
                                                           .tooltip = entry.tooltip},
                                            builtCompact_, this);
    button->show();
    buttons_.push_back(button);
  }
  requestLayout();
  update();
}

int TranscriptActionBar::preferredHeight() const {
  return int(kTop + (compact() ? SentenceActionButton::kStackedHeight : SentenceActionButton::kRowHeight) +
             kBottom);
}

bool TranscriptActionBar::showsInfo() const {
  // At width 500, a selection of sentence 3 alone gives false and 3 to 5 gives true; from 560 on
  // both give true.
  return state_.hasSelection() && !(compact() && state_.selectionLow() == state_.selectionHigh());
}

QString TranscriptActionBar::infoTitle() const {
  if (!state_.hasSelection()) return {};
  const int lo = state_.selectionLow(), hi = state_.selectionHigh();
  if (lo == hi) return state_.transcript().speakerName(state_.transcript().segments.at(size_t(lo)).speaker);
  return QString::number(hi - lo + 1) + QStringLiteral(" sentences");
}

QString TranscriptActionBar::infoTimes() const {
  const Transcript& t = state_.transcript();
  if (!state_.hasSelection() || !t.timed) return {};
  return transcript::fmtStamp(t.segments.at(size_t(state_.selectionLow())).start) + QStringLiteral(" – ") +
         transcript::fmtStamp(t.segments.at(size_t(state_.selectionHigh())).end);
}

QRectF TranscriptActionBar::infoBox() const {
  // Each button takes its width and one gap from the box. Three compact buttons at width 500 take
  // 210, so the box is 266 wide and ends at 278; layoutChildren() starts the buttons at 286 and
  // the last ends at 488, the side margin. Both methods have to use the same button widths.
  double buttons = 0;
  for (SentenceActionButton* b : buttons_)
    buttons += (compact() ? kCompactButtonWidth : b->sizeHint().width()) + kGap;
  return QRectF(kSide, kTop, std::max(0.0, width() - 2 * kSide - buttons), height() - kTop - kBottom);
}

void TranscriptActionBar::layoutChildren() {
  // The width crossed kCompactBelow since the buttons were made. sync() updates builtCompact_
  // before it requests a new layout, so the next pass gets beyond this test.
  if (builtCompact_ != compact()) return sync();
  const double h = height() - kTop - kBottom;
  if (!showsInfo()) {
    // One sentence on a narrow bar: the buttons share the width.
    const int n = int(buttons_.size());
    // n buttons have n - 1 gaps between them: five at width 400 get (400 - 24 - 32) / 5 = 68.8
    // each. With no buttons the test avoids a division by zero.
    const double each = n ? (width() - 2 * kSide - kGap * (n - 1)) / n : 0;
    for (int i = 0; i < n; ++i)
      buttons_[size_t(i)]->setGeometry(QRectF(kSide + i * (each + kGap), kTop, each, h).toRect());
    return;
  }
  double x = infoBox().right() + kGap;
  for (SentenceActionButton* b : buttons_) {
    const double w = compact() ? kCompactButtonWidth : b->sizeHint().width();
    b->setGeometry(QRectF(x, kTop, w, h).toRect());
    x += w + kGap;
  }
}

void TranscriptActionBar::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::Theme::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor tint = theme.colors.primary;
  tint.setAlphaF(0.09f);
  p.fillRect(rect(), theme.dialog.background);
  p.fillRect(rect(), tint);
  if (!showsInfo()) return;
  const QRectF box = infoBox();
  const bool one = state_.selectionLow() == state_.selectionHigh();
  double left = box.left() + 6;
  QColor ink = theme.colors.onSurface;
  const QString times = infoTimes();
  // The title is 18 high and the times 16, with 2 between: 36 in all. Half of that, or 9 for the
  // title alone, is taken off the centre.
  const double titleTop = box.center().y() - (times.isEmpty() ? 9 : 18);
  if (one) {
    const int speaker = state_.transcript().segments.at(size_t(state_.selectionLow())).speaker;
    ink = speaker_dialog::speakerColor(speaker);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QRectF(left, titleTop + 5, 8, 8));
    left += 8 + 10;
  }
  p.setPen(ink);
  p.setFont(ui::Theme::of(this).text.bodyMedium.fontAt(13, 600));
  const double room = std::max(0.0, box.right() - left);
  p.drawText(QRectF(left, titleTop, room, 18), Qt::AlignLeft | Qt::AlignVCenter,
             p.fontMetrics().elidedText(infoTitle(), Qt::ElideRight, int(room)));
  if (times.isEmpty()) return;
  p.setPen(theme.colors.onSurfaceVariant);
  p.setFont(ui::Theme::of(this).text.bodyMedium.fontAt(12, 400));
  sketch_audio::drawTabular(p, QRectF(left, titleTop + 20, room, 16), times,
                            Qt::AlignLeft | Qt::AlignVCenter);
}
