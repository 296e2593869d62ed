#pragma once
// The top card of the backups screen: whether and when the last backup was
// made, how much Drive space backups take, the progress of a running backup,
// and "Back up now".
#include <QtCore/QDateTime>
#include <functional>
#include <optional>

#include "backup/backups.h"
#include "kit/page_card.h"
#include "repo/repo_docs.h"
#include "repo/repo_sync.h"
#include "ui/view.h"

class SpanText;
namespace ui {
class Button;
class ProgressIndicator;
}  // namespace ui

class BackupStatusCard : public ui::View {
 public:
  BackupStatusCard(PagePalette palette, QWidget* parent = nullptr);

  std::function<void()> onBackUpNow;

  // Reads the settings again; storage is (bytes, count) once known.
  void refresh(const BackupSettings& settings, std::optional<std::pair<qint64, int>> storage, QDateTime now);
  // The attachments tidy's line; empty hides it.
  void setTidy(const QString& line);
  QString tidyText() const;
  void setProgress(const std::optional<ProgressCount>& progress);
  void setBusy(bool busy);

  QString titleText() const;
  QString lastLineText() const;
  QString storageText() const;
  QString progressText() const;
  QString noteText() const;
  ui::Button* button() const { return button_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  PagePalette palette_;
  SpanText* title_;
  SpanText* last_;
  SpanText* storage_;
  SpanText* tidy_;
  SpanText* progressLine_;
  ui::ProgressIndicator* progress_;
  ui::Button* button_;
  SpanText* note_;
};
