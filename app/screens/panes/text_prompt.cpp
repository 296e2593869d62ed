#include "screens/panes/text_prompt.h"

#include <QLineEdit>
#include <QPainter>

#include "screens/panes/attachment_controls.h"
#include "screens/panes/pane_popup.h"
#include "ui/controls.h"
#include "ui/text_field.h"
#include "ui/theme.h"

TextPrompt::TextPrompt(QString title, QString label, const QString& initial, QString confirm)
    : title_(std::move(title)), field_(new ui::TextField(std::move(label), this)) {
  field_->setText(initial);
  save_ = new ui::Button(ui::Button::Variant::Text, std::move(confirm), {}, this);
  cancel_ = new ui::Button(ui::Button::Variant::Text, QStringLiteral("Cancel"), {}, this);
  save_->onPressed = [this] { close(field_->text()); };
  cancel_->onPressed = [this] { close(); };
  QObject::connect(field_->editor(), &QLineEdit::returnPressed, this, [this] { close(field_->text()); });
}

void TextPrompt::layoutChildren() {
  field_->setGeometry(24, 56, width() - 48, 48);
  const QSize save = save_->sizeHint(), cancel = cancel_->sizeHint();
  save_->setGeometry(width() - 16 - save.width(), height() - 12 - save.height(), save.width(), save.height());
  cancel_->setGeometry(save_->x() - 8 - cancel.width(), save_->y(), cancel.width(), cancel.height());
}

void TextPrompt::paintEvent(QPaintEvent* event) {
  PopupCard::paintEvent(event);
  QPainter painter(this);
  painter.setFont(attachments_window::entryFont(this, 20, 600));
  painter.setPen(ui::Theme::of(this).colors.onSurface);
  painter.drawText(QRectF(24, 16, width() - 48, 32), Qt::AlignLeft | Qt::AlignVCenter,
                   painter.fontMetrics().elidedText(title_, Qt::ElideRight, width() - 48));
}

namespace pane_popup {

namespace {

// Made outside the coroutine that shows it: GCC mishandles lambdas that copy a coroutine's parameters.
std::function<ui::PopupCard*()> promptCard(const QString& initial, const QString& label, const QString& title,
                                           const QString& confirm) {
  return [initial, label, title, confirm] { return new TextPrompt(title, label, initial, confirm); };
}

}  // namespace

QCoro::Task<std::optional<QString>> promptText(QWidget* context, QString initial, QString label,
                                               QString title, QString confirm) {
  const auto card = promptCard(initial, label, title, confirm);
  const QVariant answer = co_await pane_popup::show(context, card);
  if (!answer.isValid()) co_return std::nullopt;
  co_return answer.toString();
}

}  // namespace pane_popup
