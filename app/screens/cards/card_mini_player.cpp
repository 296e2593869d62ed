#include "screens/cards/card_mini_player.h"

#include <QtGui/QPainter>

#include "screens/cards/card_audio.h"
#include "screens/panes/sketch_audio_views.h"
#include "ui/theme.h"

CardMiniPlayer::CardMiniPlayer(SketchRecording recording, QString deckId, QWidget* parent)
    : ui::View(parent), recording_(std::move(recording)), deckId_(std::move(deckId)) {
  activeSub_ = CardAudio::activeRecId.listen([this](const auto&) { sync(); });
  sync();
}

void CardMiniPlayer::sync() {
  AudioPlayerController* player = CardAudio::player();
  const bool holds = player && CardAudio::activeRecId.value() == recording_.id;
  if (!holds) {
    clear();
    return;
  }
  if (timeline_) return;
  timeline_ = new PlayerTimeline(*player, double(recording_.dur) / 1000, this);
  close_ = new AudioToolButton(
      QStringLiteral("Close player"), AudioIcon::close, [] { CardAudio::stop(); }, false, 32);
  close_->setFlat(true);
  transport_ = new PlayerTransport(*player, true, close_, this);
  timeline_->show();
  transport_->show();
  updateGeometry();
  requestLayout();
  update();
}

// Hidden at once, so nothing paints them over a player that is going; deleted
// later, as the close button that stopped the player may still be in its click.
void CardMiniPlayer::clear() {
  if (!timeline_) return;
  for (QWidget* view : {static_cast<QWidget*>(transport_), static_cast<QWidget*>(timeline_)}) {
    view->hide();
    view->deleteLater();
  }
  transport_ = nullptr;
  timeline_ = nullptr;
  close_ = nullptr;
  updateGeometry();
  update();
}

int CardMiniPlayer::heightForWidth(int) const {
  if (!timeline_) return 0;
  return 2 * kPad + timeline_->sizeHint().height() + 4 + transport_->sizeHint().height();
}

void CardMiniPlayer::layoutChildren() {
  if (!timeline_) return;
  const int w = width() - 2 * kPad;
  const int th = timeline_->sizeHint().height();
  timeline_->setGeometry(kPad, kPad, w, th);
  const QSize transport = transport_->sizeHint();
  transport_->setGeometry(kPad, kPad + th + 4, w, transport.height());
}

void CardMiniPlayer::paintEvent(QPaintEvent*) {
  if (!timeline_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ui::Theme::of(this).colors;
  p.setPen(QPen(ui::atOpacity(colors.onSurface, 0.14), 1));
  p.setBrush(ui::atOpacity(colors.onSurface, 0.03));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}
