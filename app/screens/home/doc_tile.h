#pragma once
// The tile module: the one tile view of every tile grid, and the small
// rules that tiles, their dialogs, toasts and the selection bar share.
#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtGui/QPixmap>
#include <functional>
#include <optional>

#include "repo/doc_preview.h"
#include "repo/note_tile_preview.h"
#include "theme/app_theme.h"
#include "ui/view.h"

class QPainter;

// A note body that carries attachment markers: drawn by the note module's
// preview, laid over the tile's picture at rect.
struct NoteTileSlot {
  QRectF rect;
  QString docId;
  QString text;
  QList<NoteTileAtt> atts;
  double size = 15;
  double lineHeight = 1.4;
  QColor color;
  bool operator==(const NoteTileSlot&) const = default;
};

// A sketchpad's well: its cover view is laid over the tile's picture at rect.
struct SketchTileSlot {
  QRectF rect;
  double radius = 0;
  DocPreview preview;
  bool operator==(const SketchTileSlot&) const = default;
};

class SketchPagePreview;

// One document or folder as a tile: header (star, title, badge), a body that
// previews the document by its kind, the selection and drop-target marks and
// an optional caption. It draws only the preview it is given.
class DocTile : public ui::View {
 public:
  struct Args {
    DocPreview preview;
    AppThemeKey themeKey = AppThemeKey::lucid;
    // Given the keyboard modifiers held at the click.
    std::function<void(Qt::KeyboardModifiers)> onTap;
    std::optional<QString> caption;
    std::function<void()> onLongPress;
    // A right click.
    std::function<void()> onSecondaryTap;
    bool selected = false;
    bool dropTarget = false;
  };
  explicit DocTile(Args args, QWidget* parent = nullptr);

  const Args& args() const { return args_; }
  void setSelected(bool selected);
  void setDropTarget(bool dropTarget);
  // The title as shown: "Untitled" when blank.
  QString shownTitle() const;

  // The head of a text that fills at most lines lines with one to spare:
  // at most lines + 1 lines and 200 × (lines + 1) code units, never cut
  // inside a surrogate pair.
  static QString previewHead(const QString& text, int lines);
  // Keeps a mini tile apart from the folder it sits in.
  static QColor _distinct(const QColor& color, const QColor& parentFill);
  // Lines of 8 px text that fit in a mini body of that height.
  static int _miniFit(std::optional<double> height);
  // Lines of the note body that fit in the well.
  static int noteLines(std::optional<double> height);

  // Makes the view of a note body with markers; installed at start. Without
  // one such a body shows its text only.
  using NotePreviewFactory = std::function<QWidget*(const NoteTileSlot& slot, QWidget* parent)>;
  static void setNotePreviewFactory(NotePreviewFactory factory);
  // The note bodies with markers, as last painted.
  const QList<NoteTileSlot>& noteSlots() const { return slots_; }
  QList<QWidget*> notePreviews() const { return previews_; }
  // The sketchpad wells, as last painted, and the cover views over them.
  const QList<SketchTileSlot>& sketchSlots() const { return sketchSlots_; }
  QList<SketchPagePreview*> sketchPreviews() const { return sketchPreviews_; }
  // In Glassy Sea with a wallpaper the tile lies on frost; none otherwise.
  QWidget* frost() const { return frost_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void layoutChildren() override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  class Layer;
  void paintPreview(QPainter& painter);
  QColor underText(const QColor& fill, std::optional<QColor> tileColor) const;
  // Paints the picture again when its size or theme changed; true when it did.
  bool renderCache();
  void paintMarks(QPainter& painter);
  void syncPreviews();
  void syncSketchPreviews();

  Args args_;
  bool hovered_ = false;
  bool pressed_ = false;
  QPixmap cache_;
  const void* cacheTheme_ = nullptr;
  QColor text_;
  QColor accent_;
  QList<NoteTileSlot> slots_;
  QList<QWidget*> previews_;
  QList<SketchTileSlot> sketchSlots_;
  QList<SketchPagePreview*> sketchPreviews_;
  Layer* marks_ = nullptr;
  QWidget* frost_ = nullptr;
};

// The centred hint of an empty tile area: a title, then "Tap", the create
// glyph and the action text.
class EmptyTilesHint : public ui::View {
 public:
  EmptyTilesHint(QString title, QString action, std::optional<QColor> color = std::nullopt,
                 QWidget* parent = nullptr);
  const QString& title() const { return title_; }
  const QString& action() const { return action_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString title_;
  QString action_;
  std::optional<QColor> color_;
};

namespace doc_tile {

// The title trimmed, "Untitled" when blank, between straight quotes.
QString _quotedTitle(const QString& title);
// The toast texts after tiles went to the trash or the archive.
QString trashedText(int count, const QString& firstTitle, std::optional<qint64> retentionDays);
QString archivedText(int count, const QString& firstTitle);
// The toast text after a tile was dropped into a folder tile.
QString movedIntoText(const QString& title, const QString& folderTitle);
// The colour all the documents share, lower-cased ("" when none has one);
// none when they differ or there are none.
std::optional<QString> sharedTileColor(const QStringList& ids);

// The palette: none ("") first, then a gold, six pale and six dark colours.
const QStringList& palette();

// Diagonal stripes over the area, rising to the right, repeating every period.
void paintStripes(QPainter& painter, const QRectF& area, const QColor& color, double stripeWidth,
                  double period, double radius);
// The share of each repeat that a stripe covers.
double stripeStop(double stripeWidth, double period);

// The shared wrapper of every tile grid: no overscroll glow, one backdrop
// group for the tiles' frost, and scroll activity reported to the PDF cache.
QWidget* blurredTileGrid(QWidget* grid);

}  // namespace doc_tile
