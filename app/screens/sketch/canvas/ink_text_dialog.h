#pragma once
// The dialog that shows what the handwriting reads as: the best reading in
// an editable field, up to five other readings as chips that put theirs into
// the field, and the choice between copying the text and replacing the ink
// with it. Closes with the field's text and that choice, or with nothing.
#include <QCoro/QCoroTask>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

#include "ui/popups.h"

namespace ui {
class Button;
class Chip;
class ScrollView;
class TextArea;
}  // namespace ui

struct InkTextChoice {
  QString text;
  bool replace = false;
};

class InkTextDialog : public ui::PopupCard {
 public:
  static constexpr int kContentWidth = 360;
  static constexpr int kMaxChips = 5;

  // candidates: at least one text, best first.
  explicit InkTextDialog(QStringList candidates, QWidget* parent = nullptr);
  QSize sizeHint() const override;

  QString text() const;
  // Takes the size the content asks for, within the window, centred on it.
  void refit();
  ui::TextArea* field() const { return field_; }
  const QList<ui::Chip*>& chips() const { return chips_; }
  ui::Button* cancelButton() const { return cancel_; }
  ui::Button* copyButton() const { return copy_; }
  ui::Button* replaceButton() const { return replace_; }

  // What a closing value of the dialog stands for; none when it closed without a choice.
  static std::optional<InkTextChoice> choiceOf(const QVariant& value);

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void closeWith(bool replace);
  // The field's height for the lines it holds, one to six of them.
  int fieldHeight() const;
  // The chips in rows from `top` across `width`, placed when `place`; the bottom of the last row.
  int chipRows(int top, int width, bool place) const;

  QWidget* body_ = nullptr;
  ui::ScrollView* scroll_ = nullptr;
  ui::TextArea* field_ = nullptr;
  QList<ui::Chip*> chips_;
  ui::Button* cancel_ = nullptr;
  ui::Button* copy_ = nullptr;
  ui::Button* replace_ = nullptr;
};

namespace ink_text_dialog {

// Shows the dialog over the window of `context` and waits for it to close.
QCoro::Task<std::optional<InkTextChoice>> showInkTextDialog(QWidget* context, QStringList candidates);

}  // namespace ink_text_dialog
