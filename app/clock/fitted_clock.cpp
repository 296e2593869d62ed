/*
 * Shows a small card with a typed time editor and closes it with a time or without one. OK, Return
 * and Enter close with the editor's time; Cancel and Escape close with none. placeIn centres the
 * card in the window and asks for a layout, where layoutChildren places the editor and the buttons
 * by fixed measures.
 */
#include "clock/fitted_clock.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QTimeEdit>
#include <algorithm>

#include "ui/controls.h"
#include "ui/text_field.h"
#include "ui/theme.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 196;
constexpr int kPad = 24;

}  // namespace

FittedClock::FittedClock(QTime initial, bool h24, QWidget* parent) : ui::PopupCard(parent) {
  setObjectName(QStringLiteral("fitted-clock"));
  // Seconds are dropped, so 14:05:37 opens, and comes back unedited, as 14:05:00.
  editor_ = new QTimeEdit(QTime(initial.hour(), initial.minute()), this);
  editor_->setDisplayFormat(h24 ? QStringLiteral("HH:mm") : QStringLiteral("h:mm AP"));
  editor_->setWrapping(true);
  editor_->setButtonSymbols(QAbstractSpinBox::NoButtons);
  editor_->setAlignment(Qt::AlignCenter);
  ui::styleEditor(editor_, this);
  QFont font = editor_->font();
  font.setPixelSize(32);
  editor_->setFont(font);
  cancel_ = new ui::Button(ui::Button::Variant::Text, QStringLiteral("Cancel"), {}, this);
  cancel_->onPressed = [this] { close(); };
  ok_ = new ui::Button(ui::Button::Variant::Filled, QStringLiteral("OK"), {}, this);
  ok_->onPressed = [this] { close(editor_->time()); };
  setFocusProxy(editor_);
}

QSize FittedClock::sizeHint() const { return QSize(kWidth, kHeight); }

void FittedClock::placeIn(const QRect& space) {
  fit_ = clock_rules::fittedLayout(space.width(), space.height());
  // The editor is far smaller than the space the frame gives it: it sits
  // centred at its own size, never larger than the window.
  const QSize size = sizeHint().boundedTo(space.size() - QSize(32, 48)).expandedTo(QSize(1, 1));
  setGeometry(QRect(space.center() - QPoint(size.width() / 2, size.height() / 2), size));
  requestLayout();
}

void FittedClock::layoutChildren() {
  const int footer = 48;
  // At the full 196 height the editor starts at 52 and is 196 - 48 - 28 - 48 - 8 = 64 high, ending
  // 8 above the footer at 124. The floor of 1 keeps its height positive when a small window
  // squeezes the card.
  editor_->setGeometry(kPad, kPad + 28, width() - 2 * kPad,
                       std::max(1, height() - 2 * kPad - 28 - footer - 8));
  const QSize ok = ok_->sizeHint();
  const QSize cancel = cancel_->sizeHint();
  const int y = height() - kPad - footer + (footer - ok.height()) / 2;
  ok_->setGeometry(width() - kPad - ok.width(), y, ok.width(), ok.height());
  // Placed from OK's left edge, so OK must be laid out first.
  cancel_->setGeometry(ok_->x() - 8 - cancel.width(), y, cancel.width(), cancel.height());
}

void FittedClock::paintEvent(QPaintEvent* event) {
  ui::PopupCard::paintEvent(event);
  const ui::Theme& theme = ui::Theme::of(this);
  QPainter p(this);
  p.setFont(theme.text.labelMedium.font());
  p.setPen(ui::variantInk(theme.colors));
  p.drawText(QRectF(kPad, kPad, width() - 2 * kPad, 20), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Select time"));
}

// Keys that the focused editor ignores arrive here, as Qt passes an ignored key event on to the
// parent.
void FittedClock::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return event->accept();
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    close(editor_->time());
    return event->accept();
  }
  ui::PopupCard::keyPressEvent(event);
}
