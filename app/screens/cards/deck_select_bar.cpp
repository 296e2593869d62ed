/*
 * Paints a rounded strip tinted with the primary colour and the selection count on it, and places
 * its buttons by hand. The constructor builds one text button per action; layout then pins the
 * close button left and packs the actions against the right edge.
 */
#include "screens/cards/deck_select_bar.h"

#include <QtGui/QPainter>

#include "screens/panes/doc_header.h"
#include "ui/controls.h"
#include "ui/theme.h"

DeckSelectBar::DeckSelectBar(QList<DeckSelectAction> actions, std::function<void()> onClose, QWidget* parent)
    : ui::View(parent) {
  close_ = doc_header::docHeaderButton(icons::close, QStringLiteral("Close"), std::move(onClose));
  close_->setParent(this);
  for (const DeckSelectAction& a : actions) {
    auto* b = new ui::Button(ui::Button::Variant::Text, a.label, {}, this);
    b->setAccessibleName(a.label);
    b->onPressed = a.onPressed;
    // An action without a callback still gets its button, greyed out, so the row keeps its places.
    b->setEnabled(bool(a.onPressed));
    buttons_.append(b);
  }
}

void DeckSelectBar::setCount(int count) {
  count_ = count;
  update();
}

QString DeckSelectBar::countText() const { return QStringLiteral("%1 selected").arg(count_); }

void DeckSelectBar::layoutChildren() {
  close_->setGeometry(6, 4, 36, 36);
  int x = width() - 6;
  // Runs backwards so the last action ends up rightmost: at width 400, a 60 wide last button sits
  // at x 334 and the one before it ends at 330.
  for (auto it = buttons_.rbegin(); it != buttons_.rend(); ++it) {
    const QSize s = (*it)->sizeHint();
    x -= s.width();
    (*it)->setGeometry(x, (height() - s.height()) / 2, s.width(), s.height());
    x -= 4;
  }
}

void DeckSelectBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ui::Theme::of(this).colors;
  p.setPen(Qt::NoPen);
  p.setBrush(ui::alphaBlend(ui::atOpacity(colors.primary, 0.08), colors.surface));
  p.drawRoundedRect(QRectF(rect()).adjusted(2, 0, -2, 0), 22, 22);
  QFont f = ui::fontOf(this, 15, QFont::DemiBold);
  p.setFont(f);
  p.setPen(colors.onSurface);
  p.drawText(QRectF(50, 0, 160, height()), Qt::AlignVCenter | Qt::AlignLeft, countText());
}
