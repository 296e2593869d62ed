// Text input on Qt's editors (input methods, selection, undo and accessibility
// come with them), framed and labelled by our painting from the theme.
#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>

#include "ui/view.h"

namespace ui {

class TextField : public View {
 public:
  explicit TextField(QString label = {}, QWidget* parent = nullptr);
  QLineEdit* editor() const { return editor_; }
  QString text() const { return editor_->text(); }
  void setText(const QString& text) { editor_->setText(text); }
  QSize sizeHint() const override;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QString label_;
  QLineEdit* editor_;
};

class TextArea : public View {
 public:
  explicit TextArea(QWidget* parent = nullptr);
  QPlainTextEdit* editor() const { return editor_; }
  QSize sizeHint() const override { return {280, 120}; }

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPlainTextEdit* editor_;
};

// Colours an editor from the theme: transparent base, theme ink and selection.
void styleEditor(QWidget* editor, const QWidget* themed);

}  // namespace ui
