#pragma once
// The date picker of the completion-date editor: Qt's calendar between a
// first and a last selectable date, with "Cancel" and "OK".
#include <QCoro/QCoroTask>
#include <QDate>
#include <optional>

#include "ui/popups.h"

class QCalendarWidget;
namespace ui {
class Button;
}

class DatePickerCard : public ui::PopupCard {
 public:
  DatePickerCard(QDate initial, QDate first, QDate last, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {340, 330}; }
  QCalendarWidget* calendar() const { return calendar_; }
  ui::Button* okButton() const { return ok_; }

 protected:
  void layoutChildren() override;

 private:
  QCalendarWidget* calendar_;
  ui::Button* ok_;
  ui::Button* cancel_;
};

namespace date_picker {
// The picked day, or none when cancelled. An initial day outside the range opens at the nearest end.
QCoro::Task<std::optional<QDate>> pickDate(QWidget* context, QDate initial, QDate first, QDate last);
}  // namespace date_picker
