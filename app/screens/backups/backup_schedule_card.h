#pragma once
// The schedule of automatic backups as three settings: how often, after which
// hour, and how many automatic backups to keep, each a row with its icon, its
// title over a hint and its drop-down (on a line of its own below 440 px),
// hairlines between the rows, and a shaded note under them. Every choice is
// stored in the repository's backup settings at once.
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

  static constexpr int kWideRow = 440;  // from this width a row's drop-down stands beside its texts

  ui::DropDown* frequency() const { return frequency_; }
  ui::DropDown* hour() const { return hour_; }
  ui::DropDown* keep() const { return keep_; }
  QList<int> keepChoices() const { return keepCounts_; }
  // The title and hint of the row of a control.
  SpanText* titleOf(const ui::DropDown* control) const;
  SpanText* hintOf(const ui::DropDown* control) const;
  // Where the hairlines between the shown rows lie, and the shaded note's box.
  QList<int> dividers() const { return dividers_; }
  QRect noteBox() const { return noteBox_; }
  SpanText* note() const { return note_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Row {
    char16_t icon;
    SpanText* title;
    SpanText* hint;
    ui::DropDown* control;
    int iconTop = 0;  // where its icon was placed
  };
  void choose(const BackupSettingsChange& change);
  void rebuildKeep();
  Row makeRow(char16_t icon, const QString& title, const QString& hint);
  // Places the rows and the note across `width`, or only measures them; the height taken.
  int place(int width, bool apply);

  PagePalette palette_;
  ui::DropDown* frequency_;
  ui::DropDown* hour_;
  ui::DropDown* keep_ = nullptr;
  QList<Row> rows_;  // frequency, hour, keep
  QList<int> keepCounts_;
  SpanText* note_;
  QList<int> dividers_;
  QRect noteBox_;
  bool busy_ = false;
};
