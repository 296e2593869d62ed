#pragma once
// The frame of every AI dialog: a header with the badge, title, subtitle
// and Close; a scrolling body; a footer of buttons with an optional note.
#include <QtCore/QString>
#include <functional>
#include <optional>
#include <vector>

#include "ui/popups.h"
#include "ui/view.h"

class AiBadge;
namespace ui {
class Button;
class ScrollView;
}  // namespace ui

class AiDialogHeader : public ui::View {
 public:
  AiDialogHeader(QString title, std::optional<QString> subtitle, std::function<void()> onClose, QString icon,
                 QWidget* parent = nullptr);
  QSize sizeHint() const override;
  ui::Button* closeButton() const { return close_; }
  AiBadge* badge() const { return badge_; }

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QString title_;
  std::optional<QString> subtitle_;
  AiBadge* badge_;
  ui::Button* close_;
};

class AiDialogFooter : public ui::View {
 public:
  // Below this width a note stands above the buttons.
  static constexpr int kOneRowWidth = 400;
  AiDialogFooter(std::optional<QString> note, std::vector<QWidget*> actions, QWidget* parent = nullptr);
  int heightForWidth(int width) const override;
  bool hasHeightForWidth() const override { return true; }
  QSize sizeHint() const override { return {kOneRowWidth, heightForWidth(kOneRowWidth)}; }
  // Where the note is drawn, empty without one.
  QRectF noteBox() const { return noteBox_; }

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // Lays the buttons out right-aligned from the top given, wrapping; gives the bottom.
  double placeActions(double width, double left, double top, bool place) const;
  double flow(double width, bool place);

  std::optional<QString> note_;
  std::vector<QWidget*> actions_;
  QRectF noteBox_;
};

class AiDialogShell : public ui::PopupCard {
 public:
  AiDialogShell(AiDialogHeader* header, QWidget* body, AiDialogFooter* footer, int maxWidth,
                QWidget* parent = nullptr);
  QSize sizeHint() const override;
  ui::ScrollView* bodyScroll() const { return scroll_; }

 protected:
  void layoutChildren() override;

 private:
  // What the body asks for: by its width when it can tell, else its hint or its minimum.
  int bodyHeight(int width) const;
  AiDialogHeader* header_;
  QWidget* body_;
  AiDialogFooter* footer_;
  ui::ScrollView* scroll_;
  int maxWidth_;
};
