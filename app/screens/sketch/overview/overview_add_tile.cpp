/*
 * Draws an A4-shaped tile with a plus, centred where a page thumbnail would have its box in a cell
 * of the same size. paintEvent takes its geometry from tileBox, and a press runs the callback
 * given to the constructor.
 */
#include "screens/sketch/overview/overview_add_tile.h"

#include <QtGui/QPainter>
#include <algorithm>

#include "screens/sketch/overview/overview_thumb_cell.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace {

constexpr char16_t kPlusGlyph = icons::add;

}  // namespace

OverviewAddTile::OverviewAddTile(std::function<void()> onTap, QWidget* parent) : ui::Pressable(parent) {
  setObjectName(QStringLiteral("overview-add"));
  setToolTip(QStringLiteral("Add page"));
  onPressed = std::move(onTap);
}

// Where a thumbnail's box would be, with the label's line kept below it.
QRectF OverviewAddTile::tileBox() const {
  const QFont font = ui::fontOf(this, 12);
  const double inset = OverviewThumbCell::kOutside;
  const QRectF area(
      inset, inset, std::max(1.0, width() - 2 * inset),
      std::max(1.0, height() - OverviewThumbCell::kLabelGap - QFontMetricsF(font).height() - 2 * inset));
  // Starts from the full width and falls back to the full height when the A4 box would be too
  // tall: an area of 200 by 200 gives h 282.9, so h becomes 200 and w 141.4.
  double w = area.width(), h = w / kA4;
  if (h > area.height()) {
    h = area.height();
    w = h * kA4;
  }
  return QRectF(area.center().x() - w / 2, area.center().y() - h / 2, w, h);
}

void OverviewAddTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ui::Theme::of(this).colors;
  // The half-pixel inset lets the outline, one pixel wide, fall on whole pixels.
  const QRectF box = tileBox().adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(ui::atOpacity(colors.onSurface, 0.30), 1));
  p.setBrush(ui::atOpacity(colors.onSurface, 0.05 + 0.06 * stateLayer()));
  p.drawRoundedRect(box, OverviewThumbCell::kRadius, OverviewThumbCell::kRadius);
  QFont glyphs(icons::family());
  glyphs.setPixelSize(28);
  p.setFont(glyphs);
  p.setPen(ui::atOpacity(colors.onSurface, 0.60));
  p.drawText(box, Qt::AlignCenter, QString(QChar(kPlusGlyph)));
}
