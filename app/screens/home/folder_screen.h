#pragma once
// One folder's tiles inside a pane: the home screen's twin with the folder's
// children, a sort mode of its own, a breadcrumb of the folder trail for a
// header, and read-only when the folder is shared with the user as viewer.
#include <QCoro/QCoroTask>
#include <QtGui/QColor>
#include <cmath>
#include <optional>

#include "base/clock.h"
#include "kit/folder_tab.h"
#include "kit/glass_edges.h"
#include "platform/resume_state.h"
#include "repo/doc_preview.h"
#include "screens/home/tile_actions.h"
#include "theme/app_theme.h"
#include "theme/slide_over_route.h"
#include "ui/text_editing.h"
#include "ui/view.h"

class EmptyTilesHint;
class EscapeLayer;
class TileGrid;
class TileIconButton;
class TileWindowBarShadow;
class DocBackButton;
class DocSplitButton;
class ScrollAwayActions;
class TopBarIsland;
namespace ui {
class GlassPane;
class ProgressIndicator;
}  // namespace ui
namespace doc_tile {
class SearchField;
class BottomSearchRow;
}  // namespace doc_tile

// The breadcrumb of a folder screen: "Home", the trail, the current folder.
class FolderBreadcrumb : public ui::View {
 public:
  struct Crumb {
    QString label;
    QRectF rect;
  };
  FolderBreadcrumb(QList<TrailFolder> trail, QString title, bool viewOnly, QWidget* parent = nullptr);
  void setTitle(QString title);
  // The current crumb's ink (the others at 60 %, or more where that would not read on `under`); none: the
  // theme's on-surface colour.
  void setInk(std::optional<QColor> ink, std::optional<QColor> under = std::nullopt);
  // The strip scrolls from its end: offset 0 shows the current folder.
  double maxScroll() const { return maxScroll_; }
  double scrollOffset() const { return offset_; }
  void scrollTo(double offset);
  // Whether crumbs are hidden at the start, or the strip is scrolled away from its end.
  bool cut() const;
  const QList<Crumb>& crumbs() const { return crumbs_; }
  // Crumb i: 0 Home, 1..n the trail, n + 1 the current folder.
  std::function<void(int index)> onCrumb;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void measure();
  QList<TrailFolder> trail_;
  QString title_;
  bool viewOnly_;
  QList<Crumb> crumbs_;
  std::optional<QColor> ink_;
  std::optional<QColor> under_;
  double maxScroll_ = 0;
  double offset_ = 0;
};

namespace folder_bar {

// The run of the bar's carved shoulder that the breadcrumb keeps free: 24.2 + 14 × tan(atan2(44, 24.2) / 2).
inline const double kShoulderRun = 24.2 + 14 * std::tan(std::atan2(44.0, 24.2) / 2);

// The dark glass over a page colour: the colour 35 % of the way to black, at 50 % opacity.
QColor tintOver(const QColor& color);
// The breadcrumb's ink on the dark glass bar over a page colour: the on-surface colour while it stays
// readable there, else the readable one.
QColor inkOnDarkGlass(const QColor& onSurface, const QColor& page);

}  // namespace folder_bar

class FolderScreen : public ui::View {
 public:
  FolderScreen(QString folderId, QString title, AppThemeKey key, QList<TrailFolder> trail,
               QWidget* parent = nullptr);
  ~FolderScreen() override;

  const QString& folderId() const { return folderId_; }
  const QString& title() const { return title_; }
  bool viewOnly() const;
  QString sortMode() const;
  void reload();
  bool selecting() const { return !selection_.empty(); }
  const TileSelection& selection() const { return selection_; }
  void toggleSelect(const DocPreview& preview);
  void clearSelect();
  void openSearch();
  void closeSearch();
  QCoro::Task<> renameFolder();
  QCoro::Task<> create(QString kind);
  // Pops routes as tapping crumb i does.
  void crumbTapped(int index);

  TileGrid* grid() const { return grid_; }
  FolderBreadcrumb* breadcrumb() const { return crumbs_; }
  // The breadcrumb sits in a folder-tab anchor bound to the screen's link.
  FolderTabLink* tabLink() { return &tabLink_; }
  FolderTabAnchor* breadcrumbAnchor() const { return crumbAnchor_; }
  QWidget* header() const { return header_; }
  EmptyTilesHint* emptyHint() const { return emptyHint_; }
  TileIconButton* createButton() const { return create_; }
  TileIconButton* sortButton() const { return sortButton_; }
  DocSplitButton* splitButton() const { return split_; }
  // The header's actions on their island, stepping aside while the page is dragged and the breadcrumb is cut.
  ScrollAwayActions* headerActions() const { return actions_; }
  TopBarIsland* actionIsland() const { return island_; }
  ui::GlassPane* darkGlass() const { return darkGlass_; }
  const glass::EdgeFades& edgeFades() const { return fades_; }
  TileWindowBarShadow* barShadow() const { return barShadow_; }
  doc_tile::SearchField* searchField() const { return searchField_; }
  const std::optional<QList<DocPreview>>& children() const { return children_; }
  QString emptyText() const;

  static QList<DocPreview> arrange(const QList<DocPreview>& list, const QString& mode);

 protected:
  void layoutChildren() override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QCoro::Task<> load(int generation);
  void show(const QList<DocPreview>& list);
  void refresh();
  void selectionChanged();
  TileScreenHooks hooks();
  QCoro::Task<> openTile(DocSummary doc);
  QCoro::Task<> reorder(QList<DocPreview> arranged, int from, int to);
  QCoro::Task<> moveIntoFolder(QList<DocPreview> arranged, int from, int to);
  QCoro::Task<> showCreateSheet();
  QCoro::Task<> chooseSort();
  void clearSearch();
  void focusSearchSoon();
  void syncBar();
  void layoutHeader();
  // The bottom row, made once the tile window around the screen is known.
  void ensureSearchRow();

  QString folderId_;
  QString title_;
  AppThemeKey key_;
  QList<TrailFolder> trail_;
  std::optional<QList<DocPreview>> children_;
  QList<DocPreview> arranged_;
  int generation_ = 0;
  TileSelection selection_;
  std::optional<QString> dropTarget_;
  bool searchOpen_ = false;
  QString query_;

  QWidget* header_ = nullptr;
  FolderTabLink tabLink_;
  FolderTabAnchor* crumbAnchor_ = nullptr;
  FolderBreadcrumb* crumbs_ = nullptr;
  DocBackButton* back_ = nullptr;
  TileIconButton* sortButton_ = nullptr;
  DocSplitButton* split_ = nullptr;
  TopBarIsland* island_ = nullptr;
  ScrollAwayActions* actions_ = nullptr;
  ui::GlassPane* darkGlass_ = nullptr;
  QWidget* selectionBar_ = nullptr;
  TileGrid* grid_ = nullptr;
  EmptyTilesHint* emptyHint_ = nullptr;
  ui::ProgressIndicator* spinner_ = nullptr;
  QWidget* results_ = nullptr;
  glass::EdgeFades fades_;
  TileWindowBarShadow* barShadow_ = nullptr;
  ui::TextEditingController searchText_;
  doc_tile::BottomSearchRow* searchRow_ = nullptr;
  doc_tile::SearchField* searchField_ = nullptr;
  TileIconButton* create_ = nullptr;
  EscapeLayer* selectionLayer_ = nullptr;
  EscapeLayer* searchLayer_ = nullptr;
  EntranceHold entrance_;
  Timer focusTimer_;
};

namespace folder_screen {

// Makes the folder screen the screen of kind "folder".
void registerScreen();

}  // namespace folder_screen
