#pragma once
// One document of a backup, read-only, as it was when the backup was made:
// a note's text, a task list's open and completed tasks, a deck's cards, a
// sketchpad's first pages; with "Restore this file".
#include <QCoro/QCoroTask>
#include <QtCore/QList>
#include <optional>

#include "backup/backup_format.h"
#include "backup/backups.h"
#include "kit/page_card.h"
#include "screens/backups/backup_shown.h"
#include "theme/app_theme.h"
#include "ui/view.h"

class BackupContentsHead;
class PageHeaderBar;
class SpanText;
namespace ui {
class Button;
class ProgressIndicator;
class ScrollView;
}  // namespace ui

class BackupFileScreen : public ui::View {
 public:
  BackupFileScreen(AppThemeKey key, BackupShown backup, BackupEntry entry, QWidget* parent = nullptr);

  void retry();
  // Asks first; the outcome is told in a toast.
  QCoro::Task<> restore();

  bool loading() const { return !loaded_; }
  bool busy() const { return busy_; }
  BackupContentsHead* head() const { return head_; }
  // The views under the head card, in order.
  const QList<QWidget*>& content() const { return content_; }
  // The loading, error or empty text; empty when none.
  QString message() const;
  ui::Button* retryButton() const { return retry_; }

 protected:
  void layoutChildren() override;

 private:
  QCoro::Task<> load(int generation);
  void rebuild();
  void buildContent(const BackupDocDetail& detail);
  void addSection(const QString& title, std::optional<int> count);
  void addNote(const QString& title, const QString& body);
  void setBusy(bool busy);

  AppThemeKey key_;
  PagePalette palette_;
  PageBackground* background_;
  BackupShown backup_;
  BackupEntry entry_;
  PageHeaderBar* header_;
  ui::ProgressIndicator* busyMark_;
  ui::ScrollView* scroll_;
  QWidget* column_;
  ui::ProgressIndicator* spinner_;
  SpanText* message_;
  ui::Button* retry_;
  BackupContentsHead* head_ = nullptr;
  QList<QWidget*> content_;
  std::optional<BackupDocDetail> detail_;
  bool loaded_ = false;
  bool busy_ = false;
  int generation_ = 0;
};
