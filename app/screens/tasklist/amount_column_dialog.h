#pragma once
// The accounting column dialog: a column's optional name, its currency or
// unit symbol (quick chips, or a browser over the currency and unit tables
// that also takes a symbol of one's own) and its decimal places, with a live
// preview of a header and two cells formatted as the table shows them.
// Closes with the chosen format, or with nothing when cancelled.
#include <QCoro/QCoroTask>
#include <QList>
#include <optional>

#include "screens/tasklist/model/field_asks.h"
#include "ui/popups.h"

class DialogText;
class PlateButton;
class QLineEdit;
namespace ui {
class Button;
class Chip;
class ScrollView;
}  // namespace ui

class AmountColumnDialog : public ui::PopupCard {
 public:
  static constexpr int kContentWidth = 380;
  explicit AmountColumnDialog(AmountColumnAsk ask, QWidget* parent = nullptr);
  QSize sizeHint() const override;

  QLineEdit* nameField() const { return name_; }
  QLineEdit* searchField() const { return search_; }
  ui::Button* submitButton() const { return submit_; }
  ui::Button* cancelButton() const { return cancel_; }
  // The symbol chips in order, "None" first and the "More"/"Less" chip last.
  const QList<ui::Chip*>& symbolChips() const { return chips_; }
  const QList<ui::Chip*>& decimalChips() const { return segments_; }
  const QList<PlateButton*>& browserRows() const { return rows_; }
  bool browsing() const { return _browsing; }
  const QString& symbol() const { return _symbol; }
  int decimals() const { return _decimals; }
  // The preview's header total and its two cells, as drawn.
  QStringList previewTexts() const;
  QString statusText() const;

  std::optional<bool> _match() const;
  void _pick(const QString& symbol);
  void _submit();

 protected:
  void layoutChildren() override;

 private:
  void rebuild();
  void place();

  AmountColumnAsk ask_;
  QString _symbol;
  int _decimals;
  bool _browsing = false;
  ui::ScrollView* scroll_ = nullptr;
  QWidget* content_ = nullptr;
  QWidget* title_ = nullptr;
  QWidget* preview_ = nullptr;
  DialogText* nameLabel_ = nullptr;
  QLineEdit* name_ = nullptr;
  DialogText* status_ = nullptr;
  DialogText* symbolLabel_ = nullptr;
  QList<ui::Chip*> chips_;
  QWidget* browser_ = nullptr;
  QLineEdit* search_ = nullptr;
  ui::ScrollView* browserScroll_ = nullptr;
  QWidget* browserList_ = nullptr;
  QList<QWidget*> browserItems_;
  QList<PlateButton*> rows_;
  DialogText* decimalsLabel_ = nullptr;
  QList<ui::Chip*> segments_;
  ui::Button* cancel_ = nullptr;
  ui::Button* submit_ = nullptr;
};

namespace column_dialogs {
QCoro::Task<std::optional<AmountSpec>> showAmountColumnDialog(QWidget* context, AmountColumnAsk ask);
}
