/*
 * Shows a calendar limited to a date range in a popup card and hands the chosen day to a waiting
 * coroutine. The card reports its result through close(): with a date for a pick, without one for
 * a cancel, which pickDate turns into an empty optional.
 */
#include "screens/tasklist/date_picker_card.h"

#include <QCalendarWidget>

#include "screens/panes/pane_popup.h"
#include "ui/controls.h"

DatePickerCard::DatePickerCard(QDate initial, QDate first, QDate last, QWidget* parent)
    : ui::PopupCard(parent), calendar_(new QCalendarWidget(this)) {
  calendar_->setDateRange(first, last);
  // A day before the range opens at its first day, one after it at its last. std::clamp needs
  // first to be no later than last.
  calendar_->setSelectedDate(std::clamp(initial, first, last));
  calendar_->setGridVisible(false);
  calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  ok_ = new ui::Button(ui::Button::Variant::Text, QStringLiteral("OK"), {}, this);
  cancel_ = new ui::Button(ui::Button::Variant::Text, QStringLiteral("Cancel"), {}, this);
  ok_->onPressed = [this] { close(calendar_->selectedDate()); };
  cancel_->onPressed = [this] { close(); };
  // Qt emits activated on a double click or Enter, so either picks the day without OK.
  QObject::connect(calendar_, &QCalendarWidget::activated, this, [this](QDate day) { close(day); });
}

void DatePickerCard::layoutChildren() {
  calendar_->setGeometry(12, 12, width() - 24, height() - 72);
  const QSize ok = ok_->sizeHint(), cancel = cancel_->sizeHint();
  ok_->setGeometry(width() - 16 - ok.width(), height() - 12 - ok.height(), ok.width(), ok.height());
  cancel_->setGeometry(ok_->x() - 8 - cancel.width(), ok_->y(), cancel.width(), cancel.height());
}

namespace date_picker {

namespace {

// Made outside the coroutine that shows it: GCC mishandles lambdas that copy a coroutine's parameters.
std::function<ui::PopupCard*()> dateCard(QDate initial, QDate first, QDate last) {
  return [initial, first, last] { return new DatePickerCard(initial, first, last); };
}

}  // namespace

QCoro::Task<std::optional<QDate>> pickDate(QWidget* context, QDate initial, QDate first, QDate last) {
  // The factory is kept in a local so that it lives in the coroutine's frame until the popup has
  // closed.
  const auto card = dateCard(initial, first, last);
  const QVariant picked = co_await pane_popup::show(context, card);
  if (!picked.isValid()) co_return std::nullopt;
  co_return picked.toDate();
}

}  // namespace date_picker
