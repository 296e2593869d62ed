#include "kit/text_metrics.h"

#include <QHash>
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
  line.setLineWidth(1e6);
  layout.endLayout();
  ++layouts;
  // The line box is the line height times the size; the glyphs sit centred in it.
  const double box = style.lineHeight > 0 ? style.lineHeight * scaled : line.ascent() + line.descent();
  const double baseline = std::round((box - (line.ascent() + line.descent())) / 2 + line.ascent());
  const double centre = baseline - scaled * kCapHeight / 2;
  cache.insert(key, centre);
  return centre;
}

int _layoutCount() { return layouts; }

}  // namespace text_metrics
