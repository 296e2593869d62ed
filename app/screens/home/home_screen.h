#pragma once
// The first page of every pane: the top-level documents as a grid of tiles.
// From here the user opens documents and folders, selects tiles, reorders
// them by dragging, files a tile into a folder by dropping it on the folder,
// searches from the floating field at the bottom and creates documents; once
// per pane and run it reopens what was open in that pane at the last run.
#include <QCoro/QCoroTask>
#include <QtCore/QPointer>
#include <functional>
#include <optional>

#include "base/clock.h"
#include "kit/glass_edges.h"
#include "platform/resume_state.h"
#include "repo/doc_preview.h"
#include "screens/home/tile_actions.h"
#include "theme/app_theme.h"
#include "ui/text_editing.h"
#include "ui/view.h"

class EmptyTilesHint;
class EscapeLayer;
class HomeScreen;
class TileGrid;
class TileIconButton;
namespace ui {
class ProgressIndicator;
}  // namespace ui
namespace doc_tile {
class SearchField;
class BottomSearchRow;
}  // namespace doc_tile

// What other parts of the program put into a home screen. Each may be left
// empty: the screen then shows its plain stand-in (a title bar, no results
// view, no drawer) or nothing.
struct HomeScreenParts {
  // The normal app bar (not selecting), placed in the bar slot, 56 px high.
  std::function<QWidget*(HomeScreen& home)> appBar;
  // The results of a non-empty query in place of the tile grid, over every
  // document (scope none, the home screen) or one folder; onChanged runs after
  // a result opened from it has closed.
  std::function<QWidget*(QWidget* screen, const QString& query, std::optional<QString> scope, AppThemeKey key,
                         std::function<void()> onChanged)>
      searchResults;
  // The drawer, shown over the screen while it is open.
  std::function<QWidget*(HomeScreen& home)> drawer;
  // Hosts without a face that act on pending events (the launch-request
  // consumer among them); handed the screen's reload as their change callback.
  std::function<QWidget*(QWidget* parent, std::function<void()> onChanged)> hosts;
  // The permissions screen, opened from the account menu.
  std::function<QWidget*()> permissions;
  // The backups page, opened from the drawer; without it the drawer has no "Backups" row.
  std::function<QWidget*(AppThemeKey key)> backups;
  // Tells, once each time Drive has become full, that work is kept on this device.
  std::function<QCoro::Task<>(QWidget* context)> driveFullNotice;
  // The question before organizing the Drive folder, here as the once-per-account offer.
  std::function<QCoro::Task<>(QWidget* context)> organizeOffer;
};

class HomeScreen : public ui::View {
 public:
  explicit HomeScreen(AppThemeKey key, QWidget* parent = nullptr);
  ~HomeScreen() override;

  static HomeScreenParts& parts();

  AppThemeKey themeKey() const { return key_; }
  // Another theme chosen while the screen lives: its bar, tiles and search row follow it.
  void setThemeKey(AppThemeKey key);
  int pane() const;

  // ---- what the app bar, drawer, account menu and search results use ----
  // Reloads the tiles: deferred while a document covers the home screen.
  void reload();
  bool selecting() const { return !selection_.empty(); }
  const TileSelection& selection() const { return selection_; }
  void toggleSelect(const DocPreview& preview);
  void clearSelect();
  bool drawerOpen() const { return drawerOpen_; }
  void setDrawerOpen(bool open);
  bool searchOpen() const { return searchOpen_; }
  const QString& query() const { return query_; }
  void openSearch();
  void closeSearch();
  void clearSearch();
  // Ctrl+F focuses this field.
  doc_tile::SearchField* searchField() const { return searchField_; }
  TileIconButton* createButton() const { return create_; }
  // Opens a document or folder in this pane.
  QCoro::Task<> openDoc(DocSummary doc, bool justCreated = false);
  QCoro::Task<> create(QString kind);
  double tileExtent() const { return tileExtent_; }
  void setTileExtent(double extent);

  // ---- for tests and the benchmark ----
  TileGrid* grid() const { return grid_; }
  QWidget* appBarSlot() const { return appBar_; }
  EmptyTilesHint* emptyHint() const { return emptyHint_; }
  const std::optional<QList<DocPreview>>& lastList() const { return lastList_; }
  int bootSkeletons() const { return bootSkeletons_; }
  bool reloadPending() const { return reloadPending_; }
  int loadsStarted() const { return loads_; }
  std::optional<QString> dropTarget() const { return dropTarget_; }

  // The arranged order: favourites first, then the home sort mode.
  static QList<DocPreview> arrange(const QList<DocPreview>& list, const QString& mode);

 protected:
  void layoutChildren() override;
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  class Page;
  void startUp();
  void loadNow();
  // rest: the tiles still to come, shown as placeholders after the others.
  void show(const QList<DocPreview>& list, const QStringList& rest = {});
  void refreshBody();
  void refreshBar();
  void onRepoChanged();
  void onDriveFull();
  void onOrganizeOffer();
  void selectionChanged();
  TileScreenHooks hooks();
  QCoro::Task<> load(int generation);
  QCoro::Task<> tryResume();
  QCoro::Task<> restoreChain(QList<ResumeEntry> entries, int pane);
  QCoro::Task<> reorder(QList<DocPreview> arranged, int from, int to);
  QCoro::Task<> moveIntoFolder(QList<DocPreview> arranged, int from, int to);
  QCoro::Task<> showCreateSheet();
  void focusSearchSoon();
  void routeChanged();

  AppThemeKey key_;
  Page* page_ = nullptr;
  QWidget* boundary_ = nullptr;
  QWidget* appBar_ = nullptr;
  QWidget* plainBar_ = nullptr;
  QWidget* selectionBar_ = nullptr;
  QWidget* shadow_ = nullptr;
  glass::EdgeFades fades_;
  TileGrid* grid_ = nullptr;
  QWidget* bootGrid_ = nullptr;
  EmptyTilesHint* emptyHint_ = nullptr;
  QWidget* signingIn_ = nullptr;
  QWidget* results_ = nullptr;
  QWidget* drawer_ = nullptr;
  ui::TextEditingController searchText_;
  doc_tile::BottomSearchRow* searchRow_ = nullptr;
  doc_tile::SearchField* searchField_ = nullptr;
  TileIconButton* create_ = nullptr;
  QWidget* hosts_ = nullptr;
  EscapeLayer* selectionLayer_ = nullptr;
  EscapeLayer* searchLayer_ = nullptr;
  EscapeLayer* drawerLayer_ = nullptr;

  int generation_ = 0;
  int loads_ = 0;
  std::optional<QList<DocPreview>> lastList_;
  QList<DocPreview> arranged_;
  qint64 lastTileCount_ = 0;
  double tileExtent_ = 339;
  double cacheExtent_ = 0;
  bool warmUpStarted_ = false;
  int bootSkeletons_ = 0;
  TileSelection selection_;
  std::optional<QString> dropTarget_;
  bool searchOpen_ = false;
  QString query_;
  QString shownResultsFor_;
  bool reloadPending_ = false;
  bool reloadWaiting_ = false;
  Timer reloadTimer_;
  Timer focusTimer_;
  Subscription coverWait_;
  bool drawerOpen_ = false;
  bool started_ = false;
  bool creating_ = false;
};
