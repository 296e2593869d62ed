/*
 * Decides what a media cell shows, paints it and turns a left click into a call of onClick. lookOf
 * reduces the cell's state to one kind, and the tooltip, the cursor, the painting and the mouse
 * handling all branch on that kind. setLook is the one way to change the look: it refreshes
 * tooltip and cursor together and asks for a repaint. A click needs a press and a release that
 * both land on the cell, with pressed_ carrying the state between the two handlers.
 */
#include "screens/tasklist/media_cell.h"

#include <QMouseEvent>
#include <QPainter>

#include "screens/panes/players/recording_controls.h"
#include "screens/tasklist/column_dialogs_model.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace media_cell {

MediaCellLook lookOf(int count, bool recording, bool paused, bool viewOnly, double fade) {
  MediaCellLook look;
  look.count = count;
  look.paused = paused;
  look.fade = fade;
  // The order of the tests is the precedence: a recording wins over a count, and viewOnly matters
  // only at a count of 0. So 3 entries in a view-only cell still give the count square.
  if (recording)
    look.kind = MediaCellLook::Kind::recording;
  else if (count > 0)
    look.kind = MediaCellLook::Kind::count;
  else
    look.kind = viewOnly ? MediaCellLook::Kind::empty : MediaCellLook::Kind::add;
  return look;
}

QString tooltipOf(const MediaCellLook& look) {
  switch (look.kind) {
    case MediaCellLook::Kind::empty:
      return {};
    case MediaCellLook::Kind::add:
      return QStringLiteral("Add an attachment");
    case MediaCellLook::Kind::recording:
      return QStringLiteral("Recording — click for controls");
    case MediaCellLook::Kind::count:
      break;
  }
  return look.count == 1 ? QStringLiteral("1 attachment")
                         : QString::number(look.count) + QStringLiteral(" attachments");
}

double countPixelSize(int count) { return count < 100 ? 11 : 8.5; }

}  // namespace media_cell

MediaCell::MediaCell(MediaCellLook look, QWidget* parent) : ui::View(parent) { setLook(look); }

void MediaCell::setLook(MediaCellLook look) {
  look_ = look;
  // Drops a press begun on the previous look, so its release does not click the new one.
  pressed_ = false;
  setToolTip(media_cell::tooltipOf(look_));
  if (look_.kind != MediaCellLook::Kind::empty)
    setCursor(Qt::PointingHandCursor);
  else
    unsetCursor();
  update();
}

void MediaCell::paintEvent(QPaintEvent*) {
  if (look_.kind == MediaCellLook::Kind::empty) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ui::Theme& theme = ui::Theme::of(this);
  // The half-pixel offset puts the 1 px border on whole pixels. At a height of 30 the top is (30 -
  // 22) / 2 + 0.5 = 4.5, and the stroke covers 4 to 5.
  const QRectF square(0.5, (height() - kSide) / 2 + 0.5, kSide - 1, kSide - 1);
  const double fade = look_.fade;
  QColor border = ui::withOpacity(theme.colors.onSurface, 0.25 * fade);
  QColor fill = ui::withOpacity(theme.colors.onSurface, 0.05 * fade);
  if (look_.kind == MediaCellLook::Kind::count) {
    border = ui::withOpacity(theme.colors.primary, fade);
    fill = border;
  } else if (look_.kind == MediaCellLook::Kind::recording) {
    const QColor red = QColor::fromRgba(recording_views::kRed);
    border = ui::withOpacity(red, 0.5 * fade);
    fill = ui::withOpacity(red, 0.09 * fade);
  }
  p.setPen(QPen(border, 1));
  p.setBrush(fill);
  p.drawRoundedRect(square, 6, 6);
  switch (look_.kind) {
    case MediaCellLook::Kind::count: {
      // Pixel sizes are whole: the 8.5 px of a large count is the 11 px font scaled down.
      QFont font = ui::fontOf(this, 11, QFont::Bold);
      p.setFont(font);
      p.setPen(ui::withOpacity(theme.colors.onPrimary, fade));
      const double scale = media_cell::countPixelSize(look_.count) / 11;
      p.translate(square.center());
      p.scale(scale, scale);
      // The painter is scaled about the square's centre, so the text box is divided by the scale
      // to come out 22 px wide again: for 100 entries the scale is 8.5 / 11 = 0.773 and the box
      // 28.5 units.
      p.drawText(QRectF(-kSide / scale / 2, -kSide / scale / 2, kSide / scale, kSide / scale),
                 Qt::AlignCenter, QString::number(look_.count));
      break;
    }
    case MediaCellLook::Kind::add: {
      p.setFont(icons::font(15));
      p.setPen(ui::withOpacity(theme.colors.onSurfaceVariant, fade));
      p.drawText(square, Qt::AlignCenter,
                 column_dialogs::kindGlyph(column_dialogs::colKindIcon(QString(), QStringLiteral("files"))));
      break;
    }
    case MediaCellLook::Kind::recording: {
      const QRectF icon(square.center() - QPointF(6.5, 6.5), QSizeF(13, 13));
      recording_views::paintGlyph(
          p, look_.paused ? recording_views::Glyph::pause : recording_views::Glyph::recordDot, icon,
          ui::withOpacity(QColor::fromRgba(recording_views::kRed), fade));
      break;
    }
    case MediaCellLook::Kind::empty:
      break;
  }
}

void MediaCell::mousePressEvent(QMouseEvent* event) {
  if (!onClick || look_.kind == MediaCellLook::Kind::empty || event->button() != Qt::LeftButton)
    return ui::View::mousePressEvent(event);
  pressed_ = true;
  event->accept();
}

void MediaCell::mouseReleaseEvent(QMouseEvent* event) {
  // The exchange clears the flag whatever follows, so one press gives at most one click.
  if (!std::exchange(pressed_, false) || !onClick) return ui::View::mouseReleaseEvent(event);
  event->accept();
  // Letting go outside the cell cancels the click. The callback comes last, after the event is
  // accepted, so nothing here depends on the cell's state once it has run.
  if (rect().contains(event->position().toPoint())) onClick();
}
