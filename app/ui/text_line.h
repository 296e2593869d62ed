// One line of label text, shaped once and kept until its text, font or room changes, and drawn
// exactly as QPainter::drawText draws the same text in the same box: for labels painted every frame.
#pragma once

#include <QFont>
#include <QString>
#include <QTextLayout>
#include <optional>

class QPainter;

namespace ui {

class TextLine {
 public:
  // The line to draw: `text` in `font`, cut with an ellipsis to `room` when given and it runs longer.
  // Shapes again only when one of them differs from last time.
  void set(const QString& text, const QFont& font, std::optional<double> room = std::nullopt);
  // The text as cut, and its advance in the font.
  const QString& text() const { return shown_; }
  double width() const { return width_; }
  // Draws the line into `box` with `flags` (alignment and Qt::TextDontClip), as
  // p.drawText(box, flags, text()) does in the painter's font, which is the line's own font unless
  // set to another; the painter's pen gives the ink.
  void draw(QPainter& p, const QRectF& box, int flags);
  // How many times the line has been shaped (tests).
  int shapeCount() const { return shapes_; }

 private:
  void layOut(const QFont& drawn, Qt::LayoutDirection direction);

  QString text_;
  QFont font_;
  std::optional<double> room_;
  QString shown_;
  double width_ = 0;
  bool measured_ = false;
  // The layout as last drawn, for the painter's resolved font and direction.
  QTextLayout layout_;
  QFont laidFont_;
  Qt::LayoutDirection laidDirection_ = Qt::LeftToRight;
  bool laidOut_ = false;
  double height_ = 0;
  double natural_ = 0;
  int shapes_ = 0;
};

}  // namespace ui
