#pragma once
// The drop-down of a status or effort cell: the values one under another
// below the cell, at least as wide as it, "—" first for none. The current
// value has the focus when it opens; Up and Down move it (wrapping round),
// Home and End go to the ends, Return or Space chooses, Escape or a click
// outside closes it and changes nothing.
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

#include "ui/popups.h"

namespace choice_drop_down {

struct Option {
  QString value, label;
  bool operator==(const Option&) const = default;
};

// The options of the column: (empty, "—"), then the column's values; a stored value outside them comes
// right after "—", so that it shows and can stay chosen.
QList<Option> optionsFor(const QString& key, const QString& value);

}  // namespace choice_drop_down

class ChoiceOptionRow : public ui::Pressable {
 public:
  ChoiceOptionRow(choice_drop_down::Option option, QWidget* parent = nullptr);
  const choice_drop_down::Option& option() const { return option_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  choice_drop_down::Option option_;
};

class ChoiceDropDown : public ui::PopupCard {
 public:
  static constexpr double kRowHeight = 36;
  static constexpr double kPadY = 6;
  static constexpr double kPadX = 16;
  static constexpr double kRadius = 12;
  // Closes with the chosen option's value.
  ChoiceDropDown(QList<choice_drop_down::Option> options, const QString& current, int minWidth);
  const std::vector<ChoiceOptionRow*>& rows() const { return rows_; }
  ChoiceOptionRow* row(const QString& value) const;
  QSize sizeHint() const override;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::vector<ChoiceOptionRow*> rows_;
  QString current_;
  int minWidth_;
};

namespace choice_drop_down {
// Opens the drop-down below the cell; the chosen value, or none when dismissed.
QCoro::Task<std::optional<QString>> show(QWidget* cell, QString key, QString value);
}  // namespace choice_drop_down
