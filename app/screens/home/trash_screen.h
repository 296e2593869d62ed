#pragma once
// Every document in the trash: restored or deleted for good one at a time or
// as a selection, the whole trash emptied, and the days after which the
// repository deletes trashed documents by itself.
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

#include "repo/doc_preview.h"
#include "theme/app_theme.h"
#include "ui/view.h"

class EscapeLayer;
class PageSearch;
class TileGrid;
namespace ui {
class DropDown;
class ProgressIndicator;
}  // namespace ui

class TrashScreen : public ui::View {
 public:
  explicit TrashScreen(AppThemeKey key, QWidget* parent = nullptr);
  ~TrashScreen() override;

  void reload();
  QCoro::Task<> restore(QStringList ids);
  QCoro::Task<> deleteForever(QStringList ids);
  QCoro::Task<> emptyTrash();
  QCoro::Task<> setRetention(std::optional<qint64> days);
  void startSelect(std::optional<DocPreview> preview = std::nullopt);
  void toggleSelect(const DocPreview& preview);
  void exitSelect();
  void selectAllVisible();

  bool selecting() const { return selecting_; }
  const QStringList& selected() const { return selected_; }
  QStringList visibleIds() const;
  // The name of what an action works on: a count of tiles, or one title in curly quotes.
  QString what(const QStringList& ids) const;
  const QList<DocPreview>& current() const { return current_; }
  std::optional<qint64> retention() const { return retention_; }
  PageSearch& search() { return *search_; }
  TileGrid* grid() const { return grid_; }
  QWidget* header() const { return header_; }
  ui::DropDown* retentionChoice() const { return retentionChoice_; }
  QString message() const { return message_; }
  QString hint() const;
  // The retention choices offered while `days` is stored: never, 7 and 30 days, and `days` itself
  // after them when it is none of those (a value synced from another device), so the screen shows
  // what the repository does.
  static QList<std::optional<qint64>> retentionChoices(std::optional<qint64> days);
  static QString retentionLabel(std::optional<qint64> days);
  // The index of `days` among its choices.
  static int retentionIndex(std::optional<qint64> days);

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // Deletes the tiles for good, then drops them and toasts doneText, or
  // reloads and toasts failedText when any deletion failed.
  QCoro::Task<> eraseForever(QStringList ids, QString doneText, QString failedText);
  QCoro::Task<> load(int generation);
  QCoro::Task<> start();
  QCoro::Task<> tileSheet(DocPreview preview);
  void dropFromList(const QStringList& ids);
  void refresh();
  void rebuildHeader();
  void toast(const QString& text, std::function<void()> undo = {});

  AppThemeKey key_;
  std::unique_ptr<PageSearch> search_;
  bool loaded_ = false;
  QList<DocPreview> current_;
  int generation_ = 0;
  QStringList selected_;
  bool selecting_ = false;
  std::optional<qint64> retention_;
  QList<std::optional<qint64>> choices_;  // what the retention drop-down offers, in its order
  QString message_;
  QWidget* header_ = nullptr;
  ui::DropDown* retentionChoice_ = nullptr;
  TileGrid* grid_ = nullptr;
  ui::ProgressIndicator* spinner_ = nullptr;
  EscapeLayer* selectionLayer_ = nullptr;
};
