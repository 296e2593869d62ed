#pragma once
// The one-field prompt of the panes: a title, a labelled field holding the
// initial text, "Cancel" and a confirm button (Enter confirms too).
#include <QCoro/QCoroTask>
#include <QtCore/QString>
#include <optional>

#include "ui/popups.h"

namespace ui {
class Button;
class TextField;
}  // namespace ui

class TextPrompt : public ui::PopupCard {
 public:
  TextPrompt(QString title, QString label, const QString& initial, QString confirm = QStringLiteral("Save"));
  QSize sizeHint() const override { return {320, 160}; }
  ui::TextField* field() const { return field_; }
  ui::Button* confirmButton() const { return save_; }
  const QString& title() const { return title_; }

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QString title_;
  ui::TextField* field_;
  ui::Button* save_;
  ui::Button* cancel_;
};

namespace pane_popup {
// The text as typed, or none when cancelled.
QCoro::Task<std::optional<QString>> promptText(QWidget* context, QString initial, QString label,
                                               QString title, QString confirm = QStringLiteral("Save"));
}  // namespace pane_popup
