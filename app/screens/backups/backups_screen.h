#pragma once
// The backups page, opened from the home's drawer: the status of the last
// backup with "Back up now", the schedule of automatic backups, and the
// backups on Drive and on this device, each of which can be restored or
// deleted. Every value is read from the repository and every action goes
// through it.
#include <QCoro/QCoroTask>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <optional>

#include "backup/backups.h"
#include "kit/page_card.h"
#include "theme/app_theme.h"
#include "ui/view.h"

class BackupCard;
class BackupOrganizeCard;
class BackupScheduleCard;
class BackupListTools;
class BackupStatusCard;
class EscapeLayer;
class PageHeaderBar;
class PageSectionHeader;
class SpanText;
namespace ui {
class Button;
class ProgressIndicator;
class ScrollView;
}  // namespace ui

class BackupsScreen : public ui::View {
 public:
  explicit BackupsScreen(AppThemeKey key, QWidget* parent = nullptr);

  void reload();
  QCoro::Task<> backUpNow();
  // Asks first; the outcome is told in a toast.
  QCoro::Task<> restoreAll(BackupRecord backup);
  // The backup's contents, as a page over this one.
  QCoro::Task<> open(BackupRecord backup);
  QCoro::Task<> remove(BackupRecord backup);
  // Selecting backups to delete several at once.
  void startSelecting();
  void toggle(const QString& fileId);
  void endSelecting();
  void selectAllOrNone();
  // Asks first; tells how many could not be deleted.
  QCoro::Task<> deleteSelected();
  bool selecting() const { return selecting_; }
  const QSet<QString>& selected() const { return selected_; }
  BackupListTools* listTools() const { return tools_; }
  PageSectionHeader* listHeader() const { return listHeader_; }
  // Asks first; organizing goes on in the background.
  QCoro::Task<> organize();

  bool busy() const { return busy_; }
  // The small spinner at the header's end while busy.
  ui::ProgressIndicator* busyMark() const { return busyMark_; }
  BackupStatusCard* statusCard() const { return status_; }
  BackupScheduleCard* scheduleCard() const { return schedule_; }
  // Hidden without a Drive store and once the folder is organized with nothing left to sort.
  BackupOrganizeCard* organizeCard() const { return organize_; }
  const QList<BackupCard*>& cards() const { return cards_; }
  QString listTitle() const;
  // The empty or error message shown instead of cards; empty when none.
  QString message() const;
  bool loading() const { return !list_ && !listFailed_; }

 protected:
  void layoutChildren() override;

 private:
  QCoro::Task<> load(int generation);
  void rebuildList();
  void setBusy(bool busy);
  void refreshOrganize();
  void rebuildHeader();
  void onTool(const QString& tool);

  AppThemeKey key_;
  PagePalette palette_;
  PageBackground* background_;
  PageHeaderBar* header_;
  ui::ProgressIndicator* busyMark_;
  ui::ScrollView* scroll_;
  QWidget* column_;
  BackupStatusCard* status_;
  PageSectionHeader* scheduleHeader_;
  BackupScheduleCard* schedule_;
  PageSectionHeader* organizeHeader_;
  BackupOrganizeCard* organize_;
  PageSectionHeader* listHeader_ = nullptr;
  BackupListTools* tools_ = nullptr;
  EscapeLayer* selectLayer_;
  bool selecting_ = false;
  QSet<QString> selected_;
  ui::ProgressIndicator* spinner_;
  SpanText* message_;
  ui::Button* retry_;
  QList<BackupCard*> cards_;
  std::optional<QList<BackupRecord>> list_;
  bool listFailed_ = false;
  std::optional<std::pair<qint64, int>> storage_;
  bool busy_ = false;
  int generation_ = 0;
};
