#pragma once
// Small pieces of the AI dialogs: the sparkle badge, a field label with an
// optional tag pill, and the chip that names what a request works on.
#include <QtCore/QString>
#include <optional>

#include "ui/view.h"

class AiBadge : public ui::View {
 public:
  AiBadge(double size, QString icon, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double size_;
  QString icon_;
};

class AiFieldLabel : public ui::View {
 public:
  AiFieldLabel(QString text, std::optional<QString> tag = std::nullopt, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  // Where the tag pill stands; empty without a tag.
  QRectF tagBox() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  std::optional<QString> tag_;
};

class AiScopeChip : public ui::View {
 public:
  AiScopeChip(QString icon, QString text, QWidget* parent = nullptr);
  int heightForWidth(int width) const override;
  bool hasHeightForWidth() const override { return true; }
  QSize sizeHint() const override { return {300, heightForWidth(300)}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRectF textBox(double width) const;
  QString icon_;
  QString text_;
};
