/*
 * Draws icons either as glyphs of a font loaded from beside the executable or as vector paths on a
 * 24-unit grid. Glyph drawing goes through font() to family(), so the first use loads the file.
 * Both ways restore the caller's painter state.
 */
#include "ui/icons.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "base/doc_kinds.h"

namespace icons {

QString family() {
  // Loaded once per process, so a failed load also keeps its fallback name until exit.
  static const QString shipped = [] {
    const QString file =
        QDir(QCoreApplication::applicationDirPath())
            .filePath(QStringLiteral("data/assets/fonts/MaterialIconsOutlined-Regular.woff"));
    const int id = QFontDatabase::addApplicationFont(file);
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QStringLiteral("Material Icons Outlined") : families.front();
  }();
  return shipped;
}

QFont font(double pixels) {
  QFont f(family());
  // Qt rejects pixel sizes below 1, so 0.4, which rounds to 0, becomes 1.
  f.setPixelSize(std::max(1, qRound(pixels)));
  return f;
}

char16_t ofKind(QStringView kind) {
  if (kind == doc_kinds::kTaskList) return taskList;
  if (kind == doc_kinds::kFlashcards) return cards;
  if (kind == doc_kinds::kFolder) return folder;
  if (kind == doc_kinds::kSketchpad) return pen;
  return note;
}

void paint(QPainter& painter, char16_t glyph, const QRectF& box, const QColor& color) {
  painter.save();
  painter.setFont(font(std::min(box.width(), box.height())));
  painter.setPen(color);
  painter.drawText(box, Qt::AlignCenter, text(glyph));
  painter.restore();
}

void paintPath(QPainter& painter, const QPainterPath& path, const QRectF& box, const QColor& color) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(box.topLeft());
  // The axes scale separately and the pen with them: a 48 by 24 box doubles widths only, upright
  // strokes included.
  painter.scale(box.width() / 24, box.height() / 24);
  painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(color);
  painter.drawPath(path);
  painter.restore();
}

void paintPinFilled(QPainter& painter, const QRectF& box, const QColor& color) {
  QPainterPath pin;
  pin.moveTo(12, 17);
  pin.lineTo(12, 22);
  // A new subpath, so closeSubpath returns to (9, 3); the needle above encloses no area and shows
  // only through its stroke.
  pin.moveTo(9, 3);
  pin.lineTo(15, 3);
  pin.lineTo(15, 10);
  pin.lineTo(18, 14);
  pin.lineTo(18, 17);
  pin.lineTo(6, 17);
  pin.lineTo(6, 14);
  pin.lineTo(9, 10);
  pin.closeSubpath();
  paintPath(painter, pin, box, color);
}

}  // namespace icons
