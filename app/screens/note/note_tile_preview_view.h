#pragma once
// The body of a note's tile: the head of the note's text with its inline
// images drawn as pictures and its pinned files, links and recordings as
// chips on their lines; text flows beside images that ask for it. Tile
// pictures are decoded small and kept in a process-wide cache.
#include <QColor>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QRectF>
#include <functional>
#include <optional>
#include <vector>

#include "repo/note_tile_preview.h"
#include "ui/view.h"

struct TileTextStyle {
  double size = 15;
  double lineHeight = 1.4;
  QColor color;    // invalid: the theme's on-surface colour
  QString family;  // empty: the theme's
};

namespace note_tile_preview {

// One drawn piece of a tile body, in drawing order.
struct Piece {
  enum class Kind { text, chip, image };
  Kind kind = Kind::text;
  QRectF rect;
  QString text;     // a text line; empty for markers
  int marker = -1;  // index into the marker list
  friend bool operator==(const Piece&, const Piece&) = default;
};

// The head of the text that fits `lines` lines, as the tile renderer cuts it.
using HeadOf = std::function<QString(const QString& text, int lines)>;

// The pieces of a body `width` wide and at most `height` high (none: unbounded).
std::vector<Piece> layout(const QString& text, const QList<NoteTileAtt>& atts, const TileTextStyle& style,
                          double width, std::optional<double> height, const HeadOf& head = {});

// A chip's label: the linked document's title, else the marker's, else "Untitled".
QString chipLabel(const NoteTileAtt& att);
// A duration as the player reads it (sketch_audio::formatClock).
QString clockText(double seconds);

}  // namespace note_tile_preview

// Decoded tile pictures: at most 32, each at most 320 px wide, by media id.
class TileThumbCache {
 public:
  static constexpr int kMaxImages = 32;
  static constexpr int kWidth = 320;
  // Pictures larger than this are not decoded at all.
  static constexpr qint64 kMaxSourcePixels = 100'000'000;

  static std::optional<QImage> cached(const QString& mediaId);
  // Concurrent loads of one id share one read; a download is tried once per id and process.
  static QCoro::Task<std::optional<QImage>> load(QString mediaId, QString docId);
  // The picture of the bytes, the size read from their header first; none when it does not decode or is too
  // large.
  static std::optional<QImage> decode(const QByteArray& bytes, int width);
  static void resetForTests();
};

struct NoteTilePreviewConfig {
  QString docId;
  QString text;
  QList<NoteTileAtt> atts;
  TileTextStyle style;
  note_tile_preview::HeadOf head;
};

class NoteTilePreview : public ui::View {
 public:
  explicit NoteTilePreview(NoteTilePreviewConfig config, QWidget* parent = nullptr);
  const std::vector<note_tile_preview::Piece>& pieces() const { return pieces_; }

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void paintChip(QPainter& p, const note_tile_preview::Piece& piece) const;
  void paintImage(QPainter& p, const note_tile_preview::Piece& piece);
  TileTextStyle style() const;

  NoteTilePreviewConfig config_;
  std::vector<note_tile_preview::Piece> pieces_;
  QList<QString> loading_;
};
