#pragma once
// The cell of a media column: a 22 x 22 square with the number of entries, an
// add square when the cell has none, or a red pill while the cell is being
// recorded into. A click opens the cell's media window.
#include <QString>
#include <functional>

#include "ui/view.h"

struct MediaCellLook {
  enum class Kind { empty, add, count, recording };
  Kind kind = Kind::add;
  int count = 0;
  bool paused = false;  // of a recording
  double fade = 1;
};

namespace media_cell {
// Which square the cell shows: the pill while it records, nothing for an empty view-only cell.
MediaCellLook lookOf(int count, bool recording, bool paused, bool viewOnly, double fade);
// "1 attachment", "5 attachments", "Add an attachment", "Recording — click for controls".
QString tooltipOf(const MediaCellLook& look);
// The count's size: 11 px below 100 entries, 8.5 px from 100 on.
double countPixelSize(int count);
}  // namespace media_cell

class MediaCell : public ui::View {
 public:
  static constexpr double kSide = 22;

  explicit MediaCell(MediaCellLook look, QWidget* parent = nullptr);
  const MediaCellLook& look() const { return look_; }
  // Shows another cell's square.
  void setLook(MediaCellLook look);
  QSize sizeHint() const override { return {int(kSide), 20}; }
  // Runs on a click; an empty cell takes none.
  std::function<void()> onClick;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  MediaCellLook look_;
  bool pressed_ = false;
};
