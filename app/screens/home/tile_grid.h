#pragma once
// The tile grid of the home and folder screens: the reorderable grid over
// the arranged previews (and, on the home screen, skeletons of documents
// still to download), with the marks of the selection and the drop target.
// It changes no documents; the screen acts on what it reports.
#include <QtCore/QSet>
#include <functional>
#include <optional>

#include "kit/pop_out.h"
#include "repo/doc_preview.h"
#include "theme/app_theme.h"
#include "ui/view.h"

class DocTile;
class ReorderableWrapperWidget;

// A grey stand-in tile: a document still on its way, or the boot grid before the first load.
class SkeletonTile : public QWidget {
 public:
  explicit SkeletonTile(bool glyph, QWidget* parent = nullptr);
  bool glyph() const { return glyph_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool glyph_;
};

class TileGrid : public ui::View {
 public:
  struct Callbacks {
    std::function<void(const DocPreview&)> onTap;
    // A click with Ctrl or Shift held; without it such clicks are plain taps.
    std::function<void(const DocPreview&, Qt::KeyboardModifiers)> onSelectClick;
    // A right click on the tile.
    std::function<void(const DocPreview&, QWidget* tile)> onContextMenu;
    // A held tile released where it was, without a drag.
    std::function<void(const DocPreview&)> onHeldInPlace;
    std::function<void(int from, int to)> onReorder;
    std::function<void(int from, int to)> onDropOnFolder;
    std::function<void(std::optional<QString> id)> onDropTarget;
    std::function<bool()> dragAllowed;
    // Lists that do not reorder: a held tile runs this instead of a drag.
    std::function<void(const DocPreview&)> onLongPress;
    std::optional<QString> caption;
    // A tap on the grid outside every tile.
    std::function<void()> onTapEmpty;
  };
  TileGrid(AppThemeKey key, Callbacks callbacks, QWidget* parent = nullptr);

  // Rebuilds the tiles for a new list; skeletons follow the tiles.
  void setTiles(QList<DocPreview> arranged, QStringList pending = {});
  void setSelection(const QSet<QString>& selected);
  void setDropTarget(const std::optional<QString>& id);
  void setTileExtent(double extent);
  void setThemeKey(AppThemeKey key);
  void setPadding(QMarginsF padding);
  void setCacheExtent(double extent);

  const QList<DocPreview>& arranged() const { return arranged_; }
  const QStringList& pending() const { return pending_; }
  ReorderableWrapperWidget* grid() const { return grid_; }
  // The tile on screen for the id, or none.
  DocTile* tileOf(const QString& id) const;
  // The tiles built now.
  QList<DocTile*> tiles() const;
  double tileExtent() const { return extent_; }
  // How many tiles the grid shows at once at its size (the first screenful); 0 before it has one.
  int tilesInView() const;

 protected:
  void layoutChildren() override;

 private:
  void rebuild();
  QWidget* build(int index);
  void readContent(int index);
  void readNearAfterFrame(int index);
  const DocPreview* previewOf(const QString& id) const;

  AppThemeKey key_;
  Callbacks callbacks_;
  QList<DocPreview> arranged_;
  QStringList pending_;
  QSet<QString> selected_;
  std::optional<QString> dropTarget_;
  double extent_ = 339;
  QMarginsF padding_{10, 10, 10, 10};
  double cacheExtent_ = 250;
  HoldDragGate gate_;
  ReorderableWrapperWidget* grid_ = nullptr;
  // The tiles whose content is read once the frame that shows those built is drawn.
  int nearFirst_ = 0;
  int nearLast_ = -1;
};
