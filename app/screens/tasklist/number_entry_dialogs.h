#pragma once
// The two small number dialogs of the field editors: the number dialog of
// priority and count cells, with "Lower" and "Higher" steps, and the amount
// entry of an accounting cell, which shows the typed value (a small formula
// such as 10+1) and the column's running total as the table shows them and
// can change the column's format. Each closes with the trimmed text, the
// empty text ("Clear") or nothing.
#include <QCoro/QCoroTask>
#include <optional>

#include "screens/tasklist/model/field_asks.h"
#include "ui/popups.h"

class DialogText;
class QLineEdit;
namespace ui {
class Button;
}

namespace number_entry {
// The number after a step: the text read as a number (0 when it is none) plus delta, clamped to
// 0..9999 and rounded to 3 places, halves away from zero; a whole number without a point.
QString stepped(const QString& text, int delta);
// The amount entry's two figures: the running total and the typed value, formatted as the table does.
struct AmountFigures {
  QString total;
  QString value;
};
AmountFigures amountFigures(const AmountEntryAsk& ask, const AmountSpec& format, const QString& typed);
}  // namespace number_entry

class NumberDialog : public ui::PopupCard {
 public:
  explicit NumberDialog(NumberAsk ask, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {340, 230}; }
  QLineEdit* field() const { return field_; }
  ui::Button* lowerButton() const { return lower_; }
  ui::Button* higherButton() const { return higher_; }
  ui::Button* clearButton() const { return clear_; }
  ui::Button* saveButton() const { return save_; }
  void _step(int delta);

 protected:
  void layoutChildren() override;

 private:
  NumberAsk ask_;
  DialogText* title_ = nullptr;
  DialogText* hint_ = nullptr;
  QLineEdit* field_ = nullptr;
  ui::Button* lower_ = nullptr;
  ui::Button* higher_ = nullptr;
  ui::Button* clear_ = nullptr;
  ui::Button* cancel_ = nullptr;
  ui::Button* save_ = nullptr;
};

class AmountEntryDialog : public ui::PopupCard {
 public:
  explicit AmountEntryDialog(AmountEntryAsk ask, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {400, 300}; }
  QLineEdit* field() const { return field_; }
  ui::Button* formatButton() const { return format_; }
  ui::Button* saveButton() const { return save_; }
  QString titleText() const;
  // The box's figures as drawn: the running total and the value line.
  number_entry::AmountFigures figures() const;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QCoro::Task<> askFormat();

  AmountEntryAsk ask_;
  AmountSpec format_spec_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  QLineEdit* field_ = nullptr;
  ui::Button* format_ = nullptr;
  ui::Button* cancel_ = nullptr;
  ui::Button* save_ = nullptr;

 public:
  ~AmountEntryDialog() override { *alive_ = false; }
};

namespace number_entry {
QCoro::Task<std::optional<QString>> showNumberDialog(QWidget* context, NumberAsk ask);
QCoro::Task<std::optional<QString>> showAmountEntry(QWidget* context, AmountEntryAsk ask);
}  // namespace number_entry
