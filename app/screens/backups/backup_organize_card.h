#pragma once
// The Drive folder card of the backups page: the offer to organize a flat
// Drive folder into its folders, or how many files an organizing run has
// still to sort.
#include <functional>
#include <optional>

#include "kit/page_card.h"
#include "ui/view.h"

class SpanText;
namespace ui {
class Button;
}

class BackupOrganizeCard : public ui::View {
 public:
  explicit BackupOrganizeCard(PagePalette palette, QWidget* parent = nullptr);

  // Whether the section shows at all: with a Drive store, while flat or while a run has files left.
  static bool shown(std::optional<int> layout, std::optional<int> remaining);
  void refresh(std::optional<int> layout, std::optional<int> remaining);
  void setBusy(bool busy);

  std::function<void()> onOrganize;

  QString titleText() const;
  QString bodyText() const;
  // Present only for a flat folder.
  ui::Button* button() const { return button_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  PagePalette palette_;
  SpanText* title_;
  SpanText* body_;
  ui::Button* button_;
};
