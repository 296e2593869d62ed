#pragma once
// One backup in the backups list: when it was made, its pills, what it holds,
// and its actions. A click on the card opens what it holds.
#include <QtCore/QDateTime>
#include <functional>

#include "backup/backups.h"
#include "kit/page_card.h"
#include "screens/backups/backup_item_layout.h"
#include "ui/animation.h"
#include "ui/pressable.h"

class SpanText;
namespace ui {
class Button;
}

class BackupCard : public ui::Pressable {
 public:
  BackupCard(PagePalette palette, BackupRecord backup, bool latest, QDateTime now, QWidget* parent = nullptr);

  std::function<void()> onOpen;
  // A click and hold: the backups page starts selecting with this one.
  std::function<void()> onLongPress;
  std::function<void()> onRestore;
  std::function<void()> onDelete;

  const BackupRecord& backup() const { return backup_; }
  QString titleText() const;
  QWidget* titleLabel() const;
  QString detailText() const;
  QStringList pills() const { return pills_; }
  ui::Button* viewButton() const { return view_; }
  ui::Button* restoreButton() const { return restore_; }
  ui::Button* deleteButton() const { return delete_; }
  void setBusy(bool busy);
  // While selecting, a check box leads the card and its actions are hidden; it turns checked or unchecked
  // over 150 ms.
  void setSelecting(bool selecting, bool selected);
  // Where the check box stands while selecting.
  QRect checkRect() const { return checkBox_; }
  bool selecting() const { return selecting_; }
  bool selected() const { return selected_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void activate() override;
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  backup_ui::ItemParts parts() const;

  PagePalette palette_;
  BackupRecord backup_;
  QStringList pills_;
  SpanText* title_;
  SpanText* detail_;
  bool busy_ = false;
  bool selecting_ = false;
  bool selected_ = false;
  ui::Button* view_;
  ui::Button* restore_;
  ui::Button* delete_;
  QRect checkBox_;
  ui::AnimationController check_{150};  // 0 unchecked, 1 checked
};
