#pragma once
// The one-field prompt of the panes: a title, an optional caption, a field
// holding the initial text (one line, or several), an optional delete button,
// "Cancel" and a confirm button (Enter confirms a one-line field).
#include <QCoro/QCoroTask>
#include <QtCore/QString>
#include <optional>

#include "ui/popups.h"

namespace ui {
class Button;
class TextArea;
class TextField;
}  // namespace ui

struct TextPromptOptions {
  QString title;
  QString hint;
  QString initial;
  QString confirm = QStringLiteral("Save");
  std::optional<QString> caption;
  bool multiline = false;
  // A button answering the empty text.
  std::optional<QString> deleteLabel;
  int width = 320;
  // A letter typed to open a sentence becomes a capital; off for names of files.
  bool sentenceCase = true;
};

class TextPrompt : public ui::PopupCard {
 public:
  TextPrompt(QString title, QString label, const QString& initial, QString confirm = QStringLiteral("Save"));
  explicit TextPrompt(TextPromptOptions options);
  QSize sizeHint() const override;
  // The one-line field, or none for several lines.
  ui::TextField* field() const { return field_; }
  // The field of several lines, or none.
  ui::TextArea* area() const { return area_; }
  ui::Button* confirmButton() const { return save_; }
  ui::Button* deleteButton() const { return delete_; }
  ui::Button* cancelButton() const { return cancel_; }
  const QString& title() const { return options_.title; }
  const TextPromptOptions& options() const { return options_; }
  QString text() const;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;
  // The field takes the keyboard as soon as the prompt shows.
  void showEvent(QShowEvent* event) override;

 private:
  double fieldTop() const;
  double fieldHeight() const;

  TextPromptOptions options_;
  ui::TextField* field_ = nullptr;
  ui::TextArea* area_ = nullptr;
  ui::Button* save_ = nullptr;
  ui::Button* delete_ = nullptr;
  ui::Button* cancel_ = nullptr;
};

namespace pane_popup {
// The text as typed, or none when cancelled.
QCoro::Task<std::optional<QString>> promptText(QWidget* context, QString initial, QString label,
                                               QString title, QString confirm = QStringLiteral("Save"));
// The answer with white space trimmed from both ends, or none when cancelled.
QCoro::Task<std::optional<QString>> promptTrimmed(QWidget* context, TextPromptOptions options);
}  // namespace pane_popup
