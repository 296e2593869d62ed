#include "screens/panes/attachments/audio_page.h"

#include <QPainter>

#include "audio/sketch_recordings.h"
#include "screens/panes/attachments/viewer_controls.h"
#include "screens/panes/players/sketch_audio_views.h"
#include "ui/theme.h"

namespace {

using viewer_look::spinner;
using viewer_look::white;

}  // namespace

AudioPage::AudioPage(QWidget* parent) : ui::View(parent) {
  play_ = new PlayDisc(this);
  play_->hide();
}

void AudioPage::set(const SketchRecording& recording, bool loading, std::optional<QString> notice,
                    std::function<void()> onPlay) {
  title_ = recording.title.trimmed();
  loading_ = loading;
  notice_ = std::move(notice);
  play_->setAction(std::move(onPlay));
  play_->setVisible(!loading_ && play_->lit());
  requestLayout();
  update();
}

QRectF AudioPage::column() const {
  const double w = std::min(460.0, width() - 112.0);
  return QRectF((width() - w) / 2, height() / 2 - 120, w, 240);
}

void AudioPage::tapAt(QPointF at) {
  if (!column().contains(at) && onClose) onClose();
}

void AudioPage::layoutChildren() {
  const QRectF c = column();
  play_->move(int(c.center().x() - 32), int(c.top() + 64 + 12 + 48 + 22));
}

void AudioPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF c = column();
  sketch_audio::paintIcon(p, AudioIcon::equalizer, QRectF(c.center().x() - 32, c.top(), 64, 64), white(0.85));
  p.setPen(Qt::white);
  p.setFont(ui::fontOf(this, 17, QFont::DemiBold));
  const QString title = title_.isEmpty() ? QStringLiteral("Recording") : title_;
  p.drawText(QRectF(c.left(), c.top() + 76, c.width(), 48),
             Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, title);
  double y = c.top() + 76 + 48;
  if (loading_) {
    spinner(p, QPointF(c.center().x(), y + 22 + 14), 28);
    y += 22 + 28;
  } else if (play_->isVisible()) {
    y += 22 + 64;
  }
  if (notice_) {
    p.setPen(white(0.7));
    p.setFont(ui::fontOf(this, 12.5, QFont::Normal));
    p.drawText(QRectF(c.left(), y + 12, c.width(), 40), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
               *notice_);
  }
}
