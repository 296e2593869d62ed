/*
 * Shows a centred loading line with a spinner, then the loader's message, and a player once one is
 * attached. attach() and detach() switch between note and player through timeline_, which
 * hasPlayer() tests for sizing, layout and painting alike.
 */
#include "screens/panes/players/transcript_dock.h"

#include <QtGui/QPainter>

#include "screens/panes/players/sketch_audio_views.h"
#include "ui/controls.h"
#include "ui/theme.h"

namespace {

constexpr double kDockSide = 16;
constexpr double kDockTop = 8;
constexpr double kDockBottom = 10;
constexpr double kNoteRow = 16 + 20;

QFont noteFont(const QWidget* context) { return ui::Theme::of(context).text.bodySmall.font(); }

QString shownNote(const std::optional<QString>& note) {
  return note ? *note : QStringLiteral("Loading the audio…");
}

}  // namespace

TranscriptDock::TranscriptDock(double durationSeconds, QWidget* parent)
    : View(parent), duration_(durationSeconds) {
  spinner_ = new ui::ProgressIndicator(ui::ProgressIndicator::Shape::Circular, this);
  setAccessibleName(shownNote(note_));
}

void TranscriptDock::setNote(const QString& note) {
  note_ = note;
  spinner_->hide();
  setAccessibleName(note);
  update();
}

void TranscriptDock::attach(AudioPlayerController& player) {
  spinner_->hide();
  timeline_ = new PlayerTimeline(player, duration_, this);
  transport_ = new PlayerTransport(player, false, nullptr, this);
  timeline_->show();
  transport_->show();
  setAccessibleName(QString());
  requestLayout();
  update();
}

void TranscriptDock::detach() {
  // Deleted at once rather than with deleteLater(), so neither view still holds the player when
  // the caller destroys it. Without a player both pointers are null and delete does nothing.
  delete timeline_;
  delete transport_;
  timeline_ = nullptr;
  transport_ = nullptr;
}

int TranscriptDock::preferredHeight() const {
  if (!hasPlayer()) return int(kDockTop + kNoteRow + kDockBottom);
  return int(kDockTop + timeline_->sizeHint().height() + 2 + transport_->sizeHint().height() + kDockBottom);
}

void TranscriptDock::layoutChildren() {
  const double inner = width() - 2 * kDockSide;
  if (hasPlayer()) {
    const int t = timeline_->sizeHint().height();
    timeline_->setGeometry(QRectF(kDockSide, kDockTop, inner, t).toRect());
    transport_->setGeometry(
        QRectF(kDockSide, kDockTop + t + 2, inner, transport_->sizeHint().height()).toRect());
    return;
  }
  const QFontMetricsF metrics(noteFont(this));
  const double text = metrics.horizontalAdvance(shownNote(note_));
  // Without a note, spinner (14), gap (10) and text are centred as one group: a text 136 wide at
  // width 400 puts the spinner at 120 and, in paintEvent(), the text at 144. Both methods must use
  // the same sums.
  const double left = (width() - (note_ ? text : 14 + 10 + text)) / 2;
  spinner_->setGeometry(QRectF(left, kDockTop + 10 + 1, 14, 14).toRect());
}

void TranscriptDock::paintEvent(QPaintEvent*) {
  if (hasPlayer()) return;
  const ui::Theme& theme = ui::Theme::of(this);
  QPainter p(this);
  const QFont font = noteFont(this);
  p.setFont(font);
  p.setPen(theme.colors.onSurfaceVariant);
  const QString text = shownNote(note_);
  const double w = QFontMetricsF(font).horizontalAdvance(text);
  const double left = note_ ? (width() - w) / 2 : (width() - (14 + 10 + w)) / 2 + 24;
  p.drawText(QRectF(left, kDockTop + 10, w + 2, 16), Qt::AlignLeft | Qt::AlignVCenter, text);
}
