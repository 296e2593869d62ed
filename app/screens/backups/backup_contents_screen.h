#pragma once
// What one backup holds, as the user's folders and files were when it was
// made: the top level with the backup's summary, or one folder of it. Folders
// open as pages of their own, files open for a read-only look, and each can
// be restored, or the whole backup at once. A search filters by name.
#include <QCoro/QCoroTask>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QStringList>
#include <memory>
#include <optional>

#include "backup/backup_format.h"
#include "kit/page_card.h"
#include "screens/backups/backup_shown.h"
#include "theme/app_theme.h"
#include "ui/view.h"

class BackupContentsHead;
class BackupEntryCard;
class PageHeaderBar;
class PageSearch;
class PageSectionHeader;
class SpanText;
namespace ui {
class Button;
class ProgressIndicator;
class ScrollView;
}  // namespace ui

class BackupContentsScreen : public ui::View {
 public:
  BackupContentsScreen(AppThemeKey key, BackupShown backup, std::optional<BackupEntry> folder = std::nullopt,
                       QStringList path = {}, QWidget* parent = nullptr);
  ~BackupContentsScreen() override;

  void retry();
  // Ask first; the outcome is told in a toast.
  QCoro::Task<> restore(BackupEntry entry);
  QCoro::Task<> restoreAll();
  // A folder as a page of its own, any other entry in the file preview.
  QCoro::Task<> open(BackupEntry entry);

  PageSearch& search() { return *search_; }
  QString title() const;
  bool loading() const { return !loaded_; }
  bool busy() const { return busy_; }
  BackupContentsHead* head() const { return head_; }
  const QList<BackupEntryCard*>& folderCards() const { return folderCards_; }
  const QList<BackupEntryCard*>& fileCards() const { return fileCards_; }
  // The empty or error message, title and body on two lines; empty when none.
  QString message() const;
  ui::Button* retryButton() const { return retry_; }

 protected:
  void layoutChildren() override;

 private:
  QCoro::Task<> load(int generation);
  void rebuild();
  void clearListing();
  void setBusy(bool busy);
  void addCards(const QList<BackupEntry>& entries, const QString& section, QList<BackupEntryCard*>& into);

  AppThemeKey key_;
  PagePalette palette_;
  PageBackground* background_;
  BackupShown backup_;
  std::optional<BackupEntry> folder_;
  QStringList path_;
  std::unique_ptr<PageSearch> search_;
  PageHeaderBar* header_;
  ui::ProgressIndicator* busyMark_;
  ui::ScrollView* scroll_;
  QWidget* column_;
  ui::ProgressIndicator* spinner_;
  SpanText* message_;
  ui::Button* retry_;
  BackupContentsHead* head_ = nullptr;
  QList<PageSectionHeader*> sections_;
  QList<BackupEntryCard*> folderCards_;
  QList<BackupEntryCard*> fileCards_;
  std::optional<QList<BackupEntry>> entries_;
  bool loaded_ = false;
  bool busy_ = false;
  int generation_ = 0;
};
