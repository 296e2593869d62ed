#pragma once
// The paper of a page as the page setup panel shows it: one of six paper
// kinds read from the ruled-lines and grid fields, the named paper colours,
// the summary the settings panel shows on its "Page setup" row, and the values
// the panel's controls show for a page.
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <optional>

#include "sketch_model/sketch_model.h"

namespace sketch_paper {

inline constexpr QRgb kDefaultPaper = 0xFFFBFBF7;
inline constexpr double kSpacingMin = 16;
inline constexpr double kSpacingMax = 60;
inline constexpr double kMarginMin = 0.05;
inline constexpr double kMarginMax = 0.45;

// "Blank", "Ruled", "Grid", "Dots", "Crosses", "Ruled grid", by index.
const QStringList& kindNames();
int paperKind(const PageSettings& settings);
void setPaperKind(PageSettings& settings, int kind);

struct NamedColor {
  QString name;
  std::optional<QString> bg;  // none for "Paper"
};
// The fourteen named colours in display order: seven on the first row, seven on the second.
const QList<NamedColor>& namedColors();
// The name of a colour text, ignoring case; no text is "Paper", any other text "Custom".
QString colorName(const std::optional<QString>& bg);
// Whether a swatch of this colour text is the page's.
bool swatchSelected(const std::optional<QString>& swatch, const std::optional<QString>& bg);
QColor paperColor(const std::optional<QString>& bg);
// "Ruled · Paper": the kind's name and the colour's.
QString summary(const PageSettings& settings);
// The colour the tiles draw their lines in: the page's rule colour, opaque.
QColor tileLineColor(const PageSettings& settings);

// "light" 0, "bold" 2, anything else 1.
int ruleIndex(const QString& rule);
QString ruleAt(int index);
// "letter" 1, "a5" 2, anything else 0.
int sizeIndex(const QString& size);
QString sizeAt(int index);

// The margin position as the readout shows it: "7%".
QString marginReadout(double vlineX);

}  // namespace sketch_paper
