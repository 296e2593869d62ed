/*
 * Opens one of two modal cards and suspends the caller until it closes, then turns the card's
 * close value into an optional time.
 */
#include "clock/clock_picker.h"

#include <QtWidgets/QWidget>

#include "clock/clock_dialog.h"
#include "clock/fitted_clock.h"
#include "platform/prefs_io.h"

namespace clock_format {
namespace {

ui::RouteFuture openPicker(QWidget* context, QTime initial, bool wheel) {
  const QRect window = context->window()->rect();
  if (wheel) {
    auto* dialog = new ClockDialog(initial);
    const ui::RouteFuture future = ui::openModalCard(context, dialog);
    // Placed after opening, because the dialog is built without a parent and placeIn() looks for
    // one to watch for resizes.
    dialog->placeIn(window);
    dialog->setFocus();
    return future;
  }
  auto* picker = new FittedClock(initial, Prefs::is24Hour().value());
  const ui::RouteFuture future = ui::openModalCard(context, picker);
  picker->placeIn(window);
  picker->setFocus();
  return future;
}

}  // namespace

QCoro::Task<std::optional<QTime>> showClockPicker(QWidget* context, QTime initial, bool wheel) {
  const ui::RouteFuture closed = openPicker(context, initial, wheel);
  const QVariant value = co_await closed;
  // An invalid value means the card closed without a choice, as ClockDialog does on Cancel.
  if (!value.isValid()) co_return std::nullopt;
  const QTime time = value.toTime();
  co_return QTime(time.hour(), time.minute());
}

}  // namespace clock_format
