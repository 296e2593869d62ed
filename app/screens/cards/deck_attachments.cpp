#include "screens/cards/deck_attachments.h"

#include <QtGui/QPainter>

#include "theme/app_theme.h"

namespace {
const QColor kViolet(0x8E, 0x5C, 0xF7);
}  // namespace

DeckAttachments::DeckAttachments(std::function<AttachmentsWindowConfig()> build, QWidget* parent)
    : ui::PopupCard(parent), build_(std::move(build)) {
  refresh();
}

void DeckAttachments::refresh() {
  AttachmentsWindow* old = window_;
  window_ = new AttachmentsWindow(build_(), this);
  window_->show();
  if (old) old->deleteLater();
  if (old) old->hide();
  requestLayout();
}

void DeckAttachments::layoutChildren() {
  if (window_) window_->setGeometry(rect());
}

RecordingBadge::RecordingBadge(AudioIcon icon, QWidget* parent) : QWidget(parent), icon_(icon) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(44, 44);
}

void RecordingBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor fill = kViolet;
  fill.setAlphaF(0.14f);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(QRectF(0, 0, 44, 44), 11, 11);
  sketch_audio::paintIcon(painter, icon_, QRectF(11.5, 11.5, 21, 21), kViolet);
}
