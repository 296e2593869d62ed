#pragma once
// Whether an icon string is drawn as the box of a character no font holds: drawn in its glyph font, it
// looks exactly like a character of the last plane's private use area, which no font has.
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "screens/ai_ui/ai_ui.h"

inline QImage drawnIcon(const QString& icon, const QFont& text) {
  QImage image(40, 40, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setFont(ai_ui::glyphFont(icon, text));
  p.setPen(Qt::black);
  p.drawText(QRectF(image.rect()), Qt::AlignCenter, icon);
  return image;
}

inline bool drawnAsMissing(const QString& icon, const QFont& text) {
  return drawnIcon(icon, text) == drawnIcon(QString::fromUcs4(U"\U0010FFFD"), text);
}
