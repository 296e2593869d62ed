#pragma once
// The page overview of a sketchpad: every page as a thumbnail in a grid that
// the user reorders by holding and dragging, a second tab of the bookmarked
// pages, and a multi-selection with its bar of actions. It changes nothing
// itself: each page operation goes to the sketchpad screen's callbacks, which
// reload the pages and build the overview again with a new revision.
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <functional>
#include <optional>

#include "kit/pop_out.h"
#include "screens/sketch/overview/overview_model.h"
#include "screens/sketch/overview/overview_thumb_cell.h"
#include "sketch_model/sketch_model.h"
#include "ui/animation.h"
#include "ui/view.h"

class EscapeLayer;
class TileActionBar;

class PageSegmentedTabs;
class ReorderableWrapperWidget;

class OverviewGrid : public ui::View {
 public:
  static constexpr int kEscapePriority = 101;
  static constexpr qint64 kHeaderFadeMs = 160;

  struct Fields {
    QString docId;
    int pageCount = 0;
    QList<PageSettings> pages;
    int revision = 0;
    int currentPage = 0;
    bool readOnly = false;
    std::function<void(int page)> onOpen, onDelete, onAddAfter, onDuplicate;
    std::function<void(int from, int to)> onMove;
    // None in a view-only sketchpad.
    std::function<void(int page)> onToggleBookmark;
    // Ascending page indices.
    std::function<void(QList<int> pages)> onDeletePages, onDuplicatePages;
    std::function<void(QList<int> pages, bool on)> onBookmarkPages;
  };

  explicit OverviewGrid(Fields fields, QWidget* parent = nullptr);
  ~OverviewGrid() override;
  // Built again by the screen after a reload: a new page count empties the selection. The cells follow
  // at the end of the turn.
  void setFields(Fields fields);
  const Fields& fields() const { return fields_; }

  const OverviewSelection& selection() const { return selection_; }
  bool showingBookmarks() const { return showBookmarks_; }
  void showBookmarks(bool on);
  PageSegmentedTabs* tabs() const { return tabs_; }
  TileActionBar* selectionBar() const { return bar_; }
  // The header fading out while the tabs and the selection bar trade places.
  QWidget* leavingHeader() const { return leaving_; }
  ReorderableWrapperWidget* pagesGrid() const { return pagesGrid_; }
  ReorderableWrapperWidget* bookmarksGrid() const { return bookmarksGrid_; }
  QWidget* emptyBookmarks() const { return empty_; }
  // The cell of a page in one grid ("thumb" or "bm-thumb"), when it is built.
  OverviewThumbCell* cell(const QString& prefix, int page) const;
  QString keyOf(const QString& prefix, int page) const;
  bool firstScrollDone() const { return scrolledToCurrent_; }

  void _toggleSel(int page);
  void _endSelect();
  void _club(const std::function<void(QList<int>)>& action);

 protected:
  void layoutChildren() override;

 private:
  bool canSelect() const { return !fields_.readOnly; }
  OverviewThumbCell* _thumb(int page, const QString& prefix, bool holdSelects = false);
  OverviewThumbCell::Fields cellFields(int page, bool holdSelects);
  QWidget* buildPageItem(int index);
  QWidget* buildBookmarkItem(int index);
  void onReorder(int from, int to);
  void buildHeader();
  QWidget* header() const;
  void startHeaderFade();
  void stepHeaderFade();
  // Coalesces the changes of one turn: a callback may come from inside a cell that the refresh replaces.
  void scheduleRefresh();
  void refresh();
  void updateCells(QWidget* grid, bool holdSelects);
  int pagesItemCount() const;
  void scrollToCurrentOnce();

  Fields fields_;
  OverviewSelection selection_;
  bool showBookmarks_ = false;
  bool scrolledToCurrent_ = false;
  bool refreshPending_ = false;
  int builtRevision_ = 0;
  int builtPagesCount_ = 0;
  QList<int> builtBookmarks_;
  HoldDragGate gate_;
  PageSegmentedTabs* tabs_ = nullptr;
  TileActionBar* bar_ = nullptr;
  ReorderableWrapperWidget* pagesGrid_ = nullptr;
  ReorderableWrapperWidget* bookmarksGrid_ = nullptr;
  QWidget* empty_ = nullptr;
  EscapeLayer* escape_ = nullptr;
  QPointer<QWidget> leaving_;  // the header fading out
  ui::AnimationController headerFade_{kHeaderFadeMs};
};
