#pragma once
// Every archived document as a tile, wherever it lies: opened from here,
// searched by title, sorted, and after selecting taken out of the archive or
// moved to the trash.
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
class ProgressIndicator;
}

class ArchiveScreen : public ui::View {
 public:
  explicit ArchiveScreen(AppThemeKey key, QWidget* parent = nullptr);
  ~ArchiveScreen() override;

  void reload();
  bool selecting() const { return !selected_.isEmpty(); }
  const QStringList& selected() const { return selected_; }
  void toggleSelect(const DocPreview& preview);
  void clearSelect();
  QCoro::Task<> unarchive();
  QCoro::Task<> remove();
  void setSort(const QString& mode);

  PageSearch& search() { return *search_; }
  TileGrid* grid() const { return grid_; }
  QWidget* header() const { return header_; }
  // The centred text in place of the grid, if any.
  QString message() const { return message_; }
  const std::optional<QList<DocPreview>>& docs() const { return docs_; }
  // The previews as the grid shows them: filtered by the search, sorted.
  QList<DocPreview> shown() const;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QCoro::Task<> load(int generation);
  QCoro::Task<> open(DocSummary doc);
  QCoro::Task<> chooseSort();
  void refresh();
  void rebuildHeader();

  AppThemeKey key_;
  std::unique_ptr<PageSearch> search_;
  std::optional<QList<DocPreview>> docs_;
  int generation_ = 0;
  QStringList selected_;
  QString message_;
  QWidget* header_ = nullptr;
  TileGrid* grid_ = nullptr;
  ui::ProgressIndicator* spinner_ = nullptr;
  EscapeLayer* selectionLayer_ = nullptr;
};
