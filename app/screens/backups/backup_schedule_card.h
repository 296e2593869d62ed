#pragma once
// The schedule of automatic backups as three settings: how often, after which
// hour, and how many automatic backups to keep. Every choice is stored in the
// repository's backup settings at once.
#include "backup/backups.h"
#include "kit/page_card.h"
#include "ui/view.h"

class SpanText;
namespace ui {
class DropDown;
}

class BackupScheduleCard : public ui::View {
 public:
  explicit BackupScheduleCard(PagePalette palette, QWidget* parent = nullptr);

  // Shows the stored settings.
  void refresh();
  void setBusy(bool busy);
  // Runs after every stored choice.
  std::function<void()> onChanged;

  ui::DropDown* frequency() const { return frequency_; }
  ui::DropDown* hour() const { return hour_; }
  ui::DropDown* keep() const { return keep_; }
  QList<int> keepChoices() const { return keepCounts_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void choose(const BackupSettingsChange& change);
  void rebuildKeep();

  PagePalette palette_;
  SpanText* frequencyTitle_;
  ui::DropDown* frequency_;
  SpanText* hourTitle_;
  ui::DropDown* hour_;
  SpanText* keepTitle_;
  ui::DropDown* keep_ = nullptr;
  QList<int> keepCounts_;
  SpanText* note_;
  bool busy_ = false;
};
