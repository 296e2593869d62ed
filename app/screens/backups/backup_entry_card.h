#pragma once
// One document or folder of a backup's contents: its title with a pill when
// it is missing or in the trash here, its kind, size and edit time, its
// summary, and "View" (or "Open") and "Restore". A click on the card opens it.
#include <QtCore/QDateTime>
#include <functional>

#include "backup/backup_format.h"
#include "backup/backups.h"
#include "kit/page_card.h"
#include "screens/backups/backup_contents.h"
#include "screens/backups/backup_item_layout.h"
#include "ui/pressable.h"

class PageIconBox;
class PagePill;
class SpanText;
namespace ui {
class Button;
}

class BackupEntryCard : public ui::Pressable {
 public:
  BackupEntryCard(PagePalette palette, BackupEntry entry, const backup_contents::EntriesById& entries,
                  BackupDocStatus status, QDateTime now, QWidget* parent = nullptr);

  std::function<void()> onOpen;
  std::function<void()> onRestore;

  const BackupEntry& entry() const { return entry_; }
  QString titleText() const;
  QString lineText() const;
  QString summaryText() const;
  // "Missing", "In trash" or empty.
  QString pill() const { return pill_; }
  ui::Button* openButton() const { return open_; }
  ui::Button* restoreButton() const { return restore_; }
  void setBusy(bool busy);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void activate() override;
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  backup_ui::ItemParts parts() const;
  // The title's width beside its pill in a body of this width.
  int titleWidth(int width) const;

  PagePalette palette_;
  BackupEntry entry_;
  QString pill_;
  bool busy_ = false;
  PageIconBox* icon_;
  SpanText* title_;
  PagePill* pillView_ = nullptr;
  SpanText* line_;
  SpanText* summary_;
  ui::Button* open_;
  ui::Button* restore_;
};
