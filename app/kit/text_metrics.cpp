/*
 * Measures where capitals sit in a line, and wraps text for counting or painting. textInkCentre
 * stores each result in a cache that lasts as long as the process, and the layout counter rises
 * only when a lookup misses. lineCount and paintLines break lines in the same way, so with equal
 * arguments they agree on the number of lines.
 */
#include "kit/text_metrics.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace text_metrics {
namespace {

// The cap height of the fonts we use, as a fraction of the size.
constexpr double kCapHeight = 0.727;

int layouts = 0;

QString part(const QString& text) { return text.isEmpty() ? QStringLiteral("null") : text; }

}  // namespace

double textInkCentre(const ui::TextStyle& style, double textScale) {
  static QHash<QString, double> cache;
  const double size = style.pixelSize > 0 ? style.pixelSize : 14;
  const double scaled = size * textScale;
  // The key holds the scaled size, so 14 px at scale 2 and 28 px at scale 1 share an entry if the
  // rest is equal.
  const QString key = part(style.family) + QLatin1Char('|') + QString::number(scaled) + QLatin1Char('|') +
                      QString::number(style.lineHeight) + QLatin1Char('|') + QString::number(style.weight);
  if (const auto it = cache.constFind(key); it != cache.constEnd()) return *it;
  ui::TextStyle measured = style;
  measured.pixelSize = scaled;
  QFont font = measured.font();
  font.setPixelSize(qRound(scaled));
  QTextLayout layout(QStringLiteral("H"), font);
  layout.setTextOption(QTextOption(Qt::AlignLeft));
  layout.beginLayout();
  QTextLine line = layout.createLine();
  // Setting the width is what lays the line out, so it has to come before the ascent and descent
  // are read.
  line.setLineWidth(1e6);
  layout.endLayout();
  ++layouts;
  // The line box is the line height times the size; the glyphs sit centred in it.
  const double box = style.lineHeight > 0 ? style.lineHeight * scaled : line.ascent() + line.descent();
  // With size 20, line height 1.5, ascent 19 and descent 5, the box is 30, the baseline (30 - 24)
  // / 2 + 19 = 22 and the centre 22 - 7.27 = 14.73.
  const double baseline = std::round((box - (line.ascent() + line.descent())) / 2 + line.ascent());
  const double centre = baseline - scaled * kCapHeight / 2;
  cache.insert(key, centre);
  return centre;
}

int _layoutCount() { return layouts; }

int lineCount(const QString& text, const QFont& font, double width, int maxLines) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  int n = 0;
  while (n < maxLines) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    ++n;
  }
  layout.endLayout();
  return n;
}

int paintLines(QPainter& p, const QString& text, const QFont& font, QPointF topLeft, double width,
               int maxLines) {
  const QFontMetricsF fm(font);
  p.setFont(font);
  QTextLayout layout(text, font);
  layout.beginLayout();
  double y = topLeft.y();
  int n = 0;
  for (; n < maxLines; ++n) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    const QString rest = text.mid(line.textStart());
    // Only the last permitted line with text left over is elided, and it gets the whole rest,
    // since its own wrapped part would fit and show no ellipsis.
    const bool last = n == maxLines - 1 && line.textStart() + line.textLength() < text.size();
    const QString shown = last ? fm.elidedText(rest, Qt::ElideRight, width) : rest.left(line.textLength());
    // drawText at a point takes the baseline, hence the ascent; trimming removes the space left at
    // a wrap.
    p.drawText(QPointF(topLeft.x(), y + fm.ascent()), shown.trimmed());
    y += fm.lineSpacing();
  }
  layout.endLayout();
  return n;
}

}  // namespace text_metrics
