/*
 * Maps a page's stored fields to the indexes, names and colours a panel can show, and maps chosen
 * indexes back to fields. Reading is tolerant: an unknown text or a missing colour falls back to a
 * default, while the writing side produces only known texts. summary and tileLineColor are built
 * from the simpler readers, so they follow any change made to those.
 */
#include "screens/sketch/chrome/sketch_paper.h"

#include <cmath>

namespace sketch_paper {

const QStringList& kindNames() {
  static const QStringList names{QStringLiteral("Blank"),   QStringLiteral("Ruled"),
                                 QStringLiteral("Grid"),    QStringLiteral("Dots"),
                                 QStringLiteral("Crosses"), QStringLiteral("Ruled grid")};
  return names;
}

// Both flags are tested first, so lines plus graph gives 5 whatever graphStyle says. An unknown
// graphStyle reads as the plain grid, 2.
int paperKind(const PageSettings& s) {
  if (s.lines && s.graph) return 5;
  if (s.lines) return 1;
  if (!s.graph) return 0;
  if (s.graphStyle == u"dots") return 3;
  if (s.graphStyle == u"cross") return 4;
  return 2;
}

// Sets all three fields, so switching from dots to blank also resets graphStyle to "lines". Kind 5
// turns on both flags and paperKind reads it back as 5.
void setPaperKind(PageSettings& s, int kind) {
  s.lines = kind == 1 || kind == 5;
  s.graph = kind >= 2;
  s.graphStyle = kind == 3   ? QStringLiteral("dots")
                 : kind == 4 ? QStringLiteral("cross")
                             : QStringLiteral("lines");
}

const QList<NamedColor>& namedColors() {
  static const QList<NamedColor> colors{
      {QStringLiteral("Paper"), std::nullopt},
      {QStringLiteral("White"), QStringLiteral("#FFFFFF")},
      {QStringLiteral("Cream"), QStringLiteral("#FBF3E1")},
      {QStringLiteral("Rose"), QStringLiteral("#FBE8EA")},
      {QStringLiteral("Lavender"), QStringLiteral("#ECE8F8")},
      {QStringLiteral("Mint"), QStringLiteral("#E3F4EC")},
      {QStringLiteral("Sky"), QStringLiteral("#E5F0FB")},
      {QStringLiteral("Light gray"), QStringLiteral("#E7E7EC")},
      {QStringLiteral("Silver"), QStringLiteral("#C6C8CE")},
      {QStringLiteral("Gray"), QStringLiteral("#8B8E96")},
      {QStringLiteral("Slate"), QStringLiteral("#4B4F5A")},
      {QStringLiteral("Graphite"), QStringLiteral("#2E2E36")},
      {QStringLiteral("Midnight"), QStringLiteral("#1E2130")},
      {QStringLiteral("Black"), QStringLiteral("#000000")},
  };
  return colors;
}

QString colorName(const std::optional<QString>& bg) {
  if (!bg) return QStringLiteral("Paper");
  for (const NamedColor& c : namedColors())
    if (c.bg && c.bg->compare(*bg, Qt::CaseInsensitive) == 0) return c.name;
  return QStringLiteral("Custom");
}

bool swatchSelected(const std::optional<QString>& swatch, const std::optional<QString>& bg) {
  // With either side unset, they match only when both are: the "Paper" swatch goes with a page
  // that has no colour.
  if (!swatch || !bg) return !swatch && !bg;
  return swatch->compare(*bg, Qt::CaseInsensitive) == 0;
}

QColor paperColor(const std::optional<QString>& bg) {
  if (bg) {
    const QColor c(*bg);
    // Text that QColor can't parse gets the default paper here, though colorName still calls it
    // "Custom".
    if (c.isValid()) return c;
  }
  return QColor::fromRgba(kDefaultPaper);
}

QString summary(const PageSettings& s) {
  return kindNames().value(paperKind(s)) + QStringLiteral(" \u00b7 ") + colorName(s.bg);
}

QColor tileLineColor(const PageSettings& s) {
  QColor c = sketch_model::pageRuleInk(s, paperColor(s.bg)).color;
  c.setAlpha(255);
  return c;
}

int ruleIndex(const QString& rule) { return rule == u"light" ? 0 : rule == u"bold" ? 2 : 1; }
QString ruleAt(int index) {
  return index == 0   ? QStringLiteral("light")
         : index == 2 ? QStringLiteral("bold")
                      : QStringLiteral("normal");
}
int sizeIndex(const QString& size) { return size == u"letter" ? 1 : size == u"a5" ? 2 : 0; }
QString sizeAt(int index) {
  return index == 1 ? QStringLiteral("letter") : index == 2 ? QStringLiteral("a5") : QStringLiteral("a4");
}

// Rounds rather than truncates: 0.29 * 100 is slightly under 29 in floating point and would
// otherwise read 28%.
QString marginReadout(double vlineX) { return QString::number(std::lround(vlineX * 100)) + u'%'; }

}  // namespace sketch_paper
