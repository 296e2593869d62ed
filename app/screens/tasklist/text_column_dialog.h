#pragma once
// The dialog that names a new text or count column. While the name is typed
// it says whether the name is free, taken by a shown column (which blocks
// it) or the name of a hidden column that will be shown again. Closes with
// the trimmed name (possibly empty for a count column), or with nothing.
#include <QCoro/QCoroTask>
#include <optional>

#include "screens/tasklist/model/field_asks.h"
#include "ui/popups.h"

class DialogText;
class QLineEdit;
namespace ui {
class Button;
}

class TextColumnDialog : public ui::PopupCard {
 public:
  static constexpr int kContentWidth = 360;
  TextColumnDialog(bool isCount, ColumnNames existing, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {kContentWidth + 44, 280}; }
  QLineEdit* nameField() const { return name_; }
  ui::Button* submitButton() const { return submit_; }
  QString statusText() const;
  void _submit();

 protected:
  void layoutChildren() override;

 private:
  void rebuild();

  bool isCount_;
  ColumnNames existing_;
  QWidget* title_ = nullptr;
  DialogText* description_ = nullptr;
  DialogText* label_ = nullptr;
  QLineEdit* name_ = nullptr;
  DialogText* status_ = nullptr;
  ui::Button* cancel_ = nullptr;
  ui::Button* submit_ = nullptr;
};

namespace column_dialogs {
QCoro::Task<std::optional<QString>> showTextColumnDialog(QWidget* context, bool isCount,
                                                         ColumnNames existing);
}
